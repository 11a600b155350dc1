// path_text.h: paths as the text of log lines, error messages and the page.
// Pure; any thread.
#pragma once

#include <filesystem>
#include <string>

namespace palomerine::base {

// The path's bytes as UTF-8, each invalid part replaced by U+FFFD: a file
// name may hold any bytes but "/" and NUL, and our texts must stay valid.
std::string path_text(const std::filesystem::path& path);

}  // namespace palomerine::base
