// update_request.h: `UpdateRequest`, the one-byte requests the dispatcher
// sends to the "updates" thread, and `UpdatesHandle`, the sending end that
// start-up keeps where the dispatcher finds it. Any thread may send; sending
// never waits.
#pragma once

#include <cstdint>
#include <optional>

#include "base/src/channel.h"
#include "core/src/bridge/update_channel.h"

namespace palomerine::app::updates {

using core::bridge::UpdateChannel;

// The check requests are the request's optional channel as one byte.
enum class UpdateRequest : std::uint8_t {
  CheckStable = 0,
  CheckNightly = 1,
  CheckCurrent = 2,  // "update-check" without a channel
  Apply = 255,
};

constexpr UpdateRequest update_check_request(std::optional<UpdateChannel> channel) {
  if (!channel) return UpdateRequest::CheckCurrent;
  return *channel == UpdateChannel::Nightly ? UpdateRequest::CheckNightly : UpdateRequest::CheckStable;
}

struct UpdatesHandle {
  base::Sender<UpdateRequest> sender;
};

}  // namespace palomerine::app::updates
