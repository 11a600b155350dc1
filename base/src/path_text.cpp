/*
 * Passes the path's native bytes to to_valid_utf8, which makes them text.
 */
#include "base/src/path_text.h"

#include "base/src/utf8.h"

namespace palomerine::base {

std::string path_text(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

}  // namespace palomerine::base
