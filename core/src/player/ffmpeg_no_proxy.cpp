// ffmpeg_no_proxy.cpp: FFmpeg's URL splitter and no_proxy matcher, as the
// players' FFmpeg 5.1 runs them behind mpv 0.35.
#include "core/src/player/ffmpeg_no_proxy.h"

#include <algorithm>

#include "base/src/percent_encoding.h"

namespace palomerine::core::player {
namespace {

// mpv opens these over FFmpeg's http protocol; without the "//" it takes the
// address for a file's path.
constexpr std::string_view kHttpPrefixes[] = {"http://", "https://"};

// FFmpeg copies the host into a buffer of 1024 bytes, its end included, and
// matches what fits.
constexpr std::size_t kMaxHostBytes = 1023;

// What is left of a no_proxy entry once FFmpeg dropped one leading "*" and
// then one leading ".".
std::string_view entry_pattern(std::string_view entry) {
  if (entry.starts_with('*')) entry.remove_prefix(1);
  if (entry.starts_with('.')) entry.remove_prefix(1);
  return entry;
}

bool entry_names(std::string_view entry, std::string_view host) {
  if (entry == "*") return true;
  const std::string_view pattern = entry_pattern(entry);
  if (!host.ends_with(pattern)) return false;
  return host.size() == pattern.size() || host[host.size() - pattern.size() - 1] == '.';
}

}  // namespace

std::optional<std::string> ffmpeg_http_host(std::string_view address) {
  // mpv hands the address on as a C string.
  address = address.substr(0, address.find('\0'));
  const auto prefix = std::find_if(std::begin(kHttpPrefixes), std::end(kHttpPrefixes),
                                   [&](std::string_view known) { return address.starts_with(known); });
  if (prefix == std::end(kHttpPrefixes)) return std::nullopt;
  // The escapes only lengthen bytes that are none of the delimiters below,
  // so the host splits out of the raw text as out of the escaped one.
  std::string_view authority = address.substr(prefix->size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // The user information ends at the last "@".
  const std::size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  const std::size_t bracket = host.find(']');
  if (host.starts_with('[') && bracket != std::string_view::npos) {
    host = host.substr(1, bracket - 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  // Before it hands an http address to FFmpeg, mpv escapes every byte but
  // URLs' own characters ("%" among them, so that an escape is kept).
  std::string escaped = base::percent_encode(host, base::PercentEncodeSet::NotUriCharacter);
  if (escaped.size() > kMaxHostBytes) escaped.resize(kMaxHostBytes);
  return escaped;
}

bool ffmpeg_no_proxy_names(std::string_view list, std::string_view host) {
  constexpr std::string_view kSeparators = " ,";
  // Separators are skipped before each entry, so only a list that is empty or
  // ends in separators gives an empty one, which FFmpeg matches too.
  std::size_t start = 0;
  while (true) {
    start = std::min(list.size(), list.find_first_not_of(kSeparators, start));
    const std::size_t end = std::min(list.size(), list.find_first_of(kSeparators, start));
    if (entry_names(list.substr(start, end - start), host)) return true;
    if (end == list.size()) return false;
    start = end + 1;
  }
}

}  // namespace palomerine::core::player
