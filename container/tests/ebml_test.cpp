// EBML integers, headers, the child scan, leaf values and read_element.
#include "container/src/ebml.h"

#include <gtest/gtest.h>

#include "container/tests/ebml_builder.h"

namespace palomerine::container {
namespace {

using test::cat;
using test::el;
using test::ScratchFile;

// An element header is an ID followed by a size, both variable-length integers whose leading zero
// bits give their length. The ID keeps its marker bit and the size drops it: 0x93 is read as 0x13,
// or 19, and four ID bytes plus one size byte make a header of 5.
TEST(Ebml, DecodesElementHeaders) {
  struct Header {
    std::uint32_t id;
    std::uint64_t size;
    std::uint64_t header_length;
  };
  // A size with all its value bits set means unknown at each width, so 0xFF, 0x7F 0xFF and the
  // eight-byte form give the same constant. The eight-byte value one lower, 2^56 - 2, is still an
  // ordinary size. A first byte of 0x08 announces five ID bytes; the value keeps the low four,
  // while the header length counts all five plus the size byte.
  const struct {
    const char* name;
    Bytes bytes;
    std::optional<Header> expected;
  } kCases[] = {
      {"EBML header", {0x1A, 0x45, 0xDF, 0xA3, 0x93}, Header{0x1A45DFA3, 0x13, 5}},
      {"two-byte size", {0xA3, 0x40, 0x02}, Header{0xA3, 2, 3}},
      {"unknown size, one byte", {0xEC, 0xFF}, Header{0xEC, kUnknownSize, 2}},
      {"unknown size, two bytes", {0xEC, 0x7F, 0xFF}, Header{0xEC, kUnknownSize, 3}},
      {"unknown size, eight bytes", {0xEC, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       Header{0xEC, kUnknownSize, 9}},
      {"largest known size", {0xEC, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, Header{0xEC, (1ull << 56) - 2, 9}},
      {"long size of 1", {0xEC, 0x01, 0, 0, 0, 0, 0, 0, 0x01}, Header{0xEC, 1, 9}},
      {"five-byte ID keeps four bytes", {0x08, 0x11, 0x22, 0x33, 0x44, 0x81}, Header{0x11223344, 1, 6}},
      {"ID byte 0", {0x00, 0x81}, std::nullopt},
      {"ID runs past the end", {0x1A, 0x45}, std::nullopt},
      {"no byte after the ID", {0xA3}, std::nullopt},
      {"size byte 0", {0xA3, 0x00, 0x00}, std::nullopt},
      {"size runs past the end", {0xA3, 0x40}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto header = decode_element_header(c.bytes, 0);
    // A fatal check, because the lines below dereference both optionals once one of them is known
    // to be set.
    ASSERT_EQ(header.has_value(), c.expected.has_value());
    if (!header) continue;
    EXPECT_EQ(header->id, c.expected->id);
    EXPECT_EQ(header->size, c.expected->size);
    EXPECT_EQ(header->header_length, c.expected->header_length);
  }
  EXPECT_FALSE(decode_element_header(Bytes{0xA3, 0x80}, 2).has_value());  // at the end
}

// A scan does not report damage: next() returns nothing, just as at a normal end, and the children
// before it stand. It does not look for a later element to resume at, so the intact codec child
// after the zero byte is not visited. A child that claims 5 bytes with 2 left is not returned in
// part.
TEST(Ebml, ChildScanStopsQuietlyAtDamage) {
  const Bytes codec = test::str_el(0x86, "V_VP9");
  const struct {
    const char* name;
    Bytes body;
    std::vector<std::uint32_t> visited;
  } kCases[] = {
      {"whole", cat({el(0xEC, Bytes{0}), codec}), {0xEC, 0x86}},
      {"zero byte after two children", cat({el(0xEC, Bytes{0}), codec, Bytes{0x00, 0x81, 0x00}, codec}), {0xEC, 0x86}},
      {"child runs past the body", cat({codec, Bytes{0xEC, 0x85, 0, 0}}), {0x86}},
      {"child of unknown size", cat({codec, Bytes{0xEC, 0xFF, 0}, codec}), {0x86}},
      {"header cut short", cat({codec, Bytes{0x53}}), {0x86}},
      {"empty children", Bytes{0xEC, 0x80, 0x86, 0x80}, {0xEC, 0x86}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> visited;
    ChildScan scan(c.body);
    while (auto child = scan.next()) visited.push_back(child->id);
    EXPECT_EQ(visited, c.visited);
  }
  // A lookup takes the first match and finds nothing behind damage.
  const Bytes body = cat({test::str_el(0x86, "A"), test::str_el(0x86, "B"), Bytes{0x00}, test::str_el(0x536E, "n")});
  // The two 0x86 children differ in content, so the value shows which one the lookup chose.
  const auto found = find_child_element(body, 0x86);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(Bytes(found->begin(), found->end()), Bytes{'A'});
  // The 0x536E child is well formed but stands after the zero byte, where the scan has already
  // stopped.
  EXPECT_FALSE(find_child_element(body, 0x536E).has_value());
}

// Integers are big-endian and an empty body reads as 0. A body longer than 8 bytes is not an
// error: the leading 0xFF of the nine-byte case drops out and leaves 1.
TEST(Ebml, ReadsLeafValues) {
  EXPECT_EQ(element_unsigned(Bytes{}), 0u);
  EXPECT_EQ(element_unsigned(Bytes{0x01, 0x00}), 256u);
  EXPECT_EQ(element_unsigned(Bytes{0xFF, 0, 0, 0, 0, 0, 0, 0, 0x01}), 1u);  // the last 8 bytes count
  EXPECT_EQ(element_unsigned(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), UINT64_MAX);
  EXPECT_EQ(element_float(Bytes{0x3F, 0xC0, 0x00, 0x00}), 1.5);                    // single
  // The exponent bits 0x40B give 2^12, and the fraction 0x388/0x1000 adds 904 to 4096, which makes
  // 5000.
  EXPECT_EQ(element_float(Bytes{0x40, 0xB3, 0x88, 0x00, 0, 0, 0, 0}), 5000.0);     // double
  EXPECT_EQ(element_float(Bytes{0x40, 0xB3}), 0.0);                                // other lengths
  EXPECT_EQ(element_float(Bytes{}), 0.0);
  EXPECT_EQ(decode_vint(Bytes{0x81}, 0)->value, 1u);
  EXPECT_EQ(decode_vint(Bytes{0x40, 0x01}, 0)->length, 2u);
}

// Bytes 0..n-1 of a file: `prefix`, then an element of `body` pattern bytes.
Bytes file_with_element(std::uint64_t prefix, std::uint64_t body_size) {
  Bytes body(body_size);
  // 13 is odd, so the pattern repeats only after 256 bytes; a body joined a few bytes off would
  // not compare equal.
  for (std::uint64_t i = 0; i < body_size; ++i) body[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return cat({Bytes(prefix, 0xEC), el(0x1654AE6B, body)});
}

TEST(Ebml, ReadElementFetchesTheRestWithOneMoreRead) {
  const Bytes file = file_with_element(10, 100'000);
  ScratchFile scratch(file);
  Source source = test::local_source(scratch.path());
  auto element = read_element(source, 10, 16 << 20);
  ASSERT_TRUE(element.has_value()) << container_error_fmt(element.error());
  EXPECT_EQ(element.value().id, 0x1654AE6Bu);
  EXPECT_EQ(element.value().body, Bytes(file.end() - 100'000, file.end()));
  EXPECT_EQ(source.requests_made, 2u);
  // The total also shows that the 10 bytes before the element are not read and that the two reads
  // do not overlap.
  EXPECT_EQ(source.bytes_fetched, file.size() - 10);  // 65,536 then exactly the rest
}

TEST(Ebml, ReadElementOfATruncatedFileGivesTheShorterBody) {
  Bytes file = file_with_element(0, 100'000);
  // The header still promises 100,000 bytes. Success from read_element therefore does not prove
  // that the body is complete.
  file.resize(file.size() - 1000);
  ScratchFile scratch(file);
  Source source = test::local_source(scratch.path());
  auto element = read_element(source, 0, 16 << 20);
  ASSERT_TRUE(element.has_value());
  EXPECT_EQ(element.value().body.size(), 99'000u);
}

// Each case is settled by the first read alone. Offset 2 equals the size of its file: that read
// brings no bytes and the header decode fails, so the error is a malformed header, not a failed
// read.
TEST(Ebml, ReadElementFailures) {
  const struct {
    const char* name;
    Bytes file;
    std::uint64_t offset;
    const char* error;
    std::uint32_t requests;
  } kCases[] = {
      {"unknown size", {0x16, 0x54, 0xAE, 0x6B, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 0,
       "unsupported: unknown-size element", 1},
      {"damaged header", {0x16, 0x54, 0xAE, 0x6B, 0x00}, 0, "malformed element header", 1},
      {"past the end", {0xEC, 0x80}, 2, "malformed element header", 1},
      // A size of 2^56 - 2 is refused before anything past the first read.
      {"2^56 bytes", {0x16, 0x54, 0xAE, 0x6B, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x00}, 0,
       "unsupported: element larger than 16 MiB", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFile scratch(c.file);
    Source source = test::local_source(scratch.path());
    auto element = read_element(source, c.offset, 16 << 20);
    ASSERT_FALSE(element.has_value());
    EXPECT_EQ(container_error_fmt(element.error()), c.error);
    EXPECT_EQ(source.requests_made, c.requests);
  }
  // Making a source for a missing path does not fail; the error comes with the first read, and
  // carries the "http" prefix although the source is local.
  Source missing = test::local_source("/nonexistent/palomerine.mkv");
  auto element = read_element(missing, 0, 16 << 20);
  ASSERT_FALSE(element.has_value());
  EXPECT_EQ(container_error_fmt(element.error()), "http: No such file or directory");
}

}  // namespace
}  // namespace palomerine::container
