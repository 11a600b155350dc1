#include "core/src/downloads/download_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "base/src/os_error.h"
#include "base/src/whole_file.h"
#include "base/src/write_all.h"

namespace palomerine::core::downloads {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

base::Unexpected<std::string> system_error(int error) { return base::unexpected(base::os_error_text(error)); }

// Opens `name` in `parent` as a folder, never through a link; with `create`
// it is made first when missing.
base::Result<base::UniqueFd, int> open_child_folder(int parent, const std::string& name, bool create) {
  if (create && ::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return base::unexpected(errno);
  base::UniqueFd fd(::openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW));
  if (!fd.valid()) return base::unexpected(errno);
  return fd;
}

// The size of `name` in `folder` when it is a regular file (not through a link).
std::optional<std::uint64_t> regular_file_size(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

base::Result<FileSpot, std::string> FileSpot::open(const std::filesystem::path& folder,
                                                   std::span<const std::string> names, bool create) {
  if (names.empty()) return system_error(EINVAL);
  if (create) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);  // the user's folder: links followed
  }
  FileSpot spot;
  base::UniqueFd root(::open(folder.empty() ? "." : folder.c_str(), kFolderFlags));
  if (!root.valid()) return system_error(errno);
  spot.folders_.push_back(std::move(root));
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    auto child = open_child_folder(spot.folders_.back().get(), names[i], create);
    if (!child.has_value()) return system_error(child.error());
    spot.folders_.push_back(std::move(child).value());
    spot.folder_names_.push_back(names[i]);
  }
  spot.name_ = names.back();
  return spot;
}

bool FileSpot::target_exists() const {
  struct stat info {};
  return ::fstatat(folders_.back().get(), name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::uint64_t> FileSpot::target_size() const { return regular_file_size(folders_.back().get(), name_); }

std::uint64_t FileSpot::part_length() const {
  return regular_file_size(folders_.back().get(), part_name()).value_or(0);
}

base::Result<base::UniqueFd, std::string> FileSpot::open_part(bool append) const {
  // Only a regular file: a named pipe planted under the name would hold the
  // worker in its open for ever.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
  auto fd = base::open_regular_file_at(folders_.back().get(), part_name().c_str(), flags, base::kSharedFileMode);
  if (!fd.has_value()) return system_error(fd.error());
  return std::move(fd).value();
}

base::Failure FileSpot::finish_part() const {
  const int folder = folders_.back().get();
  if (::renameat(folder, part_name().c_str(), folder, name_.c_str()) != 0) return base::os_error_text(errno);
  return std::nullopt;
}

base::Failure FileSpot::write_whole(base::UniqueFd part, std::string_view text) const {
  if (base::Failure failure = base::write_all(part.get(), text)) return failure;
  if (::close(part.release()) != 0) return base::os_error_text(errno);
  return finish_part();
}

bool FileSpot::folder_is_empty() const {
  if (folder_names_.empty()) return false;
  // A listing takes the descriptor it reads and moves on in it: one of its
  // own leaves the spot's as it is.
  base::UniqueFd own(::openat(folders_.back().get(), ".", kFolderFlags));
  if (!own.valid()) return false;
  DIR* dir = ::fdopendir(own.get());
  if (!dir) return false;
  own.release();
  const base::Owned<DIR, ::closedir> listing(dir);
  errno = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") return false;
  }
  return errno == 0;
}

bool FileSpot::remove_target() const { return ::unlinkat(folders_.back().get(), name_.c_str(), 0) == 0; }

bool FileSpot::remove_part() const {
  const int folder = folders_.back().get();
  if (!regular_file_size(folder, part_name())) return false;
  return ::unlinkat(folder, part_name().c_str(), 0) == 0;
}

void remove_empty_folders(FileSpot& spot) {
  // folders_[i + 1] is the folder named folder_names_[i] inside folders_[i].
  for (std::size_t i = spot.folder_names_.size(); i-- > 0;) {
    spot.folders_.pop_back();
    if (::unlinkat(spot.folders_.back().get(), spot.folder_names_[i].c_str(), AT_REMOVEDIR) != 0) return;
  }
}

}  // namespace palomerine::core::downloads
