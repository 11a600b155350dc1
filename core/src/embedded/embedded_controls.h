// embedded_controls.h: the embedded player's own controls: its property
// assignment, which the style, settings and subtitle-lines handlers share,
// "player-key", and the subtitle visibility of "player-frame". Assignments
// and keys are queued for the player's runner in order; only the visibility
// goes to libmpv directly, without waiting. Main thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/src/result.h"

namespace palomerine::core::mpv {
class MpvApi;
}

namespace palomerine::core::embedded {

class Player;

// Stores `value` as the last one of `name` in `last_values`; true when it is
// new or differs from the one it replaces.
bool remember_value(std::map<std::string, std::string>& last_values, const std::string& name,
                    const std::string& value);
// remember_value in the player's `remembered` map.
bool remember_property(Player& player, const std::string& name, const std::string& value);

// Logs "set <name>=<value>" (an empty value as "") under the player's target,
// at info level when `name` is one of the user's choices that the log follows
// (embedded_controls.cpp lists them) and its value changed, at debug level
// otherwise; then queues the assignment.
void set_player_property(Player& player, const std::string& name, const std::string& value);

// Queues "keypress" with `key`, one of mpv's key names; a key that is empty
// or holds a Unicode white-space character fails with
// "keypress takes one key name" and nothing is queued.
base::Failure player_key(Player& player, std::string_view key);

// Sets "sub-visibility" to `value` ("yes" or "no") asynchronously, without
// waiting for libmpv's reply: "<value> contains a NUL byte" or the text of a
// call libmpv refuses at once. Any thread.
base::Failure set_sub_visibility(const mpv::MpvApi& api, std::string_view value);

}  // namespace palomerine::core::embedded
