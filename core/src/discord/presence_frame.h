// presence_frame.h: the framing of the chat client's local socket: an 8-byte
// header (opcode and payload length, both 32-bit little-endian) and a JSON
// payload. Readers and writers take the byte moves as callbacks, so that the
// socket, a test and the fuzzer share one parser. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/src/json_value.h"
#include "base/src/result.h"

namespace palomerine::core::discord {

enum class PresenceOpcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2 };

// Replies are small (a few kilobytes); a peer claiming more is not the client.
constexpr std::uint32_t kMaxPresenceFrameBytes = 64 * 1024;
// Nesting of a reply's JSON.
constexpr std::size_t kMaxPresenceJsonDepth = 128;

// Fills the whole span, or fails with the reason ("unexpected end of file"
// for a peer that closed early).
using ReadExact = std::function<base::Failure(std::span<std::uint8_t>)>;
// Writes all bytes, or fails with the reason.
using WriteAll = std::function<base::Failure(std::span<const std::uint8_t>)>;

// The header and the payload, as one buffer for one write.
std::string presence_frame_bytes(PresenceOpcode opcode, std::string_view payload);

// Writes one frame with one complete write.
base::Failure write_presence_frame(const WriteAll& write, PresenceOpcode opcode, std::string_view payload);

// Reads one frame: a close frame is the error "discord closed the connection:
// " and its text; any other frame's payload must be one JSON value. A length
// beyond kMaxPresenceFrameBytes fails before anything is allocated for it.
base::Result<base::JsonValue, std::string> read_presence_reply(const ReadExact& read);

// The reply to one frame read from `bytes`, for tests and the fuzzer.
base::Result<base::JsonValue, std::string> read_presence_reply_from(std::span<const std::uint8_t> bytes);

}  // namespace palomerine::core::discord
