// update_channel.h: `UpdateChannel`, the release channel that the updates
// service follows. The page names it in "update-check" requests and reads it
// back in "update-state" events, with the same two names.
#pragma once

#include "base/src/enum_names.h"

namespace palomerine::core::bridge {

enum class UpdateChannel { Stable, Nightly };
constexpr auto enum_names(base::EnumOf<UpdateChannel>) {
  return base::enum_rows<UpdateChannel>({{UpdateChannel::Stable, "stable"}, {UpdateChannel::Nightly, "nightly"}});
}

}  // namespace palomerine::core::bridge
