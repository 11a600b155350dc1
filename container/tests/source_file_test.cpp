// Reads of a source over local files: the end of the file, missing and odd files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "container/src/source.h"
#include "container/tests/temp_file.h"

namespace palomerine::container {
namespace {

base::Result<Bytes, ContainerError> read_once(const std::string& location, std::uint64_t offset,
                                              std::uint64_t len) {
  auto source = open_source(location, {});
  if (!source.has_value()) return base::unexpected(source.error());
  return source_read_at(source.value(), offset, len);
}

TEST(SourceFile, ReadsUpToTheEndOfTheFile) {
  TempFolder folder;
  const std::string file = folder.write("v.mkv", 5000);
  const struct {
    std::uint64_t offset, len, expected;
  } kCases[] = {
      {0, 16, 16}, {4990, 100, 10}, {5000, 10, 0}, {9000, 10, 0}, {0, UINT64_MAX, 5000}, {123, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.len));
    auto read = read_once(file, c.offset, c.len);
    ASSERT_TRUE(read.has_value()) << container_error_fmt(read.error());
    EXPECT_EQ(read.value(), pattern(c.offset, c.expected));
  }
}

TEST(SourceFile, EveryReadRefreshesTheSize) {
  TempFolder folder;
  const std::string file = folder.write("v.mkv", 100);
  auto source = open_source(file, {});
  ASSERT_TRUE(source.has_value());
  ASSERT_TRUE(source_read_at(source.value(), 0, 10).has_value());
  EXPECT_EQ(source.value().known_size, 100u);
  folder.write("v.mkv", 300);
  auto grown = source_read_at(source.value(), 50, 200);
  ASSERT_TRUE(grown.has_value());
  EXPECT_EQ(grown.value().size(), 50u);  // clamped by the size known before this read
  EXPECT_EQ(source.value().known_size, 300u);
}

TEST(SourceFile, FailuresCarryTheSystemText) {
  TempFolder folder;
  const std::string fifo = folder.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string location;
    std::uint64_t offset;
    const char* error;
  } kCases[] = {
      {"missing", folder.path() + "/missing.mkv", 0, "http: No such file or directory"},
      // Only lower-case schemes are remote: this is a relative path.
      {"scheme in capitals", "HTTP://127.0.0.1:1/v.mkv", 0, "http: No such file or directory"},
      {"folder", folder.path(), 0, "http: Is a directory"},
      // A pipe without a writer: opening must not wait for one.
      {"fifo", fifo, 0, "http: Illegal seek"},
      {"offset past any file", folder.write("v.mkv", 10), UINT64_MAX - 5, "http: Invalid argument"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto read = read_once(c.location, c.offset, 16);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(container_error_fmt(read.error()), c.error);
  }
}

TEST(SourceFile, EndlessDeviceReadsNothing) {
  // /dev/zero never ends; its size reads as 0, so nothing is taken from it.
  auto read = read_once("/dev/zero", 0, 1ull << 40);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read.value().empty());
}

}  // namespace
}  // namespace palomerine::container
