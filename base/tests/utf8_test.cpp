#include "base/src/utf8.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

namespace palomerine::base {
namespace {

#define FFFD "\xEF\xBF\xBD"

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // what lossy decoding gives; equal to input when valid
};

// std::string(literal, size) keeps embedded NULs.
#define BYTES(s) std::string(s, sizeof(s) - 1)

const Case kCases[] = {
    {"empty", "", ""},
    {"ascii", "abc", "abc"},
    {"NUL byte", BYTES("a\0b"), BYTES("a\0b")},
    {"two bytes", "\xC3\xA9", "\xC3\xA9"},
    {"three bytes", "\xE2\x82\xAC", "\xE2\x82\xAC"},
    {"four bytes", "\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},
    {"last before surrogates U+D7FF", "\xED\x9F\xBF", "\xED\x9F\xBF"},
    {"first after surrogates U+E000", "\xEE\x80\x80", "\xEE\x80\x80"},
    {"noncharacter U+FFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBF"},
    {"last code point U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"U+FFFD itself", FFFD, FFFD},

    {"lone continuation", "a\x80" "b", "a" FFFD "b"},
    {"two continuations", "\x80\xBF", FFFD FFFD},
    {"bytes never used FE FF", "\xFE\xFF", FFFD FFFD},
    {"overlong NUL C0 80", "\xC0\x80", FFFD FFFD},
    {"overlong C1 BF", "\xC1\xBF", FFFD FFFD},
    {"overlong three bytes E0 80 80", "\xE0\x80\x80", FFFD FFFD FFFD},
    {"overlong three bytes E0 9F BF", "\xE0\x9F\xBF", FFFD FFFD FFFD},
    {"overlong four bytes F0 8F BF BF", "\xF0\x8F\xBF\xBF", FFFD FFFD FFFD FFFD},
    {"surrogate U+D800", "\xED\xA0\x80", FFFD FFFD FFFD},
    {"surrogate U+DFFF", "\xED\xBF\xBF", FFFD FFFD FFFD},
    {"surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", FFFD FFFD FFFD FFFD FFFD FFFD},
    {"above U+10FFFF", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
    {"lead F5", "\xF5\x80\x80\x80", FFFD FFFD FFFD FFFD},
    {"old five-byte form", "\xF8\x88\x80\x80\x80", FFFD FFFD FFFD FFFD FFFD},
    {"old six-byte form", "\xFC\x84\x80\x80\x80\x80", FFFD FFFD FFFD FFFD FFFD FFFD},

    {"two-byte cut at end", "a\xC3", "a" FFFD},
    {"three-byte cut at end", "\xE2\x82", FFFD},
    {"four-byte cut at end", "\xF0\x9D\x84", FFFD},
    {"cut by ascii", "\xE2\x82" "A", FFFD "A"},
    {"cut by a valid character", "\xF0\x9D\x84\xC3\xA9", FFFD "\xC3\xA9"},
    {"cut by a new lead", "\xE2\xE2\x82\xAC", FFFD "\xE2\x82\xAC"},
    // The mixed example Unicode gives for maximal subparts.
    {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     "a" FFFD FFFD FFFD "b" FFFD "c" FFFD FFFD "d"},
};

TEST(Utf8, CheckAndLossyDecoding) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected);
    EXPECT_EQ(to_valid_utf8(c.input), c.expected);
    EXPECT_EQ(into_valid_utf8(c.input), c.expected);
    EXPECT_TRUE(is_valid_utf8(c.expected));
  }
}

TEST(Utf8, ValidTextIsMovedNotCopied) {
  std::string text(200, 'a');
  text += "\xE2\x82\xAC";
  const char* buffer = text.data();
  const std::string out = into_valid_utf8(std::move(text));
  EXPECT_EQ(out.data(), buffer);
  EXPECT_EQ(out.size(), 203u);
}

// Every code point encoded by hand: scalar values are valid, surrogates are not.
TEST(Utf8, EveryCodePoint) {
  for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    std::string s;
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    ASSERT_EQ(is_valid_utf8(s), !surrogate) << cp;
    if (surrogate) {
      ASSERT_EQ(to_valid_utf8(s), FFFD FFFD FFFD) << cp;
    }
  }
}

// glibc's own UTF-8 decoder as a second opinion on every input of one, two and
// three bytes that starts with a lead byte of a multi-byte form.
bool iconv_accepts(iconv_t cd, const std::string& bytes) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in = bytes;
  char out[32];
  char* in_ptr = in.data();
  char* out_ptr = out;
  size_t in_left = in.size();
  size_t out_left = sizeof out;
  return iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1);
}

TEST(Utf8, AgreesWithGlibcDecoder) {
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string s;
  for (int a = 0; a < 256; ++a) {
    s.assign(1, static_cast<char>(a));
    ASSERT_EQ(is_valid_utf8(s), iconv_accepts(cd, s)) << a;
    for (int b = 0; b < 256; ++b) {
      s.assign({static_cast<char>(a), static_cast<char>(b)});
      ASSERT_EQ(is_valid_utf8(s), iconv_accepts(cd, s)) << a << " " << b;
      if (a < 0xE0) continue;
      for (int c = 0; c < 256; ++c) {
        s.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        ASSERT_EQ(is_valid_utf8(s), iconv_accepts(cd, s)) << a << " " << b << " " << c;
      }
    }
  }
  iconv_close(cd);
}

// How utf8_char_end steps, what utf8_char_count counts and where
// utf8_first_chars cuts, on valid texts and on bytes that are not UTF-8.
TEST(Utf8, StepsCountsAndFirstCharacters) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> steps;  // the pieces utf8_char_end steps over
    std::size_t count;
  } kCases[] = {
      {"empty", "", {}, 0},
      {"ascii with a NUL", BYTES("a\0b"), {"a", BYTES("\0"), "b"}, 3},
      {"one of each length",
       "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       {"h", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"},
       4},
      {"cut at the end", "a\xE2\x82", {"a", "\xE2\x82"}, 2},
      {"cut by a new lead", "\xE2\x82\xE2\x82\xAC", {"\xE2\x82", "\xE2\x82\xAC"}, 2},
      {"lead bytes alone", "\xC3\xFF", {"\xC3", "\xFF"}, 2},
      {"stray continuations first", "\x80\x80" "a", {"\x80\x80", "a"}, 1},
      {"a run of continuations", "a\x80\x80\x80\x80\x80", {"a\x80\x80\x80", "\x80\x80"}, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> steps;
    for (std::size_t pos = 0; pos < c.text.size();) {
      const std::size_t end = utf8_char_end(c.text, pos);
      steps.push_back(c.text.substr(pos, end - pos));
      pos = end;
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(utf8_char_count(c.text), c.count);
    // The first n characters are the first n steps, and the whole text once
    // n reaches its steps.
    std::string first;
    for (std::size_t n = 0; n <= c.steps.size() + 1; ++n) {
      EXPECT_EQ(utf8_first_chars(c.text, n), first) << n;
      if (n < c.steps.size()) first += c.steps[n];
    }
  }
  EXPECT_EQ(utf8_first_chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
}

TEST(Utf8, FloorBoundary) {
  const struct {
    const char* name;
    std::string text;
    std::size_t max;
    std::size_t expected;
  } kBoundaries[] = {
      {"shorter than the limit", "abc", 15, 3},
      {"exactly the limit", "abc", 3, 3},
      {"ascii cut", "external-mpv-events", 15, 15},
      {"two-byte character across the limit", "aaaaaaaaaaaaaa\xC3\xA9", 15, 14},
      {"three-byte character across the limit", "aaaaaaaaaaaaa\xE2\x82\xAC", 15, 13},
      {"four-byte character, one byte in", "aaaaaaaaaaaaaa\xF0\x9D\x84\x9E", 15, 14},
      {"character ends at the limit", "aaaaaaaaaaaa\xE2\x82\xAC" "b", 15, 15},
      {"limit zero", "abc", 0, 0},
      {"invalid run of continuations", "a\x80\x80\x80\x80\x80\x80", 5, 2},
  };
  for (const auto& c : kBoundaries) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_floor_boundary(c.text, c.max), c.expected);
  }
}

TEST(Utf8, CutTextKeepsShortTextsAndNamesTheLengthOfLongOnes) {
  const struct {
    const char* name;
    std::string text;
    std::size_t max;
    std::string expected;
  } kCases[] = {
      {"short", "abc", 40, "abc"},
      {"empty", "", 0, ""},
      {"exactly the bound", std::string(40, 'a'), 40, std::string(40, 'a')},
      // The note "… (41 bytes)" takes 14 of the 40.
      {"one byte over", std::string(41, 'a'), 40, std::string(26, 'a') + "\u2026 (41 bytes)"},
      {"two-byte character across the cut", std::string(25, 'a') + "\xC3\xA9" + std::string(20, 'b'), 40,
       std::string(25, 'a') + "\u2026 (47 bytes)"},
      {"not UTF-8 at the cut", std::string(24, 'a') + "\x80\x80\x80\x80\x80" + std::string(20, 'b'), 40,
       std::string(23, 'a') + "\u2026 (49 bytes)"},
      {"a bound too small for the note", std::string(100, 'a'), 5, "\u2026 (100 bytes)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cut_text(c.text, c.max), c.expected);
  }
  // The start of a longer text is cut however short, and named by the whole.
  EXPECT_EQ(cut_head("abc", 40, 5000), "abc\u2026 (5000 bytes)");
  EXPECT_EQ(cut_head(std::string(41, 'a'), 40, 5000), std::string(24, 'a') + "\u2026 (5000 bytes)");
}

TEST(Utf8, ACutTextLosesTheAddressItsCutFellIn) {
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } kCases[] = {
      {"an address cut in its password", "failed for https://alice:s", "failed for \u2026"},
      {"an IPTV account cut", "bwrap: 'http://tv.example/live/alice/pa", "bwrap: '\u2026"},
      {"quoted", "in \"http://host/x", "in \"\u2026"},
      {"no stop at all", "https://user:pass@host", "\u2026"},
      {"an earlier address stays for redaction", "https://a:b@host/ then a wor", "https://a:b@host/ then a wor"},
      {"a cut word", "one\ntw", "one\ntw"},
      {"ending at a space", "https://host/ ", "https://host/ "},
      {"empty", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drop_cut_address(c.text), c.expected);
  }
}

}  // namespace
}  // namespace palomerine::base
