// mpv_text.h: text crossing the border to libmpv. Everything we hand libmpv is
// a C string, so a text with a NUL byte inside cannot be passed and is refused
// before libmpv sees it; everything libmpv hands back may be any bytes and is
// read as lossy UTF-8. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace palomerine::core::mpv {

// The text quoted as base::quoted_text does, then " contains a NUL byte".
std::string nul_byte_error(std::string_view text);

// The text as a C string for libmpv, or nothing when it holds a NUL byte.
std::optional<std::string> mpv_c_string(std::string_view text);

// A C string from libmpv as our text: "" for a null pointer, else its bytes up
// to the terminating NUL with invalid UTF-8 replaced by U+FFFD.
std::string cstr_to_string(const char* text);

}  // namespace palomerine::core::mpv
