// Tests of one external mpv run against a stand-in for mpv's IPC server on a
// real socket: the set-up requests, replies that are late or garbage, event
// lines that are not JSON, not UTF-8 or too long, and every way a run ends.
// The "mpv" process is a sleeping shell, ended by the test (stand_in_mpv.h).
#include "core/src/external/external_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "base/src/json_encode.h"
#include "base/src/json_reader.h"
#include "core/src/external/external_log.h"
#include "core/src/external/ipc_line_reader.h"
#include "core/src/external/mpv_ipc.h"
#include "core/src/player/json_fields.h"
#include "core/src/player/watched_rows.h"
#include "core/tests/stand_in_mpv.h"
#include "tests/rig/captured_log.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::external {
namespace {

using namespace std::chrono_literals;
using rig::CapturedLog;
using rig::LogRecord;
using testing::listen_at;
using testing::SessionRun;
using testing::StandInMpv;
using testing::write_text;

// The request id of a request line as JSON text ("null" when it has none).
std::string request_id_text(const std::string& line) {
  auto request = base::read_json(line);
  const auto* id = request.has_value() ? player::json_member(request.value(), "request_id") : nullptr;
  return id ? base::json_text(*id) : "null";
}

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

// The stand-in's answer to one request line; "get_version" answers with
// `client_api` as its data (none when empty).
std::string answer(const std::string& line, const std::string& client_api = "131075") {
  auto request = base::read_json(line);
  if (!request.has_value()) return "";
  const std::string id_text = request_id_text(line);
  const auto* command = player::json_member(request.value(), "command");
  std::string verb, name;
  if (const auto* args = command ? command->as_array() : nullptr) {
    if (!args->empty() && (*args)[0].as_string()) verb = *(*args)[0].as_string();
    if (args->size() > 1 && (*args)[1].as_string()) name = *(*args)[1].as_string();
  } else if (command && command->as_object()) {
    verb = "loadfile";
  }
  const std::string head = "{\"request_id\":" + id_text + ",";
  if (verb == "get_property" && name == "mpv-version") return head + "\"error\":\"success\",\"data\":\"mpv fake\"}\n";
  if (verb == "get_version") {
    return head + "\"error\":\"success\"" + (client_api.empty() ? "" : ",\"data\":" + client_api) + "}\n";
  }
  if (verb == "get_property" && name == "pause") return head + "\"error\":\"success\",\"data\":true}\n";
  if (verb.starts_with("get_property")) return head + "\"error\":\"property unavailable\"}\n";
  if (verb == "set_property_string" && name == "nonsense") return head + "\"error\":\"property not found\"}\n";
  if (verb == "seek") {
    // A late reply to an earlier request, garbage, then the answer.
    return "{\"request_id\":1,\"error\":\"success\"}\n\xff garbage\n" + head + "\"error\":\"success\"}\n";
  }
  return head + "\"error\":\"success\"}\n";
}

// An answer past the reader's line limit, its id and error at its end as mpv
// writes them.
std::string too_long_answer(const std::string& id) {
  return "{\"data\":\"" + std::string(kMaxIpcLineBytes, 'x') + "\",\"request_id\":" + id + ",\"error\":\"success\"}\n";
}

TEST(ExternalSession, ServesRequestsAndSurvivesBadLines) {
  SessionRun run;
  run.start("exec sleep 30");
  // What mpv might say on the event connection, garbage included; written
  // beside the replies, since the long line fills the socket's buffer.
  StandInMpv mpv(run, [](const std::string& line) { return answer(line); }, [](int events) {
    write_text(events, "{\"request_id\":0,\"error\":\"success\"}\nnot json\n\xff\xfe{\n" +
                           std::string(kMaxIpcLineBytes + 10, 'x') + "\n{\"event\":\"start-file\"}\n"
                           "{\"event\":\"property-change\",\"id\":3,\"name\":\"pause\",\"data\":true}\n"
                           "{\"event\":\"property-change\",\"name\":\"media-title\",\"data\":\"\xff\"}\n"
                           "{\"event\":\"end-file\",\"reason\":\"error\",\"file_error\":\"loading failed\"}\n");
  });

  ASSERT_TRUE(run.page.wait_for("player-ended", "", 10s));
  run.handle->send(player::PlayerCommand::Load{"http://h/v.mkv", "replace", ""});
  run.handle->send(player::PlayerCommand::Set{"nonsense", "1"});
  run.handle->send(player::PlayerCommand::Command{{"seek", "12.345", "absolute"}});
  run.handle->send(player::PlayerCommand::Sync{});
  run.handle->quit();
  ASSERT_TRUE(run.page.wait_for("external-ended", "", 10s));
  mpv.join();
  run.thread.join();
  run.pid = -1;

  EXPECT_FALSE(run.running->load());
  EXPECT_FALSE(std::filesystem::exists(run.socket_path));
  std::vector<std::string> page = run.page.texts();
  // The events in order; Sync's unreadable properties are nulls where they
  // give a state.
  ASSERT_GE(page.size(), 4u);
  EXPECT_EQ(page[0], "{\"type\":\"player-event\",\"name\":\"start\",\"external\":true}");
  EXPECT_EQ(page[1], "{\"type\":\"player-state\",\"paused\":true,\"external\":true}");
  EXPECT_EQ(page[2], "{\"type\":\"player-ended\",\"reason\":\"error\",\"error\":\"loading failed\",\"external\":true}");
  EXPECT_EQ(page[3], "{\"type\":\"error\",\"message\":\"mpv set nonsense=1: property not found\"}");
  EXPECT_EQ(page.back(), "{\"type\":\"external-ended\",\"error\":null}");

  const std::vector<std::string> requests = mpv.lines();
  const auto both = player::watched_by_both();
  const std::size_t watched = both.size();
  ASSERT_GE(requests.size(), watched + 6u + watched + 1u);
  // The properties both players watch, each with its place as its id, the
  // string ones as strings; Sync reads them again in the same order and
  // kinds, after the set-up's three requests and the page's three.
  for (std::size_t i = 0; i < watched; ++i) {
    const std::string name(both[i].name);
    const std::string as_string = both[i].kind == mpv::PropertyKind::String ? "_string" : "";
    EXPECT_EQ(requests[i], "event {\"command\":[\"observe_property" + as_string + "\"," + std::to_string(i) + ",\"" +
                               name + "\"]}");
    EXPECT_EQ(requests[watched + 6 + i], "{\"command\":[\"get_property" + as_string + "\",\"" + name +
                                             "\"],\"request_id\":" + std::to_string(7 + i) + "}");
  }
  EXPECT_EQ(requests[watched], "{\"command\":[\"disable_event\",\"all\"],\"request_id\":1}");
  EXPECT_EQ(requests[watched + 1], "{\"command\":[\"get_property\",\"mpv-version\"],\"request_id\":2}");
  EXPECT_EQ(requests[watched + 2], "{\"command\":[\"get_version\"],\"request_id\":3}");
  EXPECT_EQ(requests[watched + 3],
            "{\"command\":{\"flags\":\"replace\",\"name\":\"loadfile\",\"options\":\"\",\"url\":\"http://h/v.mkv\"},"
            "\"request_id\":4}");
  EXPECT_EQ(requests[watched + 4], "{\"command\":[\"set_property_string\",\"nonsense\",\"1\"],\"request_id\":5}");
  EXPECT_EQ(requests[watched + 5], "{\"command\":[\"seek\",\"12.345\",\"absolute\"],\"request_id\":6}");
  EXPECT_EQ(requests.back(), "{\"command\":[\"quit\"],\"request_id\":" + std::to_string(7 + watched) + "}");
}

TEST(ExternalSession, StartUpFailuresKillAndReport) {
  const struct {
    const char* name;
    const char* script;
    bool listen;  // the socket accepts but nothing answers
    std::string error;
  } kCases[] = {
      {"exits at once", "exit 1", false, "mpv closed before it was ready (exit status: 1)"},
      {"killed", "kill -9 $$", false, "mpv closed before it was ready (signal: 9 (SIGKILL))"},
      {"never opens its socket", "exec sleep 30", false, "mpv did not answer at {}: No such file or directory (os error 2)"},
      {"never answers", "exec sleep 30", true, "Connection timed out (os error 110)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SessionRun run;
    run.start(c.script, 1s);
    base::UniqueFd listener;
    if (c.listen) listener = listen_at(run.socket_path);
    ASSERT_TRUE(run.page.wait_for("external-ended", "", 10s));
    run.thread.join();
    std::string error = c.error;
    if (const auto at = error.find("{}"); at != std::string::npos) error.replace(at, 2, run.socket_path);
    EXPECT_EQ(run.page.texts(), (std::vector<std::string>{"{\"type\":\"external-ended\",\"error\":\"" + error + "\"}"}));
    EXPECT_FALSE(run.running->load());
    EXPECT_NE(::kill(run.pid, 0), 0);  // killed and reaped
    run.pid = -1;
  }
}

// An mpv that gives no usable answer to its client API version by the set-up's
// deadline: that ask fails alone, a late answer is skipped by its id, and
// every request after it is served; the version counts as not known, so a
// stats page goes out as to any mpv that does not say. The page's requests,
// sent while mpv connects, wait for the set-up.
TEST(ExternalSession, AVersionAskWithoutAUsableAnswerFailsAlone) {
  enum class Ask { Silent, Late, Broken, LateInPieces, LateTooLong };
  const struct {
    const char* name;
    Ask ask;
  } kCases[] = {
      {"never answers", Ask::Silent},
      // An error, so that an answer taken for a later request shows.
      {"answers after the deadline", Ask::Late},
      {"answers a line that is not JSON", Ask::Broken},
      // Begun before the deadline, ended after it: the line must stay whole
      // for the replies after it to be read in step.
      {"answers in two pieces across the deadline", Ask::LateInPieces},
      // Known by the id at its end, as any other late answer.
      {"answers after the deadline with a line past the limit", Ask::LateTooLong},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SessionRun run;
    run.start("exec sleep 30", 2s);
    std::string held;  // an answer held back until the next request
    StandInMpv mpv(run, [&](const std::string& line) -> std::string {
      if (line.find("\"get_version\"") == std::string::npos) return std::exchange(held, "") + answer(line);
      const std::string version = "{\"request_id\":3,\"error\":\"success\",\"data\":131072}\n";
      switch (c.ask) {
        case Ask::Silent: return "";
        case Ask::Late: held = "{\"request_id\":3,\"error\":\"a late answer\"}\n"; return "";
        case Ask::Broken: return "{\"request_id\":3,\"error\":\"succ\n";
        case Ask::LateInPieces: held = version.substr(24); return version.substr(0, 24);
        case Ask::LateTooLong: held = too_long_answer("3"); return "";
      }
      return "";
    });
    run.handle->send(player::PlayerCommand::Set{"force-media-title", "A film"});
    run.handle->send(player::PlayerCommand::Command{{"seek", "1", "absolute"}});
    run.handle->stats_overlay("1");
    run.handle->stats_overlay(std::nullopt);
    ASSERT_TRUE(mpv.wait_for("stats/display-stats-toggle"));
    EXPECT_EQ(mpv.later_requests(),
              (std::vector<std::string>{
                  "{\"command\":[\"set_property_string\",\"force-media-title\",\"A film\"],\"request_id\":4}",
                  "{\"command\":[\"seek\",\"1\",\"absolute\"],\"request_id\":5}",
                  "{\"command\":[\"script-binding\",\"stats/display-page-1-toggle\"],\"request_id\":6}",
                  "{\"command\":[\"script-binding\",\"stats/display-stats-toggle\"],\"request_id\":7}"}));
    EXPECT_EQ(run.page.texts(), std::vector<std::string>{});
    run.handle->quit();
    ASSERT_TRUE(run.page.wait_for("external-ended", "\"error\":null"));
    mpv.join();
    run.thread.join();
    run.pid = -1;
  }
}

// An answer past the line limit is known by its id wherever the id stands in
// it: its own request fails alone, with words of its own; one that carries
// no id of this request is skipped, and the request waits on for its answer.
// Either way the request after it is answered in step. Each answer is
// followed by a short one of the same id, which answers a request still
// waiting and is a late reply to the next one otherwise.
TEST(ExternalSession, AnOverLongAnswerIsKnownByItsIdWhereverItStands) {
  constexpr const char* kTooLong = "mpv reply too long";
  constexpr const char* kShortAnswer = "the short answer";
  const struct {
    const char* name;
    const char* line;   // @ID@: the request's id; @PAD@: the line limit's worth of bytes
    const char* error;  // of the request answered
  } kShapes[] = {
      {"the id at the head", R"({"request_id":@ID@,"error":"success","data":"@PAD@"})", kTooLong},
      {"the id in the middle", R"({"data":"@PAD@","request_id":@ID@,"error":"success","more":"@PAD@"})", kTooLong},
      {"the id at the end, as mpv orders it", R"({"data":"@PAD@","request_id":@ID@,"error":"success"})", kTooLong},
      {"a long error text after the id", R"({"data":"@PAD@","request_id":@ID@,"error":"@PAD@"})", kTooLong},
      {"the id inside a text of the data", R"({"data":"@PAD@\"request_id\":@ID@","error":"success"})", kShortAnswer},
      {"the id in an object of the data", R"({"data":{"request_id":@ID@,"pad":"@PAD@"},"error":"success"})",
       kShortAnswer},
      {"an earlier request's id", R"({"request_id":3,"error":"success","data":"@PAD@"})", kShortAnswer},
      {"no id", R"({"data":"@PAD@","error":"success"})", kShortAnswer},
  };
  for (const auto& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    SessionRun run;
    run.start("exec sleep 30");
    StandInMpv mpv(run, [&](const std::string& line) -> std::string {
      if (line.find("\"force-media-title\"") == std::string::npos) return answer(line);
      const std::string id = request_id_text(line);
      std::string over_long = shape.line;
      replace_all(over_long, "@ID@", id);
      replace_all(over_long, "@PAD@", std::string(kMaxIpcLineBytes, 'x'));
      return over_long + "\n{\"request_id\":" + id + ",\"error\":\"" + kShortAnswer + "\"}\n";
    });
    run.handle->send(player::PlayerCommand::Set{"force-media-title", "A film"});
    run.handle->send(player::PlayerCommand::Set{"nonsense", "1"});
    ASSERT_TRUE(run.page.wait_for("error", "nonsense"));
    EXPECT_EQ(run.page.texts(),
              (std::vector<std::string>{
                  "{\"type\":\"error\",\"message\":\"mpv set force-media-title=A film: " + std::string(shape.error) + "\"}",
                  "{\"type\":\"error\",\"message\":\"mpv set nonsense=1: property not found\"}"}));
    run.handle->quit();
    ASSERT_TRUE(run.page.wait_for("external-ended", "\"error\":null"));
    mpv.join();
    run.thread.join();
    run.pid = -1;
  }
}

// Both players answer a stats page by one rule; this one by what its mpv
// said of itself in the set-up, also for requests sent while it connects.
// Where its stats script has no page toggles (before client API 2.3) a page
// is refused as the dispatcher refuses a request, nothing reaches mpv and
// nothing is kept, so a request without a page has nothing to hide. A fresh
// mpv shows no page.
TEST(ExternalSession, AStatsPageIsAnsweredByWhatThisMpvOffers) {
  CapturedLog* log = CapturedLog::install();
  const std::string refused =
      "{\"type\":\"error\",\"message\":\"player-stats-overlay: stats pages are not available in this mpv\"}";
  const auto binding = [](const char* name, int id) {
    return "{\"command\":[\"script-binding\",\"stats/" + std::string(name) + "\"],\"request_id\":" +
           std::to_string(id) + "}";
  };
  const std::vector<std::string> shown = {
      binding("display-page-1-toggle", 4), binding("display-stats-toggle", 5), binding("display-page-2-toggle", 6),
      binding("display-stats-toggle", 7), binding("display-page-2-toggle", 8)};
  const struct {
    const char* name;
    const char* client_api;  // the data of mpv's answer; none when empty
    bool page_toggles;
  } kCases[] = {
      {"mpv 0.35", "131072", false},
      {"mpv 0.37", "131074", false},
      {"mpv 0.38", "131075", true},
      {"a later major version", "196608", true},
      {"not known", "", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SessionRun run;
    run.start("exec sleep 30");
    StandInMpv mpv(run, [&](const std::string& line) { return answer(line, c.client_api); });
    if (log) log->take();
    for (const std::optional<std::string>& page : {std::optional<std::string>("1"), std::optional<std::string>(),
                                                   std::optional<std::string>("2"), std::optional<std::string>("2")}) {
      run.handle->stats_overlay(page);
    }
    run.handle->send(player::PlayerCommand::Set{"force-media-title", "after"});
    ASSERT_TRUE(mpv.wait_for("\"after\""));

    std::vector<std::string> sent = mpv.later_requests();
    ASSERT_FALSE(sent.empty());
    sent.pop_back();  // the title
    EXPECT_EQ(sent, c.page_toggles ? shown : std::vector<std::string>{});
    EXPECT_EQ(run.page.texts(), c.page_toggles ? std::vector<std::string>{} : std::vector<std::string>(3, refused));
    if (log) {
      std::vector<std::string> warned;
      for (const LogRecord& record : log->take()) {
        if (record.level == base::LogLevel::Warn && record.target == kExternalMpvLogTarget) warned.push_back(record.message);
      }
      EXPECT_EQ(warned, c.page_toggles ? std::vector<std::string>{}
                                       : std::vector<std::string>(
                                             3, "player-stats-overlay: stats pages are not available in this mpv"));
    }
    run.handle->quit();
    ASSERT_TRUE(run.page.wait_for("external-ended", "\"error\":null"));
    mpv.join();
    run.thread.join();
    run.pid = -1;
  }
}

bool wait_until(const std::function<bool()>& done, int looks = 600) {
  for (int i = 0; i < looks; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Holds the page's side, as a busy main loop would, until opened.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  void pass() {
    std::unique_lock lock(mutex);
    opened.wait(lock, [&] { return open; });
  }
  void open_now() {
    std::lock_guard lock(mutex);
    open = true;
    opened.notify_all();
  }
};

TEST(ExternalSession, AFloodOfChangesKeepsTheNewestAndThePageIsAnsweredAtOnce) {
  rig::TempDir notes_folder;
  const std::filesystem::path notes = notes_folder.path() / "notes";
  auto gate = std::make_shared<Gate>();
  SessionRun run;
  // Opened at the latest when the test ends, so that the run can end.
  const std::shared_ptr<void> open_at_end(nullptr, [gate](void*) { gate->open_now(); });
  bridge::EventSink recorded = run.page.sink();
  // mpv floods while the page's side is held on the first event.
  run.start("HOSTILE_MPV_MODE=flood:20000 HOSTILE_MPV_NOTES='" + notes.string() + "' exec '" PALOMERINE_HOSTILE_MPV
            "' --input-ipc-server='@SOCKET@'",
            10s, [gate, recorded](bridge::Outbound event) {
              gate->pass();
              recorded(std::move(event));
            });
  // Reading the flood takes a while in a sanitizer build on a busy machine.
  ASSERT_TRUE(wait_until([&] { return read_text(notes).find("flooded") != std::string::npos; }, 2400));
  run.handle->send(player::PlayerCommand::Set{"marker", "1"});
  gate->open_now();
  ASSERT_TRUE(run.page.wait_for("error", "marker"));
  ASSERT_TRUE(run.page.wait_for("player-ended"));

  // The page hears the held change, then the newest; not every change in
  // between, and not before its own answer.
  const std::vector<std::string> page = run.page.texts();
  std::size_t answer = 0, volumes = 0, last_volume = 0, ended = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i].find("marker") != std::string::npos) answer = i;
    if (page[i].find("player-ended") != std::string::npos) ended = i;
    if (page[i].find("\"volume\":") != std::string::npos) {
      ++volumes;
      last_volume = i;
    }
  }
  EXPECT_LT(answer, 10u);
  EXPECT_GE(volumes, 1u);
  // Once mpv's flood is out of the socket, what the reader still holds (one
  // buffer of lines) is all that can race the page's side: each of those may
  // reach the page on its own, and no more than those.
  constexpr std::size_t kShortestVolumeLine = sizeof "{\"event\":\"property-change\",\"id\":7,\"name\":\"volume\",\"data\":0}\n" - 1;
  EXPECT_LE(volumes, 2 + kIpcBufferBytes / kShortestVolumeLine);
  // mpv's volume is a percentage.
  EXPECT_NE(page[last_volume].find("\"volume\":199.99,"), std::string::npos) << page[last_volume];
  EXPECT_GT(ended, last_volume);

  run.handle->quit();
  ASSERT_TRUE(run.page.wait_for("external-ended"));
  run.thread.join();
  run.pid = -1;
  EXPECT_FALSE(std::filesystem::exists(run.socket_path));
}

TEST(ExternalSession, ChangesOfPropertiesNeverObservedReachNothing) {
  rig::TempDir notes_folder;
  const std::filesystem::path notes = notes_folder.path() / "notes";
  SessionRun run;
  // mpv reports a property the embedded player translates but this session
  // never asked for, then ever new names with 1 kB each: none may be kept.
  run.start("HOSTILE_MPV_MODE=names:5000 HOSTILE_MPV_NOTES='" + notes.string() + "' exec '" PALOMERINE_HOSTILE_MPV
            "' --input-ipc-server='@SOCKET@'");
  ASSERT_TRUE(wait_until([&] { return read_text(notes).find("flooded") != std::string::npos; }, 2400));
  ASSERT_TRUE(run.page.wait_for("player-ended"));
  EXPECT_EQ(run.page.texts(),
            (std::vector<std::string>{
                "{\"type\":\"player-state\",\"volume\":0.5,\"external\":true}",
                "{\"type\":\"player-ended\",\"reason\":\"eof\",\"error\":null,\"external\":true}"}));

  run.handle->quit();
  ASSERT_TRUE(run.page.wait_for("external-ended"));
  run.thread.join();
  run.pid = -1;
}

TEST(ExternalSession, APathTooLongForASocketFailsAtOnce) {
  rig::TempDir folder;
  auto child = ChildProcess::spawn("/bin/sh", {"-c", "exec sleep 30"});
  ASSERT_TRUE(child.has_value());
  const std::string path = (folder.path() / std::string(120, 's')).string();
  const auto started = IpcClock::now();
  auto socket = connect_mpv_ipc(child.value(), path, {IpcClock::now() + 10s, 100ms});
  ASSERT_FALSE(socket.has_value());
  EXPECT_EQ(socket.error(), "mpv did not answer at " + path + ": File name too long (os error 36)");
  EXPECT_LT(IpcClock::now() - started, 5s);
  child.value().kill();
  EXPECT_EQ(exit_status_text(child.value().wait().value()), "signal: 9 (SIGKILL)");
}

}  // namespace
}  // namespace palomerine::core::external
