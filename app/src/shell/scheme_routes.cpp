#include "app/src/shell/scheme_routes.h"

#include <limits>
#include <system_error>
#include <vector>

#include "base/src/whole_file.h"
#include "base/src/percent_encoding.h"

namespace palomerine::app::shell {
namespace {

constexpr struct {
  std::string_view extension;
  std::string_view content_type;
} kContentTypes[] = {
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
};
constexpr std::string_view kOtherContentType = "application/octet-stream";

constexpr std::string_view kThumbnailPrefix = "/thumbnail/";
constexpr std::string_view kThumbnailSuffix = ".jpg";
constexpr std::string_view kIndexFile = "index.html";

// The text after the last dot of a name, when the dot is not its first
// character ("a.b.css" gives "css", ".hidden" and ".." none, "a." an empty one).
std::optional<std::string_view> extension_of(std::string_view name) {
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// The path's components below the web folder, or none when the path must be
// refused: a ".." anywhere, or a "." first. Empty components and later "."
// ones are dropped.
std::optional<std::vector<std::string_view>> relative_components(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::vector<std::string_view> components;
  bool first = true;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty()) continue;
    if (part == "..") return std::nullopt;
    if (part == ".") {
      if (first) return std::nullopt;
      continue;
    }
    first = false;
    components.push_back(part);
  }
  return components;
}

SchemeResponse not_found() { return {}; }

SchemeResponse serve_file(const std::filesystem::path& file) {
  // Files of the web folder are read whole; the buffer grows with the bytes
  // that arrive.
  auto bytes = base::read_small_file(file, std::numeric_limits<std::size_t>::max());
  if (!bytes) return not_found();
  return {200, std::string(content_type_for(file)), std::move(*bytes)};
}

bool is_served_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);  // links followed
}

}  // namespace

std::string_view content_type_for(const std::filesystem::path& file) {
  const std::filesystem::path name = file.filename();  // the extension views into it
  const auto extension = extension_of(name.native());
  if (!extension) return kOtherContentType;
  for (const auto& row : kContentTypes) {
    if (row.extension == *extension) return row.content_type;
  }
  return kOtherContentType;
}

SchemeResponse answer_scheme_path(std::string_view raw_path, const std::optional<std::filesystem::path>& web_root,
                                  const ThumbnailLookup& thumbnails) {
  // The web engine hands the path with its escapes; files whose names need
  // them ("my%20font.woff2") are found by their real names. The checks below
  // run on the decoded text, so an escaped ".." is refused like a plain one.
  const std::string path = base::percent_decode(raw_path);
  // A NUL would end the name the system sees before the name checked here.
  if (path.find('\0') != std::string::npos) return not_found();

  if (path.size() >= kThumbnailPrefix.size() + kThumbnailSuffix.size() && path.starts_with(kThumbnailPrefix) &&
      path.ends_with(kThumbnailSuffix) && thumbnails) {
    const std::string_view key = std::string_view(path).substr(
        kThumbnailPrefix.size(), path.size() - kThumbnailPrefix.size() - kThumbnailSuffix.size());
    if (auto jpeg = thumbnails(key)) return {200, "image/jpeg", std::move(*jpeg)};
  }

  if (!web_root) return not_found();
  const auto components = relative_components(path);
  if (!components) return not_found();

  std::filesystem::path candidate = *web_root;
  for (std::string_view part : *components) candidate /= part;
  if (is_served_file(candidate)) return serve_file(candidate);

  // A page route such as /settings/player has no extension: the page's own
  // router takes it from index.html. A missing asset has one and is 404.
  if (!components->empty() && extension_of(components->back())) return not_found();
  return serve_file(*web_root / kIndexFile);
}

}  // namespace palomerine::app::shell
