// semantic_version.h: release versions as "MAJOR.MINOR.PATCH", optionally
// followed by "-" and dot-separated pre-release identifiers and "+" and build
// identifiers, and their precedence: numbers compare as numbers, a
// pre-release comes before its release, build identifiers do not count.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomerine::app::installer {

// Longer texts are no version: the feeds and manifests we read hold short ones.
inline constexpr std::size_t kMaxVersionBytes = 128;

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // identifiers, in order; empty for a release
};

// None for anything that breaks the grammar: empty or extra parts, leading
// zeros in numbers, numbers beyond 64 bits, characters other than ASCII
// letters, digits and "-" in identifiers, empty identifiers.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Negative, zero or positive as `a` comes before, ties with or follows `b`.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

// Both texts parse and `a` follows `b`.
bool version_is_newer(std::string_view a, std::string_view b);

}  // namespace palomerine::app::installer
