// event_reader_test.cpp: libmpv's event structures read into typed events,
// and the texts of the summary line.
#include "core/src/embedded/event_reader.h"

#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "core/src/embedded/playing_summary.h"
#include "core/tests/mpv_event_words.h"

namespace palomerine::core::embedded {
namespace {

// Takes the place of libmpv's error lookup. It knows one code and returns null for others, which
// lets the tests reach the case of an error without a text.
const char* error_text(int error) { return error == MPV_ERROR_LOADING_FAILED ? "loading failed" : nullptr; }

// The kind of event read, as a word: the player's own, or the words of one
// both players report; "skipped" when nothing is read.
struct KindWord {
  std::string operator()(const EmbeddedMpvEvent::None&) const { return "none"; }
  std::string operator()(const EmbeddedMpvEvent::Shutdown&) const { return "shutdown"; }
  std::string operator()(const EmbeddedMpvEvent::LogMessage&) const { return "log"; }
  std::string operator()(const EmbeddedMpvEvent::Seek&) const { return "seek"; }
  // Events that both players report sit in a nested variant, so their word comes from the shared
  // helper.
  std::string operator()(const player::MpvEvent& event) const { return player::mpv_event_words(event); }
};

// Reads an event that has only its id set. The data pointer stays null, so kinds that normally
// carry data, such as a log message or a file's end, must be read without following it.
std::string kind_of(int id) {
  mpv_event event{};
  event.event_id = static_cast<mpv_event_id>(id);
  const std::optional<EmbeddedMpvEvent> read = read_mpv_event(event, error_text);
  return read ? std::visit(KindWord{}, read->value) : "skipped";
}

TEST(ReadMpvEvent, KindsAndSkippedKinds) {
  EXPECT_EQ(kind_of(MPV_EVENT_NONE), "none");
  EXPECT_EQ(kind_of(MPV_EVENT_SHUTDOWN), "shutdown");
  EXPECT_EQ(kind_of(MPV_EVENT_START_FILE), "start");
  EXPECT_EQ(kind_of(MPV_EVENT_FILE_LOADED), "loaded");
  EXPECT_EQ(kind_of(MPV_EVENT_SEEK), "seek");
  EXPECT_EQ(kind_of(MPV_EVENT_PLAYBACK_RESTART), "restart");
  EXPECT_EQ(kind_of(MPV_EVENT_VIDEO_RECONFIG), "skipped");
  EXPECT_EQ(kind_of(MPV_EVENT_AUDIO_RECONFIG), "skipped");
  EXPECT_EQ(kind_of(MPV_EVENT_COMMAND_REPLY), "skipped");
  EXPECT_EQ(kind_of(9999), "skipped");
  // The thread waits for exactly these kinds and passes over every other.
  const std::set<int> kHandled = {MPV_EVENT_NONE,          MPV_EVENT_SHUTDOWN,   MPV_EVENT_LOG_MESSAGE,
                                  MPV_EVENT_SEEK,          MPV_EVENT_START_FILE, MPV_EVENT_END_FILE,
                                  MPV_EVENT_FILE_LOADED,   MPV_EVENT_PLAYBACK_RESTART,
                                  MPV_EVENT_PROPERTY_CHANGE};
  // The range runs past both ends of the handled ids. The filter and the reader are checked
  // against the same set, because a kind that one accepts and the other skips would be lost or
  // waited for in vain.
  for (int id = -1; id < 40; ++id) {
    EXPECT_EQ(is_handled_event(id), kHandled.contains(id)) << id;
    EXPECT_EQ(kind_of(id) != "skipped", kHandled.contains(id)) << id;
  }
}

// The error code counts only when the reason is an error: a stop that carries
// MPV_ERROR_LOADING_FAILED yields no error text. An error whose code has no text yields an empty
// string, not an absent one, so that it can still be told from a normal end.
TEST(ReadMpvEvent, EndFileReasonsAndErrors) {
  const struct {
    int reason;
    int error;
    const char* text;
    std::optional<std::string> error_text;
  } kCases[] = {
      {MPV_END_FILE_REASON_EOF, 0, "eof", std::nullopt},
      {MPV_END_FILE_REASON_STOP, MPV_ERROR_LOADING_FAILED, "stop", std::nullopt},
      {MPV_END_FILE_REASON_QUIT, 0, "quit", std::nullopt},
      {MPV_END_FILE_REASON_ERROR, MPV_ERROR_LOADING_FAILED, "error", "loading failed"},
      {MPV_END_FILE_REASON_ERROR, MPV_ERROR_NOTHING_TO_PLAY, "error", ""},  // libmpv gives no text
      {MPV_END_FILE_REASON_REDIRECT, 0, "redirect", std::nullopt},
      {1, 0, "unknown", std::nullopt},
      {-7, 0, "unknown", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // The event only points at this structure, so it has to live until the read is done.
    mpv_event_end_file end{};
    end.reason = static_cast<mpv_end_file_reason>(c.reason);
    end.error = c.error;
    mpv_event event{};
    event.event_id = MPV_EVENT_END_FILE;
    event.data = &end;
    const std::optional<EmbeddedMpvEvent> read = read_mpv_event(event, error_text);
    ASSERT_TRUE(read);
    const auto& file_end = std::get<player::MpvEvent::FileEnd>(std::get<player::MpvEvent>(read->value).value);
    EXPECT_EQ(player::end_reason_text(file_end.reason), c.text);
    EXPECT_EQ(file_end.error, c.error_text);
  }
}

// A null level must become an empty string, and a byte that is not valid UTF-8 becomes U+FFFD
// while the rest of the text, its final newline included, stays as it was.
TEST(ReadMpvEvent, LogMessagesAreLossyText) {
  mpv_event_log_message message{};
  message.prefix = "ffmpeg";
  message.level = nullptr;
  // The space after \xff also ends the escape: the "b" of "byte" is a hex digit and would
  // otherwise be taken into it.
  message.text = "bad \xff byte\n";
  mpv_event event{};
  event.event_id = MPV_EVENT_LOG_MESSAGE;
  event.data = &message;
  const std::optional<EmbeddedMpvEvent> read = read_mpv_event(event, error_text);
  ASSERT_TRUE(read);
  const auto& log = std::get<EmbeddedMpvEvent::LogMessage>(read->value);
  EXPECT_EQ(log.prefix, "ffmpeg");
  EXPECT_EQ(log.level, "");
  EXPECT_EQ(log.text, "bad \uFFFD byte\n");
}

// The JSON value of a change of `format` with `data`, as reply `id`.
base::JsonValue change_value(std::uint64_t id, mpv_format format, void* data) {
  // The name is a dummy, since these tests choose the treatment of a value by reply id and format.
  // Name and id must come through unchanged, which is checked here for each caller.
  mpv_event_property property{};
  property.name = "x";
  property.format = format;
  // Points at the value, as libmpv does: for a string that is a pointer to the char pointer, hence
  // the `&list` of the callers.
  property.data = data;
  mpv_event event{};
  event.event_id = MPV_EVENT_PROPERTY_CHANGE;
  event.reply_userdata = id;
  event.data = &property;
  const std::optional<EmbeddedMpvEvent> read = read_mpv_event(event, error_text);
  EXPECT_TRUE(read);
  const auto& change = std::get<player::MpvEvent::PropertyChange>(std::get<player::MpvEvent>(read->value).value);
  EXPECT_EQ(change.name, "x");
  EXPECT_EQ(change.id, id);
  return change.value;
}

TEST(ReadMpvEvent, PropertyValuesByFormatAndReplyId) {
  const char* list = R"([{"id":1}])";
  // JSON-watched ids: demuxer-cache-state, track-list, chapter-list, audio-params.
  for (std::uint64_t id : {2, 13, 14, 1000}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(change_value(id, MPV_FORMAT_STRING, &list).as_array());
  }
  for (std::uint64_t id : {11, 12, 1001, 1002, 77}) {
    SCOPED_TRACE(id);
    const base::JsonValue value = change_value(id, MPV_FORMAT_STRING, &list);
    ASSERT_TRUE(value.as_string());
    EXPECT_EQ(*value.as_string(), list);
  }
  // Text cut off in the middle is not an error for the reader; the change arrives with a null
  // value.
  const char* broken = "[{";
  EXPECT_TRUE(change_value(13, MPV_FORMAT_STRING, &broken).is_null());
  // A flag is true for a nonzero number, here 7, and not just for 1.
  int flag = 7;
  EXPECT_EQ(*change_value(3, MPV_FORMAT_FLAG, &flag).as_bool(), true);
  flag = 0;
  EXPECT_EQ(*change_value(3, MPV_FORMAT_FLAG, &flag).as_bool(), false);
  double number = 12.5;
  EXPECT_EQ(std::get<double>(change_value(0, MPV_FORMAT_DOUBLE, &number).value), 12.5);
  // JSON has no form for these numbers, so they are turned into null before they can reach a
  // message.
  for (double odd : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    number = odd;
    EXPECT_TRUE(change_value(0, MPV_FORMAT_DOUBLE, &number).is_null());
  }
  // A format the reader does not take, and a change without data, both end as null rather than as
  // a guess.
  std::int64_t whole = 5;
  EXPECT_TRUE(change_value(0, MPV_FORMAT_INT64, &whole).is_null());
  EXPECT_TRUE(change_value(0, MPV_FORMAT_DOUBLE, nullptr).is_null());
}

TEST(PlayingSummary, DurationText) {
  const struct {
    std::optional<double> seconds;
    const char* text;
  } kCases[] = {
      {3909.7, "1:05:09"},
      {0.0, "0:00:00"},
      {59.999, "0:00:59"},
      {360000.0, "100:00:00"},
      {-5.0, "0:00:00"},
      {std::nan(""), "0:00:00"},
      {1e30, "5124095576030431:00:15"},  // the largest 64-bit count of seconds
      {std::nullopt, "unknown"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(duration_text(c.seconds), c.text);
  }
}

TEST(PlayingSummary, TheLine) {
  // Filled by position, so the order of the fields matters: width and height are the second and
  // third and share one "size" entry in the line.
  PlayingSummary summary{"hevc", "640", "360", "no", "pq/bt.2020", "none/none", "none", "aac", "2", "0:00:02"};
  EXPECT_EQ(playing_summary_text(summary),
            "playing video=hevc size=640x360 hwdec=no colour=pq/bt.2020 output=none/none peak=none audio=aac "
            "channels=2 duration=0:00:02");
  // Half a size is not shown: without the height the whole "size" entry goes, though the width is
  // still set. The first 32 characters are enough to see that "hwdec" now follows "video".
  summary.height.reset();
  EXPECT_EQ(playing_summary_text(summary).substr(0, 32), "playing video=hevc hwdec=no colo");
}

}  // namespace
}  // namespace palomerine::core::embedded
