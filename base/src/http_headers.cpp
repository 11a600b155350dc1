// http_headers.cpp: request header lines, Content-Range values.
#include "base/src/http_headers.h"

#include <cstdio>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/number_text.h"

namespace palomerine::base {
namespace {

bool is_token_byte(char c) {
  // Separators such as space, colon, semicolon and the double quote are not in the set, so a name
  // that passes cannot end early in a header line.
  return is_ascii_alnum(c) || std::string_view("!#$%&'*+-.^_|~`").find(c) != std::string_view::npos;
}

// A name as it may safely appear in an error text.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Quote and backslash are escaped too, so the name cannot close the quotes the error text puts
    // around it.
    if (is_printable_ascii(c) && c != '"' && c != '\\') {
      out += c;
    } else {
      char escaped[8];
      // A line feed becomes \x0a: four characters and the NUL. Without the cast, a negative char
      // would be sign-extended and print as eight hex digits.
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      out += escaped;
    }
  }
  return out;
}

std::string_view trim_whitespace(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool is_header_token(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!is_token_byte(c)) return false;
  }
  return true;
}

Result<std::vector<std::string>, std::string> request_header_lines(
    const std::vector<std::pair<std::string, std::string>>& headers) {
  std::vector<std::string> lines;
  lines.reserve(headers.size());
  for (const auto& [name, value] : headers) {
    if (!is_header_token(name)) {
      return unexpected("request header name \"" + printable(name) + "\" is not an HTTP token");
    }
    // The length is given because a view made from the bare literal would end at its NUL and never
    // search for that byte.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return unexpected("request header \"" + name + "\" has CR, LF or NUL in its value");
    }
    // libcurl reads "Name;" as a header with an empty value; "Name:" with nothing after it would
    // remove the header instead.
    lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  return lines;
}

bool is_credential_header(std::string_view line) {
  // Both line forms end the name here; with neither mark, npos makes the whole line the name.
  const std::size_t end = line.find_first_of(":;");
  const std::string_view name = line.substr(0, end);
  return equals_ignoring_ascii_case(name, "Authorization") || equals_ignoring_ascii_case(name, "Cookie");
}

std::optional<std::uint64_t> content_range_total(std::string_view value) {
  value = trim_whitespace(value);
  for (const char c : value) {
    if (!is_printable_ascii(c) && c != '\t') return std::nullopt;
  }
  // "bytes 0-99/1234" gives 1234; the part before the last slash is not checked.
  const std::size_t slash = value.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return header_decimal(value.substr(slash + 1));
}

std::optional<std::uint64_t> header_decimal(std::string_view value) {
  return read_decimal<std::uint64_t>(value, PlusSign::Allowed);
}

std::optional<std::uint64_t> content_range_start(std::string_view value) {
  value = trim_whitespace(value);
  // The size test comes first, so that value[5] exists.
  if (value.size() < 6 || !equals_ignoring_ascii_case(value.substr(0, 5), "bytes") || value[5] != ' ') {
    return std::nullopt;
  }
  const std::string_view range = trim_whitespace(value.substr(6));
  const std::size_t dash = range.find('-');
  const std::size_t slash = range.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  const auto first = read_decimal<std::uint64_t>(range.substr(0, dash));
  // In "200-299/1000" the dash is at 3 and the slash at 7, so three characters from 4 give 299,
  // and 200 is returned. The total is not read.
  const auto last = read_decimal<std::uint64_t>(range.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  return first;
}

}  // namespace palomerine::base
