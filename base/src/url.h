// url.h: absolute URLs, normalised as the WHATWG URL Standard does for what
// this program relies on: the load plan's check of a video's address, the
// origin of the start address, and the redaction of addresses in log
// messages. libcurl's URL API parses and holds the parts; the rules where it
// differs from the standard are applied here. Any thread; one Url is used by
// one thread at a time.
//
// Parsing gives: the scheme and, for the special schemes (http, https, ws,
// wss, ftp), the host in ASCII lower case; an IPv6 host in its short form in
// brackets; a port equal to the scheme's default dropped; "." and ".." path
// segments resolved; user name, password, path, query and fragment
// percent-encoded with the standard's sets (escapes already there kept).
// Special schemes also take any mix of "/" and "\" after the colon, and "\"
// as "/" before the query.
//
// Narrower than the standard, on purpose or because libcurl is: addresses
// without "//" after a non-special scheme (opaque paths such as "mailto:x";
// url_origin_text reads "blob:" itself), an empty host (so "file:///x") and
// a host with an IPv6 zone do not parse; a host beyond ASCII is kept as
// written, not turned to punycode; an empty query or fragment ("?" or "#"
// with nothing after it) reads as none; "file" counts as non-special.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/curl_url.h"
#include "base/src/result.h"

namespace palomerine::base {

struct UrlParts;

// The default port of a special scheme (http 80, https 443, ws 80, wss 443,
// ftp 21); none for every other scheme.
std::optional<uint16_t> special_scheme_default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

class Url {
 public:
  // An absolute URL; the error text says why `text` is not one.
  static Result<Url, std::string> parse(std::string_view text);

  Url(Url&&) noexcept = default;
  Url& operator=(Url&&) noexcept = default;

  // Lower case.
  const std::string& scheme() const { return scheme_; }
  bool is_special() const { return is_special_scheme(scheme_); }
  // The parts as they stand in the serialization, percent-encoded; empty
  // when absent.
  std::string username() const;
  std::string password() const;
  std::string host() const;
  // None when absent or equal to the scheme's default.
  std::optional<uint16_t> port() const;
  // The host, then ":" and the port when there is one.
  std::string host_port() const;
  // Starts with "/" for special schemes; may be empty for others.
  std::string path() const;
  // Without the "?" / "#".
  std::optional<std::string> query() const;
  std::optional<std::string> fragment() const;

  // The setters encode with the part's set and parse the changed URL again,
  // so "." and ".." in a new path resolve. A text the URL refuses leaves it
  // as it was and returns why.
  Failure set_username(std::string_view username);
  // An empty text removes the password.
  Failure set_password(std::string_view password);
  // A missing leading "/" is added (special schemes; others unless empty).
  Failure set_path(std::string_view path);
  // Without the leading "?"; none or empty removes the query.
  Failure set_query(std::optional<std::string_view> query);
  // Without the leading "#"; none or empty removes the fragment.
  Failure set_fragment(std::optional<std::string_view> fragment);

  std::string serialize() const;

 private:
  Url(CurlUrl handle, std::string scheme, bool empty_path);
  UrlParts parts() const;
  Failure replace(const UrlParts& parts);

  CurlUrl handle_;
  std::string scheme_;
  // A non-special URL whose path is empty; libcurl would report "/".
  bool empty_path_ = false;
};

// The origin of `text` as "scheme://host[:port]": tuple origins (special
// schemes, and "blob:" around an address with one) with the port only when
// it is not the default; other schemes "scheme://host" without the port when
// there is a host. None when `text` does not parse or has no such origin.
std::optional<std::string> url_origin_text(std::string_view text);

}  // namespace palomerine::base
