// ascii_case.h: ASCII case folding, for names, schemes, keys and other texts
// that compare without regard to ASCII case; bytes outside A-Z and a-z stay
// as they are, so a byte of a longer UTF-8 character never folds and never
// equals an ASCII letter. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace palomerine::base {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_lowercase(std::string_view text);
std::string ascii_uppercase(std::string_view text);

// ASCII letters compared without regard to case, all other bytes exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace palomerine::base
