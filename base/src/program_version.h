// program_version.h: the version of this program, as its releases name it.
// A build carries the project's version (the one place it is written is the
// top CMakeLists.txt); scripts/make-release stamps a release's own version
// into the program it packs, so the program needs no second build for it.
// Any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace palomerine::base {

// The section of the program that holds the version text, padded with NULs
// to kVersionStampBytes; scripts/make-release rewrites it whole.
inline constexpr std::string_view kVersionSection = ".palomerine_version";
inline constexpr std::size_t kVersionStampBytes = 128;

// "0.28.0": the text in the program's version section.
std::string_view program_version();

}  // namespace palomerine::base
