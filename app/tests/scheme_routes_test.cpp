// scheme_routes_test.cpp: what the application scheme answers for a path,
// against a real web folder: files and their content types, the index.html
// fallback for page routes, refused paths, escapes, and pictures from the
// thumbnail lookup.
#include "app/src/shell/scheme_routes.h"

#include <gtest/gtest.h>

#include <map>

#include "app/tests/temp_dir.h"

namespace palomerine::app::shell {
namespace {

using testing::TempDir;

// A web folder:
//   index.html  app.js  app.JS  data.json  logo.png  font file.woff2  noext
//   .hidden  a/b.css  a/index.html  settings/ (empty folder)  link.css -> ../outside.css
class WebFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() / "web";
    std::filesystem::create_directories(root_ / "a");
    std::filesystem::create_directories(root_ / "settings");
    for (const char* name : {"index.html", "app.js", "app.JS", "data.json", "logo.png", "font file.woff2", "noext",
                             ".hidden", "a/b.css", "a/index.html"}) {
      testing::write_file(root_ / name, std::string("<") + name + ">");
    }
    testing::write_file(dir_.path() / "outside.css", "<outside>");
    testing::write_file(dir_.path() / "secret", "<secret>");
    std::filesystem::create_symlink("../outside.css", root_ / "link.css");
  }

  SchemeResponse get(std::string_view path) { return answer_scheme_path(path, root_, lookup_); }

  TempDir dir_;
  std::filesystem::path root_;
  std::map<std::string, std::string, std::less<>> pictures_ = {{"3-250", "JPEG"}, {"", "EMPTY-KEY"}};
  ThumbnailLookup lookup_ = [this](std::string_view key) -> std::optional<std::string> {
    auto found = pictures_.find(key);
    if (found == pictures_.end()) return std::nullopt;
    return found->second;
  };
};

TEST_F(WebFolder, AnswersByPath) {
  const std::string kHtml = "text/html; charset=utf-8";
  const struct {
    const char* path;
    int status;
    std::string type;
    std::string body;
  } kCases[] = {
      {"/", 200, kHtml, "<index.html>"},
      {"", 200, kHtml, "<index.html>"},
      {"/index.html", 200, kHtml, "<index.html>"},
      {"/app.js", 200, "text/javascript; charset=utf-8", "<app.js>"},
      {"/app.JS", 200, "application/octet-stream", "<app.JS>"},  // extensions are case-sensitive
      {"/data.json", 200, "application/json", "<data.json>"},
      {"/logo.png", 200, "image/png", "<logo.png>"},
      {"/noext", 200, "application/octet-stream", "<noext>"},
      {"/a/b.css", 200, "text/css; charset=utf-8", "<a/b.css>"},
      {"/a/./b.css", 200, "text/css; charset=utf-8", "<a/b.css>"},
      {"//a//b.css", 200, "text/css; charset=utf-8", "<a/b.css>"},
      {"/link.css", 200, "text/css; charset=utf-8", "<outside>"},  // a link inside the folder is followed
      {"/.hidden", 200, "application/octet-stream", "<.hidden>"},
      // Page routes: no such file and no extension.
      {"/settings/player", 200, kHtml, "<index.html>"},
      {"/settings", 200, kHtml, "<index.html>"},  // a folder
      {"/a", 200, kHtml, "<index.html>"},          // a folder with its own index.html: still the root's
      {"/.config", 200, kHtml, "<index.html>"},    // only dot the first: no extension
      // Missing assets and refused paths.
      {"/missing.png", 404, "text/plain", ""},
      {"/a/missing.", 404, "text/plain", ""},
      {"/../secret", 404, "text/plain", ""},
      {"/a/../index.html", 404, "text/plain", ""},
      {"/..", 404, "text/plain", ""},
      {"/./index.html", 404, "text/plain", ""},
      {"/.", 404, "text/plain", ""},
      // Escapes are decoded before any check.
      {"/font%20file.woff2", 200, "font/woff2", "<font file.woff2>"},
      {"/a%2Fb.css", 200, "text/css; charset=utf-8", "<a/b.css>"},
      {"/%2e%2e/secret", 404, "text/plain", ""},
      {"/a/%2E%2E/%2E%2E/secret", 404, "text/plain", ""},
      {"/index.html%00.png", 404, "text/plain", ""},
      {"/100%", 200, kHtml, "<index.html>"},  // a lone "%" stays as it is
      // Pictures, then the folder for keys the registry does not hold.
      {"/thumbnail/3-250.jpg", 200, "image/jpeg", "JPEG"},
      {"/thumbnail/.jpg", 200, "image/jpeg", "EMPTY-KEY"},
      {"/thumbnail/3-251.jpg", 404, "text/plain", ""},
      {"/thumbnail/3-250.png", 404, "text/plain", ""},
      {"/thumbnail/3-250", 200, kHtml, "<index.html>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    const SchemeResponse r = get(c.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.content_type, c.type);
    EXPECT_EQ(r.body, c.body);
  }
}

TEST_F(WebFolder, WithoutAWebFolderOnlyPicturesAreServed) {
  EXPECT_EQ(answer_scheme_path("/thumbnail/3-250.jpg", std::nullopt, lookup_).status, 200);
  for (const char* path : {"/", "/index.html", "/settings/player", "/thumbnail/9-9.jpg"}) {
    SCOPED_TRACE(path);
    const SchemeResponse r = answer_scheme_path(path, std::nullopt, lookup_);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.content_type, "text/plain");
    EXPECT_EQ(r.body, "");
  }
}

TEST_F(WebFolder, AFolderWithoutIndexAnswers404ForRoutes) {
  std::filesystem::remove(root_ / "index.html");
  EXPECT_EQ(get("/").status, 404);
  EXPECT_EQ(get("/settings/player").status, 404);
  EXPECT_EQ(get("/app.js").status, 200);
}

TEST(SchemeContentTypes, ByTheTextAfterTheLastDot) {
  const struct {
    const char* name;
    const char* type;
  } kCases[] = {
      {"a.html", "text/html; charset=utf-8"},  {"a.mjs", "text/javascript; charset=utf-8"},
      {"a.map", "application/json"},           {"a.svg", "image/svg+xml"},
      {"a.ico", "image/x-icon"},               {"a.woff", "font/woff"},
      {"a.min.css", "text/css; charset=utf-8"}, {"a.HTML", "application/octet-stream"},
      {".js", "application/octet-stream"},     {"a.txt", "application/octet-stream"},
      {"a.\xff", "application/octet-stream"},
  };
  for (const auto& c : kCases) EXPECT_EQ(content_type_for(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace palomerine::app::shell
