#include "base/src/no_proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/number_text.h"

namespace palomerine::base {
namespace {

// An IPv4 address in 4 bytes, an IPv6 one in 16.
struct Address {
  int family = AF_INET;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t bits() const { return family == AF_INET ? 32 : 128; }
};

std::optional<Address> read_address(int family, std::string_view text) {
  // inet_pton reads a NUL-ended text; the longest address it takes is 45
  // characters, so a longer text is no address and is never copied.
  if (text.size() > 64) return std::nullopt;
  const std::string copy(text);
  Address address{.family = family};
  if (::inet_pton(family, copy.c_str(), address.bytes.data()) != 1) return std::nullopt;
  return address;
}

// The host as an address, when it is one: an IPv6 host comes in brackets.
std::optional<Address> host_address(std::string_view host) {
  if (host.starts_with('[') && host.ends_with(']')) return read_address(AF_INET6, host.substr(1, host.size() - 2));
  return read_address(AF_INET, host);
}

// The bits after an entry's slash as curl reads them: a sign, then the
// digits up to the first other byte, no digits read as 0. None when the
// number is outside 0 to `most` (a negative one included): such a range
// names nothing.
std::optional<std::size_t> range_bits(std::string_view text, std::size_t most) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  const auto end = std::find_if_not(text.begin(), text.end(), is_ascii_digit);
  const auto digits = static_cast<std::size_t>(end - text.begin());
  if (digits == 0) return 0;
  const std::optional<std::uint64_t> bits = read_decimal_up_to(text.substr(0, digits), most, PlusSign::Refused);
  if (!bits || (negative && *bits != 0)) return std::nullopt;
  return static_cast<std::size_t>(*bits);
}

// Whether an "address[/bits]" entry names the address.
bool range_names(std::string_view entry, const Address& address) {
  const std::size_t slash = entry.find('/');
  std::size_t bits = 0;
  if (slash != std::string_view::npos) {
    const std::optional<std::size_t> read = range_bits(entry.substr(slash + 1), address.bits());
    if (!read) return false;
    bits = *read;
    entry = entry.substr(0, slash);
  }
  if (bits == 0) bits = address.bits();
  const std::optional<Address> range = read_address(address.family, entry);
  if (!range) return false;
  const std::size_t whole = bits / 8;
  for (std::size_t i = 0; i < whole; ++i) {
    if (range->bytes[i] != address.bytes[i]) return false;
  }
  const std::size_t rest = bits % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
  return (range->bytes[whole] & mask) == (address.bytes[whole] & mask);
}

std::string_view without_trailing_dot(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  return name;
}

// Whether a name entry names the host or a host below it.
bool name_names(std::string_view entry, std::string_view host) {
  entry = without_trailing_dot(entry);
  if (entry.starts_with('.')) entry.remove_prefix(1);
  host = without_trailing_dot(host);
  if (entry.empty() || entry.size() > host.size()) return false;
  const std::size_t start = host.size() - entry.size();
  return (start == 0 || host[start - 1] == '.') && equals_ignoring_ascii_case(host.substr(start), entry);
}

bool is_separator(char c) { return c == ',' || c == ' ' || c == '\t'; }

}  // namespace

bool no_proxy_names(std::string_view list, std::string_view host) {
  if (host.empty() || list.empty()) return false;
  if (list == "*") return true;
  const std::optional<Address> address = host_address(host);
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && is_separator(list[at])) ++at;
    const std::size_t end = std::min(list.find_first_of(", \t", at), list.size());
    const std::string_view entry = list.substr(at, end - at);
    at = end;
    if (entry.empty()) continue;
    if (address ? range_names(entry, *address) : name_names(entry, host)) return true;
  }
  return false;
}

}  // namespace palomerine::base
