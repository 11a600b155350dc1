// write_all.h: whole buffers written to a file descriptor, for the package
// download and the unpacking. Any thread.
#pragma once

#include <string_view>

#include "base/src/result.h"

namespace palomerine::app::installer {

// Writes all of `bytes` to `fd`, going on after interruptions; the error is the system's text.
base::Failure write_all(int fd, std::string_view bytes);

}  // namespace palomerine::app::installer
