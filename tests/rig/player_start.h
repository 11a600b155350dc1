// player_start.h: where a player's timeline starts in a video's timestamps,
// as Debian's mpv reports it. Players count a file's time from its first
// timestamp, so the times a page sees (positions, subtitle lines, preview
// times) are the file's minus this. Any thread.
#pragma once

#include <string>

namespace palomerine::rig {

// mpv's demuxer start time of `path` in whole milliseconds (rounded); -1
// with a GoogleTest failure when mpv cannot say.
long long player_start_ms(const std::string& path);

}  // namespace palomerine::rig
