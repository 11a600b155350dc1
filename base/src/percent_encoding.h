// percent_encoding.h: percent-encoding and -decoding of URL parts with the
// code point sets of the WHATWG URL Standard. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace palomerine::base {

// Each set holds the bytes that get encoded; every set holds the C0 controls,
// DEL and all bytes above 0x7E. "%" is never encoded, so escapes already in
// the text are kept as they are.
enum class PercentEncodeSet {
  Fragment,      // + space " < > `
  Query,         // + space " # < >
  SpecialQuery,  // the query set + '   (http, https, ws, wss, ftp)
  Path,          // the query set + ? ` { }
  Userinfo,      // the path set + / : ; = @ [ \ ] ^ |
  // Outside every set of URLs' characters (RFC 3986's unreserved and
  // reserved ones), as mpv escapes an address for FFmpeg.
  NotUriCharacter,  // + space " < > \ ^ ` { | }
};

// `text` with every byte of `set` written as "%" and two upper-case hex digits.
std::string percent_encode(std::string_view text, PercentEncodeSet set);

// The byte that an escape ("%" and two hex digits, in either case) at `pos`
// stands for; none when no escape starts there.
std::optional<char> percent_escape_at(std::string_view text, std::size_t pos);

// "%" and two hex digits become that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace palomerine::base
