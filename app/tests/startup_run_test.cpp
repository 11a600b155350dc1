// startup_run_test.cpp: the real palomerine-desktop executable started with a
// temporary home and its own environment: the log lines of start-up, the
// options, the fatal exits, the folders it prepares, portable mode and the
// web sandbox probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/app_run.h"

namespace palomerine::app {
namespace {

namespace fs = std::filesystem;
using testing::AppSandbox;
using testing::log_lines_with;
using testing::read_file;
using testing::read_log;
using testing::reached_the_window;
using testing::run_app;
using testing::write_file;
using testing::write_script;

using Strings = std::vector<std::string>;

// Takes env by value, so the caller's list stays as it was and can serve several runs; the entries
// of more come after it, in their own order.
Strings with(Strings env, const Strings& more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

TEST(StartupRun, LogsStartingAndPaths) {
  AppSandbox box;
  // At level info the DEBUG lines stay out. The last check needs that: with them, the shell config
  // line would stand between "paths" and the GTK error.
  const auto run = run_app(with(box.base_env(), {"PALOMERINE_LOG=info"}));
  ASSERT_TRUE(reached_the_window(run)) << run.err;
  EXPECT_EQ(run.err, "Palomerine: could not start GTK: Failed to initialize GTK\n");
  const std::string log = read_log(box.data_dir());
  EXPECT_TRUE(log.starts_with("<stamp> INFO  app: starting version=0.28.0 os=\"")) << log;
  EXPECT_NE(log.find("\" webview="), std::string::npos) << log;
  // "paths" is the last line of start-up; the window's fatal start follows.
  EXPECT_TRUE(log.ends_with("<stamp> INFO  app: paths web=" + box.web().string() + " data=" +
                            box.data_dir().string() + "\n<stamp> ERROR app: could not start GTK: Failed to initialize GTK\n"))
      << log;
}

// Each case runs in its own sandbox and must still reach the window, so none of these arguments is
// fatal. The first case shows that --web takes its address only as the next argument, that each
// byte that is not UTF-8 is logged as one U+FFFD, and that a start link is logged as "given",
// without its text.
TEST(StartupRun, Options) {
  const struct {
    const char* name;
    Strings args;
    std::string expected;  // the lines that must be in the log, in this order
  } kCases[] = {
      {"unknown arguments, one not UTF-8",
       {"--web=http://x/", "\xff\xfe", "--devtools", "palomerine:a", "palomerine:b"},
       "WARN  app: unknown argument --web=http://x/\n"
       "WARN  app: unknown argument \uFFFD\uFFFD\n"
       "DEBUG app: shell config start_uri=palomerine://localhost/ start_origin=palomerine://localhost web_root=@WEB "
       "devtools=true start_link=given\n"},
      {"--web last: the web folder is used",
       {"--web"},
       "DEBUG app: shell config start_uri=palomerine://localhost/ start_origin=palomerine://localhost web_root=@WEB "
       "devtools=false start_link=(none)\n"},
      // Not a network scheme: the log writes those in their parsed form.
      {"--web with an address",
       {"--web", "palomerine://LocalHost:99/app?x=1"},
       "INFO  app: paths web=palomerine://LocalHost:99/app?x=1 data=@DATA\n"
       "DEBUG app: shell config start_uri=palomerine://LocalHost:99/app?x=1 start_origin=palomerine://LocalHost "
       "web_root=(none) devtools=false start_link=(none)\n"},
      {"inspector port with a plus",
       {"--remote-debugging-port", "+9222"},
       "WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9222\n"},
      {"inspector port too big: nothing set, nothing logged",
       {"--remote-debugging-port", "70000"},
       "WEBKIT_INSPECTOR_HTTP_SERVER=(unset)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AppSandbox box;
    const auto run = run_app(box.base_env(), c.args);
    ASSERT_TRUE(reached_the_window(run)) << run.err;
    std::string expected = c.expected;
    // The sandbox paths exist only once the case runs, so the table holds @WEB and @DATA in their
    // place.
    for (auto [token, value] : {std::pair{std::string_view("@WEB"), box.web().string()},
                                std::pair{std::string_view("@DATA"), box.data_dir().string()}}) {
      // Searches from the start after each replacement until no token is left; this ends because
      // the paths do not contain the tokens themselves.
      for (std::size_t at; (at = expected.find(token)) != std::string::npos;) expected.replace(at, token.size(), value);
    }
    const std::string log = read_log(box.data_dir());
    std::size_t from = 0;
    for (std::size_t start = 0; start < expected.size();) {
      // The + 1 keeps the newline in the line, so a match must reach the end of a log line. Each
      // expected text has to end in a newline: without one, npos + 1 is 0, start goes back to 0
      // and the loop never ends.
      const std::size_t end = expected.find('\n', start) + 1;
      const std::string line = expected.substr(start, end - start);
      // Expected lines carry no stamp and may be just the tail of a logged line, such as the
      // WEBKIT_INSPECTOR_HTTP_SERVER ones, so this looks for a substring. Searching from the last
      // match on is what enforces the order.
      const std::size_t found = log.find(line, from);
      EXPECT_NE(found, std::string::npos) << "missing: " << line << log;
      // A missing line leaves the position alone, so the lines after it are still checked against
      // the rest of the log.
      if (found != std::string::npos) from = found + line.size();
      start = end;
    }
    // The search above finds missing lines but not extra ones. Comparing the number of warnings
    // closes that for WARN: two in the first case, none in the others, which is how a port of
    // 70000 is shown to pass without a warning.
    auto count_lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    EXPECT_EQ(count_lines(log_lines_with(log, "WARN")), count_lines(log_lines_with(expected, "WARN"))) << log;
  }
}

TEST(StartupRun, WebFolderCandidates) {
  AppSandbox box;
  const fs::path exe = box.root() / "app/bin/palomerine-desktop";
  // The program also looks for the web folder relative to its own place. A copy under app/bin puts
  // those candidates, app/bin/web and app/bin/../Resources/web, inside the sandbox, where neither
  // exists.
  testing::copy_executable(exe);
  fs::create_directories(box.root() / "no-index");
  fs::create_directories(box.root() / "dir-index/index.html");  // a folder, not a file
  // A list of its own, without PALOMERINE_WEB_DIR: each run below adds the value it tests.
  const Strings env = {"HOME=" + box.home().string(), "PATH=" + box.bin().string() + ":/usr/bin:/bin",
                       "TZ=UTC"};
  const std::string data = box.data_dir().string();

  // Relative and empty values are taken in the working folder and kept as written.
  auto run = testing::run_with_env(with(env, {"PALOMERINE_WEB_DIR=web"}), {exe.string()}, box.root());
  ASSERT_TRUE(reached_the_window(run)) << run.err;
  EXPECT_NE(read_log(box.data_dir()).find("INFO  app: paths web=web data=" + data + "\n"), std::string::npos);
  // The data folder with the log lies under the home. Removing it between runs makes sure that a
  // "paths" line found later was written by the later run.
  fs::remove_all(box.home());
  // With an empty value the working folder itself is the web folder, hence the start in box.web();
  // the log then shows nothing between "web=" and the space.
  run = testing::run_with_env(with(env, {"PALOMERINE_WEB_DIR="}), {exe.string()}, box.web());
  ASSERT_TRUE(reached_the_window(run)) << run.err;
  EXPECT_NE(read_log(box.data_dir()).find("INFO  app: paths web= data=" + data + "\n"), std::string::npos);

  // --web-dir without index.html, the variable with one: the variable's folder.
  fs::remove_all(box.home());
  run = run_app(with(env, {"PALOMERINE_WEB_DIR=" + box.web().string()}),
                {"--web-dir", (box.root() / "no-index").string()}, exe);
  ASSERT_TRUE(reached_the_window(run)) << run.err;
  // The space after the path makes the match cover the whole path, not just the beginning of a
  // longer one.
  EXPECT_NE(read_log(box.data_dir()).find("paths web=" + box.web().string() + " "), std::string::npos);

  // None qualifies: every candidate is listed, and the run ends with status 1.
  fs::remove_all(box.home());
  // Both named folders fail here: no-index has no index.html, and in dir-index that name is a
  // folder. The message lists the candidates in the order they are tried: the option, the
  // variable, then the two places relative to the executable, with the ".." left in the path.
  run = run_app(with(env, {"PALOMERINE_WEB_DIR=" + (box.root() / "dir-index").string()}),
                {"--web-dir", (box.root() / "no-index").string()}, exe);
  const std::string message =
      "The web app was not found. Build it with `pnpm -F @palomerine/web build:standalone`. Looked in:\n" +
      (box.root() / "no-index").string() + "\n" + (box.root() / "dir-index").string() + "\n" +
      (box.root() / "app/bin/web").string() + "\n" + (box.root() / "app/bin/../Resources/web").string();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Palomerine: " + message + "\n");
  std::string logged = message;
  // In the log, each further line of a message is indented by four spaces. The step of 5 passes
  // the newline and the spaces just put in; otherwise the same newline would be found again
  // without end.
  for (std::size_t at = 0; (at = logged.find('\n', at)) != std::string::npos; at += 5) logged.replace(at, 1, "\n    ");
  EXPECT_NE(read_log(box.data_dir()).find("ERROR app: " + logged + "\n"), std::string::npos)
      << read_log(box.data_dir());
}

// The option takes the next argument as its address whatever it looks like, so "--web --devtools"
// fails as an address. The text on stderr is the same in every case and does not quote the value;
// the log level decides only whether the log gets it too.
TEST(StartupRun, FatalStartAddress) {
  const struct {
    const char* name;
    std::string level;
    Strings args;
    bool logged;
  } kCases[] = {
      {"--web takes --devtools as the address", "info", {"--web", "--devtools"}, true},
      {"--web not UTF-8", "info", {"--web", "http://a/\xff"}, true},
      {"logging off: still printed and fatal", "off", {"--web", "palomerine:"}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AppSandbox box;
    const auto run = run_app(with(box.base_env(), {"PALOMERINE_LOG=" + c.level}), c.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "Palomerine: --web: not a valid address\n");
    const std::string log = read_log(box.data_dir());
    if (c.logged) {
      // Compares the whole set of ERROR lines, so a second error or a repeated one fails as well.
      EXPECT_EQ(log_lines_with(log, "ERROR"), "<stamp> ERROR app: --web: not a valid address\n") << log;
    } else {
      EXPECT_EQ(log, "");
    }
    // Nothing after the fatal step ran.
    EXPECT_FALSE(fs::exists(box.config_dir() / "mpv"));
  }
}

TEST(StartupRun, PreparesTheFoldersAtEachStart) {
  AppSandbox box;
  const fs::path conf = box.config_dir() / "mpv/mpv.conf";
  // Three starts share one sandbox, so each finds what the previous one left: first no mpv.conf,
  // then one emptied by the user, then a deleted one.
  ASSERT_TRUE(reached_the_window(run_app(box.base_env())));
  const std::string written = read_file(conf);
  EXPECT_TRUE(written.starts_with("# mpv options for Palomerine, read on every start.")) << written;
  EXPECT_TRUE(written.ends_with("# slang=eng\n")) << written;

  write_file(conf, "");  // the user's file stays, even empty
  // A subtitles folder left by an earlier run, with a file in it, so that the start has to remove
  // a folder that is not empty.
  fs::create_directories(box.data_dir() / "subtitles");
  write_file(box.data_dir() / "subtitles/earlier.srt", "1");
  ASSERT_TRUE(reached_the_window(run_app(box.base_env())));
  EXPECT_EQ(read_file(conf), "");
  EXPECT_FALSE(fs::exists(box.data_dir() / "subtitles"));

  fs::remove(conf);  // deleted: written again
  ASSERT_TRUE(reached_the_window(run_app(box.base_env())));
  EXPECT_EQ(read_file(conf), written);
}

TEST(StartupRun, FolderSources) {
  AppSandbox box;
  const std::string h = box.home().string();
  fs::create_directories(box.home() / ".config");
  // The quoted line is the one that counts: $HOME is replaced, the space is kept and "Palomerine"
  // is added, which gives <home>/My Videos/Palomerine as the downloads folder.
  write_file(box.home() / ".config/user-dirs.dirs",
             "XDG_VIDEOS_DIR=$HOME/Unquoted\nXDG_VIDEOS_DIR=\"$HOME/My Videos\"\n");
  auto run = run_app(box.base_env());
  ASSERT_TRUE(reached_the_window(run)) << run.err;
  EXPECT_EQ(log_lines_with(read_log(box.data_dir()), "folders"),
            "<stamp> DEBUG app: folders config=" + h + "/.config/Palomerine Desktop data=" + h +
                "/.local/share/Palomerine Desktop downloads=" + h + "/My Videos/Palomerine portable=false\n");

  // Portable: beside the executable, whatever XDG and user-dirs.dirs say.
  const fs::path app = box.root() / "app";
  // Portable mode is found from the executable's place, so it needs a copy: the program in
  // app/bin, the marker one level up in app. The marker may be empty.
  testing::copy_executable(app / "bin/palomerine-desktop");
  write_file(app / ".portable", "");
  const std::string d = (app / "data").string();
  run = run_app(with(box.base_env(), {"XDG_DATA_HOME=" + (box.root() / "xdg").string()}), {},
                app / "bin/palomerine-desktop");
  ASSERT_TRUE(reached_the_window(run)) << run.err;
  // In portable mode the configuration and the data share app/data, and the downloads lie inside
  // it. The log moves there too, so it is read from there and not from the home, which still holds
  // the first run's log.
  EXPECT_EQ(log_lines_with(read_log(app / "data"), "folders"),
            "<stamp> DEBUG app: folders config=" + d + " data=" + d + " downloads=" + d + "/downloads portable=true\n");
  EXPECT_TRUE(fs::exists(app / "data/mpv/mpv.conf"));
  EXPECT_FALSE(fs::exists(box.root() / "xdg"));
}

// An ordinary start writes its log below .local and mpv.conf below .config. With both folders
// absent, the switch must have ended the run before either step.
TEST(StartupRun, InstallerHookSwitchEndsAtOnce) {
  AppSandbox box;
  const auto run = run_app(box.base_env(), {"--updates-hook-install", "0.28.0"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(fs::exists(box.home() / ".local"));  // no folder, no log
  EXPECT_FALSE(fs::exists(box.home() / ".config"));
}

TEST(StartupRun, SandboxProbe) {
  AppSandbox box;
  write_script(box.bin() / "bwrap",
               "touch '" + (box.root() / "bwrap-ran").string() +
                   "'\necho ' bwrap: No permissions to create new namespace ' >&2\nexit 1");
  auto run = run_app(box.base_env());
  ASSERT_TRUE(reached_the_window(run)) << run.err;
  std::string log = read_log(box.data_dir());
  EXPECT_EQ(log_lines_with(log, "WARN"),
            "<stamp> WARN  app: web sandbox off, bwrap failed: bwrap: No permissions to create new namespace\n");
  // The space after the value pins it down: "=1 " matches the value 1 alone, and "= " further down
  // matches only an empty value.
  EXPECT_NE(log.find("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 "), std::string::npos) << log;

  // Already present, even empty: bwrap is not run and the value stays.
  fs::remove_all(box.home());
  // The proof of the first probe has to go, or its absence after the second run could not show
  // that bwrap was left alone.
  fs::remove(box.root() / "bwrap-ran");
  run = run_app(with(box.base_env(), {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="}));
  ASSERT_TRUE(reached_the_window(run)) << run.err;
  log = read_log(box.data_dir());
  EXPECT_FALSE(fs::exists(box.root() / "bwrap-ran"));
  EXPECT_EQ(log_lines_with(log, "WARN"), "");
  EXPECT_NE(log.find("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS= "), std::string::npos) << log;
}

}  // namespace
}  // namespace palomerine::app
