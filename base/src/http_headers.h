// http_headers.h: the HTTP texts the client and its callers write and read:
// request headers checked before they are sent, the Content-Range of an
// answer and the reason phrases of status codes. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/result.h"

namespace palomerine::base {

// True when `name` is not empty and every byte is an ASCII letter, a digit or
// one of ! # $ % & ' * + - . ^ _ | ~ and the grave accent.
bool is_header_token(std::string_view name);

// Each pair as one line of the request: "Name: value", or "Name;" for an empty
// value (libcurl reads "Name:" as "remove that header"). Fails, before anything
// is sent, on a name that is not a token or a value holding CR, LF or NUL; the
// text never quotes a value, which may be a credential.
Result<std::vector<std::string>, std::string> request_header_lines(
    const std::vector<std::pair<std::string, std::string>>& headers);

// True for a header line (as made above) that carries credentials: these go
// only to the origin a request names.
bool is_credential_header(std::string_view line);

// The total after the last "/" of a Content-Range value, an unsigned decimal
// with an optional leading "+"; none for "*", a value that does not parse, or
// characters outside visible ASCII and tab.
std::optional<std::uint64_t> content_range_total(std::string_view value);

// An unsigned decimal with an optional leading "+", as Content-Length and the
// total of Content-Range are read; none for anything else or on overflow.
std::optional<std::uint64_t> header_decimal(std::string_view value);

// The first byte of "bytes FIRST-LAST/TOTAL"; none when the value is not of
// that form.
std::optional<std::uint64_t> content_range_start(std::string_view value);

// "206 Partial Content", "416 Range Not Satisfiable"; a code without a
// standard phrase shows "<unknown status code>".
std::string http_status_text(long code);

}  // namespace palomerine::base
