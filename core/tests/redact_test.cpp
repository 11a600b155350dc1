#include "core/src/logs/redact.h"

#include <gtest/gtest.h>

#include <string>

namespace palomerine::core::logs {
namespace {

constexpr const char* kHex40 = "0123456789abcdef0123456789abcdef01234567";

TEST(RedactUrls, Cases) {
  const struct {
    std::string input;
    std::string expected;
  } kCases[] = {
      // No address, or "://" of no network scheme.
      {"player started", "player started"},
      {"see file:///tmp/a and palomerine://localhost/x?token=1", "see file:///tmp/a and palomerine://localhost/x?token=1"},
      // User information.
      {"load http://user:pass@example.com/v.mp4 now", "load http://***@example.com/v.mp4 now"},
      {"http://:pass@example.com/", "http://***@example.com/"},
      {"http://user@example.com/", "http://***@example.com/"},
      {"http://us:p@ss@example.com/", "http://***@example.com/"},
      // IPTV account segments.
      {"http://h/live/u/p/1.ts", "http://h/live/***/***/1.ts"},
      {"http://h/movie/u/p/9.mkv", "http://h/movie/***/***/9.mkv"},
      {"http://h/timeshift/u/p/60/x.ts", "http://h/timeshift/***/***/60/x.ts"},
      {"http://h/live/u/p", "http://h/live/u/p"},
      {"http://h/LIVE/u/p/1.ts", "http://h/LIVE/***/***/1.ts"},
      {"http://h/live/live/a/b/c", "http://h/live/***/***/b/c"},
      {"http://h/series//p/1.mkv", "http://h/series/***/***/1.mkv"},
      // Token-like path segments.
      {std::string("http://h/v/") + kHex40 + "/x", "http://h/v/***/x"},
      {"http://h/v/abcdefghijabcdefghijabcdefghija/x", "http://h/v/abcdefghijabcdefghijabcdefghija/x"},
      {"http://h/v/0123456789abcdef0123456789abcdef0123.567", "http://h/v/0123456789abcdef0123456789abcdef0123.567"},
      {"http://h/a%2B%3D-_ABCDEFGHIJKLMNOPQRSTUVWXYZ/x", "http://h/***/x"},
      // Queries: written anew only when a key is sensitive.
      {"http://h/?token=abc&x=1", "http://h/?token=***&x=1"},
      {"http://h/?x=a%20b", "http://h/?x=a%20b"},
      {"http://h/?x=a%20b&key=1", "http://h/?x=a+b&key=***"},
      {"http://h/?TOKEN=abc", "http://h/?TOKEN=***"},
      {"http://h/?Password=a&keyframe=2&author=me&passkey", "http://h/?Password=***&keyframe=***&author=***&passkey=***"},
      // Not parsable: copied as it is.
      {"see http:// here", "see http:// here"},
      {"ends with http://", "ends with http://"},
      {"http://[nope/x", "http://[nope/x"},
      // Where an address ends.
      {"say \"http://u:p@h/x\" ok", "say \"http://***@h/x\" ok"},
      {"<http://u:p@h/x>tail", "<http://***@h/x>tail"},
      {"'http://u:p@h/x'", "'http://***@h/x'"},
      {"(see http://u:p@h/x), then", "(see http://***@h/x), then"},
      {"a http://u:p@h/1 b https://v:q@g/2 c", "a http://***@h/1 b https://***@g/2 c"},
      {"x\thttp://u:p@h/1\nhttps://v:q@g/2\r\n", "x\thttp://***@h/1\nhttps://***@g/2\r\n"},
      // The serialization may change the form of an address.
      {"at http://EXAMPLE.com:80", "at http://example.com/"},
      // An address in another's query is part of it; a sensitive key still
      // masks its whole value.
      {"http://a/?token=http://u:p@h/x&y=1", "http://a/?token=***&y=1"},

      // Mended: a scheme in capitals.
      {"HTTPS://User:Pw@Example.COM/x", "https://***@example.com/x"},
      {"Http://h/?Token=1", "http://h/?Token=***"},
      // Mended: other network schemes.
      {"rtmp://u:p@live.example/app/stream", "rtmp://***@live.example/app/stream"},
      {"rtsp://admin:1234@Cam:554/stream1", "rtsp://***@Cam:554/stream1"},
      {"RTSPS://admin:1234@cam/s", "rtsps://***@cam/s"},
      {"ws://u:p@h/socket", "ws://***@h/socket"},
      {"wss://h/?access_token=abc", "wss://h/?access_token=***"},
      {"ftp://u:p@h:21/f.mkv", "ftp://***@h/f.mkv"},
      {"mms://u:p@h/x", "mms://***@h/x"},
      {"srt://h:9000?passphrase=s3cret&latency=200", "srt://h:9000?passphrase=***&latency=200"},
      {"hls+http://u:p@h/x.m3u8", "hls+http://***@h/x.m3u8"},
      // Mended: addresses nested in another's parts.
      {"http://a/?u=http://u:p@h/x&y=1", "http://a/?u=http%3A%2F%2F***%40h%2Fx&y=1"},
      {"http://p/?url=http%3A%2F%2Fu%3Ap%40h%2F", "http://p/?url=http%3A%2F%2F***%40h%2F"},
      {"http://p/?url=https%3A%2F%2Fh%2Fs%3Ftoken%3Dabc", "http://p/?url=https%3A%2F%2Fh%2Fs%3Ftoken%3D***"},
      {"http://p/?http://u:p@h/", "http://p/?http%3A%2F%2F***%40h%2F="},
      {"http://proxy/http://u:p@h/x", "http://proxy/http://***@h/x"},
      {"http://a/?u=http://b/?u=http://c/?u=http://u:p@d/",
       "http://a/?u=http%3A%2F%2Fb%2F%3Fu%3Dhttp%253A%252F%252Fc%252F%253Fu%253D***"},
      // Mended: more sensitive keys.
      {"http://h/?access_token=a&X-Amz-Credential=c&X-Amz-Signature=s&sig=s&Session=1&sessionid=2&client_secret=x&ok=1",
       "http://h/?access_token=***&X-Amz-Credential=***&X-Amz-Signature=***&sig=***&Session=***&sessionid=***&client_"
       "secret=***&ok=1"},
      {"http://h/?signal=1&sessions=2&design=3", "http://h/?signal=1&sessions=2&design=3"},
      // Mended: a token in a form-encoded fragment.
      {"https://app/cb#access_token=abc&state=1", "https://app/cb#access_token=***&state=1"},
      {"https://app/v.mp4#t=10", "https://app/v.mp4#t=10"},
      // Mended: user information of an address the parser refuses.
      {"http://u:p@h:99999/x?token=1 end", "http://***@h:99999/x?token=1 end"},
      {"http://u:p@[bad/x", "http://***@[bad/x"},
      // Mended: the user information of an address of any other scheme, or
      // none, as a proxy's is quoted; the rest stays as written.
      {"in 'socks5://alice:secret@[bad:8080'", "in 'socks5://***@[bad:8080'"},
      {"socks4://u:p@h socks4a://u:p@h SOCKS5H://u@h:1080", "socks4://***@h socks4a://***@h SOCKS5H://***@h:1080"},
      {"socks5://u:p@ss@h/x@y?token=1#z@w", "socks5://***@h/x@y?token=1#z@w"},
      {"palomerine://u:p@localhost/x?token=1", "palomerine://***@localhost/x?token=1"},
      {"://u:p@h and 1x://u:p@h", "://***@h and 1x://***@h"},
      {"foo://@h foo://h/@x foo://h", "foo://@h foo://h/@x foo://h"},
      {"socks5://u:p@h/?u=http://v:q@g/ then http://w:r@k/", "socks5://***@h/?u=http://***@g/ then http://***@k/"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(redact_urls(c.input), c.expected);
  }
}

TEST(RedactUrls, AddressEndsAtUnicodeWhiteSpace) {
  const char* kStops[] = {
      " ", "\t", "\n", "\v", "\f", "\r", "\"", "'", "<", ">",
      "\u0085", "\u00a0", "\u1680", "\u2000", "\u2005", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
  };
  for (const char* stop : kStops) {
    SCOPED_TRACE(testing::PrintToString(std::string(stop)));
    EXPECT_EQ(redact_urls(std::string("http://u:p@h/x") + stop + "y"), std::string("http://***@h/x") + stop + "y");
  }
  // Not white space: a zero-width space stays in the address.
  EXPECT_EQ(redact_urls("http://u:p@h/x\u200by"), "http://***@h/x%E2%80%8By");
}

TEST(RedactUrls, InvalidUtf8AroundAnAddress) {
  const struct {
    std::string input;
    std::string expected;
  } kCases[] = {
      {"\xff\xfe http://u:p@h/ \xc3", "\xff\xfe http://***@h/ \xc3"},
      {"\x80http://u:p@h/x\xc2", "\x80http://***@h/x%C2"},
      {"http://u:p@h/x\xe2\x80", "http://***@h/x%E2%80"},
      {"http://u:p@h/x\xe2", "http://***@h/x%E2"},
      {std::string("http://u:p@h/\0x", 15) + "\xc0", "http://***@h/%00x%C0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(redact_urls(c.input), c.expected);
  }
}

TEST(RedactUrls, UnchangedMessageKeepsItsBuffer) {
  const std::string kFiller(1 << 20, 'a');
  for (const std::string& message : {kFiller, kFiller + " see https://example.com/v.mp4?x=1 " + kFiller}) {
    std::string copy = message;
    const char* buffer = copy.data();
    const std::string out = redact_urls(std::move(copy));
    EXPECT_EQ(out.data(), buffer);
    EXPECT_EQ(out, message);
  }
}

TEST(RedactUrls, LargeMessages) {
  const std::string kFiller(1 << 19, 'a');
  EXPECT_EQ(redact_urls(kFiller + " http://u:p@h/live/a/b/1.ts " + kFiller),
            kFiller + " http://***@h/live/***/***/1.ts " + kFiller);
  // One address of a megabyte: its long path segment reads as a token.
  EXPECT_EQ(redact_urls("http://u:p@h/" + std::string(1 << 20, 'x')), "http://***@h/***");

  // Many addresses in one message.
  std::string many;
  std::string expected;
  for (int i = 0; i < 20'000; ++i) {
    many += "http://u:p@h/x ";
    expected += "http://***@h/x ";
  }
  EXPECT_EQ(redact_urls(many), expected);

  // Separators of other schemes without white space between them, and one
  // with a megabyte of user information.
  std::string separators;
  for (int i = 0; i < 200'000; ++i) separators += "x://a";
  EXPECT_EQ(redact_urls(separators), separators);
  EXPECT_EQ(redact_urls("socks5://" + std::string(1 << 20, 'u') + "@h/" + separators), "socks5://***@h/" + separators);

  // Deeply nested addresses stop at a fixed depth.
  std::string nested;
  for (int i = 0; i < 10'000; ++i) nested += "http://h/?u=";
  nested += "http://u:p@h/";
  EXPECT_EQ(redact_urls(nested).find("u:p"), std::string::npos);
}

TEST(RedactQueryPairs, SensitiveKeys) {
  const struct {
    const char* key;
    bool sensitive;
  } kCases[] = {
      {"pass", true},       {"PASSWORD", true},     {"token", true},      {"tokens", true},
      {"apikey", true},     {"api_key", true},      {"key", true},        {"Key-Pair-Id", true},
      {"auth", true},       {"author", true},       {"access_token", true}, {"id_token", true},
      {"client_secret", true}, {"user_password", true}, {"signature", true}, {"X-Amz-Signature", true},
      {"x-amz-date", true}, {"credential", true},   {"sig", true},        {"SESSION", true},
      {"sessionid", true},  {"", false},            {"x", false},         {"signal", false},
      {"sessions", false},  {"monkey", false},      {"id", false},        {"user", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(is_sensitive_key(c.key), c.sensitive);
  }
  EXPECT_EQ(redact_query_pairs({"Token", "abc"}), (base::FormPair{"Token", "***"}));
  EXPECT_EQ(redact_query_pairs({"q", "abc"}), (base::FormPair{"q", "abc"}));
}

}  // namespace
}  // namespace palomerine::core::logs
