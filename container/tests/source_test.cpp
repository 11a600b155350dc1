// The window, the budgets and the counters of a source, over local files.
#include "container/src/source.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "container/tests/temp_file.h"
#include "tests/rig/fixtures.h"

namespace palomerine::container {
namespace {

using std::chrono::steady_clock;

Source open_or_fail(const std::string& location, SourceOptions options = {}) {
  auto source = open_source(location, std::move(options));
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
  EXPECT_TRUE(source.has_value());
  return std::move(source).value();
}

std::string read_error(Source& source, std::uint64_t offset, std::uint64_t len) {
  auto read = source_read_at(source, offset, len);
  // A success is turned into text as well, so refusals and lengths are compared in the same way.
  // The bytes themselves are not checked here.
  return read.has_value() ? "read " + std::to_string(read.value().size()) + " bytes"
                          : container_error_fmt(read.error());
}

TEST(Source, OpenTouchesNothing) {
  // The folder does not exist and opening still succeeds: a missing file shows at the first read.
  Source source = open_or_fail("/no/such/folder/v.mkv");
  EXPECT_EQ(source.url, "/no/such/folder/v.mkv");
  EXPECT_EQ(source.initial_url, source.url);
  EXPECT_FALSE(source.known_size);
  EXPECT_FALSE(source.window);
  EXPECT_EQ(source.requests_made, 0u);
  EXPECT_EQ(source.bytes_fetched, 0u);
}

TEST(Source, ReadsInsideTheWindowComeFromMemory) {
  TempFolder folder;
  const std::string file = folder.write("v.mkv", 4096);
  Source source = open_or_fail(file);
  auto probe = source_read_at(source, 1000, 1000);
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe.value(), pattern(1000, 1000));
  EXPECT_EQ(source.known_size, 4096u);
  // The window now covers bytes 1000 to 1999.
  EXPECT_EQ(source.window_offset, 1000u);
  EXPECT_EQ(source.requests_made, 1u);
  EXPECT_EQ(source.bytes_fetched, 1000u);

  // With the file gone, only the window can answer.
  std::filesystem::remove(file);
  // The cases touch both edges: 1984 + 16 = 2000 ends exactly at the window's end, and the two
  // empty reads sit on its end and its start.
  for (const auto& [offset, len] : {std::pair{1000, 1000}, {1500, 16}, {1984, 16}, {2000, 0}, {1000, 0}}) {
    auto read = source_read_at(source, offset, len);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read.value(), pattern(offset, len));
  }
  // Answers from memory count neither as requests nor as bytes.
  EXPECT_EQ(source.requests_made, 1u);
  EXPECT_EQ(source.bytes_fetched, 1000u);
  // One byte on either side goes to the file for all its bytes.
  EXPECT_EQ(read_error(source, 1985, 16), "http: No such file or directory");
  EXPECT_EQ(read_error(source, 999, 16), "http: No such file or directory");
  EXPECT_EQ(source.requests_made, 1u);
  // A failed read keeps the old window, so its bytes can still be served.
  EXPECT_EQ(source.window_offset, 1000u);
}

TEST(Source, ClampsToTheKnownSize) {
  TempFolder folder;
  Source source = open_or_fail(folder.write("v.mkv", 1000));
  // Clamping needs a known size, and this first read supplies it.
  ASSERT_TRUE(source_read_at(source, 0, 16).has_value());
  ASSERT_EQ(source.known_size, 1000u);

  // 950 + 100 would end at 1050, so 50 bytes are left of the 100.
  auto tail = source_read_at(source, 950, 100);
  ASSERT_TRUE(tail.has_value());
  EXPECT_EQ(tail.value(), pattern(950, 50));
  EXPECT_EQ(source.bytes_fetched, 16u + 50u);
  // At or past the end: nothing, and nothing counted.
  for (const std::uint64_t offset : {std::uint64_t{1000}, std::uint64_t{5000}, UINT64_MAX}) {
    auto past = source_read_at(source, offset, 10);
    ASSERT_TRUE(past.has_value());
    EXPECT_TRUE(past.value().empty());
  }
  EXPECT_EQ(source.requests_made, 2u);
  // The empty reads did not replace the window of the tail read.
  EXPECT_EQ(source.window_offset, 950u);
  // A length of 2^64 - 1 is clamped to what the file holds.
  auto rest = source_read_at(source, 10, UINT64_MAX);
  ASSERT_TRUE(rest.has_value());
  // 1000 - 10 = 990 bytes. Adding the length to the offset would have wrapped to 9.
  EXPECT_EQ(rest.value(), pattern(10, 990));
}

TEST(Source, BudgetsRefuseReadsOutsideTheWindowOnly) {
  TempFolder folder;
  const std::string file = folder.write("v.mkv", 1000);

  SourceOptions by_requests;
  by_requests.request_budget = 2;
  Source source = open_or_fail(file, by_requests);
  EXPECT_EQ(read_error(source, 0, 100), "read 100 bytes");
  EXPECT_EQ(read_error(source, 200, 100), "read 100 bytes");
  EXPECT_EQ(read_error(source, 400, 100), "read budget spent");
  // 250 + 50 = 300 is just where the window of 200 to 299 ends, so the spent budget does not
  // matter.
  EXPECT_EQ(read_error(source, 250, 50), "read 50 bytes");    // inside the window
  EXPECT_EQ(read_error(source, 250, 51), "read budget spent");  // one byte past it
  // The end of the file is checked before the budget: there is nothing to fetch, so nothing can be
  // refused.
  EXPECT_EQ(read_error(source, 1000, 1), "read 0 bytes");       // past the known end
  EXPECT_EQ(source.requests_made, 2u);

  // Failed reads use up no budget.
  Source missing = open_or_fail(folder.path() + "/gone.mkv", by_requests);
  // With a budget of two, the third try would say "read budget spent" if failures counted.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read_error(missing, 0, 10), "http: No such file or directory");
  EXPECT_EQ(missing.requests_made, 0u);

  SourceOptions past_deadline;
  // Already reached by the time of the read, so the very first one is refused.
  past_deadline.deadline = steady_clock::now();
  Source late = open_or_fail(file, past_deadline);
  EXPECT_EQ(read_error(late, 0, 10), "read budget spent");
  // The file exists, and the unknown size shows that the refusal came before it was looked at.
  EXPECT_FALSE(late.known_size);

  SourceOptions future_deadline;
  // The counterpart: a deadline that lies ahead does not get in the way.
  future_deadline.deadline = steady_clock::now() + std::chrono::minutes(10);
  Source early = open_or_fail(file, future_deadline);
  EXPECT_EQ(read_error(early, 0, 10), "read 10 bytes");
}

TEST(Source, ByteBudgetCountsTheAskedLengthAfterClamping) {
  TempFolder folder;
  const std::string file = folder.write("v.mkv", 1000);
  SourceOptions options;
  options.byte_budget = 100;

  // Size unknown: 90 fetched + 20 asked is over, however little the file holds.
  Source unknown = open_or_fail(file, options);
  // The counter is set by hand to bring the source near its limit without real reads.
  unknown.bytes_fetched = 90;
  EXPECT_EQ(read_error(unknown, 995, 20), "read budget spent");
  // 90 + 10 = 100 just fits the budget. Then the 5 bytes that exist are added, giving 95: the
  // check uses the length asked, the counter the length received.
  EXPECT_EQ(read_error(unknown, 995, 10), "read 5 bytes");
  EXPECT_EQ(unknown.bytes_fetched, 95u);

  // Size known: the read is clamped to the 5 bytes left first, and goes ahead.
  Source known = open_or_fail(file, options);
  known.bytes_fetched = 90;
  known.known_size = 1000;
  // 1000 - 995 leaves 5 bytes, and 90 + 5 = 95 is within the budget, where the same question with
  // an unknown size was refused.
  EXPECT_EQ(read_error(known, 995, 20), "read 5 bytes");
  // Clamped to the file's 1000 bytes, the read is still far over what is left of the budget.
  EXPECT_EQ(read_error(known, 0, UINT64_MAX), "read budget spent");
}

TEST(Source, CountersAddUpSuccessfulReads) {
  TempFolder folder;
  Source source = open_or_fail(folder.write("v.mkv", 300'000));
  // The offsets lie further apart than the length read, so no read can be answered from the window
  // of the one before.
  for (const std::uint64_t offset : {0, 100'000, 200'000}) {
    ASSERT_TRUE(source_read_at(source, offset, 65'536).has_value());
  }
  EXPECT_EQ(source.requests_made, 3u);
  EXPECT_EQ(source.bytes_fetched, 3u * 65'536);
  EXPECT_GT(source.time_spent.count(), 0);
  // The window is replaced by each read and does not grow: just the last range is held.
  EXPECT_EQ(source.window_offset, 200'000u);
  EXPECT_EQ(source.window->size(), 65'536u);
}

TEST(Source, CloneStartsAfreshWithTheKnownSize) {
  TempFolder folder;
  SourceOptions options;
  options.request_budget = 1;
  Source source = open_or_fail(folder.write("v.mkv", 1000), options);
  // Spends the budget of one and fills the window, so there is something that the clone must not
  // take over.
  ASSERT_TRUE(source_read_at(source, 0, 100).has_value());

  auto clone = source_clone(source);
  ASSERT_TRUE(clone.has_value());
  Source& copy = clone.value();
  EXPECT_EQ(copy.url, source.url);
  EXPECT_EQ(copy.initial_url, source.initial_url);
  // The size is a fact about the file, so the clone can clamp from its first read on.
  EXPECT_EQ(copy.known_size, 1000u);
  EXPECT_FALSE(copy.window);
  EXPECT_EQ(copy.requests_made, 0u);
  EXPECT_EQ(copy.bytes_fetched, 0u);
  EXPECT_EQ(copy.time_spent.count(), 0);
  // Its own budget: the original's is spent, the copy's is not.
  EXPECT_EQ(read_error(source, 500, 10), "read budget spent");
  // Offset 500 is outside the original's window of 0 to 99, so both sources need a fetch and the
  // budgets decide.
  EXPECT_EQ(read_error(copy, 500, 10), "read 10 bytes");
}

// A bundle with no certificate in it (a key alone) opens no source, local or
// remote; a certificate does.
TEST(Source, ABundleWithoutCertificatesIsMalformed) {
  const rig::TlsCertificate tls = rig::tls_certificate();
  SourceOptions options;
  // The key file is readable PEM text, so it is the missing certificate that makes the bundle
  // malformed.
  options.ca_bundle = rig::read_file(tls.key_path);
  // The local path is refused too: the bundle is checked at opening, whether or not the location
  // will use it.
  for (const char* location : {"https://127.0.0.1:1/v.mkv", "/tmp/v.mkv"}) {
    auto source = open_source(location, options);
    ASSERT_FALSE(source.has_value());
    EXPECT_EQ(container_error_fmt(source.error()), "malformed CA bundle");
  }
  options.ca_bundle = rig::read_file(tls.cert_path);
  // Opening succeeds without a server at that address, since no connection is made yet.
  EXPECT_TRUE(open_source("https://127.0.0.1:1/v.mkv", options).has_value());
}

}  // namespace
}  // namespace palomerine::container
