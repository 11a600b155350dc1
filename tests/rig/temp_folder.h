// temp_folder.h: a fresh folder under the system's temporary folder for one
// test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace palomerine::rig {

class TempFolder {
 public:
  // "<tmp>/<prefix>-XXXXXX"; an empty path when it cannot be made.
  explicit TempFolder(std::string_view prefix = "palomerine-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to the file `name` in the folder (folders on the way are
  // made) and returns its path.
  std::filesystem::path write(const std::string& name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace palomerine::rig
