// end_reason.cpp: the end-of-file reasons.
#include "core/src/player/end_reason.h"

#include <mpv/client.h>

#include "base/src/enum_names.h"
#include "base/src/log.h"

namespace palomerine::core::player {
namespace {

struct EndReasonRow {
  EndReason value;
  std::string_view name;
  // Empty for a reason that no libmpv code maps to.
  std::optional<int> mpv_code;
};

// libmpv has no code 1 (it was the old "restart"); Unknown stands for it and
// for every code outside this table.
constexpr EndReasonRow kEndReasons[] = {
    {EndReason::Eof, "eof", MPV_END_FILE_REASON_EOF},
    {EndReason::Stop, "stop", MPV_END_FILE_REASON_STOP},
    {EndReason::Quit, "quit", MPV_END_FILE_REASON_QUIT},
    {EndReason::Error, "error", MPV_END_FILE_REASON_ERROR},
    {EndReason::Redirect, "redirect", MPV_END_FILE_REASON_REDIRECT},
    {EndReason::Unknown, "unknown", std::nullopt},
};
using EndReasons = base::EnumNames<kEndReasons>;

}  // namespace

std::string_view end_reason_text(EndReason reason) { return EndReasons::name(reason); }

EndReason end_reason_from_mpv(int code) {
  for (const EndReasonRow& row : EndReasons::rows) {
    // An empty optional never equals an int, so the Unknown row is passed over here; code 1
    // matches no row and reaches the fallback below.
    if (row.mpv_code == code) return row.value;
  }
  return EndReason::Unknown;
}

EndReason end_reason_from_text(std::string_view text) {
  return EndReasons::find(text).value_or(EndReason::Unknown);
}

// `end_words` must bring its own trailing space, since nothing is put between it and "ended". The
// presence of `error`, not the reason, picks the level: EndReason::Error without an error text is
// logged at info, and an empty but present text at warn.
void log_file_end(const PlayerKind& player, EndReason reason, const std::optional<std::string>& error) {
  const std::string_view words = player.end_words;
  const std::string_view text = end_reason_text(reason);
  if (error) {
    LOG_WARN(player.events_log_target,
             std::string(words) + "ended reason=" + std::string(text) + " error=\"" + *error + "\"");
  } else {
    LOG_INFO(player.events_log_target, std::string(words) + "ended reason=" + std::string(text));
  }
}

}  // namespace palomerine::core::player
