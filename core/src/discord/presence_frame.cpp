/*
 * Packs an opcode and a payload into one frame for the client's socket, and turns one reply back
 * into a JSON value or an error text. Writing checks the size, builds the whole frame and makes
 * one callback call. Reading needs two calls in order: the header first, since its length field
 * sets how many payload bytes the second asks for.
 */
#include "core/src/discord/presence_frame.h"

#include <algorithm>
#include <vector>

#include "base/src/json_reader.h"
#include "base/src/number_text.h"
#include "base/src/utf8.h"

namespace palomerine::core::discord {
namespace {

// Lowest byte first, whatever the machine's own order: 300 becomes 2c 01 00 00.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int.
std::uint32_t get_u32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

}  // namespace

std::string presence_frame_bytes(PresenceOpcode opcode, std::string_view payload) {
  std::string frame;
  frame.reserve(8 + payload.size());
  put_u32(frame, static_cast<std::uint32_t>(opcode));
  put_u32(frame, static_cast<std::uint32_t>(payload.size()));
  frame += payload;
  return frame;
}

base::Failure write_presence_frame(const WriteAll& write, PresenceOpcode opcode, std::string_view payload) {
  if (payload.size() > kMaxPresenceFrameBytes) return "frame too large";
  const std::string frame = presence_frame_bytes(opcode, payload);
  return write({reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()});
}

base::Result<base::JsonValue, std::string> read_presence_reply(const ReadExact& read) {
  std::uint8_t header[8];
  if (auto failure = read(header)) return base::unexpected(*failure);
  const std::uint32_t opcode = get_u32(header);
  const std::uint32_t length = get_u32(header + 4);
  if (length > kMaxPresenceFrameBytes) {
    return base::unexpected("frame of " + base::integer_text(length) + " bytes is too large");
  }
  std::vector<std::uint8_t> payload(length);
  if (auto failure = read(payload)) return base::unexpected(*failure);
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  // Tested before the JSON parse, because a close payload becomes error text even when it is not
  // JSON.
  if (opcode == static_cast<std::uint32_t>(PresenceOpcode::Close)) {
    return base::unexpected("discord closed the connection: " + base::to_valid_utf8(text));
  }
  base::JsonReadOptions options;
  options.max_depth = kMaxPresenceJsonDepth;
  auto value = base::read_json(text, options);
  if (!value.has_value()) return base::unexpected(base::json_error_text(value.error()));
  return std::move(value.value());
}

base::Result<base::JsonValue, std::string> read_presence_reply_from(std::span<const std::uint8_t> bytes) {
  // The lambda shortens the captured span, so the payload read starts where the header read ended.
  return read_presence_reply([&bytes](std::span<std::uint8_t> out) -> base::Failure {
    if (out.size() > bytes.size()) return "unexpected end of file";
    std::copy_n(bytes.begin(), out.size(), out.begin());
    bytes = bytes.subspan(out.size());
    return std::nullopt;
  });
}

}  // namespace palomerine::core::discord
