/*
 * Pins the decoder to one strict form of base64: the "+/" alphabet, full padding, unused bits
 * zero, no white space. One table holds accepted texts, another refused ones with their exact
 * error text, and a round trip over random bytes uses an encoder written out in the test, so the
 * decoder is checked against independent code.
 */
#include "base/src/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace palomerine::base {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string decode_error(std::string_view text) {
  auto decoded = base64_decode(text);
  // A text that decodes by mistake returns its bytes behind "decoded: ", which equals no expected
  // error, so the failed comparison shows what was accepted.
  if (decoded.has_value()) return "decoded: " + as_text(decoded.value());
  return base64_error_text(decoded.error());
}

TEST(Base64, DecodesCanonicalText) {
  const struct {
    const char* text;
    std::string bytes;
  } kCases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAAA", std::string(3, '\0')},
      {"MSAwMDowMDowMSwwMDAgLS0+", "1 00:00:01,000 -->"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto decoded = base64_decode(c.text);
    // ASSERT, not EXPECT: value() below must not be reached without a value.
    ASSERT_TRUE(decoded.has_value()) << base64_error_text(decoded.error());
    EXPECT_EQ(as_text(decoded.value()), c.bytes);
  }
}

// In "QR==" the R is 17, binary 010001; one byte needs only its top two bits, and the low four are
// not zero, so the symbol (byte 82) is refused. Lengths in the errors leave padding out:
// "QUJDR===" counts as 5.
TEST(Base64, RefusesWithTheDecodersText) {
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } kCases[] = {
      {"padding left off", "QQ", "Invalid padding"},
      {"padding short", "QQ=", "Invalid padding"},
      {"padding surplus", "QQ===", "Invalid padding"},
      {"padding on a full group", "QUJD=", "Invalid padding"},
      {"padding alone", "====", "Invalid padding"},
      {"two symbols with unused bits", "QR==", "Invalid last symbol 82, offset 1."},
      {"three symbols with unused bits", "QUJ=", "Invalid last symbol 74, offset 2."},
      {"line break", "QUJD\nQQ==", "Invalid symbol 10, offset 4."},
      {"space", "QU JD", "Invalid symbol 32, offset 2."},
      {"url-safe alphabet", "-_-_", "Invalid symbol 45, offset 0."},
      {"padding inside", "QQ==QQ==", "Invalid symbol 61, offset 2."},
      {"high byte", "QUJ\xc3\xa9", "Invalid symbol 195, offset 3."},
      {"NUL byte", std::string("QU\0D", 4), "Invalid symbol 0, offset 2."},
      {"first bad symbol wins", "Q!Q\n", "Invalid symbol 33, offset 1."},
      {"one symbol", "Q", "Invalid input length: 1"},
      {"one symbol in the last group", "QUJDR", "Invalid input length: 5"},
      {"one symbol then padding", "QUJDR===", "Invalid input length: 5"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_error(c.text), c.error);
  }
}

// Every byte string has exactly one accepted text: the one an encoder writes.
TEST(Base64, RoundTripsRandomBytes) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The fixed seed gives the same inputs on every run, so a failure repeats.
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    // Lengths 0 to 39 cover the empty input and all three sizes of the last group.
    std::vector<std::uint8_t> bytes(random() % 40);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      std::uint32_t group = bytes[i] << 16;
      if (i + 1 < bytes.size()) group |= bytes[i + 1] << 8;
      if (i + 2 < bytes.size()) group |= bytes[i + 2];
      // One byte left makes 2 symbols, two make 3, three or more make 4; "=" fills the group up to
      // four.
      std::size_t symbols = std::min<std::size_t>(bytes.size() - i, 3) + 1;
      for (std::size_t s = 0; s < 4; ++s) {
        // Symbols are taken from the top six bits down. The single byte 0x41 gives group 0x410000:
        // shifts by 18 and 12 both yield 16, "Q", so the text is "QQ==".
        text += s < symbols ? kAlphabet[(group >> (18 - 6 * s)) & 63] : '=';
      }
    }
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded.has_value()) << text;
    EXPECT_EQ(decoded.value(), bytes) << text;
  }
}

TEST(Base64, EncodedLengthBoundsTheDecodedSize) {
  EXPECT_EQ(base64_encoded_length(0), 0u);
  EXPECT_EQ(base64_encoded_length(1), 4u);
  EXPECT_EQ(base64_encoded_length(3), 4u);
  EXPECT_EQ(base64_encoded_length(4), 8u);
  // Each started group of three bytes takes four symbols: 10,485,760 bytes make 3,495,254 groups,
  // the last one holding a single byte.
  EXPECT_EQ(base64_encoded_length(10'485'760), 13'981'016u);
}

}  // namespace
}  // namespace palomerine::base
