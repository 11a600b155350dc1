// presence_fuzz: the chat client's replies on arbitrary bytes: frames read one
// after another as the presence thread reads them from its socket, each reply
// read for a refusal. Every input must end in values or errors; the
// sanitizers catch the rest. Built with clang's libFuzzer (see scripts/fuzz).
#include <algorithm>
#include <cstdint>
#include <span>

#include "core/src/discord/presence_activity.h"
#include "core/src/discord/presence_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace palomerine::core::discord;
  std::span<const std::uint8_t> bytes(data, size);
  // A frame is at least its 8-byte header, so this ends.
  while (!bytes.empty()) {
    std::size_t used = 0;
    auto reply = read_presence_reply([&](std::span<std::uint8_t> out) -> palomerine::base::Failure {
      if (out.size() > bytes.size() - used) return "unexpected end of file";
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(used), out.size(), out.begin());
      used += out.size();
      return std::nullopt;
    });
    if (!reply.has_value()) break;
    (void)presence_reply_outcome(reply.value());
    bytes = bytes.subspan(used);
  }
  return 0;
}
