// The walk over the top-level boxes of local files made byte by byte: what
// ends it, and the sizes that must not send it astray.
#include <gtest/gtest.h>

#include <fstream>

#include "container/src/mp4.h"
#include "container/tests/mp4_builder.h"
#include "container/tests/temp_file.h"

namespace palomerine::container {
namespace {

using namespace mp4_test;

const Bytes kMoovBody = box("trak", box("tkhd", u32s({0, 0, 0, 5})));

struct Walked {
  std::string outcome;  // "moov" when the body came back whole, else the error
  std::uint32_t requests = 0;
};

Walked walk(const std::string& path, bool probe_first = false) {
  auto source = open_source(path, {});
  if (!source.has_value()) return {container_error_fmt(source.error())};
  if (probe_first) (void)source_read_at(source.value(), 0, 262'144);
  auto moov = find_moov(source.value());
  Walked walked{"moov", source.value().requests_made};
  if (!moov.has_value()) {
    walked.outcome = container_error_fmt(moov.error());
  } else if (moov.value() != kMoovBody) {
    walked.outcome = "wrong moov body";
  }
  return walked;
}

TEST(Mp4FindMoov, WalksTheTopLevelBoxes) {
  Bytes large_moov = header(1, "moov");
  put_u64(large_moov, 16 + kMoovBody.size());
  large_moov = cat({large_moov, kMoovBody});
  Bytes wrapping = header(1, "free");
  put_u64(wrapping, UINT64_MAX - 20);
  Bytes small_large_moov = header(1, "moov");
  put_u64(small_large_moov, 15);
  const struct {
    const char* name;
    Bytes file;
    const char* outcome;
  } kCases[] = {
      {"moov after ftyp", cat({make_ftyp(), box("free", {1, 2}), box("moov", kMoovBody)}), "moov"},
      {"moov with a 64-bit size", cat({make_ftyp(), large_moov}), "moov"},
      // Sizes below 9 step by 8: a 2-byte "box" is passed over as a header.
      {"tiny size steps by 8", cat({make_ftyp(), header(2, "junk"), box("moov", kMoovBody)}), "moov"},
      {"empty file", {}, "malformed MP4 without moov"},
      {"free first", cat({box("free", {}), make_ftyp(), box("moov", kMoovBody)}), "unsupported: not MP4"},
      {"moov first", box("moov", kMoovBody), "unsupported: not MP4"},
      {"moof before moov", cat({make_ftyp(), box("moof", {}), box("moov", kMoovBody)}), "unsupported: fragmented MP4"},
      {"no moov", cat({make_ftyp(), box("mdat", {1, 2, 3})}), "malformed MP4 without moov"},
      {"box to the end", cat({make_ftyp(), header(0, "mdat"), box("moov", kMoovBody)}), "malformed MP4 without moov"},
      {"cut 64-bit size", cat({make_ftyp(), header(1, "mdat"), {0, 0}}), "malformed box header"},
      {"moov smaller than its header", cat({make_ftyp(), header(4, "moov"), kMoovBody}), "malformed box header"},
      {"64-bit moov smaller than its header", cat({make_ftyp(), small_large_moov, kMoovBody}), "malformed box header"},
      // Cut short by the end of the file: read as far as it goes.
      {"moov larger than the file", cat({make_ftyp(), header(1000, "moov"), kMoovBody}), "moov"},
      {"moov over the cap", cat({make_ftyp(), header(0xF000'0000, "moov"), kMoovBody}),
       "unsupported: moov over 64 MiB"},
      {"size that wraps", cat({make_ftyp(), wrapping, box("moov", kMoovBody)}), "malformed box header"},
  };
  TempFolder folder;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.path() + "/v.mp4";
    write_bytes(path, c.file);
    EXPECT_EQ(walk(path).outcome, c.outcome);
  }
}

// The mdat is skipped by its size: nothing of it is read.
TEST(Mp4FindMoov, SkipsAGigabyteOfMediaData) {
  TempFolder folder;
  const std::string path = folder.path() + "/big.mp4";
  constexpr std::uint64_t kMdat = 1ull << 30;
  {
    std::ofstream out(path, std::ios::binary);
    Bytes head = cat({make_ftyp(), header(static_cast<std::uint32_t>(kMdat), "mdat")});
    const std::uint64_t moov_at = make_ftyp().size() + kMdat;
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    out.seekp(static_cast<std::streamoff>(moov_at));  // a sparse hole
    const Bytes moov = box("moov", kMoovBody);
    out.write(reinterpret_cast<const char*>(moov.data()), static_cast<std::streamsize>(moov.size()));
  }
  auto source = open_source(path, {});
  ASSERT_TRUE(source.has_value());
  auto moov = find_moov(source.value());
  ASSERT_TRUE(moov.has_value()) << container_error_fmt(moov.error());
  EXPECT_EQ(moov.value(), kMoovBody);
  EXPECT_EQ(source.value().requests_made, 4u);  // the ftyp, mdat and moov headers, then the moov
  EXPECT_LT(source.value().bytes_fetched, 100u);
}

// A hundred thousand 8-byte boxes before the moov: the walk gives up after a
// bounded number of boxes, whether their headers come from the window or each
// needs a read of its own.
TEST(Mp4FindMoov, TinyBoxesEndTheWalk) {
  TempFolder folder;
  const std::string path = folder.path() + "/tiny.mp4";
  Bytes file = make_ftyp();
  for (int i = 0; i < 100'000; ++i) {
    const Bytes free = header(8, "free");
    file.insert(file.end(), free.begin(), free.end());
  }
  file = cat({file, box("moov", kMoovBody)});
  write_bytes(path, file);

  const Walked probed = walk(path, true);
  EXPECT_EQ(probed.outcome, "unsupported: too many top-level boxes");
  EXPECT_EQ(probed.requests, 1u);  // every header came from the 256 KiB window
  const Walked unprobed = walk(path);
  EXPECT_EQ(unprobed.outcome, "unsupported: too many top-level boxes");
  EXPECT_LE(unprobed.requests, 64u);
}

}  // namespace
}  // namespace palomerine::container
