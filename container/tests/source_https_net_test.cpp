// Remote sources over HTTPS with a caller's trust roots, and clones of a
// source read at the same time from other threads.
#include <thread>

#include <gtest/gtest.h>

#include "container/src/source.h"
#include "container/tests/temp_file.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "tests/rig/process.h"

namespace palomerine::container {
namespace {

using rig::TestHttpServer;

// Served bytes follow the pattern that the reads are checked against, so a range from the wrong
// offset cannot pass for the right one.
std::string pattern_text(std::uint64_t size) {
  const Bytes bytes = pattern(0, size);
  return std::string(bytes.begin(), bytes.end());
}

// A second self-signed certificate for 127.0.0.1, trusted by nobody.
std::string other_certificate(const TempFolder& folder) {
  const std::string cert = folder.path() + "/other.pem";
  const std::vector<std::string> argv = {
      "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
      "-keyout", folder.path() + "/other.key", "-days", "30", "-subj", "/CN=127.0.0.1",
      "-addext", "subjectAltName=IP:127.0.0.1", "-out", cert};
  const rig::CommandResult result = rig::run_command(argv, std::chrono::seconds(60));
  // A failure is recorded here with the command's output, and the caller then stops on the empty
  // text.
  EXPECT_TRUE(result.ok()) << rig::describe_command(argv, result);
  return rig::read_file(cert);
}

// Each call opens a new source, so no window filled under one bundle can answer for another.
std::string read_outcome(const std::string& url, std::optional<std::string> ca_bundle) {
  SourceOptions options;
  options.ca_bundle = std::move(ca_bundle);
  auto source = open_source(url, options);
  if (!source.has_value()) return container_error_fmt(source.error());
  auto read = source_read_at(source.value(), 0, 16);
  if (!read.has_value()) return container_error_fmt(read.error());
  // Comparing with all 16 bytes makes a short read count as misplaced too.
  return read.value() == pattern(0, 16) ? "16 bytes" : "misplaced bytes";
}

TEST(SourceHttps, TheBundleIsTheOnlyTrust) {
  // Asserted and not skipped: without HTTPS in the test server this check of trust would silently
  // not run.
  ASSERT_TRUE(TestHttpServer::https_available());
  TestHttpServer server(TestHttpServer::Options{.https = true});
  server.serve_body("/v.mkv", pattern_text(1000));
  TempFolder folder;
  const std::string own = server.certificate_pem();
  const std::string other = other_certificate(folder);
  ASSERT_FALSE(own.empty());
  ASSERT_FALSE(other.empty());

  EXPECT_EQ(read_outcome(server.url("/v.mkv"), own), "16 bytes");
  // The bundle may hold several certificates. The server's own is second here, so reading just the
  // first would fail.
  EXPECT_EQ(read_outcome(server.url("/v.mkv"), other + own), "16 bytes");
  // Neither another root nor the system's roots vouch for the server.
  for (const auto& bundle : {std::optional<std::string>(other), std::optional<std::string>()}) {
    const std::string outcome = read_outcome(server.url("/v.mkv"), bundle);
    // The text after this prefix differs with the reason, so just the common start is compared.
    EXPECT_EQ(outcome.rfind("http: SSL certificate problem", 0), 0u) << outcome;
  }
  // The two are the successful reads above.
  EXPECT_EQ(server.requests().size(), 2u);  // refused handshakes send no request
}

// Reads `count` ranges spread over the file; the number that came back right.
int read_ranges(Source& source, std::uint64_t first, int count) {
  int right = 0;
  for (int i = 0; i < count; ++i) {
    // Steps of 7919 are longer than the 4096 bytes read, so successive reads miss the window and
    // each needs a request. Offsets stay below 1,000,000, which leaves at least 48,577 bytes to
    // the end of the file.
    const std::uint64_t offset = (first + static_cast<std::uint64_t>(i) * 7919) % 1'000'000;
    auto read = source_read_at(source, offset, 4096);
    // The pattern is compared at the length that came back, so the size needs its own check: a
    // correct but short read must not count.
    if (read.has_value() && read.value() == pattern(offset, read.value().size()) &&
        read.value().size() == std::min<std::uint64_t>(4096, 1'048'576 - offset)) {
      ++right;
    }
  }
  return right;
}

TEST(SourceHttps, ClonesReadAtTheSameTimeFromOtherThreads) {
  TestHttpServer server(TestHttpServer::Options{.https = true});
  server.serve_body("/v.mkv", pattern_text(1'048'576));
  rig::PathBehaviour redirect;
  redirect.redirect = rig::Redirect{302, server.url("/v.mkv")};
  server.behave("/start", redirect);
  SourceOptions options;
  options.ca_bundle = server.certificate_pem();
  // Each source has its own budget. Together the four make 121 requests, so a budget shared
  // between them would run out.
  options.request_budget = 100;
  auto opened = open_source(server.url("/start"), options);
  ASSERT_TRUE(opened.has_value()) << container_error_fmt(opened.error());
  Source& source = opened.value();
  // Has to come before the cloning: this read follows the redirect and learns the size, and the
  // clones take over both.
  ASSERT_TRUE(source_read_at(source, 0, 16).has_value());

  std::vector<Source> clones;
  for (int i = 0; i < 3; ++i) {
    auto clone = source_clone(source);
    ASSERT_TRUE(clone.has_value()) << container_error_fmt(clone.error());
    EXPECT_EQ(clone.value().url, server.url("/v.mkv"));
    EXPECT_EQ(clone.value().initial_url, server.url("/start"));
    EXPECT_EQ(clone.value().known_size, 1'048'576u);
    // The vector may move its elements while it grows, so the threads that hold references to them
    // start after the last clone is in.
    clones.push_back(std::move(clone).value());
  }
  constexpr int kReads = 30;
  // One slot for each thread, so the results need no lock.
  std::vector<int> right(clones.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < clones.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, i] { right[i] = read_ranges(clones[i], 1000 * (i + 1), kReads); });
  }
  // The original reads on this thread while the clones are busy on theirs.
  const int original_right = read_ranges(source, 0, kReads);
  // Results and counters may be read from here on, once no thread writes them.
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(original_right, kReads);
  for (std::size_t i = 0; i < clones.size(); ++i) {
    EXPECT_EQ(right[i], kReads);
    EXPECT_EQ(clones[i].requests_made, static_cast<std::uint32_t>(kReads));
  }
  // Its 30 ranges and the first read; the clones began counting at zero.
  EXPECT_EQ(source.requests_made, static_cast<std::uint32_t>(kReads + 1));
  // Only the original's first read went by way of the redirect.
  EXPECT_EQ(server.requests_for("/start").size(), 1u);
  // The first read reached the target through the redirect, and 4 sources * 30 reads went there
  // directly: 121.
  EXPECT_EQ(server.requests_for("/v.mkv").size(), 1u + 4u * kReads);
}

}  // namespace
}  // namespace palomerine::container
