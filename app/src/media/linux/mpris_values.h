// mpris_values.h: the D-Bus values of the media controls: property values
// from the state, the media key of a method call, and texts made safe for the
// bus. Any thread; the caller holds the state's lock where one is passed.
// Every returned GVariant is a new, non-floating reference.
#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/src/media/linux/mpris_state.h"
#include "core/src/bridge/outbound_now_playing.h"

namespace palomerine::app::media {

// The page's texts are cut to this on the bus: enough for any title or
// address, small against the bus's message limit.
constexpr std::size_t kMaxBusTextBytes = 4096;

// `text` as a D-Bus string: valid UTF-8 without NUL, at most kMaxBusTextBytes.
std::string bus_text(std::string_view text);

// A root-interface property; boolean false for a name it does not serve.
GVariant* mpris_root_property(std::string_view name);

// A player-interface property at `now`; null for a name it does not serve.
GVariant* mpris_player_property(const MprisState& state, std::string_view name, Instant now);

// The "PropertiesChanged" arguments after an update: the player interface,
// the seven properties that follow the item, no invalidated names.
GVariant* mpris_changed_properties(const MprisState& state, Instant now);

// The key a player-interface method call stands for; none for methods that
// only get a reply and for arguments that do not fit.
std::optional<core::bridge::MediaKey> media_key_for_call(std::string_view method, GVariant* parameters);

}  // namespace palomerine::app::media
