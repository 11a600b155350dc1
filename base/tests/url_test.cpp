#include "base/src/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/src/form_urlencoded.h"
#include "base/src/percent_encoding.h"

namespace palomerine::base {
namespace {

std::optional<std::string> serialized(std::string_view text) {
  auto url = Url::parse(text);
  if (!url.has_value()) return std::nullopt;
  return url.value().serialize();
}

TEST(Url, ParseNormalisesLikeTheUrlStandard) {
  const struct {
    const char* input;
    const char* serialized;
  } kCases[] = {
      // Scheme and special hosts lower-cased; other hosts kept as written.
      {"HTTP://EXAMPLE.com/", "http://example.com/"},
      {"rtsp://Cam.Local:554/s", "rtsp://Cam.Local:554/s"},
      // Default ports dropped, others kept, leading zeros read as a number.
      {"https://Example.COM:443/a", "https://example.com/a"},
      {"http://example.com:0080", "http://example.com/"},
      {"ws://h:80/x", "ws://h/x"},
      {"wss://h:443", "wss://h/"},
      {"ftp://h:21/f", "ftp://h/f"},
      {"https://h:80/", "https://h:80/"},
      {"http://h:8080", "http://h:8080/"},
      // Empty path: "/" for special schemes, empty for others.
      {"palomerine://localhost/", "palomerine://localhost/"},
      {"palomerine://localhost", "palomerine://localhost"},
      {"palomerine://localhost?x#y", "palomerine://localhost?x#y"},
      // Dots resolved; bytes of each part's set encoded, escapes kept.
      {"http://h/a/./b/../c", "http://h/a/c"},
      {"http://h/a b\x01" "c", "http://h/a%20b%01c"},
      {"http://h/p\xc3\xa4th\xff", "http://h/p%C3%A4th%FF"},
      {"http://h/a\"b`c{d}e", "http://h/a%22b%60c%7Bd%7De"},
      {"http://h/%zz%41", "http://h/%zz%41"},
      {"http://h/?q=a b'c`", "http://h/?q=a%20b%27c`"},
      {"rtmp://h/?q=a'c", "rtmp://h/?q=a'c"},
      {"http://h/#f g`'", "http://h/#f%20g%60'"},
      // White space around dropped, tabs and line breaks inside removed.
      {"  http://h/x \n", "http://h/x"},
      {"ht\ttp://h/\nx", "http://h/x"},
      // User information: the last "@" ends it; the first ":" splits it.
      {"http://u:p@ss@h/", "http://u:p%40ss@h/"},
      {"http://u:a:b@h/", "http://u:a%3Ab@h/"},
      {"http://:pw@h/", "http://:pw@h/"},
      {"http://u:@h/", "http://u@h/"},
      {"http://@h/", "http://h/"},
      // Special schemes take any slashes after the colon, "\" as "/".
      {"http:\\\\h\\a\\b?x\\y", "http://h/a/b?x\\y"},
      {"https:h/p", "https://h/p"},
      {"http:///h/p", "http://h/p"},
      // Hosts in their normal forms.
      {"http://[::FFFF:1.2.3.4]:8080/", "http://[::ffff:102:304]:8080/"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[0:0:0:0:0:0:0:0]/", "http://[::]/"},
      {"http://[1:0:2:0:0:3:0:0]/", "http://[1:0:2::3:0:0]/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://ex%41mple.com/", "http://example.com/"},
      // An empty query or fragment reads as none (libcurl versions differ).
      {"http://h/x?#", "http://h/x"},
      {"https://h/x?a=1#top", "https://h/x?a=1#top"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(serialized(c.input), std::optional<std::string>(c.serialized));
  }
}

TEST(Url, ParseFailsCleanly) {
  const char* kCases[] = {
      "",
      "garbage",
      "example.com/x",
      "http://",
      "http:///",
      "http://?x",
      "http://u:p@/",
      "http://h:99999/",
      "http://h:8o/",
      "http://a b/",
      "http://a\x01.b/",
      "http://[1:2]/",
      "http://[fe80::1%25eth0]/",
      "http://x%4%41/",
      "http://x%2541/",
      "1http://h/",
      "mailto:x@y",
      "palomerine:/x",
  };
  for (const char* input : kCases) {
    SCOPED_TRACE(input);
    auto url = Url::parse(input);
    ASSERT_FALSE(url.has_value());
    EXPECT_FALSE(url.error().empty());
  }
}

TEST(Url, PartsAndSetters) {
  auto parsed = Url::parse("HTTP://us%20er:p:w@Host:8080/a/b?k=1&m#frag");
  ASSERT_TRUE(parsed.has_value());
  Url& url = parsed.value();
  EXPECT_EQ(url.scheme(), "http");
  EXPECT_EQ(url.username(), "us%20er");
  EXPECT_EQ(url.password(), "p%3Aw");
  EXPECT_EQ(url.host(), "host");
  EXPECT_EQ(url.port(), 8080);
  EXPECT_EQ(url.host_port(), "host:8080");
  EXPECT_EQ(url.path(), "/a/b");
  EXPECT_EQ(url.query(), "k=1&m");
  EXPECT_EQ(url.fragment(), "frag");

  EXPECT_EQ(url.set_password(""), std::nullopt);
  EXPECT_EQ(url.set_username("a@b:c"), std::nullopt);
  EXPECT_EQ(url.serialize(), "http://a%40b%3Ac@host:8080/a/b?k=1&m#frag");
  EXPECT_EQ(url.set_username("***"), std::nullopt);
  EXPECT_EQ(url.set_path("x y/{z}/\xc3\xa9\\w?"), std::nullopt);
  EXPECT_EQ(url.path(), "/x%20y/%7Bz%7D/%C3%A9/w%3F");
  EXPECT_EQ(url.set_query("k=v w'"), std::nullopt);
  EXPECT_EQ(url.serialize(), "http://***@host:8080/x%20y/%7Bz%7D/%C3%A9/w%3F?k=v%20w%27#frag");
  EXPECT_EQ(url.set_query(std::nullopt), std::nullopt);
  EXPECT_EQ(url.set_path("/a/../b"), std::nullopt);
  EXPECT_EQ(url.set_fragment("f g#"), std::nullopt);
  EXPECT_EQ(url.serialize(), "http://***@host:8080/b#f%20g#");
  EXPECT_EQ(url.set_path(""), std::nullopt);
  EXPECT_EQ(url.set_fragment(std::nullopt), std::nullopt);
  EXPECT_EQ(url.serialize(), "http://***@host:8080/");

  auto other = Url::parse("palomerine://localhost/index.html");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other.value().set_path(""), std::nullopt);
  EXPECT_EQ(other.value().serialize(), "palomerine://localhost");
  EXPECT_EQ(other.value().set_path("a"), std::nullopt);
  EXPECT_EQ(other.value().serialize(), "palomerine://localhost/a");
}

TEST(Url, OriginText) {
  const struct {
    const char* input;
    std::optional<std::string> origin;
  } kCases[] = {
      {"palomerine://localhost/", "palomerine://localhost"},
      {"palomerine://localhost:99/x", "palomerine://localhost"},
      {"http://localhost:5173/", "http://localhost:5173"},
      {"https://example.com:443/", "https://example.com"},
      {"HTTPS://User:pw@EXAMPLE.COM/a?b#c", "https://example.com"},
      {"ftp://h:2121/", "ftp://h:2121"},
      {"ws://h:80/", "ws://h"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"blob:https://example.com:443/0b6a-11ef", "https://example.com"},
      {"BLOB:http://localhost:5173/u?q#f", "http://localhost:5173"},
      {"blob:palomerine://localhost/x", std::nullopt},
      {"blob:garbage", std::nullopt},
      {"file:///etc/hosts", std::nullopt},
      {"mailto:a@b", std::nullopt},
      {"garbage", std::nullopt},
      {"", std::nullopt},
      {"http://", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(url_origin_text(c.input), c.origin);
  }
}

TEST(PercentEncoding, AnEscapeIsAPercentAndTwoHexDigitsWhole) {
  const struct {
    std::string_view text;
    std::size_t pos;
    std::optional<char> byte;
  } kCases[] = {
      {"%41", 0, 'A'},          {"a%2f", 1, '/'},  {"%2F", 0, '/'},          {"%ff", 0, '\xff'},
      {"%00", 0, '\0'},         {"%4", 0, {}},     {"%", 0, {}},             {"a%4", 1, {}},
      {"%g1", 0, {}},           {"%1g", 0, {}},    {"41", 0, {}},            {"%41", 1, {}},
      {"%41", 3, {}},           {"%41", 9, {}},    {"%+1", 0, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.pos));
    EXPECT_EQ(percent_escape_at(c.text, c.pos), c.byte);
  }
  EXPECT_EQ(percent_decode("%41%zz%4%2f%"), "A%zz%4/%");
}

TEST(FormUrlencoded, Parse) {
  const struct {
    const char* input;
    std::vector<FormPair> pairs;
  } kCases[] = {
      {"", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"&&a=1&&", {{"a", "1"}}},
      {"a&=x", {{"a", ""}, {"", "x"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"a+b=c%20d+", {{"a b", "c d "}}},
      {"%2B=%26%3d", {{"+", "&="}}},
      {"x=%zz%4%", {{"x", "%zz%4%"}}},
      {"k=%e2%82%AC%ff", {{"k", "\xe2\x82\xac\xff"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(form_urlencoded_parse(c.input), c.pairs);
  }
}

TEST(FormUrlencoded, Serialize) {
  const struct {
    std::vector<FormPair> pairs;
    const char* text;
  } kCases[] = {
      {{}, ""},
      {{{"a b", "c&d"}}, "a+b=c%26d"},
      {{{"k", "*-._~+/"}}, "k=*-._%7E%2B%2F"},
      {{{"x", "\xc3\xa9\x01"}}, "x=%C3%A9%01"},
      {{{"a", ""}, {"", ""}}, "a=&="},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(form_urlencoded_serialize(c.pairs), c.text);
  }

  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::vector<FormPair> pairs = {{every_byte, every_byte}};
  EXPECT_EQ(form_urlencoded_parse(form_urlencoded_serialize(pairs)), pairs);
}

}  // namespace
}  // namespace palomerine::base
