// download_files.h: the file system work of downloads, below a job's folder.
// The folder itself is the user's choice and may be reached through links;
// every name below it is walked without following symbolic links, so that a
// link planted inside the folder can send neither a write nor a deletion
// anywhere else. Names come from download_path_names (checked already).
// Errors are the system's texts (os_error_text). Used by the workers and the
// manager's deletion of removed jobs; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/owned.h"
#include "base/src/result.h"

namespace palomerine::core::downloads {

// The folder that holds one file of a job, opened.
class FileSpot {
 public:
  // Opens the folder of `names.back()` below `folder`. With `create`, the
  // folder and every missing folder on the way are made first.
  static base::Result<FileSpot, std::string> open(const std::filesystem::path& folder,
                                                  std::span<const std::string> names, bool create);

  const std::string& name() const { return name_; }
  std::string part_name() const { return name_ + ".part"; }

  // Whether something (a file, a folder, a link) has the file's name.
  bool target_exists() const;
  // The size of the file under its name; none when it is no regular file.
  std::optional<std::uint64_t> target_size() const;
  // The length of the part file; 0 when there is none.
  std::uint64_t part_length() const;
  // Opens the part file for writing: appended to, or emptied first. Only a
  // regular file is taken, and the open never waits (a named pipe would).
  base::Result<base::UniqueFd, std::string> open_part(bool append) const;
  // Renames the part file to the file's name.
  base::Failure finish_part() const;
  // Writes `text` whole to the part file `part` (from open_part) and renames
  // it to the file's name.
  base::Failure write_whole(base::UniqueFd part, std::string_view text) const;
  // Whether the file's folder, when it lies below the job's folder, holds
  // nothing at all; false for the job's folder itself and when the folder
  // cannot be read.
  bool folder_is_empty() const;
  // Deletes the file under its name; whether it was deleted.
  bool remove_target() const;
  // Deletes the part file, which is only ever a regular file: what else has
  // its name (a link, a named pipe) the worker never opened. Whether it was
  // deleted.
  bool remove_part() const;

 private:
  FileSpot() = default;

  std::vector<base::UniqueFd> folders_;  // the job's folder, then each folder below it
  std::string name_;
  std::vector<std::string> folder_names_;  // the names of the folders below the job's folder
  friend void remove_empty_folders(FileSpot& spot);
};

// Removes the folders between the file and the job's folder, deepest first,
// while they are empty; the job's folder itself stays.
void remove_empty_folders(FileSpot& spot);

}  // namespace palomerine::core::downloads
