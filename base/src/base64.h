// base64.h: strict decoding of standard base64 text (RFC 4648 alphabet with
// "+" and "/"). Strict means: no white space, padding exactly as the length
// needs it, and no stray bits in the last symbol, so every byte string has
// exactly one accepted text. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.h"

namespace palomerine::base {

struct Base64Error {
  enum class Kind {
    InvalidSymbol,      // a byte outside the alphabet, or "=" before the final padding
    InvalidLastSymbol,  // the last symbol carries bits that no decoded byte uses
    InvalidLength,      // a symbol count that no padding can complete
    InvalidPadding,     // missing or surplus "=" at the end
  };
  Kind kind;
  std::uint8_t byte = 0;    // InvalidSymbol, InvalidLastSymbol: the offending byte
  std::size_t offset = 0;   // InvalidSymbol, InvalidLastSymbol: its offset, from 0;
                            // InvalidLength: the number of symbols before the padding
};

// "Invalid symbol <byte>, offset <offset>.", "Invalid last symbol <byte>, offset <offset>.",
// "Invalid input length: <length>", "Invalid padding" (numbers in decimal).
std::string base64_error_text(const Base64Error& error);

// The decoded bytes; the output is sized from the text that arrived (3 bytes per 4).
Result<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text);

// The length of the padded text that encodes `bytes` bytes. A longer text either
// decodes to more than `bytes` bytes or is refused, so callers with a size limit
// can turn a text away before decoding it. `bytes` stays below SIZE_MAX / 2.
constexpr std::size_t base64_encoded_length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace palomerine::base
