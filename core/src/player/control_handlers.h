// control_handlers.h: "player-set", "player-unqueue" and "player-sync" for
// either player (player_face.h); the embedded player's "player-key", the
// subtitle visibility of "player-frame", and its property assignment, which
// the style, settings and subtitle-lines handlers share. Assignments and
// commands are queued for the player's runner in order; only the visibility
// goes to libmpv directly, without waiting. Main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/result.h"
#include "core/src/bridge/records_playback.h"

namespace palomerine::core::mpv {
class MpvApi;
}

namespace palomerine::core::player {

class Player;
class PlayerFace;

// A (property, value) pair in mpv's text form.
using PropertyPair = std::pair<std::string, std::string>;

// Stores `value` as the last one of `name` in the player's `remembered` map;
// true when it is new or differs from the one it replaces.
bool remember_property(Player& player, const std::string& name, const std::string& value);

// Logs "set <name>=<value>" (an empty value as "") under the player's target,
// at info level when `name` is one of the user's choices that the log follows
// (control_handlers.cpp lists them) and its value changed, at debug level
// otherwise; then queues the assignment.
void set_player_property(Player& player, const std::string& name, const std::string& value);

// mpv's value for a track choice: "no" for none; a text of decimal digits (a
// leading "+" and leading zeros allowed) whose value fits 32 bits, as
// written; else "track <text> is not a track".
base::Result<std::string, std::string> track_choice_value(const std::optional<std::string>& track);

// The pairs for the fields present, in the order of PlayerChanges' fields,
// each under mpv's name; or the failure of a track choice.
base::Result<std::vector<PropertyPair>, std::string> build_set_pairs(const bridge::PlayerChanges& changes);

// Builds the pairs and sets each; with a bad track choice nothing is set.
base::Failure player_set(PlayerFace& player, const bridge::PlayerChanges& changes);

// Queues "playlist-clear": the queue after the playing file empties.
void player_unqueue(PlayerFace& player);

// Queues the re-reading of the player's state, which it reports to the page.
void player_sync(PlayerFace& player);

// Queues "keypress" with `key`, one of mpv's key names; a key that is empty
// or holds a Unicode white-space character fails with
// "keypress takes one key name" and nothing is queued.
base::Failure player_key(Player& player, std::string_view key);

// Sets "sub-visibility" to `value` ("yes" or "no") asynchronously, without
// waiting for libmpv's reply: "<value> contains a NUL byte" or the text of a
// call libmpv refuses at once. Any thread.
base::Failure set_sub_visibility(const mpv::MpvApi& api, std::string_view value);

}  // namespace palomerine::core::player
