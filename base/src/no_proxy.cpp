#include "base/src/no_proxy.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "base/src/ascii_case.h"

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

// Whether an "address[/bits]" entry names the address.
bool range_names(std::string_view entry, const Address& address) {
  const std::size_t slash = entry.find('/');
  std::size_t bits = 0;
  if (slash != std::string_view::npos) {
    // As libcurl reads it: the digits after the slash, none read as 0.
    const std::string_view digits = entry.substr(slash + 1);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), bits).ec == std::errc::result_out_of_range) {
      return false;
    }
    entry = entry.substr(0, slash);
  }
  if (bits == 0) bits = address.bits();
  if (bits > address.bits()) return false;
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
