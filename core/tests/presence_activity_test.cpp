// presence_activity_test.cpp: the chat client's activity request built from a
// presence (golden JSON at a fixed clock and process id), the text rule, the
// time texts, the reading of the client's answer and the frame reader.
#include "core/src/discord/presence_activity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/src/json_reader.h"
#include "core/src/discord/presence_frame.h"

namespace palomerine::core::discord {
namespace {

using bridge::Presence;

constexpr std::int64_t kNow = 1'700'000'000'000;  // the wall clock, ms
constexpr std::int64_t kPid = 4242;

Presence presence(std::string title) {
  Presence p;
  p.title = std::move(title);
  return p;
}

// The request around an activity, as every case writes it.
std::string request(const std::string& activity, const char* nonce = "1") {
  return R"({"args":{"activity":)" + activity + R"(,"pid":4242},"cmd":"SET_ACTIVITY","nonce":")" + nonce + R"("})";
}

const std::string kAssets = R"({"assets":{"large_image":"https://cdn.discordapp.com/app-icons/1358467280194830426/icon.png",)";
const std::string kButton = R"({"label":"Palomerine","url":"https://palomerine.app"})";

TEST(PresenceActivity, RequestsAsTheClientExpectsThem) {
  Presence plain = presence("Film");
  Presence subtitled = presence("  Film ");
  subtitled.subtitle = " Part 1\t";
  Presence playing = presence("Film");
  playing.duration = 2'700'000;
  playing.position = 60'000;
  Presence paused_long = presence("Film");
  paused_long.paused = true;
  paused_long.position = 3'600'000;
  paused_long.duration = 7'200'000;
  Presence paused_short = presence("Film");
  paused_short.paused = true;
  paused_short.position = 65'000;
  paused_short.subtitle = "Part 1";
  Presence film = presence("Film");
  film.imdb = "tt1234567";
  Presence browsing = presence("Browsing");
  browsing.browsing = true;
  Presence one_char = presence("F");
  Presence blank_subtitle = presence("Film");
  blank_subtitle.subtitle = " \u3000 ";

  const struct {
    const char* name;
    const Presence* presence;
    std::string json;
  } kCases[] = {
      {"clear", nullptr, request("null")},
      {"a title alone", &plain,
       request(kAssets + R"("large_text":"Film"},"buttons":[)" + kButton +
               R"(],"details":"Film","status_display_type":2,"type":3})")},
      {"a subtitle is trimmed for the state and the hover text", &subtitled,
       request(kAssets + R"("large_text":"Film · Part 1"},"buttons":[)" + kButton +
               R"(],"details":"Film","state":"Part 1","status_display_type":2,"type":3})")},
      {"a blank subtitle counts as none", &blank_subtitle,
       request(kAssets + R"("large_text":"Film"},"buttons":[)" + kButton +
               R"(],"details":"Film","status_display_type":2,"type":3})")},
      {"playing with a duration: timestamps", &playing,
       request(kAssets + R"("large_text":"Film"},"buttons":[)" + kButton +
               R"(],"details":"Film","status_display_type":2,"timestamps":{"end":1700002640000,)"
               R"("start":1699999940000},"type":3})")},
      {"paused with a duration", &paused_long,
       request(kAssets + R"("large_text":"Film"},"buttons":[)" + kButton +
               R"(],"details":"Film","state":"Paused at 1:00:00 of 2:00:00","status_display_type":2,"type":3})")},
      {"paused without a duration; the subtitle stays in the hover text", &paused_short,
       request(kAssets + R"("large_text":"Film · Part 1"},"buttons":[)" + kButton +
               R"(],"details":"Film","state":"Paused at 1:05","status_display_type":2,"type":3})")},
      {"a film id: links, poster and two buttons", &film,
       request(R"({"assets":{"large_image":"https://images.metahub.space/poster/medium/tt1234567/img",)"
               R"("large_text":"Film","small_image":"https://cdn.discordapp.com/app-icons/1358467280194830426/icon.png",)"
               R"("small_text":"Palomerine"},"buttons":[{"label":"View on IMDb","url":"https://www.imdb.com/title/tt1234567/"},)" +
               kButton +
               R"(],"details":"Film","details_url":"https://www.imdb.com/title/tt1234567/","status_display_type":2,"type":3})")},
      {"browsing leaves the display type out", &browsing,
       request(kAssets + R"("large_text":"Browsing"},"buttons":[)" + kButton + R"(],"details":"Browsing","type":3})")},
      {"one character is padded", &one_char,
       request(kAssets + R"("large_text":"F  "},"buttons":[)" + kButton +
               R"(],"details":"F  ","status_display_type":2,"type":3})")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(presence_request_json(c.presence, 1, kPid, kNow), c.json);
  }
  EXPECT_EQ(presence_request_json(nullptr, 18, kPid, kNow), request("null", "18"));
}

TEST(PresenceActivity, OnlyWellFormedFilmIdsCount) {
  const struct {
    const char* imdb;
    bool used;
  } kCases[] = {
      {"tt1234567", true}, {"tt", true},          {"tt1234567890", true}, {"tt12345678901", false},
      {"nm1234567", false}, {"tt12a4567", false}, {"TT1234567", false},   {"t", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.imdb);
    Presence p = presence("Film");
    p.imdb = c.imdb;
    const std::string json = presence_request_json(&p, 1, kPid, kNow);
    EXPECT_EQ(json.find("details_url") != std::string::npos, c.used);
  }
}

TEST(PresenceActivity, TextRuleAndTimes) {
  const std::string a300(300, 'a');
  const std::string e130 = [] {
    std::string s;
    for (int i = 0; i < 130; ++i) s += "\xc3\xa9";  // é, two bytes each
    return s;
  }();
  const struct {
    std::string text;
    std::string shown;
  } kTexts[] = {
      {"Film", "Film"},        {"  Film  ", "Film"},         {"F", "F  "},
      {"", "  "},              {" \n ", "  "},               {a300, a300.substr(0, 128)},
      {e130, e130.substr(0, 256)},
  };
  for (const auto& c : kTexts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(truncate_presence_text(c.text), c.shown);
  }
  const struct {
    std::int64_t ms;
    const char* text;
  } kTimes[] = {
      {0, "0:00"},        {-5000, "0:00"},          {65'000, "1:05"},       {65'999, "1:05"},
      {3'599'999, "59:59"}, {3'600'000, "1:00:00"}, {7'200'000, "2:00:00"}, {36'061'000, "10:01:01"},
  };
  for (const auto& c : kTimes) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(presence_time_text(c.ms), c.text);
  }
}

TEST(PresenceActivity, TheClientsAnswer) {
  using Kind = SendOutcome::Kind;
  const struct {
    const char* reply;
    SendOutcome outcome;
  } kCases[] = {
      {R"({"evt":"ERROR","data":{"code":4000,"message":"bad"}})", {Kind::Refused, "bad"}},
      {R"({"evt":"ERROR","data":{"message":"x","code":4000}})", {Kind::Refused, "x"}},
      {R"({"evt":"ERROR","data":{"code":4000}})", {Kind::Refused, R"({"code":4000})"}},
      {R"({"evt":"ERROR","data":{"z":[true,null],"a":"s"}})", {Kind::Refused, R"({"a":"s","z":[true,null]})"}},
      {R"({"evt":"ERROR","data":{"message":5}})", {Kind::Refused, R"({"message":5})"}},
      {R"({"evt":"ERROR"})", {Kind::Refused, "null"}},
      {R"({"evt":null,"data":{"message":"bad"}})", {}},
      {R"({"cmd":"SET_ACTIVITY","evt":"error"})", {}},
      {R"({"cmd":"SET_ACTIVITY"})", {}},
      {R"(["ERROR"])", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reply);
    auto reply = base::read_json(c.reply);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(presence_reply_outcome(reply.value()), c.outcome);
  }
}

std::vector<std::uint8_t> frame(std::uint32_t opcode, std::string_view payload,
                                std::optional<std::uint32_t> length = std::nullopt) {
  const std::uint32_t n = length.value_or(static_cast<std::uint32_t>(payload.size()));
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t v : {opcode, n}) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

TEST(PresenceFrames, WrittenLittleEndianWithTheirLength) {
  EXPECT_EQ(presence_frame_bytes(PresenceOpcode::Handshake, R"({"v":1})"),
            std::string("\0\0\0\0\x07\0\0\0{\"v\":1}", 15));
  const std::string big(300, 'x');
  EXPECT_EQ(presence_frame_bytes(PresenceOpcode::Frame, big).substr(0, 8), std::string("\x01\0\0\0\x2c\x01\0\0", 8));
}

TEST(PresenceFrames, RepliesAreReadWithinBounds) {
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const std::string deep_ok = std::string(128, '[') + std::string(128, ']');
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* error;  // null: a value
  } kCases[] = {
      {"a reply", frame(1, R"({"evt":"READY"})"), nullptr},
      {"white space after the value", frame(1, "{} \r\n\t"), nullptr},
      {"any opcode but close", frame(7, "1"), nullptr},
      {"128 levels", frame(1, deep_ok), nullptr},
      {"129 levels", frame(1, deep), "recursion limit exceeded at line 1 column 129"},
      {"close", frame(2, "bye \xff"), "discord closed the connection: bye \xef\xbf\xbd"},
      {"garbage", frame(1, "{]"), "key must be a string at line 1 column 2"},
      {"two values", frame(1, "{} {}"), "trailing characters at line 1 column 4"},
      {"empty payload", frame(1, ""), "EOF while parsing a value at line 1 column 0"},
      {"short header", {1, 0, 0}, "unexpected end of file"},
      {"short payload", frame(1, "{}", 10), "unexpected end of file"},
      {"nothing", {}, "unexpected end of file"},
      {"a huge length", frame(1, "{}", 0xFFFFFFFF), "frame of 4294967295 bytes is too large"},
      {"just above the cap", frame(1, "{}", kMaxPresenceFrameBytes + 1), "frame of 65537 bytes is too large"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto reply = read_presence_reply_from(c.bytes);
    if (c.error) {
      ASSERT_FALSE(reply.has_value());
      EXPECT_EQ(reply.error(), c.error);
    } else {
      EXPECT_TRUE(reply.has_value()) << reply.error();
    }
  }
}

}  // namespace
}  // namespace palomerine::core::discord
