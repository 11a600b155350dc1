// log_tail.h: the end of the log file as text, for the diagnostics request.
// Main thread; reads at most kLogTailBytes however large the file has grown.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace palomerine::app::logging {

inline constexpr std::size_t kLogTailLines = 300;
// 300 lines of a few hundred bytes fit many times over; a longer line is cut
// at its start.
inline constexpr std::size_t kLogTailBytes = 1 << 20;

// The last 300 lines of the file at `path`, joined with "\n" and without a
// final line break; a "\r" ending a line is dropped. Invalid UTF-8 is replaced
// with U+FFFD rather than losing the text. Empty when the file cannot be read
// or is not a regular file.
std::string read_log_tail(const std::filesystem::path& path);

}  // namespace palomerine::app::logging
