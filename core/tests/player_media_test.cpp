// player_media_test.cpp: the player on this machine's real libmpv, with null
// video and audio outputs.
#include "core/src/embedded/player.h"

#include <iostream>
#include <map>

#include <gtest/gtest.h>

#include "base/src/ca_bundle.h"
#include "core/src/embedded/player_startup.h"
#include "core/src/embedded/request_thread.h"
#include "core/src/embedded/shell_options.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/mpv/mpv_instance.h"
#include "core/src/player/watched_rows.h"
#include "core/tests/mpv_test_support.h"

namespace palomerine::core::embedded {
namespace {

using namespace std::string_literals;
using testing::CapturedLog;
using testing::EventRecorder;
using testing::kRealLibmpv;

using Texts = std::vector<std::string>;

// The shell's options with null outputs (later options win) and an empty
// configuration folder.
std::vector<mpv::MpvAssignment> test_options(const std::filesystem::path& config_dir) {
  // The two null outputs are appended after player_options has filled the list, because a later
  // option wins and an earlier entry would lose to a shell value for the same name.
  std::vector<mpv::MpvAssignment> options =
      player_options(config_dir, false, base::first_certificate_bundle(base::certificate_candidates(nullptr)));
  options.push_back({"vo", "null"});
  options.push_back({"ao", "null"});
  return options;
}

// The inputs carry a sink taken from the caller's recorder. The tests declare the recorder before
// the player, so that C++ destroys the player first and the recorder is still there for events
// sent during the release.
PlayerInputs real_inputs(EventRecorder& recorder) {
  PlayerInputs inputs;
  inputs.library_path = kRealLibmpv;
  inputs.options = test_options(std::filesystem::temp_directory_path() / "palomerine-no-mpv-config");
  inputs.fixed_properties = player_fixed_properties();
  inputs.shader_path = "/nonexistent/upscaling.glsl";
  inputs.sink = recorder.sink();
  return inputs;
}

// Returns null on failure instead of asserting, since gtest's ASSERT macros need a function that
// returns void. A caller therefore has to check the pointer with ASSERT_TRUE before using it.
// player.error() is evaluated just when the expectation fails, as gtest skips the streamed message
// otherwise.
std::unique_ptr<Player> start_player(PlayerInputs inputs) {
  base::Result<std::unique_ptr<Player>, std::string> player = Player::create(std::move(inputs));
  EXPECT_TRUE(player.has_value()) << player.error();
  return player.has_value() ? std::move(player).value() : nullptr;
}

// A property that cannot be read becomes a marker text, so a comparison fails with a readable
// message and does not touch an empty optional.
std::string read_text(const mpv::MpvApi& api, const char* name) {
  return read_string_property(api, name).value_or("<unreadable>");
}

TEST(PlayerOnLibmpv, StartsWithTheShellsSettingsWithoutAWarning) {
  CapturedLog* log = CapturedLog::install();
  // The test compares whole lists of log records, so it cannot run without a capture of its own.
  if (!log) GTEST_SKIP() << "another logger is installed in this process";
  // Drops records left from earlier in the process, so that the lists below hold just what this
  // start logs.
  log->take();
  EventRecorder recorder;
  std::unique_ptr<Player> player = start_player(real_inputs(recorder));
  ASSERT_TRUE(player);

  ASSERT_TRUE(player->mpv_version.has_value());
  // rfind with position 0 looks for the text at the very start, so a result of 0 means that the
  // version begins with "mpv ".
  EXPECT_EQ(player->mpv_version->rfind("mpv ", 0), 0u) << *player->mpv_version;
  ASSERT_TRUE(player->ffmpeg_version.has_value());
  EXPECT_FALSE(player->ffmpeg_version->empty());
  EXPECT_TRUE(player->ac3_encoder);
  EXPECT_EQ(player->default_sub_font, "sans-serif");
  EXPECT_EQ(read_text(*player->api, "tls-verify"), "yes");

  // Every option and fixed property was taken in this libmpv's form.
  std::vector<testing::LogRecord> records = log->take();
  // Warnings are gathered from any target, but information lines from the player's target alone,
  // so other parts may log at that level without breaking the test.
  Texts warnings, infos;
  for (const testing::LogRecord& record : records) {
    if (record.level == base::LogLevel::Warn) warnings.push_back(record.target + ": " + record.message);
    if (record.level == base::LogLevel::Info && record.target == player::kPlayerLogTarget)
      infos.push_back(record.message);
  }
  EXPECT_EQ(warnings, Texts{});
  // Comparing with a list of one also fails when the start line is missing or logged twice.
  EXPECT_EQ(infos, Texts{mpv_started_text(player->mpv_version, player->ffmpeg_version)});
  // EXPECT_EQ does not stop the test, so the list can still be empty here. at() then throws, which
  // gtest reports as a failure, where operator[] would be undefined behaviour.
  std::cout << infos.at(0) << "\n";
}

TEST(PlayerOnLibmpv, TheProbeTakesThePathThisLibmpvOffers) {
  EventRecorder recorder;
  std::unique_ptr<Player> player = start_player(real_inputs(recorder));
  ASSERT_TRUE(player);
  const mpv::MpvApi& api = *player->api;
  const mpv::MpvCompat& compat = api.compat();
  std::cout << *player->mpv_version << ": " << mpv::compat_summary(compat) << "\n";
  ::testing::Test::RecordProperty("mpv_paths", mpv::compat_summary(compat));

  // The client API version packs the major number in the upper 16 bits and the minor in the lower
  // 16: 2.0 is 2 << 16 = 131072, and 2.5 is 131077.
  const std::uint32_t client_api = compat.client_api;
  ASSERT_GE(client_api, 2u << 16);
  // Debian 12's mpv 0.35 (client API 2.0) takes every older path, Debian 13's
  // mpv 0.40 (client API 2.5) every one of ours.
  mpv::MpvCompat expected;
  // There are three outcomes: 2.0 expects each flag false, 2.5 and later expects the defaults of
  // MpvCompat with the version filled in, and anything between, such as 2.3, is skipped because it
  // may offer a mixture.
  if (client_api == (2u << 16)) {
    // The values are positional, first the version and then one per flag. A flag added to
    // MpvCompat needs another false here, or it takes its default and the comparison is no longer
    // against the older path.
    expected = {2u << 16, false, false, false, false, false, false, false, false, false, false, false, false};
  } else if (client_api >= ((2u << 16) | 5u)) {
    expected.client_api = client_api;
  } else {
    // GTEST_SKIP returns from the test, so the background checks below do not run for these
    // versions either.
    GTEST_SKIP() << "no expectation for client API " << (client_api >> 16) << "." << (client_api & 0xFFFF);
  }
  EXPECT_EQ(compat, expected) << mpv::compat_summary(compat);

  // The background is black either way: the colour on an older libmpv, the
  // choice of a colour on a current one.
  if (compat.background_color) {
    EXPECT_EQ(read_text(api, "background"), "color");
    EXPECT_EQ(read_text(api, "background-color"), "#FF000000");
  } else {
    EXPECT_EQ(read_text(api, "background"), "#FF000000");
  }
}

TEST(PlayerOnLibmpv, RefusedOptionsAndPropertiesAreLoggedAndSkipped) {
  CapturedLog* log = CapturedLog::install();
  if (!log) GTEST_SKIP() << "another logger is installed in this process";
  EventRecorder recorder;
  PlayerInputs inputs = real_inputs(recorder);
  // This option is refused while the instance is being set up, so its warning comes first in the
  // expected list and under the mpv target, ahead of the property warnings.
  inputs.options.push_back({"no-such-option", "1"});
  // Replaces the shell's fixed properties with an unknown name, a known name with a value of the
  // wrong form, and a valid one. The valid one stands last, so reading it back below proves that
  // the two refusals did not end the loop.
  inputs.fixed_properties = {{"no-such-property", "1"}, {"volume", "loud"}, {"idle", "yes"}};
  log->take();
  std::unique_ptr<Player> player = start_player(std::move(inputs));
  ASSERT_TRUE(player);
  Texts warnings;
  for (const testing::LogRecord& record : log->take()) {
    if (record.level == base::LogLevel::Warn) warnings.push_back(record.target + ": " + record.message);
  }
  EXPECT_EQ(warnings, (Texts{
                          "palomerine_desktop_core::mpv: mpv option no-such-option=1: option not found",
                          "palomerine_desktop_core::player: mpv no-such-property=1: property not found",
                          "palomerine_desktop_core::player: mpv volume=loud: unsupported format for accessing property",
                      }));
  EXPECT_EQ(read_text(*player->api, "idle"), "yes");
}

TEST(PlayerOnLibmpv, ANulByteInAnOptionEndsCreation) {
  EventRecorder recorder;
  PlayerInputs inputs = real_inputs(recorder);
  // The s suffix makes a std::string of three characters. A plain literal would be converted as a
  // C string and stop at the NUL, leaving just "a" and nothing to refuse.
  inputs.options.push_back({"title", "a\0b"s});
  // Calls create directly, because start_player would record the expected error as a test failure.
  base::Result<std::unique_ptr<Player>, std::string> player = Player::create(std::move(inputs));
  ASSERT_FALSE(player.has_value());
  // In the raw string \0 is a backslash and a zero, so the message shows the byte in escaped form
  // and does not contain it.
  EXPECT_EQ(player.error(), R"("a\0b" contains a NUL byte)");
}

TEST(PlayerOnLibmpv, QueuedRequestsRunInOrderAndAllRunBeforeRelease) {
  // The log is optional here: without it the test still checks the events, and the log comparisons
  // are left out.
  CapturedLog* log = CapturedLog::install();
  EventRecorder recorder;
  std::unique_ptr<Player> player = start_player(real_inputs(recorder));
  ASSERT_TRUE(player);
  if (log) log->take();
  // The shared pointer keeps the API, and with it the instance, usable after player.reset(), so
  // the volume can be read once the queue has been worked off.
  const std::shared_ptr<const mpv::MpvApi> api = player->api;  // to read back after the release

  Texts errors;
  // Failing commands (i = 0, 3, 6, 9) alternate with volume changes (10, 20, 40, 50, 70, 80). The
  // errors show the order of the commands, and the final volume shows that the last valid change,
  // i = 8, took effect last.
  for (int i = 0; i < 10; ++i) {
    const std::string n = std::to_string(i);
    if (i % 3 == 0) {
      request_channel_send(*player, PlayerRequest::Command{{"no-such-command-" + n}});
      errors.push_back("mpv command [\"no-such-command-" + n + "\"]: invalid parameter");
    } else {
      request_channel_send(*player, PlayerRequest::Set{"volume", std::to_string(i * 10)});
    }
  }
  // A refused value leaves the property as it was, so the volume stays at 80.
  request_channel_send(*player, PlayerRequest::Set{"volume", "loud"});
  errors.push_back("mpv set volume=loud: unsupported format for accessing property");
  // An empty command has no name to report, and its error shows the empty list.
  request_channel_send(*player, PlayerRequest::Command{{}});
  errors.push_back("mpv command []: invalid parameter");
  request_channel_send(*player, PlayerRequest::Command{{"loadfile", "http://127.0.0.1:9/a\0b"s}});
  errors.push_back(R"(mpv command ["loadfile", "http://127.0.0.1:9/a\0b"]: "http://127.0.0.1:9/a\0b" contains a NUL byte)");
  // The release returns after the queued requests have run, so the results can be compared at
  // once, with no waiting or polling.
  player.reset();

  // The whole list is compared, so a lost, doubled or reordered error fails the test.
  EXPECT_EQ(recorder.errors(), errors);
  if (log) {
    EXPECT_EQ(log->take(base::LogLevel::Warn, player::kPlayerLogTarget), errors);
  }
  // 80 comes from i = 8. Any other value would mean that a change was lost, ran out of order, or
  // that "loud" altered the volume.
  EXPECT_EQ(std::get<double>(mpv::mpv_get_property(*api, "volume", mpv::PropertyKind::Double)->value), 80.0);
}

TEST(PlayerOnLibmpv, AudioDevicesAreListed) {
  EventRecorder recorder;
  std::unique_ptr<Player> player = start_player(real_inputs(recorder));
  ASSERT_TRUE(player);
  request_channel_send(*player, PlayerRequest::AudioDevices{});
  player.reset();  // the release runs every queued request
  // Among the player's own reports of its state.
  const std::vector<bridge::Outbound> events = recorder.events();
  // Points into the events vector above, which therefore has to outlive it. The loop keeps the
  // first match.
  const bridge::Outbound::AudioDevices* devices = nullptr;
  for (const bridge::Outbound& event : events) {
    if (!devices) devices = std::get_if<bridge::Outbound::AudioDevices>(&event.value);
  }
  ASSERT_TRUE(devices);
  const base::JsonValue::Array* list = devices->devices.as_array();
  ASSERT_TRUE(list);
  ASSERT_FALSE(list->empty());
  // The entry's keys are checked by position, so "name" must be the first member of the object and
  // not just present.
  const base::JsonValue::Object* first = list->front().as_object();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->at(0).key, "name");
  EXPECT_EQ(*first->at(0).value.as_string(), "auto");
}

// Uses start_mpv and run_mpv_requests directly, without a Player, so that the test can supply its
// own translation and see each name and value that Sync reads.
TEST(PlayerOnLibmpv, SyncRereadsWhatAnIdlePlayerCanGive) {
  const std::vector<mpv::MpvAssignment> options = test_options(std::filesystem::temp_directory_path());
  base::Result<mpv::SharedMpvApi, std::string> started = mpv::start_mpv(kRealLibmpv, options);
  ASSERT_TRUE(started.has_value()) << started.error();
  // mpv_set_property returns an error when it fails, so a false result is the success. With idle
  // on, mpv stays running with no file loaded.
  ASSERT_FALSE(mpv::mpv_set_property(*started.value(), "idle", "yes"));

  std::vector<std::pair<std::string, std::string>> seen;
  // Records a short text for each value and returns no event. The kinds exclude each other, so at
  // most one of the ifs applies, and a value that matches none stays "null". Numbers are cut to
  // whole ones (100.0 becomes "100"), and arrays are shown by their length.
  const PropertyTranslation translate = [&](std::string_view name, const base::JsonValue& value) {
    std::string shown = "null";
    if (const bool* flag = value.as_bool()) shown = *flag ? "true" : "false";
    if (const std::string* text = value.as_string()) shown = *text;
    if (const double* number = std::get_if<double>(&value.value)) shown = std::to_string(static_cast<int>(*number));
    if (const auto* items = value.as_array()) shown = "[" + std::to_string(items->size()) + "]";
    seen.emplace_back(name, shown);
    return std::optional<bridge::Outbound>();
  };
  auto [sender, receiver] = new_request_channel();
  // The request is queued before the sender is destroyed in the inner scope below.
  // run_mpv_requests then finds one request and a closed channel, so it can return on this thread
  // instead of waiting for more.
  ASSERT_TRUE(sender.send(PlayerRequest::Sync{}));
  { RequestSender closing = std::move(sender); }
  EventRecorder recorder;
  run_mpv_requests({std::move(receiver), started.value(), recorder.sink(), translate});

  // Every property both players watch, in table order; the values an idle
  // player has (others vary with the libmpv release, or are unavailable and
  // go on as null).
  const auto both = player::watched_by_both();
  // An ASSERT, because the loop below indexes seen up to the length of the other list.
  ASSERT_EQ(seen.size(), both.size());
  for (std::size_t i = 0; i < both.size(); ++i) EXPECT_EQ(seen[i].first, both[i].name);
  // The map allows a look-up by name. at() throws for a name that was not reported, which fails
  // the test instead of passing an empty text.
  const std::map<std::string, std::string> values(seen.begin(), seen.end());
  EXPECT_EQ(values.at("time-pos"), "null");
  EXPECT_EQ(values.at("duration"), "null");
  EXPECT_EQ(values.at("idle-active"), "true");
  EXPECT_EQ(values.at("pause"), "false");
  EXPECT_EQ(values.at("volume"), "100");
  EXPECT_EQ(values.at("speed"), "1");
  EXPECT_EQ(values.at("track-list"), "[0]");
  EXPECT_EQ(values.at("chapter-list"), "[0]");
}

}  // namespace
}  // namespace palomerine::core::embedded

namespace palomerine::core::mpv {
namespace {

TEST(MpvInstanceOnLibmpv, LibmpvStaysMappedAfterTheLastInstance) {
  // Instances come and go; libmpv's detached core thread may still run its
  // last instructions after each destruction, so its code must stay.
  for (int i = 0; i < 20; ++i) {
    // started is local to the loop body, so each instance is released before the next one is
    // created.
    const MpvAssignment options[] = {{"vo", "null"}, {"ao", "null"}};
    base::Result<SharedMpvApi, std::string> started = start_mpv(testing::kRealLibmpv, options);
    ASSERT_TRUE(started.has_value()) << started.error();
  }
  // RTLD_NOLOAD returns a handle if the library is already mapped and does not load it otherwise,
  // so the check cannot itself bring libmpv back. A successful call adds a reference, which the
  // dlclose below gives up again.
  void* still_there = dlopen(testing::kRealLibmpv, RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_NE(still_there, nullptr);
  if (still_there) dlclose(still_there);
}

}  // namespace
}  // namespace palomerine::core::mpv
