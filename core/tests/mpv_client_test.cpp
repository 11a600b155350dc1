// mpv_client_test.cpp: commands and property reads over the entry points, on
// the stand-in libmpv, and the reading of property text as JSON.
#include "core/src/mpv/mpv_client.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/src/mpv/mpv_instance.h"
#include "core/tests/mpv_test_support.h"

namespace palomerine::core::mpv {
namespace {

using namespace std::string_literals;
using testing::FakeMpv;
using testing::Journal;

// Balanced brackets of a chosen depth: nested(2) is "[[]]", which is valid JSON, so a refusal can
// only come from the depth.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(ParsePropertyJson, TextThatIsNotOneDocumentGivesNull) {
  const struct {
    const char* name;
    std::string text;
    // Whether the parse must give the JSON value null. The table checks no more than that; what a
    // good document holds is checked after the loop.
    bool null;
  } kCases[] = {
      {"array", R"([{"id":1,"type":"audio"}])", false},
      {"blanks around", " \t\r\n{}\n", false},
      {"empty", "", true},
      {"not JSON", "no", true},
      {"trailing text", "[] x", true},
      {"two documents", "{} {}", true},
      {"128 levels", nested(128), false},
      {"129 levels", nested(129), true},
      {"200 levels", nested(200), true},
      {"a million levels", nested(1'000'000), true},
      {"invalid UTF-8 inside a string", "[\"a\xff\"]", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_property_json(c.text, PropertyKind::Json).is_null(), c.null);
  }
  // Invalid UTF-8 costs the character, not the value.
  const base::JsonValue value = parse_property_json("[\"a\xff\"]", PropertyKind::Json);
  // The next line dereferences this pointer, so a value that is not an array has to end the test
  // here.
  ASSERT_TRUE(value.as_array());
  // The lone byte FF becomes EF BF BD, the UTF-8 form of U+FFFD, and the "a" before it survives.
  EXPECT_EQ(*value.as_array()->at(0).as_string(), "a\xef\xbf\xbd");
  // Other kinds keep the text as it is.
  EXPECT_EQ(*parse_property_json("[1]", PropertyKind::String).as_string(), "[1]");
}

TEST(MpvClient, KindsAreReadInTheirFormats) {
  EXPECT_EQ(property_format(PropertyKind::Flag), MPV_FORMAT_FLAG);
  EXPECT_EQ(property_format(PropertyKind::Double), MPV_FORMAT_DOUBLE);
  EXPECT_EQ(property_format(PropertyKind::String), MPV_FORMAT_STRING);
  // Json properties are fetched as text too; parse_property_json then turns that text into a
  // value.
  EXPECT_EQ(property_format(PropertyKind::Json), MPV_FORMAT_STRING);
}

class MpvClientOnFake : public ::testing::Test {
 protected:
  void start() {
    base::Result<SharedMpvApi, std::string> started = start_mpv(fake_.path(), {});
    ASSERT_TRUE(started.has_value()) << started.error();
    api_ = std::move(started).value();
    // Drops the entries of the start itself, so that a test sees just the calls it makes
    // afterwards.
    Journal::get().take();
  }
  FakeMpv fake_;
  SharedMpvApi api_;
};

TEST_F(MpvClientOnFake, ReadsGiveValuesOrNothing) {
  // E9 with no continuation bytes is not valid UTF-8, so it is read back as U+FFFD.
  fake_.set_string("media-title", "caf\xe9");
  fake_.set_string("track-list", "[{\"id\":1}] trailing");
  fake_.set_double("speed", 1.5);
  // JSON has no NaN or infinity. Both properties exist, so they read as a null value and not as
  // nullopt.
  fake_.set_double("avsync", std::numeric_limits<double>::quiet_NaN());
  fake_.set_double("duration", std::numeric_limits<double>::infinity());
  // Any flag other than 0 counts as true; 2 shows that the value is not compared with 1.
  fake_.set_flag("pause", 2);
  start();
  const MpvApi& api = *api_;

  EXPECT_EQ(*mpv_get_property(api, "media-title", PropertyKind::String)->as_string(), "caf\xef\xbf\xbd");
  EXPECT_TRUE(mpv_get_property(api, "track-list", PropertyKind::Json)->is_null());  // not absent
  EXPECT_EQ(std::get<double>(mpv_get_property(api, "speed", PropertyKind::Double)->value), 1.5);
  EXPECT_TRUE(mpv_get_property(api, "avsync", PropertyKind::Double)->is_null());
  EXPECT_TRUE(mpv_get_property(api, "duration", PropertyKind::Double)->is_null());
  EXPECT_EQ(*mpv_get_property(api, "pause", PropertyKind::Flag)->as_bool(), true);
  EXPECT_EQ(mpv_get_property(api, "time-pos", PropertyKind::Double), std::nullopt);
  EXPECT_EQ(mpv_get_property(api, "speed", PropertyKind::Flag), std::nullopt);  // refused format
  // As a C string this name would end at the NUL byte and read the 1.5 of "speed"; it has to give
  // nothing instead.
  EXPECT_EQ(mpv_get_property(api, "speed\0"s, PropertyKind::Double), std::nullopt);
}

TEST_F(MpvClientOnFake, CommandsWithANulByteNeverReachLibmpv) {
  start();
  // The s suffix keeps all three bytes of the second argument; a plain literal would stop at the
  // NUL byte and give "a".
  const std::vector<std::string> args = {"loadfile", "a\0b"s, "replace"};
  // The expected text is a raw string, so the message spells the NUL byte as a backslash and a
  // zero.
  EXPECT_EQ(mpv_run_command(*api_, args), R"("a\0b" contains a NUL byte)");
  EXPECT_EQ(mpv_set_property(*api_, "volume\0"s, "1"), R"("volume\0" contains a NUL byte)");
  EXPECT_EQ(mpv_set_property(*api_, "volume", "1\0"s), R"("1\0" contains a NUL byte)");
  // Neither call got through: the arguments are checked before libmpv is called, for the name as
  // well as for the value.
  EXPECT_EQ(Journal::get().take({"command", "set"}), std::vector<std::string>{});
}

TEST_F(MpvClientOnFake, FailuresAreLibmpvsTexts) {
  fake_.set_command_status(MPV_ERROR_INVALID_PARAMETER);
  start();
  // An empty command still goes to libmpv, as an array holding only the end.
  EXPECT_EQ(mpv_run_command(*api_, {}), "invalid parameter");
  EXPECT_EQ(mpv_run_command(*api_, std::vector<std::string>{"stop"}), "invalid parameter");
  EXPECT_EQ(mpv_set_property(*api_, "no-such-thing", "1"), "property not found");
  // The status set above applies to commands alone, so this set succeeds, and nullopt means no
  // failure.
  EXPECT_EQ(mpv_set_property(*api_, "volume", "50"), std::nullopt);
  // The journal holds refused calls as well as accepted ones. The empty command appears as
  // "command" with nothing after it.
  EXPECT_EQ(Journal::get().take({"command", "set"}),
            (std::vector<std::string>{"command", "command stop", "set no-such-thing=1", "set volume=50"}));
  // Zero and positive statuses are both success; only a negative one, as in the last check, is
  // turned into text.
  EXPECT_EQ(mpv_check(api_->fn().error_string, 0), std::nullopt);
  EXPECT_EQ(mpv_check(api_->fn().error_string, 3), std::nullopt);
  EXPECT_EQ(mpv_check(api_->fn().error_string, MPV_ERROR_OPTION_NOT_FOUND), "option not found");
}

}  // namespace
}  // namespace palomerine::core::mpv
