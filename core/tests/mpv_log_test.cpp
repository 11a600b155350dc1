// mpv_log_test.cpp: mpv's messages in our log: repeats, noise and the cause
// of a failed stream, on a clock the test sets.
#include "core/src/mpv/mpv_log.h"

#include <gtest/gtest.h>

namespace palomerine::core::mpv {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

constexpr char k503[] = "http: HTTP error 503 Service Unavailable\n";

class MpvLog : public ::testing::Test {
 protected:
  static LogClock::time_point at(std::chrono::milliseconds offset) { return LogClock::time_point{} + 1h + offset; }

  MpvLogOutcome forward(const char* prefix, const char* level, std::string_view text,
                        std::chrono::milliseconds when = 0ms) {
    return forward_mpv_log(repeats_, cause_, prefix, level, text, at(when), writer());
  }
  void flush() { flush_log_repeats(repeats_, writer()); }
  // Each written line as "E " or "W " and its text; taken by the call.
  Lines written() { return std::exchange(lines_, {}); }

  LogRepeats repeats_;
  std::optional<std::string> cause_;

 private:
  MpvLogWrite writer() {
    return [this](base::LogLevel level, std::string line) {
      lines_.push_back((level == base::LogLevel::Error ? "E " : level == base::LogLevel::Warn ? "W " : "? ") + line);
    };
  }
  Lines lines_;
};

TEST_F(MpvLog, TenRepeatsWithinAMinuteWriteThreeLinesAndASummary) {
  for (int i = 0; i < 10; ++i) forward("ffmpeg", "error", k503, std::chrono::seconds(i * 5));
  EXPECT_EQ(written(), Lines(3, "E [ffmpeg] http: HTTP error 503 Service Unavailable"));
  flush();
  EXPECT_EQ(written(), (Lines{"E 7 more like: [ffmpeg] http: HTTP error 503 Service Unavailable"}));
  EXPECT_TRUE(repeats_.records.empty());
  flush();
  EXPECT_EQ(written(), Lines{});
}

TEST_F(MpvLog, MessagesThatDifferInNumbersShareARecord) {
  for (int segment = 12; segment < 17; ++segment) {
    forward("ffmpeg", "warn", "segment " + std::to_string(segment) + " failed\n", 1s);
  }
  EXPECT_EQ(written(), (Lines{"W [ffmpeg] segment 12 failed", "W [ffmpeg] segment 13 failed",
                              "W [ffmpeg] segment 14 failed"}));
  flush();
  // The summary shows the latest of them.
  EXPECT_EQ(written(), (Lines{"W 2 more like: [ffmpeg] segment 16 failed"}));
}

TEST_F(MpvLog, AMinuteLaterTheMessageStartsANewRecord) {
  for (int i = 0; i < 5; ++i) forward("ffmpeg", "error", k503, std::chrono::seconds(i));
  written();
  forward("ffmpeg", "error", k503, 59'999ms);  // still the first minute
  EXPECT_EQ(written(), Lines{});
  forward("ffmpeg", "error", k503, 60s);
  EXPECT_EQ(written(), (Lines{"E 3 more like: [ffmpeg] http: HTTP error 503 Service Unavailable",
                              "E [ffmpeg] http: HTTP error 503 Service Unavailable"}));
  // A record of fewer than four ends without a summary.
  forward("ffmpeg", "error", k503, 121s);
  EXPECT_EQ(written(), (Lines{"E [ffmpeg] http: HTTP error 503 Service Unavailable"}));
  EXPECT_EQ(repeats_.records.size(), 1u);
}

TEST_F(MpvLog, The65thDistinctMessageMakesRoomByTheOldest) {
  // Distinct keys need distinct letters: numbers are blanked out.
  const auto text = [](int i) { return std::string("code ") + char('A' + i / 26) + char('a' + i % 26) + "\n"; };
  for (int i = 0; i < 64; ++i) {
    for (int n = 0; n < (i == 0 ? 5 : 1); ++n) forward("cplayer", "warn", text(i), std::chrono::seconds(i));
  }
  EXPECT_EQ(repeats_.records.size(), 64u);
  written();
  forward("cplayer", "warn", text(64), 100s);
  EXPECT_EQ(written(), (Lines{"W 2 more like: [cplayer] code Aa", "W [cplayer] code Cm"}));
  EXPECT_EQ(repeats_.records.size(), 64u);
  EXPECT_FALSE(repeats_.records.contains("[cplayer] code Aa"));
}

TEST_F(MpvLog, NoiseAndEmptyTextWriteNothingAndCountNothing) {
  forward("ffmpeg", "error", "hls: Disabling http_persistent (server said no)\n");
  forward("ffmpeg", "warn", "Disabling http_multiple\n");
  forward("ffmpeg", "warn", "hls: mime type is not rfc8216 compliant\n");
  forward("cplayer", "warn", " \t\n\u3000\u00a0\u2028");
  forward("cplayer", "warn", "");
  EXPECT_EQ(written(), Lines{});
  EXPECT_TRUE(repeats_.records.empty());
}

TEST_F(MpvLog, LevelsAndTrimming) {
  forward("vd", "fatal", "gone\n");
  forward("vd", "error", "broken \u2003\r\n");
  forward("vd", "warn", "odd");
  forward("vd", "v", "chatty\n");
  forward("", "warn", "\u00e9t\u00e9\u00a0\n");
  EXPECT_EQ(written(), (Lines{"E [vd] gone", "E [vd] broken", "W [vd] odd", "W [vd] chatty", "W [] \u00e9t\u00e9"}));
}

TEST_F(MpvLog, TheFirstHttpFailureOfAFileIsItsCause) {
  const struct {
    const char* name;
    const char* prefix;
    const char* level;
    const char* text;
    std::optional<std::string> cause;
  } kCases[] = {
      {"https", "ffmpeg", "warn", "https: HTTP error 403 Forbidden\n", "HTTP error 403 Forbidden"},
      {"http", "ffmpeg", "error", "http: HTTP error 404 Not Found", "HTTP error 404 Not Found"},
      {"shortest", "ffmpeg", "error", "http: HTTP error x", "HTTP error x"},
      {"trimmed too short", "ffmpeg", "error", "http: HTTP error \n", std::nullopt},
      {"tcp", "ffmpeg", "error", "tcp: HTTP error 403", std::nullopt},
      {"no protocol", "ffmpeg", "error", "HTTP error 403", std::nullopt},
      {"other text", "ffmpeg", "error", "http: Will reconnect at 0 in 1 second(s).", std::nullopt},
      {"other prefix", "stream", "error", "http: HTTP error 404 Not Found", std::nullopt},
      {"curl error", "curl", "error", "Could not resolve host: x\n", "Could not resolve host: x"},
      {"curl fatal", "curl", "fatal", "boom", "boom"},
      {"curl warning", "curl", "warn", "slow", std::nullopt},
      // Noise and empty text are no written lines, but the cause is taken first.
      {"noise", "curl", "error", "Disabling http_persistent", "Disabling http_persistent"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    cause_.reset();
    forward(c.prefix, c.level, c.text);
    EXPECT_EQ(cause_, c.cause);
  }
  cause_.reset();
  forward("ffmpeg", "error", "https: HTTP error 403 Forbidden");
  forward("ffmpeg", "error", "https: HTTP error 404 Not Found");
  EXPECT_EQ(cause_, "HTTP error 403 Forbidden");
}

TEST_F(MpvLog, APassthroughRefusalIsReported) {
  EXPECT_TRUE(forward("cplayer", "error", "Passthrough format unsupported (spdif-ac3).\n").passthrough_refused);
  EXPECT_FALSE(forward("ao", "error", "Passthrough format unsupported\n").passthrough_refused);
  EXPECT_FALSE(forward("cplayer", "error", " Passthrough format unsupported\n").passthrough_refused);
}

TEST(NormalizeLogLine, RunsOfDigitsBecomeOneMark) {
  EXPECT_EQ(normalize_log_line("[ffmpeg] http: HTTP error 404 Not Found"), "[ffmpeg] http: HTTP error # Not Found");
  EXPECT_EQ(normalize_log_line("12.5x0 9"), "#.#x# #");
  EXPECT_EQ(normalize_log_line("\u0663 no ASCII digit"), "\u0663 no ASCII digit");
  EXPECT_EQ(normalize_log_line(""), "");
}

}  // namespace
}  // namespace palomerine::core::mpv
