// downloads_page_gui_test.cpp: downloads as the page meets them, through the
// real executable. The files come from a loopback server of their own: a job
// is added, paused, resumed and finished; another is cancelled while it
// downloads and keeps its part file; a third is deleted with its files. Then
// the files' server is stopped and the finished video plays from the disk.
// A second test kills the app while it downloads and starts it again: the
// store and the part file survive, and the next start resumes the file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/page_bridge.h"
#include "tests/rig/fixtures.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

// Helpers of both pages; FILES is filled in by the test.
constexpr std::string_view kDownloadHelpers = R"js(
const until = async (type, test, ms = 30000) => {
  const end = Date.now() + ms;
  for (;;) {
    const left = end - Date.now();
    if (left <= 0) return null;
    const event = await T.next(type, left);
    if (event === null || test(event)) return event;
  }
};
const jobIn = (event, id) => event.jobs.find((job) => job.id === id);
const stateIs = (id, state) => until("download-state", (event) => (jobIn(event, id) || {}).state === state);
const gone = (id) => until("download-state", (event) => jobIn(event, id) === undefined);
const moving = (id) => until("download-progress", (event) => event.id === id && event.bytes > 0);
const job = (id, name, video) => ({ id, title: "Title " + id, files: [
  { url: FILES + video, path: "Show/" + name + ".mkv", kind: "video", headers: { Referer: "https://page.example/" } },
  { url: FILES + "/sub.srt", path: "Show/" + name + ".srt", kind: "subtitle" }],
  texts: [{ path: "Show/" + name + ".json", text: JSON.stringify({ title: id }) }] });
const add = (jobs) => T.send({ type: "download-add", jobs });
)js";

constexpr std::string_view kLifeCycle = R"js(
// Added, paused while it downloads, resumed, finished.
let next = stateIs("a", "downloading");
add([job("a", "one", "/a.mkv")]);
await next;
await moving("a");
next = stateIs("a", "paused");
T.send({ type: "download-control", id: "a", action: "pause" });
await T.report("paused", JSON.stringify(jobIn(await next, "a")));
await T.served("/a-released");
next = stateIs("a", "done");
T.send({ type: "download-control", id: "a", action: "resume" });
const done = await next;
await T.report("finished", JSON.stringify(jobIn(done, "a")));

// Cancelled while it downloads: the job goes, its part file stays.
add([job("b", "two", "/slow.mkv")]);
await moving("b");
next = gone("b");
T.send({ type: "download-remove", id: "b", files: false });
await T.report("cancelled", String((await next) !== null));

// Finished, then deleted with its files.
next = stateIs("c", "done");
add([job("c", "three", "/c.mkv")]);
const third = jobIn(await next, "c").video;
next = gone("c");
T.send({ type: "download-remove", id: "c", files: true });
await T.report("deleted", String((await next) !== null));

// With the files' server stopped, the finished video plays from the disk;
// the deleted one is no download any more.
await T.report("stop-files", "");
await T.served("/files-stopped");
const refused = T.next("error");
T.send({ type: "player-load", url: third });
await T.report("refused", JSON.stringify(await refused));
const loaded = until("player-event", (event) => event.name === "loaded", 20000);
T.send({ type: "player-load", url: jobIn(done, "a").video });
await T.report("played", JSON.stringify(await loaded));
)js";

std::string page_with(std::string_view body, const std::string& files_origin) {
  std::string helpers(kDownloadHelpers);
  return bridge_page("const FILES = \"" + files_origin + "\";\n" + helpers + std::string(body));
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The start of each range request for `path`, in order ("" for none).
std::vector<std::string> ranges_of(const rig::TestHttpServer& server, const std::string& path) {
  std::vector<std::string> out;
  for (const auto& request : server.requests_for(path)) out.push_back(request.range);
  return out;
}

bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (ready()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return ready();
}

TEST(DownloadsPage, AddPauseResumeCancelDeleteAndPlayWithTheServerGone) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  sandbox.write_mpv_conf("ao=null\n");
  const std::string video_path = rig::fixture_path("h264_aac.mkv");
  const std::string video = file_text(video_path);
  ASSERT_GT(video.size(), 500'000u);
  const std::string subtitle = "1\n00:00:00,000 --> 00:00:02,000\nHello\n\n";

  auto files = std::make_unique<rig::TestHttpServer>();
  for (const char* name : {"/a.mkv", "/slow.mkv", "/c.mkv"}) files->serve_file(name, video_path);
  // The first holds part way until the page has paused it, however long the
  // pause takes to come; the second never ends here.
  files->behave("/a.mkv", {.hold_after = 200'000});
  files->behave("/slow.mkv", {.bytes_per_second = 50'000});
  files->serve_body("/sub.srt", subtitle, "text/plain");
  rig::TestHttpServer page;
  page.serve_body("/", page_with(kLifeCycle, files->origin()), "text/html");

  rig::CommandResult app;
  std::thread program([&] { app = run_app_on(sandbox, page.url("/"), {}, 200s); });
  std::vector<rig::RequestRecord> file_requests;
  // Paused: the resume gets the rest at once.
  wait_for_report(page, "paused", 60s);
  files->behave("/a.mkv", {});
  files->release_holds();
  page.serve_body("/a-released", "yes", "text/plain");
  if (wait_for_report(page, "stop-files", 120s)) {
    file_requests = files->requests();
    files.reset();
    page.serve_body("/files-stopped", "yes", "text/plain");
  }
  program.join();
  expect_page_done(app, page);
  const std::filesystem::path folder = sandbox.data_dir() / "downloads";
  const std::string show = (folder / "Show").string();

  // Paused part way, then finished with both files and the text.
  const std::string paused = first_report(page, "paused");
  EXPECT_EQ(paused.rfind(R"({"id":"a","state":"paused","bytes":)", 0), 0u) << paused;
  const std::uint64_t paused_at = std::strtoull(paused.c_str() + paused.find(R"("bytes":)") + 8, nullptr, 10);
  EXPECT_GT(paused_at, 0u) << paused;
  EXPECT_LT(paused_at, video.size()) << paused;
  EXPECT_EQ(first_report(page, "finished"), R"({"id":"a","state":"done","bytes":)" + std::to_string(video.size()) +
                                            R"(,"total":)" + std::to_string(video.size()) +
                                            R"(,"error":null,"video":")" + show + R"(/one.mkv","subtitles":[")" +
                                            show + R"(/one.srt"]})");
  EXPECT_TRUE(file_text(folder / "Show/one.mkv") == video);
  EXPECT_EQ(file_text(folder / "Show/one.srt"), subtitle);
  EXPECT_EQ(file_text(folder / "Show/one.json"), R"({"title":"a"})");
  EXPECT_FALSE(std::filesystem::exists(folder / "Show/one.mkv.part"));

  // The resume asked for the rest only, with the page's headers.
  std::vector<std::string> a_ranges;
  for (const auto& request : file_requests) {
    if (request.path != "/a.mkv") continue;
    a_ranges.push_back(request.range);
    EXPECT_EQ(request.header("Referer"), "https://page.example/");
  }
  ASSERT_GE(a_ranges.size(), 2u);
  EXPECT_EQ(a_ranges.front(), "");
  EXPECT_EQ(a_ranges.back().rfind("bytes=", 0), 0u) << a_ranges.back();
  EXPECT_NE(a_ranges.back(), "bytes=0-");

  // The cancelled job left its part file; the deleted one left nothing.
  EXPECT_EQ(first_report(page, "cancelled"), "true");
  EXPECT_TRUE(std::filesystem::exists(folder / "Show/two.mkv.part"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Show/two.mkv"));
  EXPECT_EQ(first_report(page, "deleted"), "true");
  for (const char* name : {"three.mkv", "three.srt", "three.json", "three.mkv.part"}) {
    EXPECT_FALSE(std::filesystem::exists(folder / "Show" / name)) << name;
  }

  EXPECT_EQ(first_report(page, "refused"),
            R"({"type":"error","message":"player-load: only http(s) urls and downloads play"})");
  EXPECT_EQ(first_report(page, "played"), R"({"type":"player-event","name":"loaded"})") << read_log(sandbox.data_dir());
  const std::string store = file_text(sandbox.data_dir() / "downloads.json");
  EXPECT_NE(store.find(R"("id":"a")"), std::string::npos) << store;
  EXPECT_EQ(store.find(R"("id":"b")"), std::string::npos) << store;
}

constexpr std::string_view kStartThenWait = R"js(
add([job("k", "kept", "/k.mkv")]);
const first = await moving("k");
await T.report("moving", String(first !== null));
await T.sleep(60000);  // killed before this ends
)js";

constexpr std::string_view kResumeAfterKill = R"js(
const done = stateIs("k", "done");
T.send({ type: "download-list" });
await T.report("resumed", JSON.stringify(jobIn(await done, "k")));
)js";

TEST(DownloadsPage, AKilledAppResumesItsDownloadOnTheNextStart) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  const std::string video_path = rig::fixture_path("h264_aac.mkv");
  const std::string video = file_text(video_path);
  rig::TestHttpServer files;
  files.serve_file("/k.mkv", video_path);
  files.behave("/k.mkv", {.bytes_per_second = 100'000});
  files.serve_body("/sub.srt", "1\n00:00:00,000 --> 00:00:01,000\nHi\n\n", "text/plain");
  rig::TestHttpServer page;
  page.serve_body("/", page_with(kStartThenWait, files.origin()), "text/html");
  const std::filesystem::path folder = sandbox.data_dir() / "downloads";
  const std::filesystem::path part = folder / "Show/kept.mkv.part";
  const std::filesystem::path pid_file = sandbox.root() / "app.pid";

  rig::CommandResult killed;
  std::thread program([&] { killed = run_app_noting_pid(sandbox, {"--web", page.url("/")}, pid_file); });
  const bool moving = wait_for_report(page, "moving", 60s);
  const bool some_bytes = wait_for([&] {
    std::error_code error;
    return std::filesystem::file_size(part, error) >= 100'000 && !error;
  }, 30s);
  const pid_t pid = noted_pid(pid_file);
  if (pid > 0) ::kill(pid, SIGKILL);
  program.join();
  ASSERT_TRUE(moving && some_bytes && pid > 0) << killed.err;
  EXPECT_EQ(first_report(page, "moving"), "true");

  // What the killed app left: its store with the job, and the part file.
  const std::uintmax_t kept = std::filesystem::file_size(part);
  EXPECT_LT(kept, video.size());
  const std::string store = file_text(sandbox.data_dir() / "downloads.json");
  EXPECT_NE(store.find(R"("id":"k")"), std::string::npos) << store;
  EXPECT_NE(store.find(R"("state":"downloading")"), std::string::npos) << store;

  // The next start carries on from the part file, unasked.
  files.behave("/k.mkv", {});
  files.clear_requests();
  page.clear_requests();
  page.serve_body("/", page_with(kResumeAfterKill, files.origin()), "text/html");
  const rig::CommandResult again = run_app_on(sandbox, page.url("/"), {}, 90s);
  expect_page_done(again, page);
  const std::string resumed = first_report(page, "resumed");
  EXPECT_EQ(resumed.rfind(R"({"id":"k","state":"done")", 0), 0u) << resumed;
  EXPECT_TRUE(file_text(folder / "Show/kept.mkv") == video);
  const std::vector<std::string> ranges = ranges_of(files, "/k.mkv");
  ASSERT_FALSE(ranges.empty());
  // It asks for what the part file did not hold at the kill, and only that.
  EXPECT_EQ(ranges.front(), "bytes=" + std::to_string(kept) + "-");
}

}  // namespace
}  // namespace palomerine::app::testing
