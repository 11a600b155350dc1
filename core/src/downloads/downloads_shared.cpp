// downloads_shared.cpp: the finished-download test.
#include "core/src/downloads/downloads_shared.h"

namespace palomerine::core::downloads {
namespace {

// A path as its parts: whether it starts at the root, then the names between
// separators, leaving out empty parts and "." parts other than a leading one
// ("./a" stays relative to the working folder in form, as in the system's
// own path comparison).
struct PathParts {
  bool rooted = false;
  std::vector<std::string_view> names;

  bool operator==(const PathParts&) const = default;
};

PathParts path_parts(std::string_view path) {
  PathParts parts;
  parts.rooted = !path.empty() && path.front() == '/';
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    const bool leading_dot = name == "." && !parts.rooted && parts.names.empty() && start == 0;
    if (!name.empty() && (name != "." || leading_dot)) parts.names.push_back(name);
    start = end + 1;
  }
  return parts;
}

bool same_path(const PathParts& wanted, const std::filesystem::path& candidate) {
  return path_parts(candidate.native()) == wanted;
}

}  // namespace

bool is_downloaded_file(const DownloadsShared& shared, std::string_view path) {
  const PathParts wanted = path_parts(path);
  std::lock_guard lock(shared.mutex);
  for (const auto& [id, files] : shared.files) {
    if (!files.finished) continue;
    if (files.video && same_path(wanted, *files.video)) return true;
    for (const std::filesystem::path& subtitle : files.subtitles) {
      if (same_path(wanted, subtitle)) return true;
    }
  }
  return false;
}

std::filesystem::path downloads_folder(const DownloadsShared& shared) {
  std::lock_guard lock(shared.mutex);
  return shared.folder;
}

std::optional<std::filesystem::path> download_job_folder(const DownloadsShared& shared, std::string_view id) {
  std::lock_guard lock(shared.mutex);
  const auto it = shared.files.find(std::string(id));
  if (it == shared.files.end() || !it->second.video || !it->second.video->has_parent_path()) return std::nullopt;
  return it->second.video->parent_path();
}

}  // namespace palomerine::core::downloads
