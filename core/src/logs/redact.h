// redact.h: masking of credentials in the network addresses that log
// messages carry. The file logger passes every message through redact_urls
// before writing it. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/src/form_urlencoded.h"

namespace palomerine::core::logs {

inline constexpr std::string_view kRedactionMask = "***";

// `message` with every address of a network scheme (http, https, ws, wss,
// ftp, rtmp, rtsp, mms, srt and kin; the scheme in any case) rewritten so
// that its user information, long token-like path segments, IPTV account
// segments and the values of sensitive query keys read "***", also in
// addresses nested in its parts. The user information of an address of any
// other scheme (socks5://, a player's own, or none before "://") reads "***"
// too; the rest of such an address stays as written. A rewritten network
// address is written in the URL parser's serialization. When nothing changes, `message` itself comes back
// (the same buffer, no copy). Never fails.
std::string redact_urls(std::string message);

// True when the decoded query key names a secret: after ASCII lower-casing
// it starts with pass, apikey, api_key, key, auth or x-amz-; contains token,
// secret, password, signature or credential; or is sig, session or sessionid.
bool is_sensitive_key(std::string_view key);

// The pair to write back: the key as it is, the value "***" when the key is
// sensitive.
base::FormPair redact_query_pairs(base::FormPair pair);

}  // namespace palomerine::core::logs
