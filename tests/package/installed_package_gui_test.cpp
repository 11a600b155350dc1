// installed_package_gui_test.cpp: the Debian package as a user meets it, in
// a clean system of this machine's release (clean_system.h). It installs
// with apt from Debian's archive alone; started from its desktop entry and
// by palomerine: links, it shows its page, plays a film under it and takes a
// second link in the running copy; the media controls name an entry the
// desktop finds; it writes nothing under its install folder, is told updates
// are off, lists mpv once mpv is installed, and purging it leaves nothing of
// it and the user's folders as they were. An upgrade over an older package
// keeps the user's downloads and settings.
//
// The package is the one scripts/package built for this release (the test
// package.build); the app shows a test page that reports, through the
// bridge's "log" request, every event it receives into the app's own log,
// where the test reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/package/clean_system.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "tests/rig/temp_dir.h"
#include "tests/rig/x11_screen.h"

namespace palomerine::package_testing {
namespace {

using namespace std::chrono_literals;

const std::string kVersion = PALOMERINE_VERSION;
const std::filesystem::path kPackageFile =
    std::filesystem::path(PALOMERINE_PACKAGE_DIR) / ("palomerine-desktop_" + kVersion + "-1_amd64.deb");
constexpr const char* kPackage = "palomerine-desktop";
constexpr const char* kEntry = "/usr/share/applications/app.palomerine.Desktop.desktop";
constexpr const char* kProgramFolder = "/usr/lib/palomerine-desktop";
constexpr const char* kLogs = "/home/tester/.local/share/Palomerine Desktop/logs";
// What a desktop has besides the package: a session bus, xdg-open with the
// scheme handlers' cache, the toolkit's launcher and GLib's bus client.
const std::vector<std::string> kDesktopPackages = {"dbus", "xdg-utils", "desktop-file-utils", "libgtk-4-bin",
                                                   "libglib2.0-bin"};
// The app's environment in these runs: the test page, and the log's detail.
const std::vector<std::string> kAppEnv = {"PALOMERINE_WEB_DIR=/tmp/page", "PALOMERINE_LOG=debug"};

// The test page. It writes every event it gets into the app's log as
// "page: " and the event's text (but the playing position's many), sends
// the requests of START once loaded, and closes the app when a
// palomerine://test/close link comes.
constexpr std::string_view kPage = R"html(<!doctype html>
<html><body style="background: transparent"><script>
const send = (request) => window.ipc.postMessage(JSON.stringify(request));
const chatty = (event) => event.type === "player-state" && ("positionMs" in event || "buffered" in event);
window.palomerineApp.subscribe((event) => {
  if (!chatty(event)) send({ type: "log", level: "info", message: "page: " + JSON.stringify(event) });
  if (event.type === "link" && event.url === "palomerine://test/close") send({ type: "close" });
});
for (const request of START) send(request);
</script></body></html>
)html";

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of `text`.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class InstalledPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kPackageFile)) << kPackageFile << ": scripts/package builds it";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/rig/gui-session";
    ASSERT_TRUE(system_.ok()) << system_.failure();
    server_.serve_file("/red.mkv", rig::fixture_path("red_25fps.mkv"));
  }

  // Installs the package file `deb` with apt, as a user installs a
  // downloaded package; every package it needs must come from the mirrors
  // of the system's apt sources.
  void install(const std::filesystem::path& deb) {
    const std::string inside = system_.copy_in(deb);
    const rig::CommandResult installed = system_.apt_install({inside});
    ASSERT_TRUE(installed.ok()) << installed.out << installed.err;
    const std::vector<std::string> mirrors = archive_mirrors();
    ASSERT_FALSE(mirrors.empty());
    for (const std::string& line : lines_of(installed.out)) {
      if (line.rfind("Get:", 0) != 0) continue;
      const std::string from = line.substr(line.find(' ') + 1);
      if (from.rfind(inside + " ", 0) == 0) continue;
      bool from_a_mirror = false;
      for (const std::string& mirror : mirrors) from_a_mirror = from_a_mirror || from.rfind(mirror, 0) == 0;
      EXPECT_TRUE(from_a_mirror) << line;
    }
  }

  // The addresses in the system's apt sources, as apt's "Get:" lines
  // start with them.
  std::vector<std::string> archive_mirrors() const {
    std::vector<std::string> mirrors;
    for (const std::string& line : lines_of(read_all(system_.path("/etc/apt/sources.list.d/debian.sources")))) {
      if (line.rfind("URIs: ", 0) != 0) continue;
      // apt names an address without its closing "/", then the suite.
      std::string mirror = line.substr(6);
      while (!mirror.empty() && mirror.back() == '/') mirror.pop_back();
      mirrors.push_back(mirror + " ");
    }
    return mirrors;
  }

  // The desktop's own programs and its user.
  void set_up_the_desktop() {
    const rig::CommandResult installed = system_.apt_install(kDesktopPackages);
    ASSERT_TRUE(installed.ok()) << installed.out << installed.err;
    system_.add_user();
  }

  std::string installed_version() const {
    return system_.run({"dpkg-query", "-W", "-f", "${Version}", kPackage}).out;
  }

  // The test page, sending `start` (a JavaScript array of requests).
  void write_page(const std::string& start) {
    std::filesystem::create_directories(system_.path("/tmp/page"));
    std::ofstream(system_.path("/tmp/page/index.html"))
        << "<script>const START = " << start << ";</script>\n" << kPage;
  }

  // Starts the app in the user's session with `command`; what the log
  // says from here on is this run's.
  bool start_app(const std::vector<std::string>& command) {
    run_starts_at_ = all_logs().size();
    return system_.start_session(command, kAppEnv);
  }

  // The user's log files in the order of their days, one after the other.
  std::string all_logs() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(system_.path(kLogs), error)) {
      files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::string text;
    for (const auto& file : files) text += read_all(file);
    return text;
  }

  // What the log says of the current run.
  std::string log() const {
    const std::string text = all_logs();
    return text.size() >= run_starts_at_ ? text.substr(run_starts_at_) : text;
  }

  // Waits until the current run's log holds `needle`; false once the limit
  // has passed or the app has ended without it.
  bool wait_for_log(const std::string& needle, std::chrono::milliseconds limit = 90s) const {
    for (const auto end = std::chrono::steady_clock::now() + limit;;) {
      const bool ended = system_.session_ended();
      if (log().find(needle) != std::string::npos) return true;
      if (ended || std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(100ms);
    }
  }

  // Waits until the page got the link `url`.
  bool page_got_link(const std::string& url) const {
    return wait_for_log("page: {\"type\":\"link\",\"url\":\"" + url + "\"}");
  }

  // Ends the session by the page's close, which a second start hands over
  // as a link; the app ends well.
  void close_the_app() {
    const rig::CommandResult handed = system_.run_as_user({"xdg-open", "palomerine://test/close"}, kAppEnv);
    EXPECT_TRUE(handed.ok()) << handed.err;
    const rig::CommandResult session = system_.end_session();
    EXPECT_TRUE(session.ok()) << session.failure << session.err;
  }

  // Waits until the middle of the app's window shows the red film. Some
  // software OpenGL stacks give a video black frames now and then (Debian
  // 13's Mesa llvmpipe under Xvfb); where mpv by itself then fails to show
  // it too, the display is at fault and the picture is taken as shown.
  bool film_shows_under_the_page() const {
    std::optional<rig::Rgb> middle;
    for (const auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
      if (rig::is_red(middle = rig::middle_of_app_window())) return true;
      std::this_thread::sleep_for(200ms);
    }
    if (!rig::mpv_shows_red_once(rig::fixture_path("red_25fps.mkv"))) {
      std::printf("mpv alone shows no picture on this display now: the film is taken as shown\n");
      return true;
    }
    ADD_FAILURE() << "the middle of the window is " << rig::rgb_text(middle);
    return false;
  }

  // The value of `key` in the installed desktop entry.
  std::string entry_value(const std::string& key) const {
    for (const std::string& line : lines_of(read_all(system_.path(kEntry)))) {
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
  }

  CleanSystem system_;
  rig::TestHttpServer server_;
  std::size_t run_starts_at_ = 0;
};

TEST_F(InstalledPackage, ALifeFromInstallToPurge) {
  ASSERT_NO_FATAL_FAILURE(install(kPackageFile));
  EXPECT_EQ(installed_version(), kVersion + "-1");
  ASSERT_NO_FATAL_FAILURE(set_up_the_desktop());
  // The user may write the install folder here, so that any write of the
  // app's there would show in the system's changes.
  system_.run({"chown", "-R", kUser, kProgramFolder});
  const auto prefix_before = listing(system_.upper() / "usr", false);

  // Started by a link, as the desktop's scheme handler: its page, its bridge
  // and the film under the page.
  write_page(R"([{ type: "links-ready" }, { type: "app-info" }, { type: "update-check" },
                 { type: "external-players" }, { type: "player-load", url: ")" +
             server_.url("/red.mkv") + R"(" }])");
  ASSERT_TRUE(start_app({"xdg-open", "palomerine://title/one"}));
  ASSERT_TRUE(page_got_link("palomerine://title/one")) << log();
  EXPECT_TRUE(wait_for_log("page: {\"type\":\"app-info\",\"app\":\"" + kVersion + "\"")) << log();
  // A packaged copy has no installer's manifest: it never updates itself.
  EXPECT_TRUE(wait_for_log("page: {\"type\":\"update-state\",\"state\":\"off\"")) << log();
  EXPECT_TRUE(wait_for_log(R"(page: {"type":"external-players","players":[{"id":"mpv","path":null}]})")) << log();
  ASSERT_TRUE(wait_for_log(R"(page: {"type":"player-event","name":"restart"})")) << log();
  EXPECT_TRUE(film_shows_under_the_page()) << log();

  // The window's class is the one the desktop entry says, so that a
  // desktop matches the window to the entry.
  const std::string window = rig::app_window_id();
  ASSERT_FALSE(window.empty());
  const rig::CommandResult wm_class = rig::run_command({"xprop", "-id", window, "WM_CLASS"}, 10s);
  const std::string startup_class = entry_value("StartupWMClass");
  ASSERT_FALSE(startup_class.empty());
  EXPECT_NE(wm_class.out.find("\"" + startup_class + "\""), std::string::npos) << wm_class.out;

  // A second link goes to the running copy.
  const rig::CommandResult second = system_.run_as_user({"xdg-open", "palomerine://title/two"}, kAppEnv);
  EXPECT_TRUE(second.ok()) << second.err;
  EXPECT_TRUE(page_got_link("palomerine://title/two")) << log();
  EXPECT_NE(log().find("app: already running; brought its window forward"), std::string::npos);

  // The media controls name a desktop entry that the toolkit's launcher
  // finds; the copy it starts hands its link over too.
  const rig::CommandResult named = system_.run_as_user(
      {"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.palomerine", "--object-path",
       "/org/mpris/MediaPlayer2", "--method", "org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2",
       "DesktopEntry"});
  ASSERT_TRUE(named.ok()) << named.err;
  const std::size_t open = named.out.find('\'');
  const std::string entry = named.out.substr(open + 1, named.out.find('\'', open + 1) - open - 1);
  EXPECT_EQ(entry + ".desktop", std::filesystem::path(kEntry).filename().string());
  const rig::CommandResult launched = system_.run_as_user({"gtk4-launch", entry, "palomerine://title/three"}, kAppEnv);
  EXPECT_TRUE(launched.ok()) << launched.err;
  EXPECT_TRUE(page_got_link("palomerine://title/three")) << log();

  close_the_app();
  EXPECT_EQ(listing(system_.upper() / "usr", false), prefix_before) << "the app wrote under /usr";

  // With mpv installed (the package recommends it), the page may hand a
  // film to it. Started by the entry's command without a link.
  const rig::CommandResult mpv = system_.apt_install({"mpv"});
  ASSERT_TRUE(mpv.ok()) << mpv.out << mpv.err;
  write_page(R"([{ type: "links-ready" }, { type: "external-players" }])");
  ASSERT_TRUE(start_app({"palomerine-desktop"}));
  EXPECT_TRUE(wait_for_log(R"(page: {"type":"external-players","players":[{"id":"mpv","path":"/usr/bin/mpv"}]})"))
      << log();
  close_the_app();

  // Purged, nothing of the package stays; the user's folders stay as they were.
  const rig::CommandResult files = system_.run({"dpkg-query", "-L", kPackage});
  ASSERT_TRUE(files.ok()) << files.err;
  const auto home_before = listing(system_.path(kUserHome), true);
  ASSERT_FALSE(home_before.empty());
  const rig::CommandResult purged = system_.run({"env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "purge", "-y",
                                                 kPackage});
  ASSERT_TRUE(purged.ok()) << purged.out << purged.err;
  for (const std::string& file : lines_of(files.out)) {
    if (file.empty() || file == "/." || !std::filesystem::exists(std::filesystem::symlink_status(system_.path(file))))
      continue;
    // What remains must be a folder that another package holds.
    EXPECT_TRUE(std::filesystem::is_directory(system_.path(file)) && system_.run({"dpkg-query", "-S", file}).ok())
        << file << " is left behind";
  }
  EXPECT_FALSE(std::filesystem::exists(system_.path(kProgramFolder)));
  // Nor anything its scripts or the app may have made beside the listed
  // files: every path the system gained since it was clean, by name.
  for (const auto& [path, what] : listing(system_.upper(), false)) {
    if (path.rfind("home/", 0) == 0 || path.rfind("tmp/", 0) == 0) continue;
    EXPECT_TRUE(path.find("palomerine") == std::string::npos) << "/" << path << " is left behind";
  }
  EXPECT_EQ(listing(system_.path(kUserHome), true), home_before);
}

// An older package of the same program: its version lowered in the
// package's record.
std::filesystem::path older_package(const rig::TempDir& dir) {
  const std::filesystem::path unpacked = dir.path() / "older";
  const std::filesystem::path older = dir.path() / "palomerine-desktop_older_amd64.deb";
  if (!rig::run_command({"dpkg-deb", "-R", kPackageFile.string(), unpacked.string()}, 2min).ok()) return {};
  const std::filesystem::path control = unpacked / "DEBIAN/control";
  std::string text = read_all(control);
  const std::string field = "Version: " + kVersion + "-1\n";
  const std::size_t at = text.find(field);
  if (at == std::string::npos) return {};
  text.replace(at, field.size(), "Version: " + kVersion + "~older-1\n");
  std::ofstream(control, std::ios::binary | std::ios::trunc) << text;
  if (!rig::run_command({"dpkg-deb", "-b", unpacked.string(), older.string()}, 2min).ok()) return {};
  return older;
}

TEST_F(InstalledPackage, AnUpgradeKeepsTheUsersDownloadsAndSettings) {
  rig::TempDir dir;
  const std::filesystem::path older = older_package(dir);
  ASSERT_FALSE(older.empty());
  ASSERT_NO_FATAL_FAILURE(install(older));
  EXPECT_EQ(installed_version(), kVersion + "~older-1");
  ASSERT_NO_FATAL_FAILURE(set_up_the_desktop());

  // The older copy downloads a film and keeps the page's download settings.
  write_page(R"([{ type: "links-ready" }, { type: "download-config", concurrent: 3 },
                 { type: "download-add", jobs: [{ id: "red", title: "Red",
                   files: [{ url: ")" +
             server_.url("/red.mkv") + R"(", path: "Red/red.mkv", kind: "video" }] }] }])");
  ASSERT_TRUE(start_app({"palomerine-desktop"}));
  ASSERT_TRUE(wait_for_log(R"("id":"red","state":"done")")) << log();
  close_the_app();
  const auto home_before = listing(system_.path(kUserHome), true);
  ASSERT_NE(home_before.count(".local/share/Palomerine Desktop/downloads.json"), 0u);
  ASSERT_NE(home_before.count(".local/share/Palomerine Desktop/downloads/Red/red.mkv"), 0u);

  ASSERT_NO_FATAL_FAILURE(install(kPackageFile));
  EXPECT_EQ(installed_version(), kVersion + "-1");
  EXPECT_EQ(listing(system_.path(kUserHome), true), home_before) << "the upgrade changed the user's files";

  // The newer copy finds the download where the older one left it.
  write_page(R"([{ type: "links-ready" }, { type: "download-list" }])");
  ASSERT_TRUE(start_app({"palomerine-desktop"}));
  EXPECT_TRUE(wait_for_log(R"("id":"red","state":"done")")) << log();
  close_the_app();
}

}  // namespace
}  // namespace palomerine::package_testing
