/*
 * Puts the errno number after the C++ library's generic text, so 2 ends in "(os error 2)".
 */
#include "base/src/os_error.h"

#include <system_error>

#include "base/src/number_text.h"

namespace palomerine::base {

std::string os_error_text(int error) {
  return std::generic_category().message(error) + " (os error " + integer_text(error) + ")";
}

}  // namespace palomerine::base
