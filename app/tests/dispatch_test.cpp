// The request table, the answers the dispatcher makes itself, the intake's
// origin check and where navigations go, without a window: commands and
// events are caught where the shell would run them.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/src/main/dispatch.h"
#include "app/src/main/dispatch_answers.h"
#include "app/src/main/script_intake.h"
#include "app/src/logging/log_lines.h"
#include "app/src/shell/navigation_rule.h"
#include "app/src/updates/update_request.h"
#include "app/tests/temp_dir.h"
#include "base/src/log.h"
#include "base/src/url.h"
#include "core/src/external/external_players.h"
#include "tests/rig/captured_log.h"
#include "tests/rig/secret_addresses.h"

namespace palomerine::app {
namespace {

using core::bridge::Inbound;
using shell::ShellCommand;

// What the dispatcher posted: the scripts of events, and the other commands by index.
struct Posted {
  std::vector<std::string> scripts;
  std::vector<std::size_t> commands;
  std::vector<std::string> opened;
};

struct Fixture {
  testing::TempDir dir;
  Posted posted;
  DispatchContext context;
  std::shared_ptr<app::services::Services> services = std::make_shared<app::services::Services>();

  Fixture() {
    auto paths = std::make_shared<platform::AppPaths>();
    paths->subtitles_dir = dir.path() / "subtitles";
    paths->logs_dir = dir.path() / "logs";
    paths->log_file = dir.path() / "logs" / "now.log";
    context.paths = paths;
    context.post = [this](ShellCommand command) {
      if (auto* eval = std::get_if<ShellCommand::EvalScript>(&command.value)) {
        posted.scripts.push_back(eval->script);
      } else {
        posted.commands.push_back(command.value.index());
      }
    };
    context.open_outside = [this](const std::string& text) { posted.opened.push_back(text); };
    context.describe_system = [] { return std::string("version=0.28.0 os=\"Test\" webview=2.50.0"); };
    services->external_players =
        std::make_shared<core::external::ExternalPlayers>(dir.path() / "players.json", nullptr);
    context.services = services;
  }

  void send(std::string_view text) {
    auto request = core::bridge::read_inbound(text);
    ASSERT_TRUE(request.has_value()) << text;
    dispatch_inbound(std::move(request).value(), context);
  }
};

std::string script_of(std::string_view json) { return "window.__palomerineAppReceive?.(" + std::string(json) + ")"; }

constexpr std::size_t index_of_frame = 3;         // ShellCommand::Frame
constexpr std::size_t index_of_sync = 6;          // ShellCommand::Sync
constexpr std::size_t index_of_resize = 8;        // ShellCommand::WindowResize
constexpr std::size_t index_of_links_ready = 13;  // ShellCommand::LinksReady
constexpr std::size_t index_of_choose_player = 14;  // ShellCommand::ChooseExternalPlayer

TEST(Dispatch, AnswersWhatItServesAndNamesWhatIsNotAvailable) {
  const struct {
    std::string_view request;
    std::string_view answer;
  } cases[] = {
      {R"({"type":"update-check","channel":"nightly"})",
       R"({"type":"update-state","state":"off","channel":null,"version":null,"error":null})"},
      {R"({"type":"player-subtitle-index"})", R"({"type":"player-subtitle-index","tracks":null})"},
      {R"({"type":"video-output","output":"gpu"})",
       R"({"type":"video-output","outputs":[],"running":"mpv","chosen":"mpv"})"},
      // Requests for the external player are checked like the embedded one's.
      {R"({"type":"player-load","url":"file:///etc/passwd","external":true})",
       R"({"type":"error","message":"player-load: only http(s) urls and downloads play"})"},
      {R"({"type":"player-stats-overlay","page":"9","external":true})",
       R"({"type":"error","message":"player-stats-overlay: no such stats page"})"},
      {R"({"type":"download-list"})", R"({"type":"error","message":"download-list: downloads are not available yet"})"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.send(c.request);
    EXPECT_EQ(f.posted.scripts, std::vector<std::string>{script_of(c.answer)}) << c.request;
    EXPECT_TRUE(f.posted.commands.empty()) << c.request;
  }
}

TEST(Dispatch, UpdateRequestsBecomeOneByteEachForTheUpdatesThread) {
  Fixture f;
  auto [sender, receiver] = base::make_channel<updates::UpdateRequest>();
  f.services->updates = std::make_shared<const updates::UpdatesHandle>(updates::UpdatesHandle{sender});
  f.send(R"({"type":"update-check"})");
  f.send(R"({"type":"update-check","channel":"stable"})");
  f.send(R"({"type":"update-check","channel":"nightly"})");
  f.send(R"({"type":"update-apply"})");
  std::vector<int> bytes;
  for (auto request = receiver.try_recv(); request.has_value(); request = receiver.try_recv()) {
    bytes.push_back(static_cast<int>(request.value()));
  }
  EXPECT_EQ(bytes, (std::vector<int>{2, 0, 1, 255}));
  EXPECT_TRUE(f.posted.scripts.empty()) << "the thread answers itself";
  // Without the thread an apply does nothing (a check answers "off", above).
  Fixture off;
  off.send(R"({"type":"update-apply"})");
  EXPECT_TRUE(off.posted.scripts.empty());
}

TEST(Dispatch, NowPlayingRequestsAreAnsweredLaterIfAtAll) {
  // The media controls and the presence thread answer through their own
  // events; the request itself posts nothing.
  for (const std::string_view request : {R"({"type":"now-playing","item":null})", R"({"type":"presence"})",
                                         R"({"type":"discord-check"})"}) {
    Fixture f;
    f.send(request);
    EXPECT_TRUE(f.posted.scripts.empty()) << request;
    EXPECT_TRUE(f.posted.commands.empty()) << request;
  }
}

TEST(Dispatch, DropsRequestsForTheEmbeddedPlayerWhenNoneRuns) {
  const std::string_view requests[] = {
      R"({"type":"player-load","url":"http://127.0.0.1/v.mkv"})",
      R"({"type":"player-stop"})",
      R"({"type":"player-unqueue"})",
      R"({"type":"player-set","paused":true})",
      R"({"type":"player-seek","positionMs":1000})",
      R"({"type":"player-subtitle-add","url":"http://127.0.0.1/s.srt","title":"t","language":"en"})",
      R"({"type":"player-stats-overlay","page":"9"})",
      R"({"type":"player-key","key":""})",
      R"({"type":"audio-devices"})",
      R"({"type":"player-thumbnail","url":"http://127.0.0.1/v.mkv","headers":{},"positionMs":5})",
      R"({"type":"youtube-resolve","id":"dQw4w9WgXcQ","request":"r1"})",
  };
  for (const auto request : requests) {
    Fixture f;
    f.send(request);
    EXPECT_TRUE(f.posted.scripts.empty()) << request;
    EXPECT_TRUE(f.posted.commands.empty()) << request;
  }
}

TEST(Dispatch, PostsWindowCommandsAndRefusesUnknownValuesQuietly) {
  Fixture f;
  f.send(R"({"type":"window-resize","edge":"ne"})");
  f.send(R"({"type":"window-resize","edge":"s"})");
  f.send(R"({"type":"download-control","id":"1","action":"Pause"})");
  f.send(R"({"type":"external-open","player":"vlc"})");
  f.send(R"({"type":"external-choose","player":"vlc"})");
  f.send(R"({"type":"external-choose","player":"mpv"})");
  f.send(R"({"type":"links-ready"})");
  f.send(R"({"type":"player-sync","external":true})");  // no external player runs
  f.send(R"({"type":"external-close"})");
  f.send(R"({"type":"player-sync"})");
  f.send(R"({"type":"player-frame","frame":null})");
  f.send(R"({"type":"restart"})");
  f.send(R"({"type":"update-apply"})");
  EXPECT_EQ(f.posted.commands,
            (std::vector<std::size_t>{index_of_resize, index_of_choose_player, index_of_links_ready, index_of_sync,
                                      index_of_frame}));
  EXPECT_TRUE(f.posted.scripts.empty());
}

TEST(Dispatch, StoresSubtitleFilesWithoutAPlayerAndReportsBadOnes) {
  Fixture f;
  f.send(R"({"type":"subtitle-file","name":"a.srt","data":"MQ=="})");
  EXPECT_TRUE(f.posted.scripts.empty());
  std::size_t stored = 0;
  for (const auto& entry : std::filesystem::directory_iterator(f.dir.path() / "subtitles")) stored += entry.is_regular_file();
  EXPECT_EQ(stored, 1u);

  f.send(R"({"type":"subtitle-file","name":"notes.txt","data":"MQ=="})");
  EXPECT_EQ(f.posted.scripts,
            std::vector<std::string>{script_of(R"({"type":"error","message":"subtitle file notes.txt: not a subtitle file"})")});
}

TEST(Dispatch, AnErrorQuotingAHugePageValueIsCut) {
  // The external player's changes are checked whether or not it runs; the
  // failure quotes the track the page named.
  Fixture f;
  const std::string track(10'485'760, '7');
  f.send(R"({"type":"player-set","external":true,"audio":")" + track + "\"}");
  ASSERT_EQ(f.posted.scripts.size(), 1u);
  const std::string quoted = "player-set: track " + track + " is not a track";
  const std::string message = quoted.substr(0, base::kMaxMessageBytes - 20) + "\u2026 (" +
                              std::to_string(quoted.size()) + " bytes)";
  ASSERT_EQ(message.size(), base::kMaxMessageBytes);
  EXPECT_TRUE(f.posted.scripts[0] == script_of(R"({"type":"error","message":")" + message + "\"}"))
      << f.posted.scripts[0].size() << " bytes";
}

TEST(Dispatch, OpensTheLogFolderAndDescribesTheRunWithoutAPlayer) {
  Fixture f;
  std::filesystem::create_directories(f.dir.path() / "logs");
  testing::write_file(f.dir.path() / "logs" / "now.log", "one\ntwo\n");
  f.send(R"({"type":"open-logs"})");
  EXPECT_EQ(f.posted.opened, std::vector<std::string>{(f.dir.path() / "logs").string()});

  f.send(R"({"type":"diagnostics","server":"s"})");
  const std::string expected = "Palomerine Desktop version=0.28.0 os=\\\"Test\\\" webview=2.50.0\\nweb=\\\"\\\" "
                               "server=\\\"s\\\"\\nmpv=\\\"\\\" ffmpeg=\\nlog=" +
                               (f.dir.path() / "logs" / "now.log").string() + "\\n\\none\\ntwo";
  EXPECT_EQ(f.posted.scripts, std::vector<std::string>{script_of(R"({"type":"diagnostics","text":")" + expected + "\"}")});
}

// The report's own lines and the log's may hold another program's words, and
// so a proxy's secrets; the page's values and the log's path are the user's
// own and stand as they are, even where they hold the proxy's user name.
TEST(Dispatch, TheDiagnosticsMaskOnlyOtherProgramsWords) {
  const auto pieces = core::logs::SecretPieces::of_proxy_variables(
      std::vector<base::NamedProxyValue>{{"http_proxy", "http://jsmith:Winter2026@proxy.example:3128"}});
  DiagnosticsInput input;
  input.system_line = "version=0.28.0 os=\"jsmith Linux\"";
  input.web = "jsmith's page";
  input.server = "http://jsmith@example.org/";
  input.versions.mpv = "mpv winter2026";
  input.versions.ffmpeg = "jsmith-7";
  input.log_path = "/home/jsmith/logs/now.log";
  input.log_tail = "proxy jsmith:Winter2026 refused\nagain %6Asmith";
  EXPECT_EQ(diagnostics_text(input, pieces),
            "Palomerine Desktop version=0.28.0 os=\"*** Linux\"\n"
            "web=\"jsmith's page\" server=\"http://jsmith@example.org/\"\n"
            "mpv=\"mpv ***\" ffmpeg=***-7\n"
            "log=/home/jsmith/logs/now.log\n"
            "\n"
            "proxy ***:*** refused\nagain ***");
}

TEST(PageMessages, AreCutToTheirFirst4000Characters) {
  EXPECT_EQ(redacted_first_chars(std::string(5000, 'x'), kPageMessageMaxChars), std::string(4000, 'x'));
  std::string emoji;
  for (int i = 0; i < 4000; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_EQ(redacted_first_chars(emoji, kPageMessageMaxChars), emoji);
  EXPECT_EQ(redacted_first_chars(emoji + "x", kPageMessageMaxChars), emoji);
}

// The page's messages are cut at 4000 characters, a subtitle file's name at
// 200 for its title: wherever the cut falls in an address, neither the log's
// line nor the page's error holds any part of its secret.
TEST(PageMessages, ASecretAcrossTheCutNeverReachesTheLog) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  ASSERT_NE(log, nullptr);
  log->take();
  Fixture f;
  std::size_t sent = 0;
  for (const std::string& address : rig::secret_addresses()) {
    for (std::size_t pad = kPageMessageMaxChars - address.size() - 2; pad < kPageMessageMaxChars; ++pad, ++sent) {
      f.send(R"({"type":"log","level":"info","message":")" + std::string(pad, 'x') + " " + address + " end\"}");
    }
    for (std::size_t pad = 200 - address.size() - 2; pad < 200; ++pad, ++sent) {
      f.send(R"({"type":"subtitle-file","name":")" + std::string(pad, 'x') + " " + address + R"(","data":"MQ=="})");
    }
  }
  const std::vector<rig::LogRecord> records = log->take();
  EXPECT_EQ(records.size(), sent);
  const logging::LogTimestamp stamp{"2024-05-01", "21:07:03.042"};
  for (const rig::LogRecord& record : records) {
    const std::string line = logging::format_log_line(record.level, record.target, record.message, stamp);
    EXPECT_FALSE(rig::shows_a_secret(line)) << line.substr(line.size() > 300 ? line.size() - 300 : 0);
  }
  for (const std::string& script : f.posted.scripts) EXPECT_FALSE(rig::shows_a_secret(script)) << script;
}

TEST(Intake, DispatchesOnlyMessagesOfTheStartOrigin) {
  const struct {
    std::string_view page;
    bool served;
  } cases[] = {
      {"http://127.0.0.1:4000/index.html", true},
      {"http://127.0.0.1:4001/", false},   // another port
      {"http://localhost:4000/", false},   // another host
      {"https://127.0.0.1:4000/", false},  // another scheme
      {"", false},                         // no address
      {"about:blank", false},
  };
  const std::string start = base::url_origin_text("http://127.0.0.1:4000/").value_or("?");
  for (const auto& c : cases) {
    Fixture f;
    take_script_message(c.page, start, R"({"type":"app-info"})", f.context);
    EXPECT_EQ(f.posted.scripts.size(), c.served ? 1u : 0u) << c.page;
  }
  Fixture f;
  take_script_message("http://127.0.0.1:4000/", start, R"({"type":"app-info"} x)", f.context);
  EXPECT_TRUE(f.posted.scripts.empty()) << "an unreadable message gets no answer";
}

TEST(Navigation, KeepsOwnPagesAndHandsOnlyClickedWebAndMailAddressesOut) {
  using shell::NavigationVerdict;
  const std::string start = base::url_origin_text("http://127.0.0.1:4000/").value_or("?");
  const struct {
    std::string_view uri;
    bool gesture;
    NavigationVerdict verdict;
  } cases[] = {
      {"http://127.0.0.1:4000/other", false, NavigationVerdict::Load},
      {"about:blank", false, NavigationVerdict::Load},
      {"blob:http://127.0.0.1:4000/1234", false, NavigationVerdict::Load},
      {"ABOUT:blank", false, NavigationVerdict::Refuse},
      {"https://example.org/", true, NavigationVerdict::OpenOutside},
      {"HTTP://example.org/", true, NavigationVerdict::OpenOutside},
      {"mailto:someone@example.org", true, NavigationVerdict::OpenOutside},
      {"https://example.org/", false, NavigationVerdict::Refuse},
      {"file:///etc/passwd", true, NavigationVerdict::Refuse},
      {"smb://server/share", true, NavigationVerdict::Refuse},
      {"steam://run/1", true, NavigationVerdict::Refuse},
      {"javascript:alert(1)", true, NavigationVerdict::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::navigation_verdict(c.uri, start, c.gesture), c.verdict) << c.uri;
}

}  // namespace
}  // namespace palomerine::app
