// ffmpeg_no_proxy_test.cpp: the host FFmpeg's http protocol takes from an
// address mpv hands it, and which hosts its reading of no_proxy sends direct.
// The expected values are FFmpeg 5.1's and mpv 0.35's as they behave:
// players_proxy_net_test.cpp holds our verdict against the real library.
#include "core/src/player/ffmpeg_no_proxy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace palomerine::core::player {
namespace {

using namespace std::string_literals;

TEST(FfmpegNoProxy, TheHostIsWhatFfmpegsSplitterTakesAsWritten) {
  std::string escaped_umlauts;
  for (int i = 0; i < 400; ++i) escaped_umlauts += "%C3%BC";
  std::string long_umlauts;
  for (int i = 0; i < 400; ++i) long_umlauts += "\xC3\xBC";
  const struct {
    const char* name;
    std::string address;
    std::optional<std::string> host;
  } kCases[] = {
      {"a name", "http://cdn.example/v.mkv", "cdn.example"},
      {"https, a port, letter case kept", "https://CDN.Example:8443/v.mkv", "CDN.Example"},
      {"an address", "http://127.0.0.2:8080/v", "127.0.0.2"},
      {"an address in short form, as written", "http://127.2/v", "127.2"},
      {"no path", "http://cdn.example", "cdn.example"},
      {"IPv6, brackets dropped", "http://[::1]:8080/v", "::1"},
      {"IPv6 without a port", "http://[::1]/v", "::1"},
      {"IPv6 zone, not decoded", "http://[fe80::1%25eth0]:8/v", "fe80::1%25eth0"},
      {"no closing bracket: up to the first colon", "http://[::1/v", "["},
      {"user information", "http://u:p@cdn.example:8/v", "cdn.example"},
      {"the last @ ends the user information", "http://us@er:p@ss@cdn.example:8/v", "cdn.example"},
      {"an @ in the path", "http://cdn.example/a@other.example/v", "cdn.example"},
      {"an @ in the query", "http://cdn.example?a@other.example", "cdn.example"},
      {"an @ in the fragment", "http://cdn.example#a@other.example", "cdn.example"},
      {"a backslash does not end the authority", "http://cdn.example:80\\@other.example/v", "other.example"},
      {"mpv escapes a backslash", "http://cdn.example\\x/v", "cdn.example%5Cx"},
      {"mpv escapes bytes beyond ASCII", "http://b\xC3\xBC" "cher.example/v", "b%C3%BC" "cher.example"},
      {"mpv escapes bytes outside URLs' sets", "http://a\"b{c}d`e^f|g<h>i j\x01k\x7F.example/",
       "a%22b%7Bc%7Dd%60e%5Ef%7Cg%3Ch%3Ei%20j%01k%7F.example"},
      {"reserved bytes and escapes stay", "http://a'b(c)!$&*+,;=~%41.example/", "a'b(c)!$&*+,;=~%41.example"},
      {"the address ends at a NUL", "http://cdn.example\0@other.example/v"s, "cdn.example"},
      {"no host", "http:///cdn.example/v", ""},
      {"1023 bytes kept", "http://" + std::string(1023, 'a') + "/v", std::string(1023, 'a')},
      {"cut to 1023 bytes", "http://" + std::string(1100, 'a') + ".example/v", std::string(1023, 'a')},
      {"cut after mpv's escapes", "http://" + long_umlauts + "/v", escaped_umlauts.substr(0, 1023)},
      // mpv opens these otherwise: as a file, or not at all.
      {"a local path", "/home/u/Downloads/F/f.mkv", std::nullopt},
      {"no slashes", "http:cdn.example/v", std::nullopt},
      {"one slash", "https:/cdn.example/v", std::nullopt},
      {"a scheme in capitals", "HTTP://cdn.example/v", std::nullopt},
      {"another scheme", "ftp://cdn.example/v", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ffmpeg_http_host(c.address), c.host);
  }
}

TEST(FfmpegNoProxy, AListNamesAHostAsFfmpegReadsIt) {
  const struct {
    const char* list;
    std::string host;
    bool names;
  } kCases[] = {
      // A name names itself and the names below it, byte for byte.
      {"example", "example", true},
      {"example", "cdn.example", true},
      {"example", "myexample", false},
      {"cdn.example", "example", false},
      {"LOCALHOST", "localhost", false},
      {"localhost", "LOCALHOST", false},
      {"example.", "example", false},
      {"example", "example.", false},
      // "*" alone names every host, anywhere in the list.
      {"*", "cdn.example", true},
      {"other.example,*", "cdn.example", true},
      {"other.example *", "", true},
      {"**", "cdn.example", false},
      {"*.*", "cdn.example", false},
      // One "*", then one ".", go; what is left is a name.
      {"*.example", "cdn.example", true},
      {"*.example", "example", true},
      {"*.example", "myexample", false},
      {"*example", "cdn.example", true},
      {"*example", "myexample", false},
      {".example", "example", true},
      {"**.example", "cdn.example", false},
      {"..example", "cdn.example", false},
      {"..example", "cdn..example", true},
      // Addresses are text: no ranges, and an end of one names it.
      {"127.0.0.0/8", "127.0.0.2", false},
      {"127.0.0.1/32", "127.0.0.1", false},
      {"127.0.0.1", "127.0.0.2", false},
      {"0.0.2", "127.0.0.2", true},
      {"1", "127.0.0.1", true},
      {"1", "127.1", true},
      {"0.0.2", "127.0.2", false},
      {"::1", "::1", true},
      {"[::1]", "::1", false},
      {"1", "::1", false},
      // Spaces and commas part entries, in runs too; nothing else does.
      {"a example", "example", true},
      {"a,,example", "example", true},
      {" , example , ", "example", true},
      {"a\texample", "example", false},
      {"a;example", "example", false},
      {"a, b", "b", true},
      // An entry left empty names a host that ends in "." (and no host).
      {"", "example.", true},
      {"", "example", false},
      {"example,", "other.", true},
      {"example, ", "other.", true},
      {"example", "other.", false},
      {".", "example.", true},
      {"*.", "example.", true},
      {".", "example", false},
      {"", "", true},
      {"example", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("list \"" + std::string(c.list) + "\", host \"" + c.host + "\"");
    EXPECT_EQ(ffmpeg_no_proxy_names(c.list, c.host), c.names);
  }
}

}  // namespace
}  // namespace palomerine::core::player
