// end_reason.cpp: the end-of-file reasons.
#include "core/src/player/end_reason.h"

#include <mpv/client.h>

#include "base/src/log.h"

namespace palomerine::core::player {
namespace {

struct EndReasonRow {
  EndReason reason;
  int mpv_code;
  std::string_view text;
};

// libmpv has no code 1 (it was the old "restart"); Unknown stands for it and
// for every code outside this table.
constexpr EndReasonRow kEndReasons[] = {
    {EndReason::Eof, MPV_END_FILE_REASON_EOF, "eof"},
    {EndReason::Stop, MPV_END_FILE_REASON_STOP, "stop"},
    {EndReason::Quit, MPV_END_FILE_REASON_QUIT, "quit"},
    {EndReason::Error, MPV_END_FILE_REASON_ERROR, "error"},
    {EndReason::Redirect, MPV_END_FILE_REASON_REDIRECT, "redirect"},
};

}  // namespace

std::string_view end_reason_text(EndReason reason) {
  for (const EndReasonRow& row : kEndReasons) {
    if (row.reason == reason) return row.text;
  }
  return "unknown";
}

EndReason end_reason_from_mpv(int code) {
  for (const EndReasonRow& row : kEndReasons) {
    if (row.mpv_code == code) return row.reason;
  }
  return EndReason::Unknown;
}

EndReason end_reason_from_text(std::string_view text) {
  for (const EndReasonRow& row : kEndReasons) {
    if (row.text == text) return row.reason;
  }
  return EndReason::Unknown;
}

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
