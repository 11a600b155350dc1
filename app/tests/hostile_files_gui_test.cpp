// hostile_files_gui_test.cpp: the real palomerine-desktop started on folders
// that a careless user or another program has spoiled: named pipes in place
// of the files it opens, a file in place of the data folder, the temporary
// files of a run killed while saving. It must start with its defaults and a
// window, or end through the fatal path with a message naming the problem.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <thread>

#include "app/tests/page_bridge.h"

namespace palomerine::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppSandbox;
using testing::bridge_page;
using testing::expect_page_done;
using testing::read_file;
using testing::read_log;
using testing::run_app_on;
using testing::wait_for_report;
using testing::write_file;

// The page reports that it runs, then holds the window open until the test
// has measured it (the server starts answering "/measured").
constexpr std::string_view kWaitForMeasure = R"js(
T.send({ type: "log", level: "warn", message: "nul\u0000 escape\u001b[2J bell\u0007 end" });
await T.report("ready", "");
await T.served("/measured");
)js";

void make_fifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// Today's log file name, as the app names it with TZ=UTC.
std::string todays_log_name() {
  const time_t now = ::time(nullptr);
  tm utc{};
  ::gmtime_r(&now, &utc);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
  return std::string("palomerine-desktop-") + date + ".log";
}

bool is_named_pipe(const fs::path& path) {
  struct stat entry {};
  return ::lstat(path.c_str(), &entry) == 0 && S_ISFIFO(entry.st_mode);
}

TEST(HostileFiles, NamedPipesInPlaceOfItsFilesGiveTheDefaultsAndAWindow) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  make_fifo(sandbox.data_dir() / "window.json");
  make_fifo(sandbox.data_dir() / "instance.lock");
  make_fifo(sandbox.home() / ".config" / "user-dirs.dirs");
  make_fifo(sandbox.config_dir() / "mpv" / "mpv.conf");
  // Left by runs killed while saving (no process has these pids now).
  const std::vector<fs::path> orphans = {sandbox.data_dir() / "window.json.tmp-2147483647-0",
                                         sandbox.data_dir() / "downloads.json.tmp-2147483647-4",
                                         sandbox.config_dir() / "players.json.tmp-2147483647-1"};
  for (const auto& orphan : orphans) {
    fs::create_directories(orphan.parent_path());
    write_file(orphan, "{\"wid");
  }

  rig::TestHttpServer server;
  server.serve_body("/", bridge_page(kWaitForMeasure), "text/html");
  rig::CommandResult app;
  std::thread program([&] { app = run_app_on(sandbox, server.url("/"), {}, 120s, {"TZ=UTC"}); });
  testing::WindowGeometry geometry;
  if (wait_for_report(server, "ready", 45s)) geometry = testing::window_geometry(testing::app_window_id(true));
  server.serve_body("/measured", "yes", "text/plain");
  program.join();

  expect_page_done(app, server);
  EXPECT_EQ(geometry.width, 1280);
  EXPECT_EQ(geometry.height, 760);
  for (const auto& orphan : orphans) EXPECT_FALSE(fs::exists(orphan)) << orphan;
  // The user's entries are left alone (and the test must not open them either).
  EXPECT_TRUE(is_named_pipe(sandbox.config_dir() / "mpv" / "mpv.conf"));
  EXPECT_TRUE(is_named_pipe(sandbox.data_dir() / "window.json"));

  const std::string log = read_log(sandbox.data_dir());
  EXPECT_NE(log.find("WARN  app: mpv.conf is not a regular file; mpv starts without its configuration folder: " +
                     (sandbox.config_dir() / "mpv" / "mpv.conf").string() + "\n"),
            std::string::npos)
      << log;
  // Control characters from the page reach the file escaped.
  EXPECT_NE(log.find("WARN  web: nul\\u{0} escape\\u{1b}[2J bell\\u{7} end\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('\0'), std::string::npos);
}

TEST(HostileFiles, ANamedPipeInPlaceOfTheLogFileLeavesTheRunWithoutALog) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  make_fifo(sandbox.data_dir() / "logs" / todays_log_name());

  rig::TestHttpServer server;
  server.serve_body("/", bridge_page("await T.report(\"ready\", \"\");"), "text/html");
  const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 60s, {"TZ=UTC"});
  expect_page_done(app, server);
  EXPECT_TRUE(is_named_pipe(sandbox.data_dir() / "logs" / todays_log_name()));
}

TEST(HostileFiles, AFileInPlaceOfTheDataFolderEndsThroughTheFatalPath) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  const fs::path data = sandbox.data_dir();
  fs::create_directories(data.parent_path());
  write_file(data, "not a folder");

  rig::TestHttpServer server;
  server.serve_body("/", bridge_page(""), "text/html");
  const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 60s);
  EXPECT_EQ(app.exit_code, 1) << app.err;
  // Libraries may have written to standard error before; the fatal line is last.
  EXPECT_TRUE(app.err.ends_with("Palomerine: the web engine's folder " + (data / "WebKit" / "data").string() +
                                " cannot be made: " + data.string() + " is not a folder\n"))
      << app.err;
  EXPECT_EQ(read_file(data), "not a folder");
  EXPECT_TRUE(server.requests().empty()) << "no page was loaded";
}

}  // namespace
}  // namespace palomerine::app
