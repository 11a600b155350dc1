/*
 * Puts the errno number after the system's message, so 2 ends in "(os error 2)".
 */
#include "app/src/platform/linux/os_error.h"

#include <system_error>

#include "base/src/number_text.h"

namespace palomerine::app::platform {

std::string os_error_text(int error) {
  return std::generic_category().message(error) + " (os error " + base::integer_text(error) + ")";
}

}  // namespace palomerine::app::platform
