// http_redirect_test.cpp: where a redirect leads, with which method, and which
// addresses share an origin.
#include "base/src/http_redirect.h"

#include <gtest/gtest.h>

namespace palomerine::base {
namespace {

TEST(HttpRedirect, TargetsAreReadRelativeToTheAddressInPlace) {
  const struct {
    const char* location;
    const char* target;  // or the error text
  } kCases[] = {
      {"https://cdn.example/v.mkv?sig=1", "https://cdn.example/v.mkv?sig=1"},
      {"/root", "http://a.example:8080/root"},
      {"next", "http://a.example:8080/dir/next"},
      {"//b.example/x", "http://b.example/x"},
      {"?page=2", "http://a.example:8080/dir/file?page=2"},
      {"HTTPS://B.example/", "https://B.example/"},
      {"file:///etc/passwd", "redirect to a file address refused"},
      {"ftp://b.example/x", "redirect to a ftp address refused"},
      {"javascript:alert(1)", "redirect to an address that does not parse"},
      {"data:text/html,x", "redirect to an address that does not parse"},
      {"", "redirect to an address that does not parse"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.location);
    auto target = redirect_target("http://a.example:8080/dir/file?q=1", c.location);
    // Address and error text share one column, so an unexpected refusal shows its reason in the
    // failure.
    EXPECT_EQ(target.has_value() ? target.value() : target.error(), c.target);
  }
}

TEST(HttpRedirect, OnlySeeOtherAndAPostMovedChangeTheMethod) {
  // 303 turns POST and PUT into GET but leaves HEAD, which must not start fetching a body. 301 and
  // 302 change POST and leave PUT alone, and 307 and 308 repeat the POST.
  const struct {
    long status;
    const char* method;
    const char* then;
  } kCases[] = {
      {303, "POST", "GET"}, {303, "PUT", "GET"},  {303, "HEAD", "HEAD"}, {302, "POST", "GET"},
      {301, "POST", "GET"}, {302, "PUT", "PUT"},  {307, "POST", "POST"}, {308, "POST", "POST"},
      {301, "GET", "GET"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
    EXPECT_EQ(redirect_method(c.status, c.method), c.then);
  }
  for (long status : {301L, 302L, 303L, 307L, 308L}) EXPECT_TRUE(is_redirect_status(status));
  // Being in the 300s is not enough: 304, for one, leads nowhere.
  for (long status : {200L, 300L, 304L, 305L, 306L, 404L}) EXPECT_FALSE(is_redirect_status(status));
}

TEST(HttpRedirect, OriginsFillInTheDefaultPortAndIgnoreCase) {
  EXPECT_TRUE(same_http_origin("https://A.example/x", "https://a.example:443/y?z"));
  EXPECT_TRUE(same_http_origin("http://a.example/x", "http://a.example:80/"));
  EXPECT_FALSE(same_http_origin("http://a.example/", "https://a.example/"));
  EXPECT_FALSE(same_http_origin("http://a.example/", "http://a.example:8080/"));
  EXPECT_FALSE(same_http_origin("http://a.example/", "http://b.example/"));
  // An address that does not parse has no origin, so it shares none.
  EXPECT_FALSE(same_http_origin("not a url", "http://a.example/"));
  EXPECT_EQ(http_origin("http://127.0.0.1:5000/v"), "http|127.0.0.1|5000|");
  EXPECT_EQ(http_origin("nonsense"), std::nullopt);
}

}  // namespace
}  // namespace palomerine::base
