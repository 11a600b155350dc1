// trailer_playback_media_test.cpp: a trailer resolved against a stand-in of
// the video site plays in the real libmpv: the master playlist (an H.264
// variant and a separate AAC rendition, cut by ffmpeg from a test video) is
// served over loopback HTTPS, and loading its address plays the EDL address
// that the resolver remembered, video and audio both.
#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/src/downloads/downloads_shared.h"
#include "core/src/player/load_handlers.h"
#include "core/src/youtube/trailer_resolver.h"
#include "core/tests/player_events_support.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "tests/rig/process.h"

namespace palomerine::core::youtube {
namespace {

namespace fs = std::filesystem;
using rig::TestHttpServer;

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "trailer-hls-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One stream of `video` as an HLS media playlist `name` in `folder`.
void cut_hls(const std::string& video, const std::string& folder, const char* map, const char* name) {
  const std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-i", video, "-map", map, "-c", "copy",
                                         "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
                                         "-hls_segment_filename", folder + "/" + name + "%d.ts", folder + "/" + name + ".m3u8"};
  const rig::CommandResult result = rig::run_command(argv, std::chrono::seconds(60));
  ASSERT_TRUE(result.ok()) << rig::describe_command(argv, result);
}

TEST(TrailerPlayback, TheRememberedAddressPlaysVideoAndSeparateAudio) {
  ASSERT_TRUE(TestHttpServer::https_available());
  const std::string video = rig::make_fixture("h264_aac.mkv").path;
  ASSERT_FALSE(video.empty());
  Folder folder;
  cut_hls(video, folder.path(), "0:v", "video");
  cut_hls(video, folder.path(), "0:a", "audio");

  TestHttpServer server(TestHttpServer::Options{.https = true});
  server.serve_folder(folder.path());
  const std::string master = server.url("/master.m3u8");
  server.serve_body("/master.m3u8",
                    "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",LANGUAGE=\"en\",NAME=\"English\","
                    "YT-EXT-AUDIO-CONTENT-ID=\"en.4\",URI=\"" + server.url("/audio.m3u8") + "\"\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\",AUDIO=\"a\"\n" +
                        server.url("/video.m3u8") + "\n",
                    "application/vnd.apple.mpegurl");
  rig::PathBehaviour site_answer;
  site_answer.next_bodies = {R"({"playabilityStatus":{"status":"OK"},"streamingData":{"hlsManifestUrl":")" + master +
                             R"(","adaptiveFormats":[{"audioTrack":{"id":"en.4","audioIsDefault":true}}]}})"};
  server.behave("/youtubei/v1/player", site_answer);

  testing::TimedRecorder recorder;
  auto player = testing::start_real_player(
      testing::real_player_inputs(recorder.sink(), {{"tls-ca-file", server.certificate_path()}}));
  ASSERT_NE(player, nullptr);

  TrailerSite site{server.origin(), "AIzaTestKey", server.certificate_pem()};
  resolve_trailer("dQw4w9WgXcQ", "t1", *player->trailers, recorder.sink(), site);
  ASSERT_TRUE(recorder.wait_for("youtube-resolved", R"("url":")" + master + R"(","originalLanguage":"en")"));
  {
    std::lock_guard lock(player->trailers->mutex);
    ASSERT_EQ(player->trailers->value.count(master), 1u);
  }

  bridge::LoadOptions load;
  load.url = master;
  ASSERT_EQ(player::player_load(*player, load, downloads::DownloadsShared{}), std::nullopt);
  EXPECT_TRUE(recorder.wait_for("player-event", R"("name":"restart")"));
  EXPECT_TRUE(recorder.wait_for("video-aspect"));
  EXPECT_TRUE(recorder.wait_for("player-state", R"("audio":"1")"));
  EXPECT_TRUE(recorder.wait_for("player-tracks", R"("type":"audio")"));
  // Both streams came from their own playlists, not the master one.
  EXPECT_FALSE(server.requests_for("/video.m3u8").empty());
  EXPECT_FALSE(server.requests_for("/audio.m3u8").empty());
  EXPECT_EQ(server.requests_for("/master.m3u8").size(), 1u);  // the resolver's fetch only
}

}  // namespace
}  // namespace palomerine::core::youtube
