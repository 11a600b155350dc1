#include "core/src/logs/redact.h"

#include <optional>
#include <vector>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/unicode_space.h"
#include "base/src/url.h"

namespace palomerine::core::logs {
namespace {

// Schemes whose addresses carry credentials the way http does. A scheme is
// matched as the text just before "://", in any case; "hls+http://" is thus
// masked through its "http".
constexpr std::string_view kNetworkSchemes[] = {
    "http", "https", "ws",     "wss",    "ftp",  "ftps", "sftp", "rtmp", "rtmps", "rtmpe",
    "rtmpt", "rtmpte", "rtmpts", "rtsp", "rtsps", "mms",  "mmsh", "mmst", "srt",  "smb",
};

enum class KeyMatch { Prefix, Contains, Exact };
struct SensitiveKey {
  std::string_view word;  // lower case
  KeyMatch match;
};
// The prefixes also catch "keyframe" and "author": a harmless value masked
// costs less than a secret written out.
constexpr SensitiveKey kSensitiveKeys[] = {
    {"pass", KeyMatch::Prefix},         {"apikey", KeyMatch::Prefix},       {"api_key", KeyMatch::Prefix},
    {"key", KeyMatch::Prefix},          {"auth", KeyMatch::Prefix},         {"x-amz-", KeyMatch::Prefix},
    {"token", KeyMatch::Contains},      {"secret", KeyMatch::Contains},     {"password", KeyMatch::Contains},
    {"signature", KeyMatch::Contains},  {"credential", KeyMatch::Contains}, {"sig", KeyMatch::Exact},
    {"session", KeyMatch::Exact},       {"sessionid", KeyMatch::Exact},
};

// Path words of IPTV panels, whose addresses read /live/<user>/<password>/<id>.
constexpr std::string_view kIptvWords[] = {"live", "movie", "series", "timeshift", "hls"};
constexpr size_t kIptvAccountSegments = 2;

// Access keys and signed tokens are long; words and ids seldom reach this.
constexpr size_t kTokenMinBytes = 32;

// Addresses nested deeper than this inside other addresses are masked whole,
// which bounds the work and the recursion for any message.
constexpr int kMaxNesting = 3;

// The bytes of the white-space character (Unicode White_Space, in UTF-8) or
// quote or angle bracket at `pos`, which ends an address; 0 when there is none.
size_t stop_length(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  const char c = text[pos];
  if (c == '"' || c == '\'' || c == '<' || c == '>') return 1;
  return base::unicode_space_length(text, pos);
}

size_t candidate_end(std::string_view text, size_t from) {
  size_t pos = from;
  while (pos < text.size() && stop_length(text, pos) == 0) ++pos;
  return pos;
}

// Where the network scheme that ends at `separator` (the "://") starts, not
// before `floor`; the longest scheme wins. None when no scheme matches.
std::optional<size_t> scheme_start(std::string_view text, size_t separator, size_t floor) {
  std::optional<size_t> start;
  for (std::string_view scheme : kNetworkSchemes) {
    if (separator - floor < scheme.size()) continue;
    const size_t at = separator - scheme.size();
    if (base::equals_ignoring_ascii_case(text.substr(at, scheme.size()), scheme) && (!start || at < *start)) start = at;
  }
  return start;
}

bool is_token_like(std::string_view segment) {
  if (segment.size() < kTokenMinBytes) return false;
  for (char c : segment) {
    const bool token_byte = base::is_ascii_alnum(c) || c == '%' || c == '+' || c == '-' || c == '=' || c == '_';
    if (!token_byte) return false;
  }
  return true;
}

bool is_iptv_word(std::string_view segment) {
  for (std::string_view word : kIptvWords) {
    if (base::equals_ignoring_ascii_case(segment, word)) return true;
  }
  return false;
}

std::optional<std::string> redact_text(std::string_view text, int depth);

void redact_user_information(base::Url& url) {
  if (url.username().empty() && url.password().empty()) return;
  (void)url.set_password("");
  (void)url.set_username(kRedactionMask);
}

// The path with token-like segments and IPTV account segments masked; none
// when nothing is masked.
std::optional<std::string> mask_path_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  for (size_t start = 1;;) {
    const size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string out;
  out.reserve(path.size());
  bool masked = false;
  size_t still_to_mask = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    std::string_view written = segments[i];
    if (still_to_mask > 0) {
      written = kRedactionMask;
      --still_to_mask;
    } else {
      if (is_token_like(segments[i])) written = kRedactionMask;
      if (is_iptv_word(segments[i]) && segments.size() - i - 1 >= 3) still_to_mask = kIptvAccountSegments;
    }
    masked = masked || written != segments[i];
    out += '/';
    out += written;
  }
  if (!masked) return std::nullopt;
  return out;
}

void redact_path(base::Url& url, int depth) {
  std::string path = url.path();
  if (!path.starts_with('/')) return;
  bool changed = false;
  if (std::optional<std::string> masked = mask_path_segments(path)) {
    path = std::move(*masked);
    changed = true;
  }
  if (std::optional<std::string> nested = redact_text(path, depth + 1)) {
    path = std::move(*nested);
    changed = true;
  }
  if (changed) (void)url.set_path(path);
}

// Form-encoded pairs (a query, or a fragment such as "#access_token=...")
// written anew when a key is sensitive or an address nested in a pair
// changed; none when they stay as they were.
std::optional<std::string> redact_form_text(std::string_view text, int depth) {
  std::vector<base::FormPair> pairs = base::form_urlencoded_parse(text);
  bool rewrite = false;
  for (base::FormPair& pair : pairs) {
    if (is_sensitive_key(pair.key)) {
      rewrite = true;
      continue;
    }
    for (std::string* part : {&pair.key, &pair.value}) {
      if (std::optional<std::string> nested = redact_text(*part, depth + 1)) {
        *part = std::move(*nested);
        rewrite = true;
      }
    }
  }
  if (!rewrite) return std::nullopt;
  for (base::FormPair& pair : pairs) pair = redact_query_pairs(std::move(pair));
  return base::form_urlencoded_serialize(pairs);
}

// For a candidate that the parser refuses, which a player may still accept:
// the user information before the last "@" of the authority and addresses
// after the authority are still masked.
std::optional<std::string> redact_unparsed(std::string_view candidate, int depth) {
  const size_t authority = candidate.find("://") + 3;
  size_t authority_end = candidate.find_first_of("/?#\\", authority);
  if (authority_end == std::string_view::npos) authority_end = candidate.size();
  const std::string_view authority_text = candidate.substr(authority, authority_end - authority);
  const size_t at = authority_text.rfind('@');
  const std::string_view rest = candidate.substr(authority_end);
  std::optional<std::string> nested = redact_text(rest, depth + 1);
  if (at == std::string_view::npos && !nested) return std::nullopt;

  std::string out(candidate.substr(0, authority));
  if (at != std::string_view::npos) out += kRedactionMask;
  out += authority_text.substr(at == std::string_view::npos ? 0 : at);
  out += nested ? *nested : rest;
  return out;
}

// Where the user information after the "://" at `separator` ends (its
// authority's last "@"), for an address of a scheme outside the network list:
// a proxy's socks5, a player's own or none at all. Their authority ends at
// "/", "?", "#" or where the candidate would; none when it has no "@". Only
// the authority is walked, and the next "://" ends it, so the walks of all
// the separators of a message take one pass over it.
std::optional<size_t> other_user_information_end(std::string_view text, size_t separator) {
  const size_t user = separator + 3;
  std::optional<size_t> at;
  for (size_t pos = user; pos < text.size() && stop_length(text, pos) == 0; ++pos) {
    const char c = text[pos];
    if (c == '/' || c == '?' || c == '#') break;
    if (c == '@') at = pos;
  }
  if (!at || *at == user) return std::nullopt;
  return at;
}

// One address, rewritten; none when it stays as written.
std::optional<std::string> redact_address(std::string_view candidate, int depth) {
  auto parsed = base::Url::parse(candidate);
  if (!parsed.has_value()) return redact_unparsed(candidate, depth);
  base::Url& url = parsed.value();
  redact_user_information(url);
  redact_path(url, depth);
  if (std::optional<std::string> query = url.query()) {
    if (std::optional<std::string> redacted = redact_form_text(*query, depth)) (void)url.set_query(*redacted);
  }
  if (std::optional<std::string> fragment = url.fragment()) {
    if (std::optional<std::string> redacted = redact_form_text(*fragment, depth)) (void)url.set_fragment(*redacted);
  }
  std::string out = url.serialize();
  if (out == candidate) return std::nullopt;
  return out;
}

// `text` with its addresses rewritten; none when nothing changed.
std::optional<std::string> redact_text(std::string_view text, int depth) {
  std::string out;
  size_t copied = 0;  // `text` up to here is in `out` or replaced
  size_t floor = 0;   // the end of the last candidate
  bool changed = false;
  for (size_t from = 0;;) {
    const size_t separator = text.find("://", from);
    if (separator == std::string_view::npos) break;
    from = separator + 1;
    const std::optional<size_t> start = scheme_start(text, separator, floor);
    if (!start) {
      // Only the user information is masked, as for http; the scan goes on
      // after it, into the rest of the address.
      const std::optional<size_t> user_end = other_user_information_end(text, separator);
      if (!user_end) continue;
      if (!changed) out.reserve(text.size());
      out.append(text.substr(copied, separator + 3 - copied));
      out += kRedactionMask;
      from = floor = copied = *user_end;
      changed = true;
      continue;
    }
    const size_t end = candidate_end(text, separator + 3);
    const std::string_view candidate = text.substr(*start, end - *start);
    from = floor = end;
    std::optional<std::string> rewritten =
        depth < kMaxNesting ? redact_address(candidate, depth) : std::string(kRedactionMask);
    if (!rewritten) continue;
    if (!changed) out.reserve(text.size());
    out.append(text.substr(copied, *start - copied));
    out += *rewritten;
    copied = end;
    changed = true;
  }
  if (!changed) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string redact_urls(std::string message) {
  if (message.find("://") == std::string::npos) return message;
  std::optional<std::string> redacted = redact_text(message, 0);
  if (!redacted) return message;
  return std::move(*redacted);
}

bool is_sensitive_key(std::string_view key) {
  const std::string lower = base::ascii_lowercase(key);
  for (const SensitiveKey& row : kSensitiveKeys) {
    switch (row.match) {
      case KeyMatch::Prefix:
        if (lower.starts_with(row.word)) return true;
        break;
      case KeyMatch::Contains:
        if (lower.find(row.word) != std::string::npos) return true;
        break;
      case KeyMatch::Exact:
        if (lower == row.word) return true;
        break;
    }
  }
  return false;
}

base::FormPair redact_query_pairs(base::FormPair pair) {
  if (is_sensitive_key(pair.key)) pair.value = std::string(kRedactionMask);
  return pair;
}

}  // namespace palomerine::core::logs
