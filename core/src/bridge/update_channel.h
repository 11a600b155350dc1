// update_channel.h: `UpdateChannel`, the release channel that the updates
// service follows. The page names it in "update-check" requests and reads it
// back in "update-state" events, with the same two names.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace palomerine::core::bridge {

enum class UpdateChannel { Stable, Nightly };

// Indexed by the enumerator's value.
constexpr std::array<std::string_view, 2> kUpdateChannelNames = {"stable", "nightly"};

constexpr std::string_view update_channel_name(UpdateChannel channel) {
  return kUpdateChannelNames[static_cast<std::size_t>(channel)];
}

}  // namespace palomerine::core::bridge
