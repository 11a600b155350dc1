// mpv_event_words.h: an event both players report as a few words, for the
// tables of both players' readers: "start", "loaded", "restart",
// "end <reason> <error, or ->", "change <row id> <name> <value as JSON>".
#pragma once

#include <string>
#include <variant>

#include "base/src/json_encode.h"
#include "core/src/player/end_reason.h"
#include "core/src/player/mpv_events.h"

namespace palomerine::core::player {

struct MpvEventWords {
  std::string operator()(const MpvEvent::FileStart&) const { return "start"; }
  std::string operator()(const MpvEvent::FileLoaded&) const { return "loaded"; }
  std::string operator()(const MpvEvent::Restart&) const { return "restart"; }
  std::string operator()(const MpvEvent::FileEnd& end) const {
    return "end " + std::string(end_reason_text(end.reason)) + " " + end.error.value_or("-");
  }
  std::string operator()(const MpvEvent::PropertyChange& change) const {
    return "change " + std::to_string(change.id) + " " + change.name + " " + base::json_text(change.value);
  }
};

inline std::string mpv_event_words(const MpvEvent& event) { return std::visit(MpvEventWords{}, event.value); }

}  // namespace palomerine::core::player
