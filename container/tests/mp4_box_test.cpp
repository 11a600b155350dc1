// The walk over child boxes in memory, and the two trak lookups built on it.
#include <gtest/gtest.h>

#include "container/src/mp4.h"
#include "container/tests/mp4_builder.h"

namespace palomerine::container {
namespace {

using namespace mp4_test;

std::string found(const Bytes& body, std::string_view type) {
  const auto child = find_box(body, type);
  if (!child) return "nothing";
  return std::string(child->begin(), child->end());
}

Bytes text(std::string_view t) { return Bytes(t.begin(), t.end()); }

TEST(Mp4Box, FindBoxFollowsTheHeaderRules) {
  Bytes size_one_short = header(1, "abcd");
  put_u32(size_one_short, 0);  // half of the 64-bit size
  Bytes wrapping = header(1, "free");
  put_u64(wrapping, UINT64_MAX - 4);  // the end would wrap past 2^64
  const struct {
    const char* name;
    Bytes body;
    const char* type;
    std::string expected;
  } kCases[] = {
      {"empty body", {}, "abcd", "nothing"},
      {"first child", cat({box("abcd", text("one")), box("abcd", text("two"))}), "abcd", "one"},
      {"after another", cat({box("free", text("x")), box("abcd", text("two"))}), "abcd", "two"},
      {"64-bit size", cat({large_box("free", text("x")), large_box("abcd", text("wide"))}), "abcd", "wide"},
      {"size 0 reaches the end", cat({box("free", {}), header(0, "abcd"), text("rest")}), "abcd", "rest"},
      {"header cut short", cat({box("free", {}), Bytes{0, 0, 0}}), "abcd", "nothing"},
      {"64-bit size cut short", size_one_short, "abcd", "nothing"},
      {"size below the header", cat({header(7, "free"), box("abcd", text("x"))}), "abcd", "nothing"},
      {"64-bit size below its header", cat({header(1, "free"), u32s({0, 15}), box("abcd", text("x"))}), "abcd",
       "nothing"},
      {"child past the body", cat({header(100, "free"), box("abcd", text("x"))}), "abcd", "nothing"},
      {"wrapping size", cat({wrapping, box("abcd", text("x"))}), "abcd", "nothing"},
      {"damage after the match", cat({box("abcd", text("ok")), header(3, "bad!")}), "abcd", "ok"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found(c.body, c.type), c.expected);
  }
}

TEST(Mp4Box, FindEdtsTakesTheFirstEdtsOnly) {
  const Bytes elst = box("elst", text("list"));
  const Bytes trak = cat({box("tkhd", {}), box("edts", elst)});
  const auto list = find_edts(trak);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(std::string(list->begin(), list->end()), "list");
  // An edts without elst hides a later one.
  EXPECT_FALSE(find_edts(cat({box("edts", box("free", {})), box("edts", elst)})).has_value());
  EXPECT_FALSE(find_edts(box("mdia", elst)).has_value());
}

TEST(Mp4Box, ChapterReferencesOfEveryTrakInOrder) {
  const Bytes traks[] = {
      // Two chap boxes, the second ending in a partial entry that is ignored.
      box("tref", cat({box("chap", u32s({3, 4})), box("hint", u32s({9})), box("chap", cat({u32s({5}), {1, 2}}))})),
      box("tkhd", {}),  // no tref
      // Only the first tref counts; damage inside it ends its scan.
      cat({box("tref", cat({box("chap", u32s({6})), header(99, "chap"), u32s({7})})),
           box("tref", box("chap", u32s({8})))}),
  };
  const ByteView views[] = {traks[0], traks[1], traks[2]};
  ChapterRefs refs{views};
  std::vector<std::uint32_t> ids;
  while (auto id = next_be_u32_entry(refs)) ids.push_back(*id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{3, 4, 5, 6}));
  EXPECT_FALSE(next_be_u32_entry(refs).has_value());  // stays at the end
}

}  // namespace
}  // namespace palomerine::container
