#include "tests/rig/fixtures.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/rig/process.h"

namespace palomerine::rig {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ffprobe(const std::string& path, std::vector<std::string> args) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(path);
  CommandResult r = run_command(argv, 60s);
  EXPECT_TRUE(r.ok()) << describe_command(argv, r);
  return r.out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// Presentation times of the video keyframes, in seconds.
std::vector<double> keyframe_times(const std::string& path) {
  std::vector<double> times;
  for (const auto& line : lines(ffprobe(path, {"-select_streams", "v:0", "-skip_frame", "nokey", "-show_entries",
                                               "frame=pts_time", "-of", "default=nw=1:nk=1"}))) {
    times.push_back(std::strtod(line.c_str(), nullptr));
  }
  return times;
}

// Top-level MP4 box types in file order.
std::vector<std::string> mp4_boxes(const std::string& path) {
  std::string data = read_file(path);
  std::vector<std::string> boxes;
  uint64_t pos = 0;
  while (data.size() - pos >= 8) {
    auto byte = [&](uint64_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(data[pos + i])); };
    uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    boxes.push_back(data.substr(pos + 4, 4));
    if (size < 8 || size > data.size() - pos) break;
    pos += size;
  }
  return boxes;
}

size_t index_of(const std::vector<std::string>& items, const std::string& item) {
  return static_cast<size_t>(std::find(items.begin(), items.end(), item) - items.begin());
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "palomerine-rig-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct FileId {
  ino_t inode = 0;
  timespec mtime{};
  bool operator==(const FileId& o) const {
    return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

FileId file_id(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim};
}

// Each fixture's streams, by the ffprobe fields later tests rely on, and its
// keyframe times relative to the first.
TEST(Fixtures, VideosHaveTheAdvertisedStreamsAndKeyframes) {
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> streams;  // fields each stream must show
    size_t keyframes;                               // one per second
  } kCases[] = {
      {"h264_aac.mkv",
       {{"codec_name=h264", "profile=Main", "width=640", "height=360", "pix_fmt=yuv420p", "has_b_frames=2"},
        {"codec_name=aac", "sample_rate=48000", "channels=2"}},
       5},
      {"h264_aac_faststart.mp4",
       {{"codec_name=h264", "width=640", "height=360", "pix_fmt=yuv420p", "r_frame_rate=25/1"},
        {"codec_name=aac", "sample_rate=48000", "channels=2"}},
       5},
      {"h264_aac.mp4", {{"codec_name=h264", "pix_fmt=yuv420p"}, {"codec_name=aac"}}, 5},
      {"hevc.mkv", {{"codec_name=hevc", "profile=Main", "pix_fmt=yuv420p"}, {"codec_name=aac"}}, 5},
      {"hevc_main10_hdr10.mkv",
       {{"codec_name=hevc", "profile=Main 10", "pix_fmt=yuv420p10le", "color_primaries=bt2020",
         "color_transfer=smpte2084"}},
       2},
      {"aac.m4a", {{"codec_type=audio", "codec_name=aac", "channels=2"}}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = fixture_path(c.name);
    ASSERT_FALSE(path.empty());
    auto streams = lines(ffprobe(path, {"-show_entries",
                                        "stream=codec_type,codec_name,profile,width,height,pix_fmt,has_b_frames,"
                                        "r_frame_rate,color_primaries,color_transfer,sample_rate,channels",
                                        "-of", "compact=p=0"}));
    ASSERT_EQ(streams.size(), c.streams.size());
    for (size_t i = 0; i < streams.size(); ++i) {
      std::string fields = "|" + streams[i] + "|";
      for (const auto& want : c.streams[i]) EXPECT_NE(fields.find("|" + want + "|"), std::string::npos) << fields;
    }
    auto times = keyframe_times(path);
    ASSERT_EQ(times.size(), c.keyframes);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[0], static_cast<double>(i), 0.001);
  }
}

TEST(Fixtures, HdrFixtureCarriesMasteringMetadata) {
  std::string path = fixture_path("hevc_main10_hdr10.mkv");
  ASSERT_FALSE(path.empty());
  std::string frames = ffprobe(path, {"-select_streams", "v:0", "-read_intervals", "%+#1", "-show_frames"});
  EXPECT_NE(frames.find("side_data_type=Mastering display metadata"), std::string::npos);
  EXPECT_NE(frames.find("max_content=1000"), std::string::npos);
}

TEST(Fixtures, Mp4MoovComesFirstOnlyWithFaststart) {
  auto fast = mp4_boxes(fixture_path("h264_aac_faststart.mp4"));
  auto late = mp4_boxes(fixture_path("h264_aac.mp4"));
  ASSERT_LT(index_of(fast, "mdat"), fast.size());
  ASSERT_LT(index_of(late, "moov"), late.size());
  EXPECT_LT(index_of(fast, "moov"), index_of(fast, "mdat"));
  EXPECT_GT(index_of(late, "moov"), index_of(late, "mdat"));
}

TEST(Fixtures, SecondCallReusesTheFile) {
  std::string first = fixture_path("h264_aac.mkv");
  ASSERT_FALSE(first.empty());
  FileId before = file_id(first);
  EXPECT_EQ(fixture_path("h264_aac.mkv"), first);
  EXPECT_EQ(file_id(first), before);
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(PALOMERINE_FIXTURE_DIR));
}

// Several makers race for one missing fixture: one makes it, the rest wait
// and reuse it, and nothing half-made is left behind.
TEST(Fixtures, ConcurrentMakersProduceOneFile) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  std::vector<FixtureResult> results(4);
  std::vector<std::thread> makers;
  for (auto& r : results) makers.emplace_back([&r, &dir] { r = make_fixture_in(dir.path(), "aac.m4a"); });
  for (auto& t : makers) t.join();
  for (const auto& r : results) {
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.path, dir.path() + "/aac.m4a");
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".aac.m4a.lock", ".aac.m4a.recipe", "aac.m4a"}));
}

// A file from another recipe, or an empty one from a crash, is made again.
TEST(Fixtures, StaleOrEmptyFileIsMadeAgain) {
  TempFolder dir;
  FixtureResult made = make_fixture_in(dir.path(), "aac.m4a");
  ASSERT_EQ(made.error, "");
  FileId original = file_id(made.path);

  ASSERT_EQ(::truncate((dir.path() + "/.aac.m4a.recipe").c_str(), 3), 0);  // another recipe
  ASSERT_EQ(make_fixture_in(dir.path(), "aac.m4a").error, "");
  FileId remade = file_id(made.path);
  EXPECT_FALSE(remade == original);
  EXPECT_EQ(make_fixture_in(dir.path(), "aac.m4a").error, "");
  EXPECT_EQ(file_id(made.path), remade);

  ASSERT_EQ(::truncate(made.path.c_str(), 0), 0);
  ASSERT_EQ(make_fixture_in(dir.path(), "aac.m4a").error, "");
  EXPECT_GT(fs::file_size(made.path), 1000u);
}

// The certificate is made after its key, in the same folder, and matches it.
TEST(Fixtures, TlsCertificateMatchesItsKey) {
  TempFolder dir;
  FixtureResult cert = make_fixture_in(dir.path(), "tls_cert.pem");
  ASSERT_EQ(cert.error, "");
  std::string key = dir.path() + "/tls_key.pem";
  auto pub = [](std::vector<std::string> argv) {
    CommandResult r = run_command(argv, 30s);
    EXPECT_TRUE(r.ok()) << describe_command(argv, r);
    return r.out;
  };
  std::string from_cert = pub({"openssl", "x509", "-in", cert.path, "-noout", "-pubkey"});
  EXPECT_NE(from_cert, "");
  EXPECT_EQ(from_cert, pub({"openssl", "pkey", "-in", key, "-pubout"}));
  EXPECT_NE(pub({"openssl", "x509", "-in", cert.path, "-noout", "-ext", "subjectAltName"})
                .find("IP Address:127.0.0.1"),
            std::string::npos);

  // A new key makes the certificate stale.
  ASSERT_EQ(::unlink(key.c_str()), 0);
  ASSERT_EQ(make_fixture_in(dir.path(), "tls_cert.pem").error, "");
  EXPECT_EQ(pub({"openssl", "x509", "-in", cert.path, "-noout", "-pubkey"}),
            pub({"openssl", "pkey", "-in", key, "-pubout"}));
}

TEST(Fixtures, UnknownNameIsATestFailure) {
  EXPECT_EQ(make_fixture("nope.mkv").error, "unknown fixture: nope.mkv");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(fixture_path("nope.mkv"), ""), "unknown fixture: nope.mkv");
}

}  // namespace
}  // namespace palomerine::rig
