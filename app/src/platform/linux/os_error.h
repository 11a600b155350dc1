// os_error.h: system error texts for the platform code, from base.
#pragma once

#include "base/src/os_error.h"

namespace palomerine::app::platform {

using base::os_error_text;

}  // namespace palomerine::app::platform
