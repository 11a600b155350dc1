/*
 * Decodes base64 in two stages: the text is first checked as a whole, then its symbols become
 * bytes through a lookup table built at compile time. The checks run in a fixed order (bad byte,
 * symbol count, padding, stray bits), and the first to fail decides the error. The decoding loop
 * relies on them and checks nothing itself.
 */
#include "base/src/base64.h"

#include <array>
#include <optional>

#include "base/src/number_text.h"

namespace palomerine::base {
namespace {

// Symbol values run from 0 to 63, so 0xff cannot be mistaken for one.
constexpr std::uint8_t kNotSymbol = 0xff;

constexpr std::array<std::uint8_t, 256> make_symbol_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotSymbol);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}
constexpr std::array<std::uint8_t, 256> kSymbolValues = make_symbol_values();

// The first byte that may not stand where it is: outside the alphabet, or an
// "=" that a symbol follows. `symbols` is where the trailing run of "=" starts.
std::optional<Base64Error> find_invalid_symbol(std::string_view text, std::size_t symbols) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(text[i]);
    // An "=" has no value in the table, so one before the trailing run is refused: "QQ=A" fails at
    // offset 2.
    bool allowed = i < symbols ? kSymbolValues[byte] != kNotSymbol : byte == '=';
    if (!allowed) return Base64Error{Base64Error::Kind::InvalidSymbol, byte, i};
  }
  return std::nullopt;
}

}  // namespace

std::string base64_error_text(const Base64Error& error) {
  switch (error.kind) {
    case Base64Error::Kind::InvalidSymbol:
      return "Invalid symbol " + integer_text(error.byte) + ", offset " + integer_text(error.offset) + ".";
    case Base64Error::Kind::InvalidLastSymbol:
      return "Invalid last symbol " + integer_text(error.byte) + ", offset " + integer_text(error.offset) + ".";
    case Base64Error::Kind::InvalidLength:
      return "Invalid input length: " + integer_text(error.offset);
    case Base64Error::Kind::InvalidPadding:
      return "Invalid padding";
  }
  return "Invalid padding";
}

Result<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text) {
  std::size_t symbols = text.size();
  while (symbols > 0 && text[symbols - 1] == '=') --symbols;
  if (auto invalid = find_invalid_symbol(text, symbols)) return unexpected(*invalid);

  // A last group of one symbol holds 6 bits, too few for a byte.
  std::size_t tail = symbols % 4;
  if (tail == 1) return unexpected(Base64Error{Base64Error::Kind::InvalidLength, 0, symbols});
  std::size_t padding = text.size() - symbols;
  // Two symbols need "==", three need "=", and a full last group needs none, so "QUJD=" is
  // refused.
  std::size_t needed = tail == 0 ? 0 : 4 - tail;
  if (padding != needed) return unexpected(Base64Error{Base64Error::Kind::InvalidPadding});

  // Two symbols carry one byte and 4 unused bits; three carry two bytes and 2.
  if (tail != 0) {
    auto last = static_cast<std::uint8_t>(text[symbols - 1]);
    std::uint8_t unused_mask = tail == 2 ? 0x0f : 0x03;
    // "QQ==" passes, as Q is 16 and its low four bits are zero; "QR==" is refused at offset 1, as
    // R is 17.
    if (kSymbolValues[last] & unused_mask) {
      return unexpected(Base64Error{Base64Error::Kind::InvalidLastSymbol, last, symbols - 1});
    }
  }

  std::vector<std::uint8_t> out;
  // A tail of two or three symbols adds one or two bytes: "QUI=" reserves 2.
  out.reserve(symbols / 4 * 3 + (tail == 0 ? 0 : tail - 1));
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    bits = (bits << 6) | kSymbolValues[static_cast<std::uint8_t>(text[i])];
    bit_count += 6;
    // For "QUI=" the count goes 6, 12 (writes 0x41, leaves 4), 10 (writes 0x42, leaves 2); the
    // last 2 bits were checked to be zero.
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> bit_count));
      // Dropping the written bits keeps `bits` within 12 bits however long the text is.
      bits &= (1u << bit_count) - 1;
    }
  }
  return out;
}

}  // namespace palomerine::base
