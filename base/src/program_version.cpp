// program_version.cpp: the version stamp and its reading.
#include "base/src/program_version.h"

#include <cstring>

#ifndef PALOMERINE_VERSION
#error "the build names the version: PALOMERINE_VERSION"
#endif

namespace palomerine::base {
namespace {

// The section's name is repeated here: the attribute takes a literal only.
[[gnu::section(".palomerine_version"), gnu::used]] const char kVersionStamp[kVersionStampBytes] =
    PALOMERINE_VERSION;
static_assert(sizeof(PALOMERINE_VERSION) <= kVersionStampBytes);

}  // namespace

std::string_view program_version() {
  const char* stamp = kVersionStamp;
  // The text is read from the program's bytes, which a release rewrote, not
  // from what the compiler knows it to be.
  asm("" : "+r"(stamp));
  return std::string_view(stamp, ::strnlen(stamp, kVersionStampBytes));
}

}  // namespace palomerine::base
