// write_all.h: whole buffers written to a file descriptor, for the package
// download and the unpacking: base's loop. Any thread.
#pragma once

#include "base/src/write_all.h"

namespace palomerine::app::installer {

using base::write_all;

}  // namespace palomerine::app::installer
