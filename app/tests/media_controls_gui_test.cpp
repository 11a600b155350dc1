// media_controls_gui_test.cpp: the desktop media controls of the real
// executable: the page's now-playing item shows in `playerctl`, and a media
// key sent by `playerctl` reaches the page as a "media-key" event.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/tests/page_bridge.h"
#include "app/tests/shell_driver.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kMediaPage = R"js(
const key = T.next("media-key", 30000);
T.send({ type: "now-playing", item: { title: "Film", subtitle: "Part 1", artwork: "https://example.com/p.jpg",
                                      previous: true, next: true } });
await T.report("item-set", "");
const event = await key;
await T.report("key", event === null ? "none" : JSON.stringify(event));
T.send({ type: "now-playing" });
await T.sleep(300);
)js";

rig::CommandResult playerctl(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"playerctl", "--player=palomerine"};
  command.insert(command.end(), args.begin(), args.end());
  return rig::run_command(command, 10s);
}

TEST(MediaControls, ThePagesItemShowsAndKeysReachThePage) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  rig::TestHttpServer server;
  server.serve_body("/", bridge_page(kMediaPage), "text/html");
  rig::CommandResult app;
  std::thread program([&] { app = run_app_on(sandbox, server.url("/"), {}, 60s); });
  std::string metadata;
  if (wait_for_report(server, "item-set")) {
    // The item travels from the page on the main loop, in its own time.
    for (const auto end = std::chrono::steady_clock::now() + 30s;
         metadata.empty() && std::chrono::steady_clock::now() < end;) {
      metadata = playerctl({"metadata", "--format", "{{xesam:title}}|{{xesam:artist}}|{{mpris:artUrl}}"}).out;
      while (!metadata.empty() && metadata.back() == '\n') metadata.pop_back();
      if (metadata.empty()) std::this_thread::sleep_for(100ms);
    }
    playerctl({"position", "30"});
  }
  program.join();
  EXPECT_EQ(app.exit_code, 0) << app.err;
  EXPECT_EQ(reports(server, "fail"), std::vector<std::string>{}) << "the page's script failed";
  EXPECT_EQ(metadata, "Film|Part 1|https://example.com/p.jpg");
  EXPECT_EQ(reports(server, "key"),
            std::vector<std::string>{R"({"type":"media-key","key":{"action":"seek","position":30000}})"});
}

}  // namespace
}  // namespace palomerine::app::testing
