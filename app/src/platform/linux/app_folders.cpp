#include "app/src/platform/linux/app_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "app/src/platform/linux/executable.h"
#include "app/src/platform/linux/user_dirs.h"
#include "base/src/utf8.h"
#include "base/src/whole_file.h"

namespace palomerine::app::platform {
namespace {

constexpr std::string_view kAppFolder = "Palomerine Desktop";
constexpr std::string_view kPortableMarker = ".portable";
constexpr std::string_view kPortableData = "data";
constexpr std::string_view kUserDirsFile = "user-dirs.dirs";
// A user-directories file is a few hundred bytes; anything past this is not one.
constexpr std::size_t kMaxUserDirsBytes = 1 << 20;
// getpwuid_r needs a buffer for the entry's texts; an entry larger than this is broken.
constexpr std::size_t kMaxPasswordEntryBytes = 1 << 20;

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> password_home_folder() {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::size_t size = hint > 0 ? static_cast<std::size_t>(hint) : 16384;
  for (;;) {
    std::vector<char> buffer(size);
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && size < kMaxPasswordEntryBytes) {
      size *= 2;
      continue;
    }
    if (error != 0 || found == nullptr || entry.pw_dir == nullptr) return std::nullopt;
    return std::string(entry.pw_dir);
  }
}

// An XDG base variable counts only when set, not empty and absolute.
std::optional<std::filesystem::path> xdg_base(const std::optional<std::string>& value) {
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> home_folder(const FolderEnvironment& env) {
  if (env.home && !env.home->empty()) return std::filesystem::path(*env.home);
  if (env.password_home && !env.password_home->empty()) return std::filesystem::path(*env.password_home);
  return std::nullopt;
}

// An empty TMPDIR names no folder, so it counts as unset.
std::filesystem::path temporary_folder(const FolderEnvironment& env) {
  return env.tmpdir && !env.tmpdir->empty() ? std::filesystem::path(*env.tmpdir) : std::filesystem::path("/tmp");
}

// The folder above the executable's, when ".portable" there is a regular file.
std::optional<std::filesystem::path> portable_root(const FolderEnvironment& env) {
  const auto folder = executable_folder(env.executable);
  if (!folder || !folder->has_parent_path()) return std::nullopt;
  std::filesystem::path root = folder->parent_path();
  std::error_code error;
  if (!std::filesystem::is_regular_file(root / kPortableMarker, error)) return std::nullopt;
  return root;
}

std::optional<std::filesystem::path> videos_folder(const FolderEnvironment& env, const std::filesystem::path& home) {
  const auto config = xdg_base(env.xdg_config_home);
  const std::filesystem::path file = (config ? *config : home / ".config") / kUserDirsFile;
  const auto text = base::read_small_file(file, kMaxUserDirsBytes);
  if (!text) return std::nullopt;
  auto videos = parse_videos_dir(*text, home);
  // Downloads keep their folder as a text: a videos folder named in another
  // encoding than UTF-8 (Latin-1, say) could not be saved with the list.
  if (videos && !base::is_valid_utf8(videos->native())) return std::nullopt;
  return videos;
}

}  // namespace

FolderEnvironment read_folder_environment() {
  FolderEnvironment env;
  env.executable = executable_path();
  env.home = env_value("HOME");
  // The password database may sit behind a network service; ask it only
  // when HOME gives no folder.
  if (!env.home || env.home->empty()) env.password_home = password_home_folder();
  env.xdg_config_home = env_value("XDG_CONFIG_HOME");
  env.xdg_data_home = env_value("XDG_DATA_HOME");
  env.tmpdir = env_value("TMPDIR");
  return env;
}

AppFolders compute_app_folders(const FolderEnvironment& env) {
  AppFolders folders;
  if (const auto root = portable_root(env)) {
    folders.portable = true;
    folders.config_dir = *root / kPortableData;
    folders.data_dir = folders.config_dir;
    folders.default_downloads_dir = folders.data_dir / "downloads";
    folders.logs_dir = folders.data_dir / "logs";
    return folders;
  }
  const auto home = home_folder(env);
  const auto config_base = xdg_base(env.xdg_config_home);
  const auto data_base = xdg_base(env.xdg_data_home);
  const std::filesystem::path fallback = temporary_folder(env);
  folders.config_dir = (config_base ? *config_base : home ? *home / ".config" : fallback) / kAppFolder;
  folders.data_dir = (data_base ? *data_base : home ? *home / ".local/share" : fallback) / kAppFolder;
  const auto videos = home ? videos_folder(env, *home) : std::nullopt;
  folders.default_downloads_dir = videos ? *videos / "Palomerine" : folders.data_dir / "downloads";
  folders.logs_dir = folders.data_dir / "logs";
  return folders;
}

}  // namespace palomerine::app::platform
