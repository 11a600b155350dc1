// mpv_log.h: mpv's own warnings and errors in the application log, under the
// target "mpv". A stream that fails in a loop repeats the same message many
// times a second, so a message that differs from an earlier one only in its
// numbers is written at most three times a minute, and the number of those
// left out follows later in one line ("12 more like: ..."). Three kinds of
// known noise are dropped, and the first HTTP failure of a file is kept as the
// cause of its end.
//
// Runs on "mpv-events" only; the records belong to that thread. The time and
// the place lines go are the caller's, so tests can set both.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/log.h"

namespace palomerine::core::mpv {

inline constexpr std::string_view kMpvMessageTarget = "mpv";

using LogClock = std::chrono::steady_clock;

// A message and its repeats within a minute of its first sight.
struct RepeatRecord {
  base::LogLevel level;      // of the first message
  std::string text;          // the latest full line of the key
  LogClock::time_point first_seen;
  std::uint32_t count = 0;   // messages since first_seen, the first included
};

// Keyed by the line with its numbers blanked out (normalize_log_line).
struct LogRepeats {
  std::map<std::string, RepeatRecord, std::less<>> records;
};

// At most this many records; the one seen first makes room.
inline constexpr std::size_t kMaxRepeatRecords = 64;

// Where written lines go: the log facade under "mpv" in the program.
using MpvLogWrite = std::function<void(base::LogLevel level, std::string line)>;
void write_to_mpv_log(base::LogLevel level, std::string line);

// What the caller may need to act on besides the log.
struct MpvLogOutcome {
  // The audio output refused the passthrough format ("cplayer" saying
  // "Passthrough format unsupported..."): an AC-3 encoder in the chain is of no use.
  bool passthrough_refused = false;
};

// Handles one message of mpv's (prefix such as "ffmpeg", level name such as
// "error", text): may set `failure_cause` while it is empty, and writes the
// line "[prefix] text" unless it is empty, noise or a repeat over the limit.
MpvLogOutcome forward_mpv_log(LogRepeats& repeats, std::optional<std::string>& failure_cause, std::string_view prefix,
                              std::string_view level, std::string_view text, LogClock::time_point now,
                              const MpvLogWrite& write = write_to_mpv_log);

// Writes "N more like: ..." for every record with four messages or more,
// then forgets every record. At each file end.
void flush_log_repeats(LogRepeats& repeats, const MpvLogWrite& write = write_to_mpv_log);

// The line with every run of ASCII digits replaced by one "#".
std::string normalize_log_line(std::string_view line);

}  // namespace palomerine::core::mpv
