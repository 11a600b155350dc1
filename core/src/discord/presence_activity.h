// presence_activity.h: the activity request that shows a `Presence` in the
// chat client (or clears it), the text rule for the visible texts, and the
// reading of the client's answer. Called by the presence thread; the request
// builder is pure, the send does one write and one read on the connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/src/json_value.h"
#include "core/src/bridge/records_app.h"

namespace palomerine::core::discord {

class PresenceConnection;

struct SendOutcome {
  enum class Kind { Sent, Refused, Io };
  Kind kind = Kind::Sent;
  std::string text;  // Refused: the client's text; Io: what failed

  bool operator==(const SendOutcome&) const = default;
};

// Trimmed, at most 128 characters, and padded with two spaces when shorter
// than 2: the client refuses texts outside 2 to 128 characters.
std::string truncate_presence_text(std::string_view text);

// "M:SS" below an hour, "H:MM:SS" from one on; negative counts as 0.
std::string presence_time_text(std::int64_t ms);

// The request's JSON: "SET_ACTIVITY" with the activity of `presence` (null
// clears it), the process id and the nonce. `now_ms` is the wall clock in
// milliseconds since the epoch, for the timestamps.
std::string presence_request_json(const bridge::Presence* presence, std::uint64_t nonce, std::int64_t pid,
                                  std::int64_t now_ms);

// What the client's reply means: an "ERROR" event is a refusal with the
// error's message (or the compact text of its data), anything else success.
SendOutcome presence_reply_outcome(const base::JsonValue& reply);

// Sends one activity (null clears) on the connection and reads the answer;
// counts the connection's nonce up first.
SendOutcome send_presence_activity(PresenceConnection& connection, const bridge::Presence* presence);

}  // namespace palomerine::core::discord
