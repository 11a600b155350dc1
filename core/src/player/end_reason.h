// end_reason.h: `EndReason`, why a file stopped playing, as both players'
// event paths read it: libmpv's end-file code on the embedded player, mpv's
// "reason" text on the external one. The texts are the page's and the log's.
// One table holds the three together. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/src/player/player_kind.h"

namespace palomerine::core::player {

enum class EndReason { Eof, Stop, Quit, Error, Redirect, Unknown };

// "eof", "stop", "quit", "error", "redirect" or "unknown".
std::string_view end_reason_text(EndReason reason);

// libmpv's end-file reason code; any code libmpv may add later is Unknown.
EndReason end_reason_from_mpv(int code);

// mpv's IPC "reason" text; any other text is Unknown.
EndReason end_reason_from_text(std::string_view text);

// The end's log line of `player`'s file, under the target of its events and
// in its words: "<words>ended reason=<reason>" at info level, or at warn
// level with ` error="<error>"` when the end carries one.
void log_file_end(const PlayerKind& player, EndReason reason, const std::optional<std::string>& error);

}  // namespace palomerine::core::player
