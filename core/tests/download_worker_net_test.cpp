// download_worker_net_test.cpp: one worker against the loopback server: the
// order of the files, resuming, the answers that restart, finish, retry or
// fail a file, redirects and what they may carry, stalls, a full disk and a
// link planted in the folder. Retry waits run on a clock that does not sleep.
#include "core/src/downloads/download_worker.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/src/os_error.h"
#include "base/src/owned.h"
#include "core/src/downloads/downloads_log.h"

#include "tests/rig/captured_log.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "tests/rig/refusing_port.h"
#include "tests/rig/scoped_env.h"
#include "tests/rig/socks_stand_in.h"
#include "tests/rig/temp_dir.h"
#include "tests/rig/unusable_proxies.h"

namespace palomerine::core::downloads {
namespace {

using bridge::DownloadFile;
using bridge::DownloadJob;
using bridge::DownloadKind;
using namespace std::chrono_literals;

// Virtual time: a sleep moves it on at once. `on_sleep` may set the StopFlag.
class FakeClock final : public RetryClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleep(std::chrono::steady_clock::duration duration) override {
    now_ += duration;
    slept += duration;
    if (on_sleep) on_sleep(slept);
  }
  std::chrono::steady_clock::duration slept{};
  std::function<void(std::chrono::steady_clock::duration)> on_sleep;

 private:
  std::chrono::steady_clock::time_point now_{};
};

std::string pattern_body(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return body;
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

struct WorkerRun {
  JobOutcome outcome;
  std::vector<DownloadMessage::Progress> progress;
};

std::string outcome_text(const JobOutcome& outcome) {
  if (std::holds_alternative<JobOutcome::Done>(outcome.value)) return "done";
  if (std::holds_alternative<JobOutcome::Stopped>(outcome.value)) return "stopped";
  return "failed: " + std::get<JobOutcome::Failed>(outcome.value).error;
}

class WorkerTest : public ::testing::Test {
 protected:
  WorkerRun run(DownloadJob job, base::HttpClientOptions options = quick()) {
    auto [sender, inbox] = base::make_channel<DownloadMessage>();
    auto client = base::make_http_client(std::move(options));
    EXPECT_TRUE(client.has_value());
    std::shared_ptr<const base::HttpClient> http;
    if (client.has_value()) http = std::move(client).value();
    WorkerStart start{std::move(job), dir_.path(), sender, std::move(http), stop_, clock_};
    std::vector<std::string> written;
    WorkerRun result{run_download_job(start, written), {}};
    for (auto message = inbox.try_recv(); message.has_value(); message = inbox.try_recv()) {
      if (auto* progress = std::get_if<DownloadMessage::Progress>(&message.value().value)) {
        result.progress.push_back(*progress);
      }
    }
    return result;
  }
  // The application's client with other time-outs: to connect, for a whole request.
  static base::HttpClientOptions timed(std::chrono::milliseconds connect, std::chrono::milliseconds whole) {
    base::HttpClientOptions options = download_http_options();
    options.connect_timeout = connect;
    options.timeout = whole;
    return options;
  }
  static base::HttpClientOptions quick() { return timed(2000ms, 5000ms); }
  static DownloadJob video_job(std::string url, std::string path = "Show/e1.mkv") {
    return {"e1", "E1", {{std::move(url), std::move(path), DownloadKind::Video, {}}}, {}};
  }
  std::string file(std::string_view relative) const { return rig::read_file((dir_.path() / relative).string()); }
  bool exists(std::string_view relative) const { return std::filesystem::exists(dir_.path() / relative); }

  rig::TestHttpServer server_;
  rig::TempDir dir_;
  StopFlag stop_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
};

TEST_F(WorkerTest, TextsFirstThenOtherFilesThenTheVideo) {
  server_.serve_body("/v.mkv", pattern_body(70'000));
  server_.serve_body("/e1.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
  DownloadJob job{"e1",
                  "E1",
                  {{server_.url("/v.mkv"), "Show/e1.mkv", DownloadKind::Video, {{"Referer", "https://page/"}}},
                   {server_.url("/e1.srt"), "Show/e1.srt", DownloadKind::Subtitle, {}}},
                  {{"Show/e1.json", "{\"title\":\"E1\"}"}}};
  const WorkerRun result = run(job);
  EXPECT_EQ(outcome_text(result.outcome), "done");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/e1.srt");
  EXPECT_EQ(requests[1].path, "/v.mkv");
  EXPECT_EQ(requests[1].header("Referer"), "https://page/");
  EXPECT_EQ(requests[1].header("User-Agent"), "Palomerine Desktop/0.28.0");
  EXPECT_EQ(requests[1].range, "");
  EXPECT_EQ(file("Show/e1.mkv"), pattern_body(70'000));
  EXPECT_EQ(file("Show/e1.json"), "{\"title\":\"E1\"}");
  EXPECT_FALSE(exists("Show/e1.mkv.part"));
  ASSERT_FALSE(result.progress.empty());
  EXPECT_EQ(result.progress.back().bytes, 70'000u);
  EXPECT_EQ(result.progress.back().total, 70'000u);

  // Everything is there: a second run asks nothing and reports the video whole.
  server_.clear_requests();
  write_text(dir_.path() / "Show/e1.json", "kept");
  const WorkerRun again = run(job);
  EXPECT_EQ(outcome_text(again.outcome), "done");
  EXPECT_TRUE(server_.requests().empty());
  ASSERT_EQ(again.progress.size(), 1u);
  EXPECT_EQ(again.progress[0].bytes, 70'000u);
  EXPECT_EQ(again.progress[0].total, 70'000u);
  EXPECT_EQ(file("Show/e1.json"), "kept");
}

TEST_F(WorkerTest, APartFileResumesOrRestartsAsTheServerAnswers) {
  const std::string body = pattern_body(5000);
  const struct {
    const char* name;
    std::size_t part;                 // bytes of the body already in the part file
    rig::PathBehaviour behaviour;
    std::vector<std::string> ranges;  // the Range header of each request
    std::chrono::seconds waited;
  } kCases[] = {
      {"206 from the offset", 1000, {}, {"bytes=1000-"}, 0s},
      {"200: the range was ignored", 1000, {.ignore_range = true}, {"bytes=1000-"}, 0s},
      {"416: the part file is whole", 5000, {}, {"bytes=5000-"}, 0s},
      {"206 from elsewhere: start over", 1000,
       {.headers = {{"Content-Range", "bytes 0-3999/5000"}}}, {"bytes=1000-", ""}, 2s},
      {"cut short: go on at once", 0, {.cut_after = 3000}, {"", "bytes=3000-"}, 0s},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_.path() / "Show");
    write_text(dir_.path() / "Show/e1.mkv.part", body.substr(0, c.part));
    server_.serve_body("/v.mkv", body);
    server_.behave("/v.mkv", c.behaviour);
    server_.clear_requests();
    EXPECT_EQ(outcome_text(run(video_job(server_.url("/v.mkv"))).outcome), "done");
    EXPECT_EQ(file("Show/e1.mkv"), body);
    std::vector<std::string> ranges;
    for (const auto& request : server_.requests()) ranges.push_back(request.range);
    EXPECT_EQ(ranges, c.ranges);
    EXPECT_EQ(clock_->slept, std::chrono::steady_clock::duration(c.waited));
    clock_->slept = {};
  }
}

TEST_F(WorkerTest, StatusErrorsRetryWithGrowingWaitsOrFailTheFile) {
  server_.serve_body("/v.mkv", pattern_body(1000));
  server_.behave("/v.mkv", {.fail_next = 6, .fail_status = 503});
  EXPECT_EQ(outcome_text(run(video_job(server_.url("/v.mkv"))).outcome), "failed: http status: 503");
  EXPECT_EQ(server_.requests().size(), 6u);
  EXPECT_EQ(clock_->slept, std::chrono::steady_clock::duration(2s + 5s + 15s + 30s + 60s));
  EXPECT_FALSE(exists("Show/e1.mkv.part") && !file("Show/e1.mkv.part").empty());

  // Five failures and then an answer: the file arrives after the last wait.
  clock_->slept = {};
  server_.clear_requests();
  server_.behave("/v.mkv", {.fail_next = 5, .fail_status = 429});
  EXPECT_EQ(outcome_text(run(video_job(server_.url("/v.mkv"))).outcome), "done");
  EXPECT_EQ(server_.requests().size(), 6u);
  EXPECT_EQ(file("Show/e1.mkv"), pattern_body(1000));

  const struct {
    int status;
    const char* outcome;
  } kFinal[] = {{403, "failed: The server answered 403"}, {404, "failed: The server answered 404"},
                {400, "failed: The server answered 400"}, {416, "failed: The server answered 416"}};
  for (const auto& c : kFinal) {
    SCOPED_TRACE(c.status);
    std::filesystem::remove_all(dir_.path() / "Show");
    server_.clear_requests();
    clock_->slept = {};
    server_.behave("/v.mkv", {.fail_next = 1, .fail_status = c.status});
    EXPECT_EQ(outcome_text(run(video_job(server_.url("/v.mkv"))).outcome), c.outcome);
    EXPECT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(clock_->slept, std::chrono::steady_clock::duration(0s));
  }
}

TEST_F(WorkerTest, AFailedSubtitleIsSkippedAndTheJobGoesOn) {
  server_.serve_body("/v.mkv", pattern_body(2000));
  DownloadJob job = video_job(server_.url("/v.mkv"));
  job.files.push_back({server_.url("/missing.srt"), "Show/e1.srt", DownloadKind::Subtitle, {}});
  EXPECT_EQ(outcome_text(run(job).outcome), "done");
  EXPECT_EQ(file("Show/e1.mkv"), pattern_body(2000));
  EXPECT_FALSE(exists("Show/e1.srt"));
  EXPECT_FALSE(exists("Show/e1.srt.part"));  // no byte of the error page reached a file
}

TEST_F(WorkerTest, RedirectsAreFollowedHereWithinLimitsAndOrigins) {
  rig::TestHttpServer other;
  server_.serve_body("/v.mkv", pattern_body(3000));
  other.serve_body("/v.mkv", pattern_body(3000));
  server_.behave("/here", {.redirect = rig::Redirect{302, "/v.mkv"}});
  server_.behave("/away", {.redirect = rig::Redirect{307, other.url("/v.mkv")}});
  for (int i = 0; i < 11; ++i) {
    server_.behave("/r" + std::to_string(i), {.redirect = rig::Redirect{302, "/r" + std::to_string(i + 1)}});
  }
  server_.behave("/file", {.redirect = rig::Redirect{302, "file:///etc/passwd"}});
  server_.behave("/ftp", {.redirect = rig::Redirect{301, "ftp://127.0.0.1/v.mkv"}});
  server_.behave("/gone", {.redirect = rig::Redirect{302, "/forbidden"}});
  server_.behave("/forbidden", {.fail_next = 100, .fail_status = 403});

  DownloadJob job = video_job(server_.url("/here"));
  job.files[0].headers = {{"Cookie", "session=1"}, {"Authorization", "Bearer t"}, {"Referer", "r"}};
  EXPECT_EQ(outcome_text(run(job).outcome), "done");
  ASSERT_EQ(server_.requests_for("/v.mkv").size(), 1u);
  EXPECT_EQ(server_.requests_for("/v.mkv")[0].header("Cookie"), "session=1");  // same origin

  std::filesystem::remove_all(dir_.path() / "Show");
  job.files[0].url = server_.url("/away");
  EXPECT_EQ(outcome_text(run(job).outcome), "done");
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].header("Cookie"), "");
  EXPECT_EQ(other.requests()[0].header("Authorization"), "");
  EXPECT_EQ(other.requests()[0].header("Referer"), "r");
  EXPECT_EQ(file("Show/e1.mkv"), pattern_body(3000));

  const struct {
    const char* path;
    const char* outcome;
    std::size_t requests;
  } kRefused[] = {
      {"/r0", "failed: too many redirects", 6 * 11},
      {"/file", "failed: bad uri: \"file:///etc/passwd\"", 6},
      {"/ftp", "failed: bad uri: \"ftp://127.0.0.1/v.mkv\"", 6},
      {"/gone", "failed: The server answered 403", 2},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.path);
    std::filesystem::remove_all(dir_.path() / "Show");
    server_.clear_requests();
    EXPECT_EQ(outcome_text(run(video_job(server_.url(c.path))).outcome), c.outcome);
    EXPECT_EQ(server_.requests().size(), c.requests);
    EXPECT_FALSE(exists("Show/e1.mkv"));
  }
}

TEST_F(WorkerTest, APauseEndsAWaitWithinOneSlice) {
  server_.serve_body("/v.mkv", "x");
  server_.behave("/v.mkv", {.fail_next = 100, .fail_status = 500});
  std::chrono::steady_clock::duration stop_at{};
  clock_->on_sleep = [&](std::chrono::steady_clock::duration slept) {
    if (slept >= 3s && !stop_->load()) {  // within the second wait
      stop_at = slept;
      stop_->store(true);
    }
  };
  EXPECT_EQ(outcome_text(run(video_job(server_.url("/v.mkv"))).outcome), "stopped");
  EXPECT_EQ(clock_->slept, stop_at);
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(WorkerTest, APauseEndsAStalledRequest) {
  server_.serve_body("/v.mkv", "x");
  server_.behave("/v.mkv", {.stall = 10s});
  std::thread pause([this] {
    server_.wait_for_requests(1, 5s);
    std::this_thread::sleep_for(100ms);
    stop_->store(true);
  });
  const auto began = std::chrono::steady_clock::now();
  const WorkerRun result = run(video_job(server_.url("/v.mkv")), timed(2000ms, 60'000ms));
  pause.join();
  EXPECT_EQ(outcome_text(result.outcome), "stopped");
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
}

TEST_F(WorkerTest, AStalledServerTimesOutAndIsRetried) {
  server_.serve_body("/v.mkv", pattern_body(100));
  server_.behave("/v.mkv", {.stall = 3s});
  const WorkerRun result = run(video_job(server_.url("/v.mkv")), timed(1000ms, 300ms));
  const std::string text = outcome_text(result.outcome);
  EXPECT_TRUE(text.starts_with("failed: ") && text.find("imed out") != std::string::npos) << text;
  EXPECT_EQ(server_.requests().size(), 6u);
}

// A proxy variable written so that no request can use it fails the file at
// once, naming the variable and what is wrong, with no wait and no request:
// waiting cannot mend it. A well-written proxy that refuses connections is a
// network failure, tried again. Neither the job's failure nor the log shows
// any of the user name and password (every piece of them starts with "Q").
TEST_F(WorkerTest, AProxyThatCannotBeUsedFailsAtOnceAndOneThatRefusesIsTriedAgain) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  ASSERT_NE(log, nullptr);
  const rig::ProxyVariablesUnset unset;
  const rig::RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const std::string port = std::to_string(refusing.port());
  struct Case {
    std::string proxy;
    std::string failure;  // its start
    std::size_t retries;
  };
  std::vector<Case> cases = {
      {"http://Qalice:Qsecret@127.0.0.1:" + port, "failed: Failed to connect to 127.0.0.1 port " + port + " ", 5},
      // An unescaped "/" in a password.
      {"Quser:Qab://Qcd@proxy.example:3128", "failed: the proxy in all_proxy is not used: its user name", 0},
      {"http://Quser:Q1234/Qrest@proxy.example:3128", "failed: the proxy in all_proxy is not used: its user name", 0},
      {"socks5h://Quser:Qp@Qss@proxy.example:3128", "failed: the proxy in all_proxy is not used: its user name", 0},
  };
  for (const rig::UnusableProxy& proxy : rig::kUnusableProxies) {
    cases.push_back({proxy.value, "failed: " + rig::proxy_refusal("all_proxy", proxy), 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    rig::ScopedEnv all_proxy{"all_proxy", c.proxy};
    (void)log->take();
    clock_->slept = {};
    const std::string text = outcome_text(run(video_job(server_.url("/v.mkv"))).outcome);
    EXPECT_TRUE(text.starts_with(c.failure)) << text;
    EXPECT_EQ(text.find('Q'), std::string::npos) << text;
    const std::vector<std::string> retries = log->take(base::LogLevel::Info, kDownloadsLogTarget);
    EXPECT_EQ(retries.size(), c.retries);
    for (const std::string& line : retries) EXPECT_EQ(line.find('Q'), std::string::npos) << line;
    EXPECT_EQ(clock_->slept > std::chrono::steady_clock::duration::zero(), c.retries > 0);
  }
  EXPECT_TRUE(server_.requests().empty());
}

// A desktop's SOCKS setting ("socks" is SOCKS4, for which libcurl looks the
// host up itself) and a SOCKS4a proxy (given the host's name) both carry a
// download to its end.
TEST_F(WorkerTest, ADownloadGoesThroughASocksProxy) {
  const rig::ProxyVariablesUnset unset;
  const std::string body = pattern_body(70'000);
  server_.serve_body("/v.mkv", body);
  for (const char* scheme : {"socks", "socks4a"}) {
    SCOPED_TRACE(scheme);
    rig::SocksStandIn socks;
    ASSERT_NE(socks.port(), 0);
    rig::ScopedEnv all_proxy{"all_proxy", socks.address(scheme)};
    const std::string path = std::string("Show/") + scheme + ".mkv";
    EXPECT_EQ(outcome_text(run(video_job(server_.url("/v.mkv"), path)).outcome), "done");
    EXPECT_TRUE(file(path) == body);
    const std::vector<rig::SocksStandIn::Request> asked = socks.requests();
    ASSERT_FALSE(asked.empty());
    for (const rig::SocksStandIn::Request& request : asked) {
      EXPECT_EQ(request.port, server_.port());
      EXPECT_EQ(request.by_name, std::string_view(scheme) == "socks4a");
    }
  }
}

// A download from a host that no_proxy names goes direct and finishes, even
// while http_proxy holds a value that is not used; one from a host it does
// not name fails at once with the variable's error, without a wait, and asks
// no one. So does one that a named host redirects there; its subtitle from
// there is skipped with the same error.
TEST_F(WorkerTest, AHostNoProxyNamesDownloadsWhateverTheProxyVariablesHold) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  ASSERT_NE(log, nullptr);
  const std::string body = pattern_body(1000);
  server_.serve_body("/v.mkv", body);
  const std::string other = "http://127.0.0.2:" + std::to_string(server_.port()) + "/v.mkv";
  server_.behave("/away", {.redirect = rig::Redirect{302, other}});
  rig::ScopedEnv no_proxy{"no_proxy", "127.0.0.1,localhost"};
  rig::ScopedEnv no_proxy_upper{"NO_PROXY", std::nullopt};
  rig::ScopedEnv http_proxy{"http_proxy", "http://us@er:pa@127.0.0.1:" + std::to_string(server_.port())};
  EXPECT_EQ(outcome_text(run(video_job(server_.url("/v.mkv"))).outcome), "done");
  EXPECT_TRUE(file("Show/e1.mkv") == body);

  const std::string refused =
      "the proxy in http_proxy is not used: its user name and password must write \"/\", \"?\", \"#\" and "
      "\"@\" as %2F, %3F, %23 and %40";
  DownloadJob direct = video_job(other, "Show/e2.mkv");
  direct.files.push_back({other, "Show/e2.srt", DownloadKind::Subtitle, {}});
  (void)log->take();
  EXPECT_EQ(outcome_text(run(direct).outcome), "failed: " + refused);
  EXPECT_EQ(outcome_text(run(video_job(server_.url("/away"), "Show/e3.mkv")).outcome), "failed: " + refused);
  std::vector<std::string> lines;
  for (const rig::LogRecord& record : log->take()) {
    if (record.target == kDownloadsLogTarget) lines.push_back(record.message);  // no "download retry in"
  }
  EXPECT_EQ(lines, std::vector<std::string>{"download e1: skipped Show/e2.srt: " + refused});
  EXPECT_EQ(clock_->slept, std::chrono::steady_clock::duration::zero());
  EXPECT_FALSE(exists("Show/e2.mkv") || exists("Show/e2.srt") || exists("Show/e3.mkv"));
  EXPECT_EQ(server_.requests().size(), 2u);  // the first download and the redirect
}

TEST_F(WorkerTest, ALinkPlantedInTheFolderLeadsNowhere) {
  rig::TempDir outside;
  std::filesystem::create_directory_symlink(outside.path(), dir_.path() / "Show");
  std::filesystem::create_symlink(outside.path() / "x.srt", dir_.path() / "e1.srt.part");
  server_.serve_body("/v.mkv", pattern_body(100));
  server_.serve_body("/e1.srt", "sub");
  DownloadJob job = video_job(server_.url("/v.mkv"));
  job.files.push_back({server_.url("/e1.srt"), "e1.srt", DownloadKind::Subtitle, {}});
  job.texts.push_back({"Show/e1.json", "{}"});
  EXPECT_EQ(outcome_text(run(job).outcome).substr(0, 8), "failed: ");  // the text's folder is a link
  job.texts.clear();
  const std::string outcome = outcome_text(run(job).outcome);
  EXPECT_TRUE(outcome.starts_with("failed: ")) << outcome;  // the video's folder is a link
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

TEST_F(WorkerTest, ANamedPipeAtAPartFileIsRefusedWithoutWaiting) {
  server_.serve_body("/v.mkv", pattern_body(100));
  server_.serve_body("/e1.srt", "sub");
  const std::string refused = "failed: " + base::os_error_text(ENXIO);  // a pipe nobody reads
  const struct {
    const char* pipe;
    std::string outcome;
  } kCases[] = {
      {"Show/e1.json.part", refused},
      {"Show/e1.srt.part", "done"},  // the subtitle is skipped, the video fetched
      {"Show/e1.mkv.part", refused},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pipe);
    std::filesystem::remove_all(dir_.path() / "Show");
    std::filesystem::create_directories(dir_.path() / "Show");
    const auto pipe = dir_.path() / c.pipe;
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    DownloadJob job = video_job(server_.url("/v.mkv"));
    job.files.push_back({server_.url("/e1.srt"), "Show/e1.srt", DownloadKind::Subtitle, {}});
    job.texts.push_back({"Show/e1.json", "{}"});
    std::promise<std::string> outcome;
    auto done = outcome.get_future();
    std::thread worker([&] { outcome.set_value(outcome_text(run(job).outcome)); });
    if (done.wait_for(60s) != std::future_status::ready) {
      // Held in the open: a reader lets it go on (the file is small enough
      // for the pipe's buffer), so that the test can end.
      const base::UniqueFd reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      worker.join();
      FAIL() << "the worker waited at the pipe";
    }
    worker.join();
    EXPECT_EQ(done.get(), c.outcome);
    EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
  }
}

TEST_F(WorkerTest, AFullDiskFailsTheVideoAndKeepsWhatWasWritten) {
  const auto mount_point = dir_.path() / "small";
  std::filesystem::create_directory(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  server_.serve_body("/v.mkv", pattern_body(1'000'000));
  server_.serve_body("/a.jpg", pattern_body(1000));
  DownloadJob job = video_job(server_.url("/v.mkv"), "small/e1.mkv");
  job.files.push_back({server_.url("/a.jpg"), "small/a.jpg", DownloadKind::Image, {}});
  const std::string outcome = outcome_text(run(job).outcome);
  EXPECT_EQ(outcome, "failed: No space left on device (os error 28)");
  EXPECT_EQ(file("small/a.jpg"), pattern_body(1000));
  EXPECT_FALSE(exists("small/e1.mkv"));
  ::umount2(mount_point.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace palomerine::core::downloads
