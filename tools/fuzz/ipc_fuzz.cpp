// ipc_fuzz.cpp: libFuzzer target for the external player's reading of mpv's
// IPC stream: the bounded line reader, fed in chunks whose sizes the input
// chooses, with reads that time out between them when it asks, and the
// reading of each line as a reply and as an event. Each line's request id,
// read while the line streams past (the scanner, for over-long lines and for
// the others alike), must be the one the whole line's reading finds whenever
// the line is JSON. Any bytes must give lines, replies, ids and events or
// nothing: never a crash, a hang, a sanitizer report, a line above the limit,
// a line other than the input's or an id the JSON does not hold. Built and
// run by scripts/fuzz.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "base/src/json_reader.h"
#include "base/src/utf8.h"
#include "core/src/external/ipc_line_reader.h"
#include "core/src/external/ipc_protocol.h"
#include "core/src/external/request_id_scanner.h"

namespace external = palomerine::core::external;
namespace base = palomerine::base;

namespace {

// Small enough that the fuzzer reaches the over-long path.
constexpr std::size_t kFuzzMaxLine = 512;

// The id the scanner reads from `line` fed in pieces of `chunk` bytes.
std::optional<std::uint64_t> scanned_id(std::string_view line, std::size_t chunk) {
  external::RequestIdScanner scanner;
  for (std::size_t at = 0; at < line.size(); at += chunk) scanner.feed(line.substr(at, chunk));
  return scanner.request_id();
}

// A line that the JSON reader takes must give the scanner the same id.
void check_id(std::string_view line, std::optional<std::uint64_t> scanned) {
  if (!base::read_json(base::to_valid_utf8(line)).has_value()) return;
  if (scanned != external::line_request_id(line)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the largest chunk a read returns (1 to 128 bytes)
  // and, with its top bit, that every other read finds nothing in time.
  const std::size_t chunk = static_cast<std::size_t>(data[0] & 0x7F) + 1;
  const bool time_outs = (data[0] & 0x80) != 0;
  bool timed_out = false;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view rest = input;
  std::string_view unread_lines = input;  // the lines the reader has still to give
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
    if (line.kind == external::IpcLine::Kind::TimedOut) continue;
    // The input's next line, which this one must be.
    const std::size_t newline = unread_lines.find('\n');
    if (newline == std::string_view::npos) __builtin_trap();
    const std::string_view whole = unread_lines.substr(0, newline);
    unread_lines.remove_prefix(newline + 1);
    if ((line.kind == external::IpcLine::Kind::TooLong) != (whole.size() > kFuzzMaxLine)) __builtin_trap();
    if (line.kind == external::IpcLine::Kind::TooLong) {
      check_id(whole, line.request_id);
      continue;
    }
    const std::string_view text = whole.ends_with('\r') ? whole.substr(0, whole.size() - 1) : whole;
    if (line.text != text) __builtin_trap();
    check_id(whole, scanned_id(whole, chunk));
    for (std::uint64_t id : {0u, 1u, 7u}) (void)external::reply_to(line.text, id);
    if (auto event = external::event_object(line.text)) (void)external::read_ipc_event(std::move(*event));
  }
  return 0;
}
