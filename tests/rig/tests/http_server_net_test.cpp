#include "tests/rig/http_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "base/src/owned.h"

namespace palomerine::rig {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using CurlEasy = base::Owned<CURL, curl_easy_cleanup>;
using CurlList = base::Owned<curl_slist, curl_slist_free_all>;

struct FetchOptions {
  std::string range{};
  bool follow = false;
  bool head = false;
  long timeout_ms = 10'000;
  std::string ca_file{};
  std::vector<std::string> headers{};  // "Name: value"
  std::optional<std::string> post{};
  bool path_as_is = false;
};

struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names, of the last answer
  std::string url;                             // after redirects
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "(absent)" : it->second;
  }
};

size_t on_body(char* data, size_t size, size_t n, void* out) {
  static_cast<Fetched*>(out)->body.append(data, size * n);
  return size * n;
}

size_t on_header(char* data, size_t size, size_t n, void* out) {
  auto& fetched = *static_cast<Fetched*>(out);
  std::string line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) fetched.headers.clear();  // a new answer after a redirect
  size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = line.find_first_not_of(' ', colon + 1);
    size_t end = line.find_last_not_of("\r\n");
    fetched.headers[name] = start <= end ? line.substr(start, end - start + 1) : "";
  }
  return size * n;
}

Fetched fetch(const std::string& url, const FetchOptions& options = {}) {
  Fetched out;
  CurlEasy curl(curl_easy_init());
  CurlList headers;
  for (const auto& h : options.headers) headers.reset(curl_slist_append(headers.release(), h.c_str()));
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, options.timeout_ms);
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, options.follow ? 1L : 0L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &out);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &out);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  if (!options.range.empty()) curl_easy_setopt(curl.get(), CURLOPT_RANGE, options.range.c_str());
  if (options.head) curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  if (options.path_as_is) curl_easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, 1L);
  if (options.post) curl_easy_setopt(curl.get(), CURLOPT_COPYPOSTFIELDS, options.post->c_str());
  if (!options.ca_file.empty()) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, options.ca_file.c_str());
  out.code = curl_easy_perform(curl.get());
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &out.status);
  char* effective = nullptr;
  curl_easy_getinfo(curl.get(), CURLINFO_EFFECTIVE_URL, &effective);
  if (effective) out.url = effective;
  return out;
}

// Bytes whose value tells their offset apart within 251 bytes.
std::string numbered_bytes(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

class HttpServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  TestHttpServer server;
};

// Single ranges of every form, clamped at the end; 416 past it. The library
// itself refuses a range it cannot parse; that answer is logged too.
TEST_F(HttpServerTest, AnswersByteRanges) {
  const std::string body = numbered_bytes(1000);
  server.serve_body("/v.bin", body);
  const struct {
    const char* range;
    long status;
    const char* content_range;  // nullptr: not checked
    size_t first, length;
  } kCases[] = {
      {"", 200, "(absent)", 0, 1000},
      {"0-99", 206, "bytes 0-99/1000", 0, 100},
      {"0-0", 206, "bytes 0-0/1000", 0, 1},
      {"990-2000", 206, "bytes 990-999/1000", 990, 10},
      {"900-", 206, "bytes 900-999/1000", 900, 100},
      {"-10", 206, "bytes 990-999/1000", 990, 10},
      {"-5000", 206, "bytes 0-999/1000", 0, 1000},
      {"1000-", 416, "bytes */1000", 0, 0},
      {"1000-1010", 416, "bytes */1000", 0, 0},
      {"-0", 416, "bytes */1000", 0, 0},
      {"0-1,5-6", 200, "(absent)", 0, 1000},  // several ranges: the whole body
      {"5-3", 416, nullptr, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("range ") + c.range);
    server.clear_requests();
    Fetched got = fetch(server.url("/v.bin"), {.range = c.range});
    EXPECT_EQ(got.code, CURLE_OK);
    EXPECT_EQ(got.status, c.status);
    if (c.content_range) {
      EXPECT_EQ(got.header("content-range"), c.content_range);
    }
    EXPECT_EQ(got.body, body.substr(c.first, c.length));
    server.wait_for_requests(1, 30s);  // the library logs its own answers after sending them
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].range, *c.range ? std::string("bytes=") + c.range : "");
    EXPECT_EQ(log[0].status, c.status);
    EXPECT_EQ(log[0].bytes_sent, c.length);
  }
  Fetched head = fetch(server.url("/v.bin"), {.range = "10-19", .head = true});
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.header("content-length"), "10");
  EXPECT_EQ(head.header("accept-ranges"), "bytes");
  EXPECT_EQ(server.requests().back().method, "HEAD");
  EXPECT_EQ(server.requests().back().bytes_sent, 0u);
}

// Files are read piecewise: a range across several pieces must come out whole.
TEST_F(HttpServerTest, ServesFilesAndFolders) {
  auto root = std::filesystem::temp_directory_path() / ("palomerine-rig-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "a");
  const std::string data = numbered_bytes(300'000);
  std::ofstream(root / "a" / "b.mkv", std::ios::binary) << data;
  std::ofstream(root / "secret.txt") << "no";
  server.serve_folder((root / "a").string());
  server.serve_file("/direct", (root / "a" / "b.mkv").string());

  Fetched ranged = fetch(server.url("/b.mkv"), {.range = "65530-200000"});
  EXPECT_EQ(ranged.status, 206);
  EXPECT_EQ(ranged.body, data.substr(65530, 134471));
  EXPECT_EQ(ranged.header("content-type"), "video/x-matroska");
  Fetched direct = fetch(server.url("/direct"));
  EXPECT_EQ(direct.status, 200);
  EXPECT_EQ(direct.body.size(), data.size());
  EXPECT_TRUE(direct.body == data);
  EXPECT_EQ(fetch(server.url("/missing.mkv")).status, 404);
  EXPECT_EQ(fetch(server.url("/../secret.txt"), {.path_as_is = true}).status, 404);
  EXPECT_EQ(server.requests_for("/missing.mkv").size(), 1u);
  std::filesystem::remove_all(root);
}

TEST_F(HttpServerTest, RedirectChainsAreFollowedAndLogged) {
  server.serve_body("/d", "end");
  server.behave("/a", {.redirect = Redirect{301, "/b"}});
  server.behave("/b", {.redirect = Redirect{302, server.url("/c")}});
  server.behave("/c", {.redirect = Redirect{307, "d"}});  // relative to /c

  Fetched hop = fetch(server.url("/a"));
  EXPECT_EQ(hop.status, 301);
  EXPECT_EQ(hop.header("location"), "/b");
  server.clear_requests();

  Fetched got = fetch(server.url("/a"), {.range = "0-1", .follow = true});
  EXPECT_EQ(got.status, 206);
  EXPECT_EQ(got.body, "en");
  EXPECT_EQ(got.url, server.url("/d"));
  std::vector<std::pair<std::string, int>> seen;
  for (const auto& r : server.requests()) seen.emplace_back(r.path, r.status);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"/a", 301}, {"/b", 302}, {"/c", 307}, {"/d", 206}}));
  EXPECT_EQ(server.requests().back().range, "bytes=0-1");
}

TEST_F(HttpServerTest, IgnoreRangeAnswersWholeBody) {
  server.serve_body("/v", "0123456789");
  server.behave("/v", {.ignore_range = true});
  Fetched got = fetch(server.url("/v"), {.range = "2-3"});
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "0123456789");
  EXPECT_EQ(got.header("content-range"), "(absent)");
  EXPECT_EQ(got.header("accept-ranges"), "(absent)");
}

TEST_F(HttpServerTest, FailsTheNextRequestsThenRecovers) {
  server.serve_body("/v", "ok");
  server.behave("/v", {.fail_next = 2, .fail_status = 503});
  std::vector<long> statuses;
  for (int i = 0; i < 3; ++i) statuses.push_back(fetch(server.url("/v")).status);
  EXPECT_EQ(statuses, (std::vector<long>{503, 503, 200}));
  // Setting the behaviour again starts counting anew; other paths are untouched.
  server.serve_body("/w", "ok");
  server.behave("/v", {.fail_next = 1, .fail_status = 404});
  EXPECT_EQ(fetch(server.url("/w")).status, 200);
  EXPECT_EQ(fetch(server.url("/v")).status, 404);
  EXPECT_EQ(fetch(server.url("/v")).body, "ok");
}

// The connection closes mid-body: the client sees fewer bytes than
// Content-Length announced.
TEST_F(HttpServerTest, CutShortClosesTheConnection) {
  const std::string body = numbered_bytes(200'000);
  server.serve_body("/v", body);
  server.behave("/v", {.cut_after = 100'000});
  Fetched whole = fetch(server.url("/v"));
  EXPECT_EQ(whole.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(whole.header("content-length"), "200000");
  EXPECT_EQ(whole.body, body.substr(0, 100'000));
  EXPECT_EQ(server.requests().back().bytes_sent, 100'000u);

  Fetched ranged = fetch(server.url("/v"), {.range = "1000-"});
  EXPECT_EQ(ranged.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(ranged.status, 206);
  EXPECT_EQ(ranged.body, body.substr(1000, 100'000));

  server.behave("/v", {.cut_after = 0});
  Fetched nothing = fetch(server.url("/v"));
  EXPECT_EQ(nothing.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(nothing.body, "");
}

// An answer held at its offset is counted until released, then finishes
// whole; meanwhile a ranged answer shorter than the hold passes.
TEST_F(HttpServerTest, HeldAnswersWaitForTheRelease) {
  const std::string body = numbered_bytes(200'000);
  server.serve_body("/v", body);
  server.behave("/v", {.hold_after = 70'000});
  Fetched whole;
  std::thread held([&] { whole = fetch(server.url("/v")); });
  ASSERT_TRUE(server.wait_for_holds(1, 30s));
  EXPECT_EQ(fetch(server.url("/v"), {.range = "150000-"}).body, body.substr(150'000));
  EXPECT_FALSE(server.wait_for_holds(2, 0ms));
  EXPECT_EQ(server.requests_for("/v").front().bytes_sent, 70'000u);
  server.release_holds();
  held.join();
  EXPECT_EQ(whole.body, body);
  EXPECT_FALSE(server.wait_for_holds(1, 0ms));  // the release starts a new count
}

TEST_F(HttpServerTest, StallDelaysTheAnswerOfThatPathOnly) {
  server.serve_body("/slow", "late");
  server.serve_body("/fast", "now");
  server.behave("/slow", {.stall = 300ms});
  auto start = Clock::now();
  Fetched late = fetch(server.url("/slow"));
  EXPECT_GE(Clock::now() - start, 300ms);
  EXPECT_EQ(late.body, "late");

  // A client time-out ends the wait; other paths answer meanwhile.
  server.behave("/slow", {.stall = 5s});
  start = Clock::now();
  Fetched timed_out = fetch(server.url("/slow"), {.timeout_ms = 300});
  EXPECT_EQ(timed_out.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_LT(Clock::now() - start, 3s);
  std::thread slow([&] { fetch(server.url("/slow"), {.timeout_ms = 2000}); });
  ASSERT_TRUE(server.wait_for_requests(3, 30s));
  start = Clock::now();
  EXPECT_EQ(fetch(server.url("/fast")).body, "now");
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(server.requests_for("/slow").back().status, 0);  // still stalled
  slow.join();
}

// Each held answer keeps a thread of the server until it is released; more
// of them than the machine has cores still leave the later requests heard.
TEST_F(HttpServerTest, ManyHeldAnswersDoNotKeepLaterRequestsWaiting) {
  constexpr int kClients = 20;
  server.serve_body("/v", "x");
  server.behave("/v", {.hold_after = 0});
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] { answered += fetch(server.url("/v"), {.timeout_ms = 60'000}).body == "x"; });
  }
  // Well inside kMaxStall, after which a hold lets go by itself.
  EXPECT_TRUE(server.wait_for_holds(kClients, kMaxStall / 2));
  server.release_holds();
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered, kClients);
}

// Destroying the server wakes a stalled request instead of waiting it out.
TEST(HttpServerShutdown, DestructorDoesNotWaitForStalls) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  auto server = std::make_unique<TestHttpServer>();
  server->serve_body("/v", "x");
  server->behave("/v", {.stall = 20s});
  Fetched got;
  std::thread client([&, url = server->url("/v")] { got = fetch(url, {.timeout_ms = 15'000}); });
  ASSERT_TRUE(server->wait_for_requests(1, 30s));
  auto start = Clock::now();
  server.reset();
  EXPECT_LT(Clock::now() - start, 3s);
  client.join();
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(got.status, 503);
}

TEST_F(HttpServerTest, ResponseHeadersCanBeAddedReplacedAndDropped) {
  server.serve_body("/v", numbered_bytes(1000), "video/mp4");
  server.behave("/v", {.headers = {{"X-Test", "1"}, {"content-type", "text/plain"},
                                   {"Content-Range", "bytes 0-9/1000"}},  // lies about the start
                       .drop_headers = {"Accept-Ranges"}});
  Fetched got = fetch(server.url("/v"), {.range = "500-509"});
  EXPECT_EQ(got.status, 206);
  EXPECT_EQ(got.header("x-test"), "1");
  EXPECT_EQ(got.header("content-type"), "text/plain");
  EXPECT_EQ(got.header("content-range"), "bytes 0-9/1000");
  EXPECT_EQ(got.header("accept-ranges"), "(absent)");
  EXPECT_EQ(got.body, numbered_bytes(1000).substr(500, 10));
}

TEST_F(HttpServerTest, LogsMethodTargetHeadersAndBody) {
  server.serve_body("/api", "{}", "application/json");
  Fetched got = fetch(server.url("/api?key=1"), {.headers = {"X-Probe: yes", "Referer: https://example.org/",
                                                             "Content-Type: application/json"},
                                                 .post = std::string("{\"a\":1}")});
  EXPECT_EQ(got.status, 200);
  auto log = server.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/api");
  EXPECT_EQ(log[0].target, "/api?key=1");
  EXPECT_EQ(log[0].header("x-probe"), "yes");
  EXPECT_EQ(log[0].header("REFERER"), "https://example.org/");
  EXPECT_EQ(log[0].header("REMOTE_ADDR"), "");
  EXPECT_EQ(log[0].body, "{\"a\":1}");
  EXPECT_EQ(log[0].bytes_sent, 2u);
  EXPECT_EQ(fetch(server.url("/nothing")).status, 404);
  EXPECT_EQ(server.requests().size(), 2u);
  server.clear_requests();
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(server.wait_for_requests(1, 50ms));
}

TEST_F(HttpServerTest, ParallelClientsAreAllLogged) {
  server.serve_body("/v", numbered_bytes(50'000));
  std::vector<std::thread> clients;
  std::atomic<int> good{0};
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&] {
      for (int j = 0; j < 5; ++j) good += fetch(server.url("/v"), {.range = "100-"}).body.size() == 49'900;
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(good, 40);
  auto log = server.requests();
  EXPECT_EQ(log.size(), 40u);
  for (const auto& r : log) EXPECT_EQ(r.bytes_sent, 49'900u);
}

TEST(HttpsServer, ServesWithTheTestCertificate) {
  if (!TestHttpServer::https_available()) GTEST_SKIP() << "cpp-httplib was built without TLS";
  curl_global_init(CURL_GLOBAL_DEFAULT);
  TestHttpServer server({.https = true});
  server.serve_body("/v", "secret");
  ASSERT_EQ(server.url("/v").rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_NE(server.certificate_pem().find("BEGIN CERTIFICATE"), std::string::npos);

  Fetched trusted = fetch(server.url("/v"), {.range = "1-2", .ca_file = server.certificate_path()});
  EXPECT_EQ(trusted.code, CURLE_OK);
  EXPECT_EQ(trusted.body, "ec");
  std::string by_name = "https://localhost:" + std::to_string(server.port()) + "/v";
  EXPECT_EQ(fetch(by_name, {.ca_file = server.certificate_path()}).body, "secret");
  EXPECT_EQ(fetch(server.url("/v")).code, CURLE_PEER_FAILED_VERIFICATION);  // the system's roots
}

}  // namespace
}  // namespace palomerine::rig
