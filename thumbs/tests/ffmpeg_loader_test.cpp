// ffmpeg_loader_test.cpp: where FFmpeg is found, told with folders of links to
// the system's libraries and to stand-ins built with the tests.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libavcodec/version.h>
#include <libavutil/version.h>

#include <filesystem>

#include "thumbs/src/decoder.h"
#include "thumbs/src/ffmpeg_api.h"

namespace palomerine::thumbs {
namespace {

namespace fs = std::filesystem;

const fs::path kFakes = PALOMERINE_FAKE_FFMPEG_DIR;

// A fresh folder holding links: name -> target.
struct LinkFolder {
  fs::path path;
  explicit LinkFolder(std::initializer_list<std::pair<const char*, fs::path>> links) {
    path = fs::temp_directory_path() / ("ffmpeg-links-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    fs::remove_all(path);
    fs::create_directories(path);
    for (const auto& [name, target] : links) fs::create_symlink(target, path / name);
  }
  ~LinkFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
};

// The file behind the system's libavcodec.so.59 / libavutil.so.57 pair.
fs::path system_library(const char* name) {
  void* handle = dlopen(name, RTLD_LAZY);
  EXPECT_NE(handle, nullptr) << name;
  Dl_info info{};
  void* symbol = dlsym(handle, std::string(name).starts_with("libavcodec") ? "avcodec_version" : "av_malloc");
  EXPECT_NE(dladdr(symbol, &info), 0);
  return fs::canonical(info.dli_fname);
}

bool is_fake(void* handle) { return dlsym(handle, "fake_ffmpeg_marker") != nullptr; }

TEST(FfmpegLoader, SearchOrder) {
  // The folders below are laid out around the system's pair of FFmpeg 5.1.
  if (LIBAVCODEC_VERSION_MAJOR != 59 || LIBAVUTIL_VERSION_MAJOR != 57) GTEST_SKIP() << "laid out for FFmpeg 5.1";
  const fs::path real_codec = system_library("libavcodec.so.59");
  const fs::path real_util = system_library("libavutil.so.57");
  const fs::path fake = kFakes / "fake_ffmpeg_full.so";

  // No folder: the bare names, found by the system.
  auto plain = load_ffmpeg({});
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_FALSE(is_fake(plain.value().avcodec));

  // The same major in a folder wins over the system; the empty path is the
  // bare name.
  LinkFolder same({{"libavcodec.so.59", fake}, {"libavutil.so.57", fake}});
  auto folder_first = load_ffmpeg({same.path});
  ASSERT_TRUE(folder_first.has_value()) << folder_first.error();
  EXPECT_TRUE(is_fake(folder_first.value().avcodec));
  auto empty_first = load_ffmpeg({fs::path(), same.path});
  ASSERT_TRUE(empty_first.has_value());
  EXPECT_FALSE(is_fake(empty_first.value().avcodec));

  // A newer major anywhere wins over an older one in an earlier folder.
  LinkFolder newer({{"libavcodec.so.62", fake}, {"libavutil.so.60", fake}});
  LinkFolder older({{"libavcodec.so.59", real_codec}, {"libavutil.so.57", real_util}});
  auto newest = load_ffmpeg({older.path, newer.path});
  ASSERT_TRUE(newest.has_value());
  EXPECT_TRUE(is_fake(newest.value().avcodec));

  // libavutil alone, or a pair of mismatched majors, is no pair: the search
  // goes on to the system's.
  LinkFolder lone({{"libavutil.so.59", fake}, {"libavutil.so.57", fake}});
  LinkFolder mismatched({{"libavcodec.so.61", fake}, {"libavutil.so.58", fake}});
  auto fallback = load_ffmpeg({lone.path, mismatched.path});
  ASSERT_TRUE(fallback.has_value());
  EXPECT_FALSE(is_fake(fallback.value().avcodec));
  EXPECT_FALSE(is_fake(fallback.value().avutil));
}

TEST(FfmpegLoader, AMissingEntryPointFailsTheLoad) {
  const fs::path lacking = kFakes / "fake_ffmpeg_no_av_opt_get_int.so";
  LinkFolder folder({{"libavcodec.so.66", lacking}, {"libavutil.so.64", lacking}});
  auto loaded = load_ffmpeg({folder.path});
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), "FFmpeg is missing av_opt_get_int: dlsym failed");
}

// The first load's outcome stands for the process: each case runs in a
// process of its own.
TEST(FfmpegLoaderDeathTest, TheFirstOutcomeStandsForTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path lacking = kFakes / "fake_ffmpeg_no_av_opt_get_int.so";
  LinkFolder folder({{"libavcodec.so.66", lacking}, {"libavutil.so.64", lacking}});
  EXPECT_EXIT(
      {
        set_ffmpeg_search_dirs({folder.path});
        auto first = Decoder::open("h264", {});
        set_ffmpeg_search_dirs({});  // too late: the failure is kept
        auto second = Decoder::open("h264", {});
        const std::string text = "FFmpeg is missing av_opt_get_int: dlsym failed";
        const bool same = !first.has_value() && !second.has_value() && first.error() == text && second.error() == text;
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        auto api = ffmpeg_api();
        std::exit(api.has_value() && api.value() == ffmpeg_api().value() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace palomerine::thumbs
