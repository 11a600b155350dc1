// unicode_space.h: trimming white space as Unicode defines it (the White_Space
// property: the ASCII spaces and controls \t \n \v \f \r, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000), for texts
// that come from the command line, the links socket, small system files and
// the page's presence texts. Pure; any thread.
#pragma once

#include <string_view>

namespace palomerine::base {

// `text` without white space at either end. Meant for valid UTF-8; a broken
// sequence at an end is not white space and stops the trim there.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace palomerine::base
