// semantic_version.cpp: the version grammar and its precedence.
#include "app/src/installer/semantic_version.h"

#include <algorithm>

#include "base/src/char_class.h"
#include "base/src/number_text.h"

namespace palomerine::app::installer {
namespace {

// Reads version texts into numbers and pre-release identifiers, and orders two of them by
// precedence. The parser cuts the text from its end: the build part first, then the pre-release,
// then the three numbers, and one failed check rejects the whole text. The comparison goes through
// the fields from the front and stops at the first difference, relying on the parser having
// refused leading zeros.
bool is_identifier_char(char c) { return base::is_ascii_alnum(c) || c == '-'; }

// A number without a leading zero that fits in 64 bits.
std::optional<std::uint64_t> read_number(std::string_view text) {
  // "0" passes and "01" does not, so each number has one spelling.
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  return base::read_decimal<std::uint64_t>(text);
}

// Splits at dots; none when an identifier is empty or has other characters.
std::optional<std::vector<std::string>> read_identifiers(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // The empty check also catches a trailing dot: after "rc." the remaining text is empty and the
    // next turn refuses it.
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    text.remove_prefix(dot + 1);
  }
}

int compare_numbers(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Numeric identifiers have no leading zeros, so the longer one is larger.
int compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = base::all_ascii_digits(a);
  const bool b_numeric = base::all_ascii_digits(b);
  if (a_numeric && b_numeric) {
    // Comparing lengths first puts "9" before "10", which text order would reverse, and it works
    // for digits beyond 64 bits.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  // A numeric identifier comes before one with letters or hyphens: "1" before "alpha".
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.empty() || text.size() > kMaxVersionBytes) return std::nullopt;
  // The build part must go first because it may hold "-" itself: "1.0.0+a-b" has no pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    if (!read_identifiers(text.substr(plus + 1))) return std::nullopt;
    text = text.substr(0, plus);
  }
  SemanticVersion version;
  if (const std::size_t minus = text.find('-'); minus != std::string_view::npos) {
    auto identifiers = read_identifiers(text.substr(minus + 1));
    if (!identifiers) return std::nullopt;
    // Only pre-release numbers refuse leading zeros; a build identifier such as "001" passes.
    for (const std::string& identifier : *identifiers) {
      if (base::all_ascii_digits(identifier) && identifier.size() > 1 && identifier[0] == '0') return std::nullopt;
    }
    version.pre_release = std::move(*identifiers);
    text = text.substr(0, minus);
  }
  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto number = read_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return version;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (int c = compare_numbers(a.major, b.major)) return c;
  if (int c = compare_numbers(a.minor, b.minor)) return c;
  if (int c = compare_numbers(a.patch, b.patch)) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // A release counts as 1 and a pre-release as 0, so "1.0.0" follows "1.0.0-rc"; two releases
    // tie.
    return compare_numbers(a.pre_release.empty() ? 1 : 0, b.pre_release.empty() ? 1 : 0);
  }
  const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (int c = compare_identifiers(a.pre_release[i], b.pre_release[i])) return c;
  }
  // With all shared identifiers equal, the longer list follows: "alpha" before "alpha.1".
  return compare_numbers(a.pre_release.size(), b.pre_release.size());
}

bool version_is_newer(std::string_view a, std::string_view b) {
  const auto left = parse_semantic_version(a);
  const auto right = parse_semantic_version(b);
  return left && right && compare_versions(*left, *right) > 0;
}

}  // namespace palomerine::app::installer
