// update_channel.h: `UpdateChannel`, the release channel that the updates
// service follows. The page names it in "update-check" requests and reads it
// back in "update-state" events, with the same two names.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace palomerine::core::bridge {

enum class UpdateChannel { Stable, Nightly };

// Indexed by the enumerator's value.
constexpr std::array<std::string_view, 2> kUpdateChannelNames = {"stable", "nightly"};

// The names as the JSON rows read and write them.
inline std::span<const std::string_view> json_enum_names(UpdateChannel) { return kUpdateChannelNames; }

}  // namespace palomerine::core::bridge
