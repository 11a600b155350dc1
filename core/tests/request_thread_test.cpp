// request_thread_test.cpp: the request thread's body on the stand-in libmpv:
// order, failure texts, Sync and AudioDevices.
#include "core/src/embedded/request_thread.h"

#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "core/src/mpv/mpv_instance.h"
#include "core/src/mpv/mpv_text.h"
#include "core/src/player/watched_rows.h"
#include "core/tests/mpv_test_support.h"

namespace palomerine::core::embedded {
namespace {

using namespace std::string_literals;
using testing::CapturedLog;
using testing::EventRecorder;
using testing::FakeMpv;
using testing::Journal;

using Texts = std::vector<std::string>;

// Runs the queued requests on this thread: with the sender dropped, the body
// returns once the queue is empty.
void run_queued(const mpv::SharedMpvApi& api, std::vector<PlayerRequest> requests, EventRecorder& recorder,
                PropertyTranslation translate = {}) {
  auto [sender, receiver] = new_request_channel();
  for (PlayerRequest& request : requests) ASSERT_TRUE(sender.send(std::move(request)));
  { RequestSender closing = std::move(sender); }
  run_mpv_requests({std::move(receiver), api, recorder.sink(), std::move(translate)});
}

mpv::SharedMpvApi start_fake(FakeMpv& fake) {
  base::Result<mpv::SharedMpvApi, std::string> started = mpv::start_mpv(fake.path(), {});
  EXPECT_TRUE(started.has_value());
  Journal::get().take();
  return started.has_value() ? std::move(started).value() : nullptr;
}

TEST(RequestThread, RequestsRunInQueueOrderAndFailuresReachThePage) {
  CapturedLog* log = CapturedLog::install();
  FakeMpv fake;
  fake.set_command_status(MPV_ERROR_INVALID_PARAMETER);
  const mpv::SharedMpvApi api = start_fake(fake);
  ASSERT_TRUE(api);
  if (log) log->take();

  std::vector<PlayerRequest> requests;
  for (int i = 0; i < 10; ++i) {
    const std::string n = std::to_string(i);
    if (i % 2 == 0) requests.emplace_back(PlayerRequest::Command{{"show-text", n}});
    else requests.emplace_back(PlayerRequest::Set{"volume", n});
  }
  requests.emplace_back(PlayerRequest::Set{"no-such-property", "x"});
  requests.emplace_back(PlayerRequest::Command{{"loadfile", "a\0b"s}});
  requests.emplace_back(PlayerRequest::Set{"sub-delay", "1\0"s});
  requests.emplace_back(PlayerRequest::Command{{}});
  EventRecorder recorder;
  run_queued(api, std::move(requests), recorder);

  EXPECT_EQ(Journal::get().take({"command", "set"}),
            (Texts{"command show-text 0", "set volume=1", "command show-text 2", "set volume=3",
                   "command show-text 4", "set volume=5", "command show-text 6", "set volume=7",
                   "command show-text 8", "set volume=9", "set no-such-property=x", "command"}));
  const Texts errors = {
      R"(mpv command ["show-text", "0"]: invalid parameter)",
      R"(mpv command ["show-text", "2"]: invalid parameter)",
      R"(mpv command ["show-text", "4"]: invalid parameter)",
      R"(mpv command ["show-text", "6"]: invalid parameter)",
      R"(mpv command ["show-text", "8"]: invalid parameter)",
      "mpv set no-such-property=x: property not found",
      R"(mpv command ["loadfile", "a\0b"]: "a\0b" contains a NUL byte)",
      "mpv set sub-delay=1\0: \"1\\0\" contains a NUL byte"s,
      "mpv command []: invalid parameter",
  };
  EXPECT_EQ(recorder.errors(), errors);
  EXPECT_EQ(recorder.events().size(), errors.size());
  if (log) {
    EXPECT_EQ(log->take(base::LogLevel::Warn, player::kPlayerLogTarget), errors);
  }
}

TEST(RequestThread, PropertiesAreSetInThisLibmpvsNames) {
  FakeMpv fake;
  base::Result<mpv::LoadedMpv, std::string> loaded = mpv::load_mpv(fake.path());
  ASSERT_TRUE(loaded.has_value());
  mpv_handle* handle = loaded.value().fn.create();
  auto api = std::make_shared<mpv::MpvApi>(std::move(loaded).value(), handle);
  mpv::MpvCompat older;
  older.sub_outline = false;
  older.sub_border_style = false;
  api->set_compat(older);
  Journal::get().take();

  EventRecorder recorder;
  run_queued(api,
             {PlayerRequest::Set{"sub-outline-size", "2"}, PlayerRequest::Set{"sub-border-style", "x"},
              PlayerRequest::Set{"sub-color", "#FFFFFF"}},
             recorder);
  EXPECT_EQ(Journal::get().take({"set"}), (Texts{"set sub-border-size=2", "set sub-color=#FFFFFF"}));
  EXPECT_TRUE(recorder.events().empty());
}

// An instance of the named stand-in with `compat` as what it offers.
mpv::SharedMpvApi fake_api(FakeMpv& fake, mpv::MpvCompat compat) {
  base::Result<mpv::LoadedMpv, std::string> loaded = mpv::load_mpv(fake.path());
  EXPECT_TRUE(loaded.has_value());
  if (!loaded.has_value()) return nullptr;
  mpv_handle* handle = loaded.value().fn.create();
  auto api = std::make_shared<mpv::MpvApi>(std::move(loaded).value(), handle);
  api->set_compat(compat);
  Journal::get().take();
  return api;
}

TEST(RequestThread, TheLoadGoesOutByArgumentNamesAndItsHeadersStayOutOfTheLog) {
  const std::string options = "start=1.000,http-header-fields=%21%Authorization: secret";
  mpv::MpvCompat older;
  older.loadfile_index = false;
  // The result libmpv makes for a command by node is given back, never left behind.
  const Texts kResultFreed = {"free_node_contents result"};
  const struct {
    const char* library;
    mpv::MpvCompat compat;
    const char* journal;
    Texts after;
  } kCases[] = {
      {"fake_mpv", older, "command_node name=loadfile url=http://h/v.mkv flags=replace options=", kResultFreed},
      // Without mpv_command_node, positionally in this libmpv's order.
      {"fake_mpv_no_mpv_command_node", mpv::MpvCompat{}, "command loadfile http://h/v.mkv replace -1 ", {}},
      {"fake_mpv_no_mpv_command_node", older, "command loadfile http://h/v.mkv replace ", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.library) + (c.compat.loadfile_index ? "" : ", older"));
    CapturedLog* log = CapturedLog::install();
    FakeMpv fake(c.library);
    fake.set_command_status(MPV_ERROR_INVALID_PARAMETER);
    const mpv::SharedMpvApi api = fake_api(fake, c.compat);
    ASSERT_TRUE(api);
    if (log) log->take();
    EventRecorder recorder;
    run_queued(api, {PlayerRequest::Load{"http://h/v.mkv", "replace", options}}, recorder);
    Texts expected = {c.journal + options};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(Journal::get().take({"command", "free_node_contents"}), expected);
    const std::string failure =
        R"(mpv command ["loadfile", "http://h/v.mkv", "replace", "-1", "start=1.000,http-header-fields=***"])"
        ": invalid parameter";
    if (log) {
      EXPECT_EQ(log->take(base::LogLevel::Warn, player::kPlayerLogTarget), Texts{failure});
    }
    EXPECT_EQ(recorder.errors().size(), 1u);
  }

  // Other commands, a "loadfile" of a command's own among them, go out as they stand.
  FakeMpv fake;
  const mpv::SharedMpvApi api = fake_api(fake, mpv::MpvCompat{});
  ASSERT_TRUE(api);
  EventRecorder recorder;
  run_queued(api,
             {PlayerRequest::Command{{"loadfile", "http://h/v.mkv", "append"}},
              PlayerRequest::Load{"http://h/a\0b"s, "replace", ""},
              PlayerRequest::Command{{"stop"}}},
             recorder);
  EXPECT_EQ(Journal::get().take({"command"}), (Texts{"command loadfile http://h/v.mkv append", "command stop"}));
  EXPECT_EQ(recorder.errors(), Texts{R"(mpv command ["loadfile", "http://h/a\0b", "replace", "-1", ""]: )"
                                     R"("http://h/a\0b" contains a NUL byte)"});
}

TEST(RequestThread, SyncRereadsThePropertiesBothPlayersWatchInTableOrder) {
  FakeMpv fake;
  fake.set_double("volume", 50);
  fake.set_flag("idle-active", 1);
  fake.set_string("aid", "no");
  fake.set_string("track-list", "[]");
  fake.set_double("time-pos", std::numeric_limits<double>::quiet_NaN());
  const mpv::SharedMpvApi api = start_fake(fake);
  ASSERT_TRUE(api);

  std::vector<std::pair<std::string, std::string>> seen;
  const PropertyTranslation translate = [&](std::string_view name, const base::JsonValue& value) {
    std::string shown = "null";
    if (const bool* flag = value.as_bool()) shown = *flag ? "true" : "false";
    if (const std::string* text = value.as_string()) shown = "\"" + *text + "\"";
    if (const double* number = std::get_if<double>(&value.value)) shown = std::to_string(static_cast<int>(*number));
    if (value.as_array()) shown = "[]";
    seen.emplace_back(name, shown);
    // Only some properties give an event.
    return name == "volume" ? std::optional<bridge::Outbound>(bridge::Outbound::Diagnostics{shown}) : std::nullopt;
  };
  EventRecorder recorder;
  run_queued(api, {PlayerRequest::Sync{}}, recorder, translate);

  // Every row both players watch, in order, and no other; what libmpv cannot
  // read (a NaN position included) goes on as null.
  const std::map<std::string, std::string, std::less<>> readable = {
      {"idle-active", "true"}, {"volume", "50"}, {"aid", "\"no\""}, {"track-list", "[]"}};
  std::vector<std::pair<std::string, std::string>> expected;
  for (const player::WatchedProperty& row : player::watched_by_both()) {
    const auto found = readable.find(row.name);
    expected.emplace_back(row.name, found == readable.end() ? "null" : found->second);
  }
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(recorder.events().size(), 1u);
  EXPECT_EQ(std::get<bridge::Outbound::Diagnostics>(recorder.events()[0].value).text, "50");
}

TEST(RequestThread, AudioDevicesAreSentAsLibmpvListsThem) {
  FakeMpv fake;
  fake.set_string("audio-device-list", R"([{"name":"auto","description":"Autoselect device"}])");
  const mpv::SharedMpvApi api = start_fake(fake);
  ASSERT_TRUE(api);
  EventRecorder recorder;
  run_queued(api, {PlayerRequest::AudioDevices{}}, recorder);
  const std::vector<bridge::Outbound> events = recorder.events();
  ASSERT_EQ(events.size(), 1u);
  const base::JsonValue& devices = std::get<bridge::Outbound::AudioDevices>(events[0].value).devices;
  ASSERT_TRUE(devices.as_array());
  EXPECT_EQ(devices.as_array()->size(), 1u);
}

TEST(RequestThread, UnreadableAudioDevicesAreSentAsNull) {
  FakeMpv fake;
  const mpv::SharedMpvApi api = start_fake(fake);
  ASSERT_TRUE(api);
  EventRecorder recorder;
  run_queued(api, {PlayerRequest::AudioDevices{}}, recorder);
  ASSERT_EQ(recorder.events().size(), 1u);
  EXPECT_TRUE(std::get<bridge::Outbound::AudioDevices>(recorder.events()[0].value).devices.is_null());
}

}  // namespace
}  // namespace palomerine::core::embedded
