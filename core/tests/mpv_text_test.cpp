// mpv_text_test.cpp: C strings to and from libmpv.
#include "core/src/mpv/mpv_text.h"

#include <gtest/gtest.h>

namespace palomerine::core::mpv {
namespace {

using namespace std::string_literals;

TEST(MpvText, RefusedTextsShowOnOneLineWithTheirEscapes) {
  const struct {
    std::string text;
    const char* error;
  } kCases[] = {
      {"a\0b"s, R"("a\0b" contains a NUL byte)"},
      {"\0"s, R"("\0" contains a NUL byte)"},
      {"say \"hi\"\\\0"s, R"("say \"hi\"\\\0" contains a NUL byte)"},
      {"line\nfeed\r\ttab\x1b\x7f\0"s, R"("line\nfeed\r\ttab\u{1b}\u{7f}\0" contains a NUL byte)"},
      {"caf\xc3\xa9\0"s, "\"caf\xc3\xa9\\0\" contains a NUL byte"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(nul_byte_error(c.text), c.error);
  }
}

TEST(MpvText, OnlyTextWithoutNulBytesReachesLibmpv) {
  EXPECT_EQ(mpv_c_string("volume"), "volume");
  EXPECT_EQ(mpv_c_string(""), "");
  EXPECT_EQ(mpv_c_string("volume\0"s), std::nullopt);
  EXPECT_EQ(mpv_c_string("\0volume"s), std::nullopt);
}

TEST(MpvText, LibmpvBytesBecomeValidText) {
  EXPECT_EQ(cstr_to_string(nullptr), "");
  EXPECT_EQ(cstr_to_string("mpv 0.35.1"), "mpv 0.35.1");
  EXPECT_EQ(cstr_to_string("a\xff" "b"), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(cstr_to_string("\xe2\x82"), "\xef\xbf\xbd");  // a character cut short
}

}  // namespace
}  // namespace palomerine::core::mpv
