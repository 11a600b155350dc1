/*
 * Pins how request headers are checked and turned into lines for libcurl, which lines count as
 * credentials, what a Content-Range value yields and how status codes read as text. Building the
 * lines gives either the whole list or an error text, so the tests assert which of the two they
 * hold before reading it. The tables run their rows under SCOPED_TRACE, so that a failure names
 * the row it came from. No state is shared between the tests.
 */
#include "base/src/http_headers.h"

#include <gtest/gtest.h>

namespace palomerine::base {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(HttpHeaders, TokenNames) {
  EXPECT_TRUE(is_header_token("X-Api-Key"));
  // The punctuation HTTP allows in a token, then both ends of the digit and letter ranges, where
  // an off-by-one would show.
  EXPECT_TRUE(is_header_token("!#$%&'*+-.^_`|~09azAZ"));
  // The length 2 keeps the NUL in the last string. Built from the literal alone it would stop at
  // "X", which is a valid token.
  for (const std::string& bad : std::vector<std::string>{"", "X Key", "X:Key", "Näme", "X\tKey", "(x)", "a/b", std::string("X\0", 2)}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(is_header_token(bad));
  }
}

TEST(HttpHeaders, LinesKeepOrderAndSendEmptyValues) {
  auto lines = request_header_lines({{"Referer", "https://a.example/"}, {"X-Empty", ""}, {"Cookie", "a=1; b=2"}});
  ASSERT_TRUE(lines.has_value());
  // "X-Empty:" would tell libcurl to drop the header instead of sending it empty.
  EXPECT_EQ(lines.value(), (std::vector<std::string>{"Referer: https://a.example/", "X-Empty;", "Cookie: a=1; b=2"}));
}

TEST(HttpHeaders, UnfitHeadersAreRefusedWithoutQuotingTheValue) {
  // A bad name is quoted with its control bytes written out, CR LF as \x0d\x0a. A bad value is
  // reported by its header's name alone, so "s3cret" must not turn up in an error. One unfit
  // header refuses the whole list, even after a fit one such as "Ok".
  const struct {
    const char* name;
    Headers headers;
    const char* error;
  } kCases[] = {
      {"space in name", {{"X Key", "v"}}, "request header name \"X Key\" is not an HTTP token"},
      {"empty name", {{"", "v"}}, "request header name \"\" is not an HTTP token"},
      {"CR LF in name", {{"A\r\nB", "v"}}, "request header name \"A\\x0d\\x0aB\" is not an HTTP token"},
      {"header splitting", {{"Ok", "v"}, {"X-Token", "s3cret\r\nHost: evil"}},
       "request header \"X-Token\" has CR, LF or NUL in its value"},
      {"bare LF", {{"X-Token", "s3cret\nx"}}, "request header \"X-Token\" has CR, LF or NUL in its value"},
      {"NUL", {{"X-Token", std::string("s3\0cret", 7)}}, "request header \"X-Token\" has CR, LF or NUL in its value"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto lines = request_header_lines(c.headers);
    ASSERT_FALSE(lines.has_value());
    EXPECT_EQ(lines.error(), c.error);
  }
}

TEST(HttpHeaders, CredentialLines) {
  EXPECT_TRUE(is_credential_header("Authorization: Bearer x"));
  EXPECT_TRUE(is_credential_header("cookie: a=1"));
  // An empty header's line ends its name with a semicolon, so the name has to be recognised before
  // either mark.
  EXPECT_TRUE(is_credential_header("COOKIE;"));
  // The whole name has to match: neither a longer name nor one with a prefix counts.
  EXPECT_FALSE(is_credential_header("Cookies: a=1"));
  EXPECT_FALSE(is_credential_header("X-Authorization: x"));
  EXPECT_FALSE(is_credential_header("Referer: https://a.example/"));
}

TEST(HttpHeaders, ContentRangeTotalAndStart) {
  // Total and start are read independently, so a fault in one leaves the other standing: "bytes
  // 9-8/100" has no start but still a total of 100. The start needs the unit "bytes", in either
  // case, while "items 7-8/9" still gives 9. A total too large for 64 bits gives nothing instead
  // of wrapping to 0.
  const struct {
    const char* value;
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> start;
  } kCases[] = {
      {"bytes 0-15/5000", 5000, 0},
      {"  bytes 950-999/1000\t", 1000, 950},
      {"bytes 0-15/+5000", 5000, 0},
      {"bytes 0-15/*", std::nullopt, 0},
      {"bytes */5000", 5000, std::nullopt},  // an unsatisfied range: no bytes
      {"bytes 0-15/", std::nullopt, 0},
      {"bytes 0-15/+", std::nullopt, 0},
      {"bytes 0-15/-5", std::nullopt, 0},
      {"bytes 0-15/5000x", std::nullopt, 0},
      {"bytes 0-15/18446744073709551615", UINT64_MAX, 0},
      {"bytes 0-15/18446744073709551616", std::nullopt, 0},  // one past the largest
      {"bytes 0-15/50\xc3\xa9", std::nullopt, 0},               // not visible ASCII
      {"bytes 0-15/ 5000", std::nullopt, 0},
      {"BYTES 7-8/9", 9, 7},
      {"items 7-8/9", 9, std::nullopt},
      {"bytes 9-8/100", 100, std::nullopt},  // last before first
      {"bytes -8/100", 100, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(content_range_total(c.value), c.total);
    EXPECT_EQ(content_range_start(c.value), c.start);
  }
}

TEST(HttpHeaders, StatusTexts) {
  EXPECT_EQ(http_status_text(200), "200 OK");
  EXPECT_EQ(http_status_text(206), "206 Partial Content");
  EXPECT_EQ(http_status_text(404), "404 Not Found");
  EXPECT_EQ(http_status_text(416), "416 Range Not Satisfiable");
  // A code without a known text keeps its number, so the result is never empty.
  EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
  EXPECT_EQ(http_status_text(0), "0 <unknown status code>");
}

}  // namespace
}  // namespace palomerine::base
