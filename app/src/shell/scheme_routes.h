// scheme_routes.h: what the application scheme "palomerine" answers for a
// path: a seek-preview picture from the thumbnail registry, a file of the web
// folder, "index.html" for the page's own routes, or 404. No caching, no
// ranges, no headers beyond the status and the content type. Pure apart from
// reading the web folder; runs on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace palomerine::app::shell {

struct SchemeResponse {
  std::uint16_t status = 404;
  std::string content_type = "text/plain";
  std::string body;  // bytes
};

// A picture's bytes by key, or none.
using ThumbnailLookup = std::function<std::optional<std::string>(std::string_view key)>;

// The content type for a served file by the text after the last dot of its
// name (case-sensitive); "application/octet-stream" for anything else.
std::string_view content_type_for(const std::filesystem::path& file);

// The answer for `path` as the web engine gives it (percent-escapes still in
// it). `web_root` is absent when the page comes from another address; then
// only pictures are served.
SchemeResponse answer_scheme_path(std::string_view path, const std::optional<std::filesystem::path>& web_root,
                                  const ThumbnailLookup& thumbnails);

}  // namespace palomerine::app::shell
