// thumbnails_page_gui_test.cpp: seek previews through the real executable: a
// test page asks for a preview of a loopback video, loads the picture the
// event names from the application scheme, and asks again for the keyframe
// it already shows.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/tests/page_bridge.h"
#include "tests/rig/fixtures.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPreview = R"js(
const video = location.origin + "/video.mkv";
const first = T.next("player-thumbnail", 30000);
let previewCame = false;
first.then(() => { previewCame = true; });
// The window keeps answering while the engine opens the file and renders
// (the test holds the file back until then): the answer comes before the
// preview.
const state = T.next("window-state");
T.send({ type: "player-thumbnail", url: video, positionMs: 2500.7 });
T.send({ type: "window-state" });
const answer = await state;
await T.report("window", answer === null ? "none" : previewCame ? "after the preview" : "answered");
const event = await first;
await T.report("thumb", JSON.stringify(event));
if (event && event.src) {
  const image = new Image();
  const size = new Promise((resolve) => {
    image.onload = () => resolve(image.naturalWidth + "x" + image.naturalHeight);
    image.onerror = () => resolve("error");
  });
  image.src = "palomerine://app" + event.src;
  await T.report("image", await size);
  // The page shows that keyframe already: asking again within it sends nothing.
  const again = T.next("player-thumbnail", 1500);
  T.send({ type: "player-thumbnail", url: video, positionMs: 2900, showingMs: event.positionMs });
  await T.report("again", JSON.stringify(await again));
  // Another keyframe gets its own picture.
  const other = T.next("player-thumbnail", 30000);
  T.send({ type: "player-thumbnail", url: video, positionMs: 4100, showingMs: event.positionMs });
  await T.report("other", JSON.stringify(await other));
}
)js";

TEST(ThumbnailsPage, APreviewIsAJpegFromTheSchemeAndIsNotSentTwice) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  rig::TestHttpServer server;
  server.serve_file("/video.mkv", rig::fixture_path("h264_aac.mkv"));
  server.serve_body("/", bridge_page(kPreview), "text/html");
  // The video is held back until the window has answered, so that a preview
  // can come first only if the window waited for it.
  server.behave("/video.mkv", {.hold_after = 0});

  rig::CommandResult app;
  std::thread program([&] { app = run_app_on(sandbox, server.url("/"), {}, 90s); });
  EXPECT_TRUE(wait_for_report(server, "window", 90s));
  server.behave("/video.mkv", {});
  server.release_holds();
  program.join();
  EXPECT_EQ(app.exit_code, 0) << app.err;
  EXPECT_EQ(reports(server, "fail"), std::vector<std::string>{}) << "the page's script failed";
  ASSERT_EQ(reports(server, "done").size(), 1u) << app.err;
  const auto first = [&](std::string_view kind) {
    auto all = reports(server, kind);
    return all.empty() ? std::string("(no report)") : all.front();
  };
  const std::string video = server.url("/video.mkv");
  EXPECT_EQ(first("window"), "answered");
  // Keyframes every second from the file's first timestamp on, where the
  // player's timeline starts: 2500 ms shows the one at 2000 ms, 4100 ms the
  // one at 4000 ms.
  const std::string thumb = first("thumb");
  EXPECT_EQ(thumb.rfind(R"({"type":"player-thumbnail","url":")" + video + R"(","positionMs":2000,)", 0), 0u) << thumb;
  EXPECT_NE(thumb.find(R"(,"src":"/thumbnail/)"), std::string::npos) << thumb;
  EXPECT_EQ(first("image"), "480x270");
  EXPECT_EQ(first("again"), "null");
  EXPECT_NE(first("other").find(R"("positionMs":4000,)"), std::string::npos) << first("other");
  EXPECT_FALSE(server.requests_for("/video.mkv").empty());
}

}  // namespace
}  // namespace palomerine::app::testing
