// ipc_fuzz.cpp: libFuzzer target for the external player's reading of mpv's
// IPC stream: the bounded line reader, fed in chunks whose sizes the input
// chooses, with reads that time out between them when it asks, and the
// reading of each line as a reply and as an event, and of each over-long
// line's tail as a request id. Any bytes must give lines, replies, ids and
// events or nothing: never a crash, a hang, a sanitizer report, a line above
// the limit or a tail above its own. Built and run by scripts/fuzz.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/src/external/ipc_line_reader.h"
#include "core/src/external/ipc_protocol.h"

namespace external = palomerine::core::external;

// Small enough that the fuzzer reaches the over-long path.
constexpr std::size_t kFuzzMaxLine = 512;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the largest chunk a read returns (1 to 128 bytes)
  // and, with its top bit, that every other read finds nothing in time.
  const std::size_t chunk = static_cast<std::size_t>(data[0] & 0x7F) + 1;
  const bool time_outs = (data[0] & 0x80) != 0;
  bool timed_out = false;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  external::IpcLineReader reader(
      [&rest, chunk, time_outs, &timed_out](char* buffer, std::size_t room) {
        if (time_outs && !rest.empty() && !std::exchange(timed_out, true)) return external::IpcRead::timed_out();
        timed_out = false;
        const std::size_t n = std::min({rest.size(), room, chunk});
        std::memcpy(buffer, rest.data(), n);
        rest.remove_prefix(n);
        return n == 0 ? external::IpcRead::end() : external::IpcRead::bytes(n);
      },
      kFuzzMaxLine);
  for (;;) {
    external::IpcLine line = reader.next();
    if (line.kind == external::IpcLine::Kind::End || line.kind == external::IpcLine::Kind::Failed) break;
    if (line.kind == external::IpcLine::Kind::TooLong) {
      if (line.text.size() > external::kIpcLineTailBytes) __builtin_trap();
      (void)external::tail_request_id(line.text);
      continue;
    }
    if (line.kind != external::IpcLine::Kind::Line) continue;
    if (line.text.size() > kFuzzMaxLine) __builtin_trap();
    for (std::uint64_t id : {0u, 1u, 7u}) (void)external::reply_to(line.text, id);
    if (auto event = external::event_object(line.text)) (void)external::read_ipc_event(std::move(*event));
  }
  return 0;
}
