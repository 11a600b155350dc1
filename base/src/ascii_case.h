// ascii_case.h: ASCII case folding, for names, schemes, keys and other texts
// that compare without regard to ASCII case; bytes outside A-Z stay as they
// are. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace palomerine::base {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowercase(std::string_view text);

}  // namespace palomerine::base
