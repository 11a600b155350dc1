// scheme_gui_test.cpp: the application scheme as the page sees it: fetch()
// calls from the loaded page get the statuses, content types and bodies of
// the web folder's files, its route fallback, refused paths, and pictures
// from the process's thumbnail registry.
#include <gtest/gtest.h>

#include "app/tests/shell_driver.h"
#include "core/src/thumbnails/thumbnail_registry.h"

namespace palomerine::app {
namespace {

using testing::ShellFixture;

TEST(Scheme, ThePageFetchesThroughIt) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  const auto web = fixture.web_dir();
  std::filesystem::create_directories(web / "a");
  testing::write_file(web / "app.js", "js");
  testing::write_file(web / "app.JS", "JS");
  testing::write_file(web / "a" / "b.css", "css");
  testing::write_file(web / "font file.woff2", "font");
  testing::write_file(fixture.data_dir() / "secret", "secret");
  core::thumbnails::thumbnail_registry().store(
      "7-250", std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0xff, 0xd8, 0xff, 0xd9}));
  ASSERT_TRUE(fixture.start());

  // Each row: [path, status, content type, body size]. The address parser
  // already folds a plain or escaped ".."; an escaped slash reaches the scheme.
  const std::string result = fixture.call(R"(
    const paths = ["/", "/settings/player", "/app.js", "/app.JS", "/a/b.css", "/a/./b.css", "/font%20file.woff2",
                   "/missing.png", "/..%2fdata%2fsecret", "/thumbnail/7-250.jpg", "/thumbnail/7-999.jpg"];
    const rows = [];
    for (const path of paths) {
      const response = await fetch("palomerine://localhost" + path);
      const body = await response.blob();
      rows.push([path, response.status, response.headers.get("content-type"), body.size]);
    }
    return rows;
  )");
  EXPECT_EQ(result,
            "[[\"/\",200,\"text/html; charset=utf-8\"," + std::to_string(testing::read_file(web / "index.html").size()) +
                "],"
                "[\"/settings/player\",200,\"text/html; charset=utf-8\"," +
                std::to_string(testing::read_file(web / "index.html").size()) +
                "],"
                R"(["/app.js",200,"text/javascript; charset=utf-8",2],)"
                R"(["/app.JS",200,"application/octet-stream",2],)"
                R"(["/a/b.css",200,"text/css; charset=utf-8",3],)"
                R"(["/a/./b.css",200,"text/css; charset=utf-8",3],)"
                R"(["/font%20file.woff2",200,"font/woff2",4],)"
                R"(["/missing.png",404,"text/plain",0],)"
                R"(["/..%2fdata%2fsecret",404,"text/plain",0],)"
                R"(["/thumbnail/7-250.jpg",200,"image/jpeg",4],)"
                R"(["/thumbnail/7-999.jpg",404,"text/plain",0]])");
}

}  // namespace
}  // namespace palomerine::app
