// shutdown_gui_test.cpp: the real executable closed while every service
// works: a download held mid-body by its server, Debian's mpv as the
// external player, presence shown by a stand-in chat client, and the media
// controls on a session bus of the test's own. A quit signal and the
// window's close each end it with status 0, with no thread of its own left
// running, no socket file left, the download list readable with the job to
// resume and its part file holding what the server sent. Seek previews still
// opening on a server that never answers end with the close as well.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/page_bridge.h"
#include "core/src/downloads/download_paths.h"
#include "core/src/downloads/download_store.h"
#include "core/tests/fake_chat_client.h"
#include "tests/rig/fixtures.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

// The server sends this much of the download, then holds the rest.
constexpr std::uint64_t kHeldAt = 150'000;
constexpr const char* kMprisName = "org.mpris.MediaPlayer2.palomerine";

constexpr std::string_view kEverythingRuns = R"js(
const moving = T.until("download-progress", (event) => event.id === "k" && event.bytes > 0);
T.send({ type: "download-add", jobs: [{ id: "k", title: "Kept",
  files: [{ url: FILES + "/k.mkv", path: "Show/kept.mkv", kind: "video" }], texts: [] }] });
await T.report("moving", String((await moving) !== null));
const loaded = T.until("player-event", (event) => event.name === "loaded" && event.external === true);
T.send({ type: "external-open", player: "mpv", title: "A film" });
T.send({ type: "player-load", url: FILES + "/v.mkv", external: true });
await T.report("external", String((await loaded) !== null));
const shown = T.until("discord-status", (event) => event.state === "connected");
T.send({ type: "presence", presence: { title: "A film", position: 0 } });
await T.report("presence", String((await shown) !== null));
await T.report("ready", "");
await T.sleep(60000);  // closed before this ends
)js";

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint64_t file_length(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  return error ? 0 : length;
}

// Every socket file below `folder`.
std::vector<std::string> sockets_below(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_socket(error)) found.push_back(it->path().string());
  }
  return found;
}

// A session bus of the test's own, for the media controls.
class BusDaemon {
 public:
  BusDaemon() {
    const rig::CommandResult started =
        rig::run_command({"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"}, 10s);
    std::istringstream lines(started.out);
    std::getline(lines, address_);
    lines >> pid_;
  }
  ~BusDaemon() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

  bool name_has_owner(const std::string& name) const {
    const rig::CommandResult asked = rig::run_command(
        {"env", "DBUS_SESSION_BUS_ADDRESS=" + address_, "gdbus", "call", "--session", "--dest",
         "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
         "org.freedesktop.DBus.NameHasOwner", name},
        10s);
    return asked.out.find("true") != std::string::npos;
  }

 private:
  std::string address_;
  pid_t pid_ = 0;
};

enum class CloseBy { Signal, Window };

void close_the_app(CloseBy how, pid_t pid) {
  if (how == CloseBy::Signal) {
    ::kill(pid, SIGTERM);
    return;
  }
  // The window manager's close, as its close button sends it.
  const std::string window = app_window_id(true);
  ASSERT_FALSE(window.empty());
  xdotool({"windowactivate", "--sync", window});
  xdotool({"key", "alt+F4"});
}

TEST(Shutdown, EveryServiceEndsCleanlyOnAQuitSignalAndOnTheWindowsClose) {
  SKIP_WITHOUT_DISPLAY();
  const std::string video_path = rig::fixture_path("h264_aac.mkv");
  const std::string video = file_text(video_path);
  ASSERT_GT(video.size(), kHeldAt);
  for (const CloseBy how : {CloseBy::Signal, CloseBy::Window}) {
    SCOPED_TRACE(how == CloseBy::Signal ? "SIGTERM" : "the window's close");
    AppSandbox sandbox;
    const std::filesystem::path runtime = sandbox.root() / "run";
    const std::filesystem::path tmp = sandbox.root() / "tmp";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(tmp);
    ::chmod(runtime.c_str(), 0700);
    const std::filesystem::path mpv_pids = sandbox.root() / "mpv-pids";
    write_script(sandbox.bin() / "mpv", "echo $$ >> '" + mpv_pids.string() +
                                            "'\nexec /usr/bin/mpv --no-config --vo=null --ao=null \"$@\"");
    const std::filesystem::path chat_socket = runtime / "discord-ipc-0";
    core::testing::FakeChatClient chat(chat_socket, [](std::uint32_t opcode, const std::string&) {
      if (opcode == 0) return core::testing::FakeChatClient::ok(opcode, "");
      return core::testing::FakeChatClient::Answer{
          core::testing::FakeChatClient::frame(1, R"({"cmd":"SET_ACTIVITY","data":null,"evt":null,"nonce":"1"})")};
    });
    const BusDaemon bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";

    rig::TestHttpServer files;
    files.serve_file("/k.mkv", video_path);
    files.behave("/k.mkv", {.hold_after = kHeldAt});
    files.serve_file("/v.mkv", video_path);
    rig::TestHttpServer page;
    page.serve_body("/", bridge_page("const FILES = \"" + files.origin() + "\";\n" + std::string(kEverythingRuns)),
                    "text/html");

    const std::filesystem::path pid_file = sandbox.root() / "app.pid";
    rig::CommandResult app;
    std::thread program([&] {
      app = run_app_noting_pid(sandbox, {"--web", page.url("/")}, pid_file,
                               {"TMPDIR=" + tmp.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                "DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    });
    const std::filesystem::path part = core::downloads::part_path(sandbox.data_dir() / "downloads/Show/kept.mkv");
    const bool ready = wait_for_report(page, "ready", 90s) && files.wait_for_holds(1, 30s);
    bool part_full = false;
    for (const auto end = std::chrono::steady_clock::now() + 30s; !part_full && std::chrono::steady_clock::now() < end;) {
      part_full = file_length(part) == kHeldAt;
      if (!part_full) std::this_thread::sleep_for(20ms);
    }
    bool mpris = false;
    for (const auto end = std::chrono::steady_clock::now() + 30s; !mpris && std::chrono::steady_clock::now() < end;) {
      mpris = bus.name_has_owner(kMprisName);
      if (!mpris) std::this_thread::sleep_for(100ms);
    }
    const pid_t pid = noted_pid(pid_file);
    if (ready && pid > 0) close_the_app(how, pid);
    if (!ready && pid > 0) ::kill(pid, SIGKILL);
    program.join();
    files.release_holds();
    ASSERT_TRUE(ready && pid > 0) << app.err;
    EXPECT_EQ(first_report(page, "moving"), "true");
    EXPECT_EQ(first_report(page, "external"), "true");
    EXPECT_EQ(first_report(page, "presence"), "true");
    EXPECT_TRUE(part_full);
    EXPECT_TRUE(mpris) << "the media controls never took their name";

    // It ended well, and its close stopped everything it had started.
    EXPECT_EQ(app.exit_code, 0) << app.err;
    const std::string log = read_log(sandbox.data_dir());
    EXPECT_NE(log.find("closing"), std::string::npos) << log;
    EXPECT_EQ(log_lines_with(log, "threads still running at exit"), "");
    EXPECT_EQ(log_lines_with(log, "did not end in time"), "");
    EXPECT_FALSE(bus.name_has_owner(kMprisName));
    // The chat client was asked last to show nothing.
    const std::vector<std::string> frames = chat.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_NE(frames.back().find(R"("activity":null)"), std::string::npos) << frames.back();
    // mpv ended with the app, and no socket file of either is left.
    pid_t mpv = 0;
    std::ifstream(mpv_pids) >> mpv;
    EXPECT_GT(mpv, 0);
    EXPECT_NE(::kill(mpv, 0), 0) << "mpv still runs";
    // (The runtime folder also holds what the web engine and GLib leave
    // there; only the program's own files count.)
    std::vector<std::string> left = sockets_below(tmp);
    for (const std::string& found : sockets_below(sandbox.data_dir())) left.push_back(found);
    for (const std::string& found : sockets_below(runtime)) {
      const std::string name = std::filesystem::path(found).lexically_relative(runtime).string();
      if (name.find("palomerine") != std::string::npos) left.push_back(found);
    }
    EXPECT_EQ(left, std::vector<std::string>{});

    // The list reads back, with the job to resume, and the part file holds
    // exactly what the server sent.
    const std::string store_text = file_text(sandbox.data_dir() / "downloads.json");
    EXPECT_TRUE(core::downloads::read_download_store(store_text).has_value()) << store_text;
    const core::downloads::StoreContents store =
        core::downloads::load_download_store(sandbox.data_dir() / "downloads.json", sandbox.root() / "none");
    ASSERT_EQ(store.jobs.size(), 1u) << store_text;
    EXPECT_EQ(store.jobs[0].job.id, "k");
    EXPECT_EQ(store.jobs[0].state, core::downloads::DownloadState::Queued) << store_text;
    EXPECT_EQ(file_text(part), video.substr(0, kHeldAt));
  }
}

// The page asks for previews of 50 videos in a row, as a pointer sweeping a
// list does, on a server that never answers: few open at once, each switch
// closes the one before, and the last is still opening at the quit signal.
// The close cancels what is opening and waits for it.
constexpr int kPreviewVideos = 50;
constexpr std::string_view kPreviewsOpening = R"js(
for (let i = 0; i < VIDEOS; i++) {
  T.send({ type: "player-thumbnail", url: FILES + "/preview-" + i + ".mkv", positionMs: 1000 });
}
await T.report("sent", "");
await T.sleep(60000);  // closed before this ends
)js";

TEST(Shutdown, PreviewsOpeningOnASilentServerEndWithTheClose) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  rig::TestHttpServer files;
  const std::string last = "/preview-" + std::to_string(kPreviewVideos - 1) + ".mkv";
  for (int i = 0; i < kPreviewVideos; ++i) {
    files.behave("/preview-" + std::to_string(i) + ".mkv", {.stall = rig::kMaxStall});
  }
  rig::TestHttpServer page;
  page.serve_body("/",
                  bridge_page("const FILES = \"" + files.origin() + "\";\nconst VIDEOS = " +
                              std::to_string(kPreviewVideos) + ";\n" + std::string(kPreviewsOpening)),
                  "text/html");

  const std::filesystem::path pid_file = sandbox.root() / "app.pid";
  rig::CommandResult app;
  std::thread program([&] { app = run_app_noting_pid(sandbox, {"--web", page.url("/")}, pid_file); });
  bool opening = wait_for_report(page, "sent", 90s);
  // The last video's opening has asked the server, which holds it.
  for (const auto end = std::chrono::steady_clock::now() + 30s;
       opening && files.requests_for(last).empty() && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(20ms);
  }
  opening = opening && !files.requests_for(last).empty();
  const pid_t pid = noted_pid(pid_file);
  if (pid > 0) ::kill(pid, opening ? SIGTERM : SIGKILL);
  program.join();
  ASSERT_TRUE(opening && pid > 0) << files.requests().size() << " requests\n" << app.err;

  EXPECT_EQ(app.exit_code, 0) << app.err;
  const std::string log = read_log(sandbox.data_dir());
  EXPECT_NE(log.find("closing"), std::string::npos) << log;
  EXPECT_EQ(log_lines_with(log, "threads still running at exit"), "");
  EXPECT_EQ(log_lines_with(log, "did not end in time"), "");
}

}  // namespace
}  // namespace palomerine::app::testing
