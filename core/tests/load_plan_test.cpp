// load_plan_test.cpp: the load plan (address check, per-file options,
// request headers), its commands, and the number form of positions.
#include "core/src/player/load_plan.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/src/downloads/downloads_shared.h"

namespace palomerine::core::player {
namespace {

using bridge::LoadOptions;
using bridge::SubtitleMode;
using Texts = std::vector<std::string>;

// Checks how the wishes of a page become a plan and how the plan becomes player commands, with no
// player involved. build_load_plan gives either a plan or the text of the first failure, and
// build_load_requests turns a plan into the commands to queue. The plan keeps its options as a
// list and the header option apart from it; they are joined with commas in the request. Most tests
// start from this address, which passes the check, and change just the wishes they are about.
LoadOptions https_load() {
  LoadOptions load;
  load.url = "https://cdn.example/v.mkv";
  return load;
}

// For loads that must be accepted. The error text is streamed only when the check fails, so it is
// not read from a good plan. After a failure an empty plan is returned, and the test goes on
// without touching a missing value.
LoadPlan plan_of(const LoadOptions& load, const downloads::DownloadsShared& downloads = {}) {
  base::Result<LoadPlan, std::string> plan = build_load_plan(load, downloads);
  EXPECT_TRUE(plan.has_value()) << plan.error();
  return plan.has_value() ? std::move(plan).value() : LoadPlan{};
}

// The load's commands: a command as its arguments, a load as "load", the
// url, the flag and the options.
std::vector<Texts> requests_of(const LoadPlan& plan) {
  std::vector<Texts> texts;
  for (const PlayerCommand& command : build_load_requests(plan)) {
    if (const auto* load = std::get_if<PlayerCommand::Load>(&command.value)) {
      texts.push_back({"load", load->url, load->flag, load->options});
    } else if (const auto* other = std::get_if<PlayerCommand::Command>(&command.value)) {
      texts.push_back(other->args);
    }
  }
  return texts;
}

// An accepted load gives "<planned>", which is no failure text, so an unexpected success shows as
// a readable mismatch.
std::string failure_of(const LoadOptions& load, const downloads::DownloadsShared& downloads = {}) {
  base::Result<LoadPlan, std::string> plan = build_load_plan(load, downloads);
  return plan.has_value() ? "<planned>" : plan.error();
}

TEST(LoadPlan, AnAddressAloneLoadsWithoutOptions) {
  const LoadPlan plan = plan_of(https_load());
  // std::nullopt means that there is no header option at all, and the request then ends in an
  // empty options text without a stray comma.
  EXPECT_EQ(plan, (LoadPlan{"https://cdn.example/v.mkv", {}, std::nullopt, "replace"}));
  EXPECT_EQ(requests_of(plan), (std::vector<Texts>{{"load", "https://cdn.example/v.mkv", "replace", ""}}));
}

// A comma separates options in the joined text, so a second language cannot share the value of the
// first: {"en", "de"} gives alang=en and then alang-append=de. The modes None and Forced send no
// slang even though languages are given. Zero, negative and NaN starts add no option; NaN has a
// row of its own because it compares false with every number.
TEST(LoadPlan, OptionsFollowTheWishesInOrder) {
  const struct {
    const char* name;
    double start_ms;
    bool live;
    Texts audio;
    Texts subtitles;
    SubtitleMode mode;
    Texts options;
  } kCases[] = {
      {"start, live, no subtitles", 1500, true, {}, {"fr"}, SubtitleMode::None,
       {"start=1.500", "stream-lavf-o=[reconnect=0,reconnect_on_network_error=1]", "sid=no"}},
      {"always", 0, false, {"en", "de"}, {"fr"}, SubtitleMode::Always,
       {"alang=en", "alang-append=de", "slang=fr", "subs-fallback=yes", "subs-with-matching-audio=yes"}},
      {"default", 0, false, {}, {"pt-BR", "es", "ja"}, SubtitleMode::Default,
       {"slang=pt-BR", "slang-append=es", "slang-append=ja"}},
      {"smart", 0, false, {"eng"}, {"ger"}, SubtitleMode::Smart,
       {"alang=eng", "slang=ger", "subs-with-matching-audio=no"}},
      {"forced", 0, false, {}, {"ger"}, SubtitleMode::Forced, {"subs-fallback=no", "subs-fallback-forced=always"}},
      {"a tie goes to the even digit", 90'500, false, {}, {}, SubtitleMode::Default, {"start=90.500"}},
      {"zero start", 0, false, {}, {}, SubtitleMode::Default, {}},
      {"negative start", -5, false, {}, {}, SubtitleMode::Default, {}},
      {"NaN start", std::nan(""), false, {}, {}, SubtitleMode::Default, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LoadOptions load = https_load();
    load.start_ms = c.start_ms;
    load.live = c.live;
    load.audio_languages = c.audio;
    load.subtitle_languages = c.subtitles;
    load.subtitle_mode = c.mode;
    EXPECT_EQ(plan_of(load).options, c.options);
  }
}

// The None and Forced rows fail although those modes send no languages, so a bad wish is reported
// whatever the mode. The bound is counted in bytes and an empty text is refused. A comma has to be
// refused too: "x,sid=1" would add an option of its own to the joined text.
TEST(LoadPlan, LanguagesAreCheckedWhateverTheMode) {
  const struct {
    Texts audio;
    Texts subtitles;
    SubtitleMode mode;
    const char* failure;
  } kCases[] = {
      {{}, {"en_US"}, SubtitleMode::Default, "en_US is not a language"},
      {{}, {"abcdefghijklmnopq"}, SubtitleMode::Forced, "abcdefghijklmnopq is not a language"},  // 17 bytes
      {{}, {"en", ""}, SubtitleMode::None, " is not a language"},
      {{"fr ench"}, {}, SubtitleMode::Default, "fr ench is not a language"},
      {{"fran\xC3\xA7"}, {}, SubtitleMode::Default, "fran\xC3\xA7 is not a language"},
      {{"en", "x,sid=1"}, {"also bad"}, SubtitleMode::Default, "x,sid=1 is not a language"},  // audio first
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.failure);
    LoadOptions load = https_load();
    load.audio_languages = c.audio;
    load.subtitle_languages = c.subtitles;
    load.subtitle_mode = c.mode;
    EXPECT_EQ(failure_of(load), c.failure);
  }
  // Sixteen bytes is the longest language that passes; the Forced row above has one more and
  // fails.
  LoadOptions longest = https_load();
  longest.subtitle_languages = {"abcdefghijklmnop"};  // 16 bytes
  EXPECT_EQ(plan_of(longest).options, (Texts{"slang=abcdefghijklmnop"}));
}

TEST(LoadPlan, HeadersGoIntoOneCountedOptionAfterAllOthers) {
  LoadOptions load = https_load();
  load.start_ms = 1000;
  load.headers = {{"X-Lang", "abc"}, {"Referer", "r1"}};
  LoadPlan plan = plan_of(load);
  EXPECT_EQ(plan.options, (Texts{"start=1.000"}));  // the log shows these alone
  // The number between the percent signs counts the bytes after it: "Referer: r1" is 11, the comma
  // 1 and "X-Lang: abc" 11, together 23. Headers go in name order, not in the order they were
  // written above.
  EXPECT_EQ(plan.header_fields, "http-header-fields=%23%Referer: r1,X-Lang: abc");
  EXPECT_EQ(requests_of(plan).back().back(), "start=1.000,http-header-fields=%23%Referer: r1,X-Lang: abc");

  // A comma in a value is escaped for mpv's list, and counted.
  load.headers = {{"Origin", "a,b"}};
  // The backslash counts as a byte of its own: "Origin: " is 8 and "a\,b" is 4, together 12.
  // Counting before escaping would give 11 and cut off the last byte.
  EXPECT_EQ(plan_of(load).header_fields, "http-header-fields=%12%Origin: a\\,b");
  // Text that would end the counted value or start another option stays inside it.
  load.headers = {{"Cookie", "a=1,start=99%,x"}, {"X-Empty", ""}};
  // The percent sign needs no escape, since mpv takes the stated number of bytes instead of
  // looking for an end mark. The first header is 25 bytes with its two backslashes, the comma 1,
  // and "X-Empty: " 9, together 35. A header with an empty value is still sent.
  EXPECT_EQ(plan_of(load).header_fields, "http-header-fields=%35%Cookie: a=1\\,start=99%\\,x,X-Empty: ");
}

// A name must be a header token, and a value may hold neither control characters nor bytes outside
// ASCII. A value must not end in a backslash either, because that would escape the comma before
// the next header and run the two together.
TEST(LoadPlan, HeadersThatMpvWouldMisreadAreRefused) {
  const struct {
    bridge::HeaderMap headers;
    const char* failure;
  } kCases[] = {
      {{{"X Lang", "a"}}, "header X Lang is not allowed"},
      {{{"", "a"}}, "header  is not allowed"},
      {{{"X:Lang", "a"}}, "header X:Lang is not allowed"},
      {{{"Referer", "a\tb"}}, "header Referer is not allowed"},
      {{{"Referer", "a\r\nHost: evil"}}, "header Referer is not allowed"},
      {{{"Referer", "caf\xC3\xA9"}}, "header Referer is not allowed"},
      {{{"Referer", "a\x7F"}}, "header Referer is not allowed"},
      {{{"Referer", "a\\"}}, "header Referer is not allowed"},
      {{{"B", "a\\"}, {"A", "\x01"}}, "header A is not allowed"},  // the first in name order
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.failure);
    LoadOptions load = https_load();
    load.headers = c.headers;
    EXPECT_EQ(failure_of(load), c.failure);
  }
  LoadOptions inner_backslash = https_load();
  inner_backslash.headers = {{"X-A", "p\\q"}};
  // A backslash that is not the last character is sent as it stands and counted once: "X-A: " is 5
  // and the value 3, together 8.
  EXPECT_EQ(plan_of(inner_backslash).header_fields, "http-header-fields=%8%X-A: p\\q");
}

TEST(LoadPlan, AnAppendedFileClearsTheQueueFirst) {
  LoadOptions load = https_load();
  load.append = true;
  LoadPlan plan = plan_of(load);
  EXPECT_EQ(plan.flag, "append");
  // The order matters: a playlist-clear after the load would remove the file just queued.
  EXPECT_EQ(requests_of(plan),
            (std::vector<Texts>{{"playlist-clear"}, {"load", "https://cdn.example/v.mkv", "append", ""}}));
}

TEST(LoadPlan, OnlyHttpAddressesAndFinishedDownloadsPlay) {
  downloads::DownloadsShared downloads;
  downloads.files["a"] = {"/d/Show/e1.mkv", {"/d/Show/e1.srt"}, true};
  // The false makes this a download that is not finished, so its path is refused just like one
  // that no download lists. For the finished entry above, the subtitle file plays as well as the
  // video.
  downloads.files["b"] = {"/d/Other/x.mkv", {}, false};
  const struct {
    const char* url;
    const char* address;  // null: refused
  } kCases[] = {
      {"http://cdn.example/v.mkv", "http://cdn.example/v.mkv"},
      // mpv knows its protocols only in lower case; the rest goes as written,
      // so that the addresses mpv reports back match the page's.
      {"HTTPS://CDN.Example/V.mkv", "https://CDN.Example/V.mkv"},
      {"Http://cdn.example:80/./a/../v.mkv?a=1", "http://cdn.example:80/./a/../v.mkv?a=1"},
      {"  http://cdn.example/v.mkv \n", "http://cdn.example/v.mkv"},
      // What the parser reads without its tabs and line breaks goes in the
      // parser's form: mpv must open the address that was checked.
      {"ht\ttp://cdn.example/v.mkv", "http://cdn.example/v.mkv"},
      {"http://cdn.exa\nmple/v.mkv", "http://cdn.example/v.mkv"},
      {"/d/Show/e1.mkv", "/d/Show/e1.mkv"},
      {"/d/Show//e1.srt", "/d/Show//e1.srt"},
      {"ftp://cdn.example/v.mkv", nullptr},
      {"file:///d/Show/e1.mkv", nullptr},
      {"d/Show/e1.mkv", nullptr},
      {"v.mkv", nullptr},
      {"/d/Other/x.mkv", nullptr},
      {"edl://%3%abc", nullptr},
      {"", nullptr},
  };
  // The plan and playable_address have to agree on each row, both on the verdict and on the
  // address given back.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    LoadOptions load;
    load.url = c.url;
    if (c.address) {
      EXPECT_EQ(plan_of(load, downloads).url, c.address);
      EXPECT_EQ(playable_address(c.url, downloads), c.address);
    } else {
      EXPECT_EQ(failure_of(load, downloads), "only http(s) urls and downloads play");
      EXPECT_EQ(playable_address(c.url, downloads), std::nullopt);
    }
  }
}

// The load has three faults at once and just the first is reported. Once the address is good the
// language is named, while the header with the empty name is still waiting.
TEST(LoadPlan, AnAddressIsCheckedBeforeLanguagesAndLanguagesBeforeHeaders) {
  LoadOptions load;
  load.url = "ftp://h/v.mkv";
  load.audio_languages = {"?"};
  load.headers = {{"", ""}};
  EXPECT_EQ(failure_of(load), "only http(s) urls and downloads play");
  load.url = "https://h/v.mkv";
  EXPECT_EQ(failure_of(load), "? is not a language");
}

// A token has at least one character and is made of letters, digits and the marks in the third
// accepted text. Separators such as the colon, the slash and quotes fail, as do spaces, tabs and
// bytes outside ASCII.
TEST(LoadPlan, HeaderTokens) {
  for (const char* token : {"X-Lang", "a", "!#$%&'*+-.^_`|~09AZaz"}) {
    EXPECT_TRUE(is_header_token(token)) << token;
  }
  for (const char* text : {"", "X Lang", "X:Lang", "X\"", "(x)", "a/b", "a@b", "\xC3\xA9", "a\tb", "{}"}) {
    EXPECT_FALSE(is_header_token(text)) << text;
  }
}

// Rounding goes by the exact value of the double. 0.0625 and 0.1875 have exact binary forms, so
// they are true ties, whereas 999.9996 ms is simply nearer to 1.000 s. The function also takes
// negative and infinite input; leaving out a start that is not positive is up to the plan.
TEST(LoadPlan, SecondsHaveThreeDecimalsTiesGoingToEven) {
  const struct {
    double ms;
    const char* text;
  } kCases[] = {
      {0, "0.000"},
      {83'250, "83.250"},
      {1500, "1.500"},
      {-250, "-0.250"},
      {62.5, "0.062"},   // 0.0625 exactly: the tie goes down to 2
      {187.5, "0.188"},  // 0.1875 exactly: the tie goes up to 8
      {0.4, "0.000"},
      {999.9996, "1.000"},
      {1e21, "1000000000000000000.000"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(seconds_text(c.ms), c.text);
  }
  // The largest double still fits, with all its digits.
  const std::string largest = seconds_text(std::numeric_limits<double>::max());
  // The largest double is about 1.8e308 ms, so about 1.8e305 s, which has 306 digits before the
  // point; the point and three decimals add 4. A buffer sized for ordinary positions would not
  // hold it.
  EXPECT_EQ(largest.size(), 306u + 4u);
  EXPECT_EQ(largest.substr(largest.size() - 4), ".000");
}

}  // namespace
}  // namespace palomerine::core::player
