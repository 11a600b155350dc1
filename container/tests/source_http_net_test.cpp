// Remote reads of a source against the loopback test server, whose request
// log witnesses what went over the wire.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "container/src/source.h"
#include "container/tests/canned_server.h"
#include "container/tests/temp_file.h"
#include "tests/rig/http_server.h"
#include "tests/rig/refusing_port.h"

namespace palomerine::container {
namespace {

using rig::PathBehaviour;
using rig::TestHttpServer;
using namespace std::chrono_literals;

// Behaviours of the test server's paths.
PathBehaviour failing(int times, int status) {
  // The count runs down with each request to the path: failing(1, 403) lets the second request
  // through, while failing(2, 404) turns down two in a row.
  PathBehaviour behaviour;
  behaviour.fail_next = times;
  behaviour.fail_status = status;
  return behaviour;
}
PathBehaviour ignoring_range() {
  // The path answers 200 with its whole body whatever range was asked, so a source that trusted
  // the body alone would take the wrong bytes.
  PathBehaviour behaviour;
  behaviour.ignore_range = true;
  return behaviour;
}
PathBehaviour with_content_range(std::string value) {
  // Changes the header and leaves the body as it is, so the two can be made to disagree about
  // place or total.
  PathBehaviour behaviour;
  behaviour.headers = {{"Content-Range", std::move(value)}};
  return behaviour;
}
PathBehaviour without_content_range() {
  // Without this header nothing in the answer says which bytes of the file the body holds.
  PathBehaviour behaviour;
  behaviour.drop_headers = {"Content-Range"};
  return behaviour;
}
PathBehaviour redirecting(std::string location) {
  // The location goes out as given, so a test can pass a full URL, a bare path or a URL of another
  // scheme.
  PathBehaviour behaviour;
  behaviour.redirect = rig::Redirect{302, std::move(location)};
  return behaviour;
}
PathBehaviour stalling(std::chrono::milliseconds duration) {
  // For a time-out test the stall has to be well above the source's timeout, or the answer could
  // arrive first.
  PathBehaviour behaviour;
  behaviour.stall = duration;
  return behaviour;
}

// Bodies are made of the same pattern that outcome compares against, so byte n of a body equals
// byte n of pattern(0, size) and a read from the wrong place shows up.
std::string pattern_text(std::uint64_t size) {
  const Bytes bytes = pattern(0, size);
  return std::string(bytes.begin(), bytes.end());
}

// EXPECT is used since gtest's ASSERT macros return without a value and so do not compile in a
// function that returns a Source.
Source open_or_fail(const std::string& location, SourceOptions options = {}) {
  auto source = open_source(location, std::move(options));
  EXPECT_TRUE(source.has_value()) << container_error_fmt(source.error());
  return std::move(source).value();
}

// "N bytes" or the error text.
std::string outcome(Source& source, std::uint64_t offset, std::uint64_t len) {
  // Folds success, place and length into one string, so a single EXPECT_EQ checks all three.
  auto read = source_read_at(source, offset, len);
  if (!read.has_value()) return container_error_fmt(read.error());
  // The comparison uses the length that came back, not the one asked. A short read therefore
  // passes here as "8 bytes", and it is up to the caller to expect the right number.
  if (read.value() != pattern(offset, read.value().size())) return "misplaced bytes";
  return std::to_string(read.value().size()) + " bytes";
}

// Keeps the order of the server's log and joins path and range, as in "/v.mkv bytes=0-15", so a
// test can check which URL was asked for what, and when.
std::vector<std::string> ranges_asked(const TestHttpServer& server) {
  std::vector<std::string> ranges;
  for (const auto& record : server.requests()) ranges.push_back(record.path + " " + record.range);
  return ranges;
}

// The window holds the bytes of the last successful fetch. Each fetch replaces it, so the reads
// below depend on their order.
TEST(SourceHttp, RangedReadsGoThroughTheOneWindow) {
  TestHttpServer server;
  server.serve_body("/v.mkv", pattern_text(1000));
  Source source = open_or_fail(server.url("/v.mkv"));

  EXPECT_EQ(outcome(source, 0, 16), "16 bytes");
  // Nobody told the source the size: it was learnt from the total in the first answer, and the
  // clamping in the next read relies on it.
  EXPECT_EQ(source.known_size, 1000u);
  EXPECT_EQ(outcome(source, 950, 100), "50 bytes");  // clamped to the known end
  EXPECT_EQ(outcome(source, 960, 20), "20 bytes");   // inside the window
  EXPECT_EQ(outcome(source, 1000, 10), "0 bytes");   // at the end: nothing asked
  // The window starts at 950, so byte 949 is missing from it. The request is 949-950, both bytes,
  // and not just the missing one.
  EXPECT_EQ(outcome(source, 949, 2), "2 bytes");     // overlaps the window: asked whole
  EXPECT_EQ(ranges_asked(server),
            (std::vector<std::string>{"/v.mkv bytes=0-15", "/v.mkv bytes=950-999", "/v.mkv bytes=949-950"}));
  // Five reads made three requests: the one inside the window and the one at the end are not
  // counted.
  EXPECT_EQ(source.requests_made, 3u);
  // The 20 bytes served from the window are left out of the sum.
  EXPECT_EQ(source.bytes_fetched, 16u + 50u + 2u);
  EXPECT_GT(source.time_spent.count(), 0);
  // Without a redirect the current URL stays where it started.
  EXPECT_EQ(source.url, source.initial_url);
}

TEST(SourceHttp, LengthsFromSizeFieldsStayBounded) {
  TestHttpServer server;
  server.serve_body("/v.mkv", pattern_text(5000));
  Source source = open_or_fail(server.url("/v.mkv"));
  // The size is unknown: 2^60 is asked and only what arrives is held.
  EXPECT_EQ(outcome(source, 0, 1ull << 60), "5000 bytes");
  // Range ends are inclusive, so a read of 2^60 bytes from 0 ends at 2^60 - 1. With no known size
  // the length goes out unclamped.
  EXPECT_EQ(server.requests().at(0).range, "bytes=0-1152921504606846975");

  // The end of the range never wraps past 2^64 - 1.
  Source far = open_or_fail(server.url("/v.mkv"));
  (void)source_read_at(far, 10, UINT64_MAX);
  ASSERT_TRUE(server.wait_for_requests(2, 5s));  // an answer the library made may be logged late
  // Plain 64-bit arithmetic would give 10 + (2^64 - 1) - 1 = 8, an end before the start, so the
  // end is held at the largest value. Both sources share one server log, which puts this request
  // at index 1.
  EXPECT_EQ(server.requests().at(1).range, "bytes=10-18446744073709551615");
}

TEST(SourceHttp, ContentRangeTotals) {
  const struct {
    const char* name;
    PathBehaviour behaviour;
    // Empty means the size must stay unknown although the read itself succeeds.
    std::optional<std::uint64_t> known_size;
  } kCases[] = {
      {"a total", {}, 5000},
      {"an unknown total", with_content_range("bytes 0-15/*"), std::nullopt},
      {"a total with a plus", with_content_range("bytes 0-15/+7000"), 7000},
      {"a total that does not parse", with_content_range("bytes 0-15/lots"), std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new server for each case keeps one case's behaviour and log out of the next.
    TestHttpServer server;
    server.serve_body("/v.mkv", pattern_text(5000));
    server.behave("/v.mkv", c.behaviour);
    Source source = open_or_fail(server.url("/v.mkv"));
    EXPECT_EQ(outcome(source, 0, 16), "16 bytes");
    // The size comes from the header's word and not from the body: the case with 7000 is believed
    // although the server holds 5000 bytes.
    EXPECT_EQ(source.known_size, c.known_size);
  }
}

TEST(SourceHttp, AnswersOtherThanTheAskedRangeFail) {
  const struct {
    const char* name;
    PathBehaviour behaviour;
    // Offset 9000 lies past the 5000 bytes served, but a fresh source does not know the size yet.
    // It has to ask, and gets a 416 instead of an empty read.
    std::uint64_t offset;
    const char* error;
  } kCases[] = {
      {"range ignored", ignoring_range(), 0, "http: range answered 200 OK"},
      {"past the end", {}, 9000, "http: range answered 416 Range Not Satisfiable"},
      {"server error", failing(1, 503), 0, "http: range answered 503 Service Unavailable"},
      {"odd status", failing(1, 599), 0, "http: range answered 599 <unknown status code>"},
      {"bytes from elsewhere", with_content_range("bytes 10-25/5000"), 0,
       "http: range answered from byte 10 instead of 0"},
      {"no byte range", without_content_range(), 0, "http: range answered without a byte range"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server;
    server.serve_body("/v.mkv", pattern_text(5000));
    server.behave("/v.mkv", c.behaviour);
    Source source = open_or_fail(server.url("/v.mkv"));
    // The cases made with failing(1, ...) would succeed on a second try, so seeing their error
    // also shows that none was made.
    EXPECT_EQ(outcome(source, c.offset, 16), c.error);
    // A refused answer leaves the counters at zero and no window behind, so a later read cannot be
    // served from bytes that were turned down.
    EXPECT_EQ(source.requests_made, 0u);
    EXPECT_EQ(source.bytes_fetched, 0u);
    EXPECT_FALSE(source.window);
    // One request and no retry: the source is still at its initial URL, so there is no other place
    // to go back to.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(SourceHttp, AWholeFileAnsweredToARangeIsNotTaken) {
  // 64 MiB, so that a dropped transfer is visible in bytes_sent. A small body could fit into
  // socket buffers and count as sent in full before the client hangs up.
  constexpr std::uint64_t kSize = 64 << 20;
  TestHttpServer server;
  server.serve_body("/big.mkv", std::string(kSize, 'x'));
  server.behave("/big.mkv", ignoring_range());
  Source source = open_or_fail(server.url("/big.mkv"));
  const auto start = std::chrono::steady_clock::now();
  // The status alone decides: 200 is refused even though the first 16 bytes of the body would have
  // been the right ones.
  EXPECT_EQ(outcome(source, 0, 16), "http: range answered 200 OK");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_LT(server.requests().at(0).bytes_sent, kSize);  // the transfer was dropped
}

TEST(SourceHttp, BodyLengthsAgainstTheAskedLength) {
  // Range and body length are set apart from each other, while Content-Length matches the body.
  // The message is therefore well-formed HTTP and just the promised range can be wrong.
  const auto answer = [](const char* range, std::size_t body) {
    return std::string("HTTP/1.1 206 Partial Content\r\nContent-Range: ") + range +
           "\r\nContent-Length: " + std::to_string(body) + "\r\nConnection: close\r\n\r\n" +
           pattern_text(body);
  };
  CannedHttpServer longer(answer("bytes 0-15/5000", 32));
  Source source = open_or_fail(longer.url("/v.mkv"));
  // The header claims 0-15 and fits the question, but 32 bytes follow. The surplus fails the whole
  // read instead of being cut off.
  EXPECT_EQ(outcome(source, 0, 16), "http: range answered more than the 16 bytes asked");
  EXPECT_FALSE(source.window);
  EXPECT_EQ(source.known_size, 5000u);  // learnt before the body

  // The server may answer with less than was asked: 0-7 for a question of 0-15 starts at the right
  // byte, so it is accepted.
  CannedHttpServer shorter(answer("bytes 0-7/5000", 8));
  Source short_source = open_or_fail(shorter.url("/v.mkv"));
  EXPECT_EQ(outcome(short_source, 0, 16), "8 bytes");
  // Counts the bytes that arrived, not the 16 asked.
  EXPECT_EQ(short_source.bytes_fetched, 8u);
}

TEST(SourceHttp, RequestCarriesRangeThenThePageHeadersInOrder) {
  CannedHttpServer server(
      "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-103/5000\r\nContent-Length: 4\r\n"
      "Connection: close\r\n\r\nabcd");
  SourceOptions options;
  // X-B stands before X-A to show that the caller's order is kept and not sorted, and X-Empty
  // checks that a header without a value is still sent.
  options.headers = {{"X-B", "2"}, {"Referer", "https://page.example/"}, {"X-Empty", ""}, {"X-A", "1"}};
  Source source = open_or_fail(server.url("/v.mkv"), options);
  // The canned body is "abcd" and not the pattern, so outcome would report misplaced bytes. Here
  // it is enough that the read succeeds.
  ASSERT_TRUE(source_read_at(source, 100, 4).has_value());
  const std::string request = server.requests().at(0);
  // The leading line break ties the match to the start of a header line.
  const auto range = request.find("\r\nRange: bytes=100-103\r\n");
  ASSERT_NE(range, std::string::npos) << request;
  // Skips that line break and compares up to the blank line that ends the request, so a header
  // added after the caller's own would fail the test.
  EXPECT_EQ(request.substr(range + 2), "Range: bytes=100-103\r\nX-B: 2\r\nReferer: https://page.example/\r\n"
                                       "X-Empty:\r\nX-A: 1\r\n\r\n");
}

TEST(SourceHttp, UnfitHeadersAreRefusedBeforeAnythingIsSent) {
  TestHttpServer server;
  server.serve_body("/v.mkv", pattern_text(100));
  const struct {
    std::pair<std::string, std::string> header;
    const char* error;
  } kCases[] = {
      {{"X-Token", "a\r\nX-Injected: 1"}, "http: request header \"X-Token\" has CR, LF or NUL in its value"},
      {{"X-Token", "a\nb"}, "http: request header \"X-Token\" has CR, LF or NUL in its value"},
      {{"X-Token", std::string("a\0b", 3)}, "http: request header \"X-Token\" has CR, LF or NUL in its value"},
      {{"Bad Name", "v"}, "http: request header name \"Bad Name\" is not an HTTP token"},
      {{"X:Y", "v"}, "http: request header name \"X:Y\" is not an HTTP token"},
  };
  for (const auto& c : kCases) {
    SourceOptions options;
    // The unfit header comes second, after a good one: one bad entry is enough to refuse the whole
    // list, and the error names that entry.
    options.headers = {{"Referer", "https://page.example/"}, c.header};
    auto source = open_source(server.url("/v.mkv"), options);
    // The refusal comes from opening, so the caller learns of it before any read.
    ASSERT_FALSE(source.has_value());
    EXPECT_EQ(container_error_fmt(source.error()), c.error);
  }
  // All cases share this server, so one look at the log at the end covers them all.
  EXPECT_TRUE(server.requests().empty());
}

TEST(SourceHttp, RedirectsAndTheRetryAtTheInitialUrl) {
  TestHttpServer server;
  server.serve_body("/v.mkv", pattern_text(5000));
  // /start has no body of its own and serves as the initial URL, with /v.mkv as the target the
  // source should remember.
  server.behave("/start", redirecting(server.url("/v.mkv")));
  Source source = open_or_fail(server.url("/start"));

  EXPECT_EQ(outcome(source, 0, 16), "16 bytes");
  // After a successful read the source keeps the final URL, which saves the next read the detour.
  EXPECT_EQ(source.url, server.url("/v.mkv"));
  EXPECT_EQ(outcome(source, 100, 16), "16 bytes");  // straight to the target
  // The target fails once: one retry at the initial URL, counted as one read.
  server.behave("/v.mkv", failing(1, 403));
  // Three requests go out for this read: the target answers 403, /start redirects, and the target
  // then succeeds. requests_made rises by one, from 2 to 3.
  EXPECT_EQ(outcome(source, 200, 16), "16 bytes");
  EXPECT_EQ(source.requests_made, 3u);
  EXPECT_EQ(source.url, server.url("/v.mkv"));
  // Failing at both: the second error is the result and reads start over from
  // the initial URL.
  server.behave("/v.mkv", failing(2, 404));
  // The target answers 404, /start redirects back to it, and it answers 404 again, which uses up
  // both failures.
  EXPECT_EQ(outcome(source, 300, 16), "http: range answered 404 Not Found");
  // Dropping the remembered target lets the next read pick up a new one if the redirect has
  // changed.
  EXPECT_EQ(source.url, source.initial_url);
  EXPECT_EQ(source.requests_made, 3u);
  // Nine requests for four reads, against a requests_made of 3: the log counts what went over the
  // wire, the source counts reads that succeeded.
  EXPECT_EQ(ranges_asked(server),
            (std::vector<std::string>{"/start bytes=0-15", "/v.mkv bytes=0-15", "/v.mkv bytes=100-115",
                                      "/v.mkv bytes=200-215", "/start bytes=200-215", "/v.mkv bytes=200-215",
                                      "/v.mkv bytes=300-315", "/start bytes=300-315", "/v.mkv bytes=300-315"}));
}

TEST(SourceHttp, RedirectsStayOnHttpAndEnd) {
  TestHttpServer server;
  server.serve_body("/v.mkv", pattern_text(100));
  // Following this one would turn a remote answer into a read of a local file.
  server.behave("/file", redirecting("file:///etc/passwd"));
  server.behave("/loop", redirecting("/loop"));
  for (const char* path : {"/file", "/loop"}) {
    SCOPED_TRACE(path);
    Source source = open_or_fail(server.url(path));
    auto read = source_read_at(source, 0, 16);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, ContainerError::Kind::Http);
    // A chain that fails part of the way is not remembered as the place for the next read.
    EXPECT_EQ(source.url, source.initial_url);
  }
  // The redirect is refused after the first answer, and no retry follows, as the source never left
  // its initial URL.
  EXPECT_EQ(server.requests_for("/file").size(), 1u);
  EXPECT_EQ(server.requests_for("/loop").size(), 11u);  // the first and 10 redirects
}

TEST(SourceHttp, CredentialsStayWithTheInitialOrigin) {
  // Two servers running side by side have different origins, so the redirect from home to cdn
  // crosses from one to the other.
  TestHttpServer home;
  TestHttpServer cdn;
  cdn.serve_body("/v.mkv", pattern_text(5000));
  home.behave("/v.mkv", redirecting(cdn.url("/v.mkv")));
  SourceOptions options;
  // Referer is there for contrast: it is not a credential and has to reach both servers.
  options.headers = {{"Authorization", "Bearer t0ken"}, {"Cookie", "s=1"}, {"Referer", "https://page.example/"}};
  Source source = open_or_fail(home.url("/v.mkv"), options);
  EXPECT_EQ(outcome(source, 0, 16), "16 bytes");
  EXPECT_EQ(outcome(source, 100, 16), "16 bytes");  // now straight to the other origin

  const auto home_request = home.requests().at(0);
  EXPECT_EQ(home_request.header("Authorization"), "Bearer t0ken");
  EXPECT_EQ(home_request.header("Cookie"), "s=1");
  // One request came by the redirect and one went directly. The second matters as well, since the
  // remembered URL now points at the other origin without any redirect to trigger the check.
  ASSERT_EQ(cdn.requests().size(), 2u);
  for (const auto& request : cdn.requests()) {
    EXPECT_EQ(request.header("Authorization"), "");
    EXPECT_EQ(request.header("Cookie"), "");
    EXPECT_EQ(request.header("Referer"), "https://page.example/");
  }
}

TEST(SourceHttp, BudgetsStopRequestsBeforeTheyAreSent) {
  TestHttpServer server;
  server.serve_body("/v.mkv", pattern_text(5000));
  SourceOptions options;
  options.request_budget = 1;
  options.byte_budget = 1000;
  Source source = open_or_fail(server.url("/v.mkv"), options);
  // Uses up the single request and leaves bytes 0 to 499 in the window.
  EXPECT_EQ(outcome(source, 0, 500), "500 bytes");
  EXPECT_EQ(outcome(source, 600, 16), "read budget spent");
  EXPECT_EQ(outcome(source, 100, 16), "16 bytes");  // inside the window
  // The refused read at 600 left no trace in the log.
  EXPECT_EQ(server.requests().size(), 1u);

  // Each limit gets its own source, with the earlier limit lifted, so a refusal can come from just
  // one of them.
  options.request_budget.reset();
  Source bytes = open_or_fail(server.url("/v.mkv"), options);
  EXPECT_EQ(outcome(bytes, 0, 600), "600 bytes");
  // 600 fetched + 401 asked = 1001, one over the budget.
  EXPECT_EQ(outcome(bytes, 1000, 401), "read budget spent");
  // 600 + 400 = 1000 lands on the budget and is allowed: the limit itself may be reached.
  EXPECT_EQ(outcome(bytes, 1000, 400), "400 bytes");
  EXPECT_EQ(server.requests().size(), 3u);

  options.byte_budget.reset();
  options.deadline = std::chrono::steady_clock::now() + 300ms;
  Source late = open_or_fail(server.url("/v.mkv"), options);
  EXPECT_EQ(outcome(late, 0, 16), "16 bytes");
  // Waits for the very moment the source checks against, so the next read is sure to come after
  // it.
  std::this_thread::sleep_until(*options.deadline);
  EXPECT_EQ(outcome(late, 100, 16), "read budget spent");
  // Bytes 4 to 11 are in the window of 0 to 15, and a passed deadline does not stop reads from
  // memory.
  EXPECT_EQ(outcome(late, 4, 8), "8 bytes");
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(SourceHttp, TimeOutsEndStalledAndDeadServers) {
  TestHttpServer server;
  server.serve_body("/v.mkv", pattern_text(5000));
  // The stall is far longer than the 300 ms timeout, so ending within 3 s means the timeout did it
  // and not the answer.
  server.behave("/v.mkv", stalling(10s));
  SourceOptions options;
  options.timeout = 300ms;
  Source source = open_or_fail(server.url("/v.mkv"), options);
  const auto start = std::chrono::steady_clock::now();
  const std::string error = outcome(source, 0, 16);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  // Compares the start of the text, as what follows depends on how long the wait took.
  EXPECT_EQ(error.rfind("http: Operation timed out after", 0), 0u) << error;
  EXPECT_EQ(source.requests_made, 0u);

  // Stays alive until the end of the test, so the port is held while the source tries it.
  const rig::RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  Source dead = open_or_fail("http://127.0.0.1:" + std::to_string(refusing.port()) + "/v.mkv");
  const std::string refused = outcome(dead, 0, 16);
  EXPECT_EQ(refused.rfind("http: Failed to connect to 127.0.0.1 port", 0), 0u) << refused;
}


TEST(SourceHttp, CancellingEndsAReadInFlightAndRefusesTheNext) {
  TestHttpServer server;
  server.serve_body("/v.mkv", pattern_text(5000));
  PathBehaviour holding;
  holding.hold_after = 0;
  server.behave("/v.mkv", holding);
  // Shared ownership lets the test, the source and its clone all look at one flag, and atomic lets
  // one thread set it while another reads.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  SourceOptions options;
  options.timeout = 10min;  // only the cancel can end the read
  options.cancel = cancel;
  Source source = open_or_fail(server.url("/v.mkv"), options);
  // Cloned before the cancel, so the later refusal can come from nothing but the shared flag.
  Source clone = source_clone(source).value();

  std::string error;
  std::thread reader([&] { error = outcome(source, 0, 16); });
  // Waiting for the hold makes sure that the request has reached the server. A flag set earlier
  // would test a refusal before sending, not a read in flight.
  ASSERT_TRUE(server.wait_for_holds(1, 20s));
  cancel->store(true);
  // The reader thread writes error and uses source, so both may be looked at again just after the
  // join.
  reader.join();
  EXPECT_EQ(error, "http: cancelled");
  // The clone shares the flag; a cancelled source asks nothing more.
  EXPECT_EQ(outcome(clone, 0, 16), "http: cancelled");
  // The one request is the reader's; the clone was turned down before it sent anything.
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace palomerine::container
