// http_client_net_test.cpp: exchanges with the loopback test server: answers
// of any status, redirects followed by hand under their rules, capped bodies,
// cancellation, time-outs and trust roots.
#include "base/src/http_client.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "base/src/base64.h"
#include "tests/rig/http_server.h"
#include "tests/rig/refusing_port.h"
#include "tests/rig/scoped_env.h"

namespace palomerine::base {
namespace {

using rig::PathBehaviour;
using rig::Redirect;
using rig::TestHttpServer;

HttpClientPtr client(HttpClientOptions options = {}) {
  auto made = make_http_client(std::move(options));
  EXPECT_TRUE(made.has_value()) << made.error();
  return made.has_value() ? std::move(made).value() : nullptr;
}

HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

PathBehaviour redirecting(int status, std::string location) {
  PathBehaviour behaviour;
  behaviour.redirect = Redirect{status, std::move(location)};
  return behaviour;
}

// "<status> <body>", or the failure's kind number and text.
std::string outcome(HttpClient& http, const HttpRequest& request, std::size_t cap = 1 << 20) {
  auto response = http_fetch(http, request, cap);
  if (!response.has_value()) {
    return "error " + std::to_string(static_cast<int>(response.error().kind)) + ": " + response.error().text;
  }
  return std::to_string(response.value().head.status) + " " + response.value().body;
}

// The outcome of a request whose proxy variable is written so that it is not
// used: a kind of its own, apart from transport failures, as waiting cannot
// mend it.
constexpr std::string_view kUserinfoDelimiters =
    "its user name and password must write \"/\", \"?\", \"#\" and \"@\" as %2F, %3F, %23 and %40";

std::string not_used(std::string_view variable, std::string_view why = kUserinfoDelimiters) {
  return "error " + std::to_string(static_cast<int>(HttpError::Kind::Proxy)) + ": the proxy in " +
         std::string(variable) + " is not used: " + std::string(why);
}

TEST(HttpClient, AnswersOfEveryStatusComeBackWithTheirHeaders) {
  TestHttpServer server;
  server.serve_body("/feed.json", "{\"v\":1}", "application/json");
  PathBehaviour gone;
  gone.fail_next = 1;
  gone.fail_status = 410;
  server.behave("/gone", gone);
  HttpClientPtr http = client();

  HttpRequest request = get(server.url("/feed.json"));
  request.headers = {{"X-First", "1"}, {"Accept", "application/json"}, {"X-Empty", ""}};
  auto response = http_fetch(*http, request, 100);
  ASSERT_TRUE(response.has_value()) << response.error().text;
  EXPECT_EQ(response.value().head.status, 200);
  EXPECT_EQ(response.value().head.url, server.url("/feed.json"));
  EXPECT_EQ(response.value().head.header("CONTENT-TYPE"), "application/json");
  EXPECT_EQ(response.value().body, "{\"v\":1}");
  const rig::RequestRecord seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.header("X-First"), "1");
  EXPECT_EQ(seen.header("Accept"), "application/json");

  EXPECT_EQ(outcome(*http, get(server.url("/gone"))), "410 ");
  EXPECT_EQ(outcome(*http, get(server.url("/missing"))), "404 ");
}

TEST(HttpClient, ThePostBodyGoesOutAndARefusedHeadTakesNoBody) {
  TestHttpServer server;
  server.serve_body("/player", std::string(100'000, 'x'));
  HttpClientPtr http = client();
  HttpRequest request = get(server.url("/player"));
  request.method = "POST";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = R"({"videoId":"abc"})";

  class Refusing : public HttpSink {
   public:
    Failure on_head(const HttpHead& head) override {
      status = head.status;
      return std::string("not now");
    }
    Failure on_body(std::string_view) override {
      ++bodies;
      return std::nullopt;
    }
    long status = 0;
    int bodies = 0;
  } sink;
  auto head = http_exchange(*http, request, sink);
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error().kind, HttpError::Kind::Refused);
  EXPECT_EQ(head.error().text, "not now");
  EXPECT_EQ(sink.status, 200);
  EXPECT_EQ(sink.bodies, 0);
  const rig::RequestRecord seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, R"({"videoId":"abc"})");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
}

TEST(HttpClient, RedirectsChangeTheMethodAsBrowsersDo) {
  TestHttpServer server;
  server.serve_body("/target", "done");
  server.behave("/see-other", redirecting(303, "/target"));
  server.behave("/temporary", redirecting(307, "target"));  // relative to the folder
  server.behave("/found", redirecting(302, server.url("/target")));
  HttpClientPtr http = client();
  const struct {
    const char* path;
    const char* method;
    const char* then;
    const char* body;
  } kCases[] = {
      {"/see-other", "POST", "GET", ""},
      {"/found", "POST", "GET", ""},
      {"/found", "PUT", "PUT", "{}"},
      {"/temporary", "POST", "POST", "{}"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.method);
    server.clear_requests();
    HttpRequest request = get(server.url(c.path));
    request.method = c.method;
    request.body = "{}";
    auto response = http_fetch(*http, request, 100);
    ASSERT_TRUE(response.has_value()) << response.error().text;
    EXPECT_EQ(response.value().body, "done");
    EXPECT_EQ(response.value().head.url, server.url("/target"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, c.then);
    EXPECT_EQ(requests[1].body, c.body);
  }
}

TEST(HttpClient, RedirectsStayOnHttpAndEndAtTheirCount) {
  TestHttpServer server;
  server.serve_body("/v", "v");
  server.behave("/file", redirecting(302, "file:///etc/passwd"));
  server.behave("/loop", redirecting(301, "/loop"));
  server.behave("/once", redirecting(308, "/v"));
  HttpClientPtr http = client();

  EXPECT_EQ(outcome(*http, get(server.url("/file"))), "error 2: redirect to a file address refused");
  EXPECT_EQ(server.requests_for("/file").size(), 1u);
  EXPECT_EQ(outcome(*http, get(server.url("/loop"))), "error 2: Maximum (10) redirects followed");
  EXPECT_EQ(server.requests_for("/loop").size(), 11u);  // the first and 10 redirects

  HttpRequest no_redirects = get(server.url("/once"));
  no_redirects.max_redirects = 0;
  EXPECT_EQ(outcome(*http, no_redirects), "error 2: Maximum (0) redirects followed");
  EXPECT_EQ(outcome(*http, get(server.url("/once"))), "200 v");
}

TEST(HttpClient, ARedirectNotFollowedIsTheAnswer) {
  TestHttpServer server;
  server.serve_body("/v", "v");
  server.behave("/once", redirecting(307, "/v"));
  HttpClientPtr http = client();
  HttpRequest request = get(server.url("/once"));
  request.follow_redirects = false;
  auto response = http_fetch(*http, request, 1 << 20);
  ASSERT_TRUE(response.has_value()) << response.error().text;
  EXPECT_EQ(response.value().head.status, 307);
  EXPECT_EQ(response.value().head.header("location"), "/v");
  EXPECT_TRUE(server.requests_for("/v").empty());
}

TEST(HttpClient, TheEnvironmentsProxyTakesPlainHttpUnlessTheRequestGoesDirect) {
  TestHttpServer proxy;
  TestHttpServer server;
  server.serve_body("/v", "direct");
  rig::ScopedEnv http_proxy{"http_proxy", proxy.origin()};
  rig::ScopedEnv https_proxy{"https_proxy", proxy.origin()};
  rig::ScopedEnv no_proxy{"no_proxy", std::nullopt};
  rig::ScopedEnv no_proxy_upper{"NO_PROXY", std::nullopt};
  HttpClientPtr http = client();

  // Downloads, previews and trailers: the proxy is asked, with the whole address.
  EXPECT_EQ(outcome(*http, get(server.url("/v"))), "404 ");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, server.url("/v"));
  EXPECT_TRUE(server.requests().empty());

  // Direct, also after the same connection cache went through the proxy.
  HttpRequest direct = get(server.url("/v"));
  direct.plain_http_direct = true;
  EXPECT_EQ(outcome(*http, direct), "200 direct");
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(server.requests().size(), 1u);

  // https keeps the proxy: it is asked for a tunnel (and, being no proxy,
  // refuses it).
  const std::string host_port = "127.0.0.1:" + std::to_string(server.port());
  direct.url = "https://" + host_port + "/v";
  const std::string tunnel = outcome(*http, direct);
  EXPECT_TRUE(tunnel.starts_with("error 1: ")) << tunnel;
  // A request the server's library refuses by itself is logged after its answer.
  ASSERT_TRUE(proxy.wait_for_requests(2, std::chrono::seconds(30)));
  ASSERT_EQ(proxy.requests().size(), 2u);
  EXPECT_EQ(proxy.requests()[1].method, "CONNECT");
  EXPECT_EQ(proxy.requests()[1].target, host_port);
  EXPECT_EQ(server.requests().size(), 1u);
}

// A host that no_proxy names goes direct, whatever http_proxy holds: a
// value refused for its user information, or a working proxy, which
// libcurl's own reading of no_proxy must not bring back. Another host (here
// "localhost", the same server by another name) takes the proxy, or fails
// with the refusal, also when a redirect leads there.
TEST(HttpClient, AHostNoProxyNamesGoesDirectWhateverTheProxyVariablesHold) {
  TestHttpServer proxy;
  TestHttpServer server;
  server.serve_body("/v", "direct");
  const std::string elsewhere = "http://localhost:" + std::to_string(server.port()) + "/v";
  server.behave("/away", redirecting(302, elsewhere));
  rig::ScopedEnv no_proxy{"no_proxy", " 127.0.0.1 ,example.test"};
  rig::ScopedEnv no_proxy_upper{"NO_PROXY", std::nullopt};
  rig::ScopedEnv all_proxy{"all_proxy", std::nullopt};
  rig::ScopedEnv all_proxy_upper{"ALL_PROXY", std::nullopt};
  const std::string refused = not_used("http_proxy");
  HttpClientPtr http = client();
  {
    rig::ScopedEnv http_proxy{"http_proxy", "http://us@er:pa@127.0.0.1:" + std::to_string(proxy.port())};
    EXPECT_EQ(outcome(*http, get(server.url("/v"))), "200 direct");
    EXPECT_EQ(outcome(*http, get(elsewhere)), refused);
    EXPECT_EQ(outcome(*http, get(server.url("/away"))), refused);
  }
  {
    rig::ScopedEnv http_proxy{"http_proxy", proxy.origin()};
    EXPECT_EQ(outcome(*http, get(server.url("/v"))), "200 direct");
    EXPECT_EQ(outcome(*http, get(elsewhere)), "404 ");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, elsewhere);
  }
  EXPECT_EQ(server.requests_for("/v").size(), 2u);
  EXPECT_EQ(server.requests_for("/away").size(), 1u);
}

// Records the size of every piece of body it is handed.
class PieceSink final : public HttpSink {
 public:
  Failure on_head(const HttpHead&) override { return std::nullopt; }
  Failure on_body(std::string_view bytes) override {
    largest = std::max(largest, bytes.size());
    total += bytes.size();
    return std::nullopt;
  }
  std::size_t largest = 0;
  std::size_t total = 0;
};

// libcurl quoted a proxy whose address it could not read in its error text
// and cut that text at 256 bytes, maybe inside the address. Such a value is
// refused before libcurl sees it, whatever its length, and the refusal
// quotes nothing of it.
TEST(HttpClient, ALongProxyAddressLibcurlCannotReadIsRefusedWithoutQuotingIt) {
  rig::ScopedEnv no_proxy{"no_proxy", std::nullopt};
  rig::ScopedEnv no_proxy_upper{"NO_PROXY", std::nullopt};
  HttpClientPtr http = client();
  for (std::size_t length = 150; length < 260; length += 7) {
    const std::string proxy = "http://" + std::string(length, 'h') + ".example:99999";
    rig::ScopedEnv http_proxy{"http_proxy", proxy};
    EXPECT_EQ(outcome(*http, get("http://127.0.0.1:9/v")),
              not_used("http_proxy", "its port is not a number from 1 to 65535"));
  }
}

// libcurl gets a proxy's address without its user name and password, which
// go in an option of their own: none of its texts can quote them, however
// the value is written. A value whose user information libcurl would split
// where other readers do not is refused, naming the variable; so is one
// with an unescaped "/", "?" or "#" in its password (which every reader ends
// the user information at, taking the user name for the host), one whose
// password decodes to a control character, and one with a scheme libcurl
// has no use for. Every piece of
// these credentials starts with "Q"; the user names are of many lengths, up
// to libcurl's 256-byte cut of its texts.
TEST(HttpClient, AProxysUserNameAndPasswordNeverShowInItsErrors) {
  rig::ScopedEnv no_proxy{"no_proxy", std::nullopt};
  rig::ScopedEnv no_proxy_upper{"NO_PROXY", std::nullopt};
  rig::ScopedEnv https_proxy{"https_proxy", std::nullopt};
  rig::ScopedEnv https_proxy_upper{"HTTPS_PROXY", std::nullopt};
  rig::ScopedEnv all_proxy_upper{"ALL_PROXY", std::nullopt};
  const rig::RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const std::string host = "127.0.0.1:" + std::to_string(refusing.port());
  HttpClientPtr http = client();
  const char* kSchemes[] = {"", "socks4://", "socks4a://", "socks5://", "socks5h://", "http://", "other://"};
  constexpr std::string_view kEscapedControl =
      "an escape in its user name, password or host stands for a control character";
  const struct {
    const char* after_user;  // the rest of the user information, with its "@"
    std::optional<std::string_view> why;  // none: used, whatever the scheme
  } kForms[] = {
      {":Qsecret@", std::nullopt},
      {":Qp%40ss%2Fw%23%3F@", std::nullopt},
      {"@", std::nullopt},
      {":Qse@cr@t@", kUserinfoDelimiters},
      {":Qse/cr@t@", kUserinfoDelimiters},  // libcurl: the host is the user name, the port "Qse"
      {":1234/Qrest@", kUserinfoDelimiters},  // libcurl: the host is the user name, the port 1234
      {":Q1234/Qrest@", kUserinfoDelimiters},
      {":Q1234#Qrest@", kUserinfoDelimiters},
      {":Q1234?Qrest@", kUserinfoDelimiters},
      {":Qab://Qcd@", kUserinfoDelimiters},
      {"/Qrest@", kUserinfoDelimiters},
      {":Qp%0Ass@", kEscapedControl},
      {":Qp%00ss@", kEscapedControl},
  };
  for (const char* variable : {"http_proxy", "all_proxy"}) {
    rig::ScopedEnv http_proxy{"http_proxy", std::nullopt};
    for (const char* scheme : kSchemes) {
      const bool unknown_scheme = *scheme == 'o';
      for (const auto& form : kForms) {
        for (std::size_t user = 0; user < 240; user += 17) {
          const std::string proxy = scheme + ("Q" + std::string(user, 'u') + form.after_user) + host;
          SCOPED_TRACE(std::string(variable) + "=" + proxy);
          rig::ScopedEnv set{variable, proxy};
          const std::string text = outcome(*http, get("http://127.0.0.1:9/v"));
          EXPECT_EQ(text.find('Q'), std::string::npos) << text;
          if (form.why) {
            EXPECT_EQ(text, not_used(variable, *form.why));
          } else if (unknown_scheme) {
            EXPECT_EQ(text, not_used(variable, "its scheme is none of http, https, socks, socks4, socks4a, socks5 "
                                               "and socks5h"));
          } else {
            // libcurl's text, which still says which proxy refused.
            EXPECT_NE(text.find("127.0.0.1 port " + std::to_string(refusing.port())), std::string::npos) << text;
          }
        }
      }
    }
  }
}

// A proxy's user name and password reach the proxy, decoded as libcurl
// decodes an address's, for plain http and for a tunnel; a later request
// through a proxy without them sends none of them.
TEST(HttpClient, AProxysUserNameAndPasswordReachTheProxy) {
  TestHttpServer proxy;
  TestHttpServer server;
  rig::ScopedEnv no_proxy{"no_proxy", std::nullopt};
  rig::ScopedEnv no_proxy_upper{"NO_PROXY", std::nullopt};
  const std::string host_port = "127.0.0.1:" + std::to_string(proxy.port());
  const std::string with_credentials = "http://al%40ice:p%3Ass%2Fw%25rd:x@" + host_port;
  rig::ScopedEnv http_proxy{"http_proxy", with_credentials};
  rig::ScopedEnv https_proxy{"https_proxy", with_credentials};
  HttpClientPtr http = client();
  const auto credentials = [&](std::size_t index) {
    const std::string header = proxy.requests().at(index).header("Proxy-Authorization");
    if (!header.starts_with("Basic ")) return "none: " + header;
    auto decoded = base64_decode(std::string_view(header).substr(6));
    return decoded.has_value() ? std::string(decoded.value().begin(), decoded.value().end()) : "not base64";
  };

  EXPECT_EQ(outcome(*http, get(server.url("/v"))), "404 ");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, server.url("/v"));
  EXPECT_EQ(credentials(0), "al@ice:p:ss/w%rd:x");

  const std::string tunnel = outcome(*http, get("https://127.0.0.1:" + std::to_string(server.port()) + "/v"));
  EXPECT_TRUE(tunnel.starts_with("error 1: ")) << tunnel;
  ASSERT_TRUE(proxy.wait_for_requests(2, std::chrono::seconds(30)));
  EXPECT_EQ(proxy.requests()[1].method, "CONNECT");
  EXPECT_EQ(credentials(1), "al@ice:p:ss/w%rd:x");

  // The same handle: neither the last user nor the last password stays.
  rig::ScopedEnv user_only{"http_proxy", "http://bob@" + host_port};
  EXPECT_EQ(outcome(*http, get(server.url("/v"))), "404 ");
  ASSERT_TRUE(proxy.wait_for_requests(3, std::chrono::seconds(30)));
  EXPECT_EQ(credentials(2), "bob:");

  rig::ScopedEnv plain{"http_proxy", proxy.origin()};
  EXPECT_EQ(outcome(*http, get(server.url("/v"))), "404 ");
  ASSERT_TRUE(proxy.wait_for_requests(4, std::chrono::seconds(30)));
  EXPECT_EQ(credentials(3), "none: ");
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, TheClientNamesItselfAndHandsTheBodyOverInPiecesOfItsSize) {
  TestHttpServer server;
  server.serve_body("/big", std::string(1'000'000, 'b'));
  HttpClientOptions options;
  options.user_agent = "Agent/1.0";
  options.body_piece_bytes = 4096;  // below libcurl's own 16 KiB
  HttpClientPtr http = client(options);
  PieceSink sink;
  auto head = http_exchange(*http, get(server.url("/big")), sink);
  ASSERT_TRUE(head.has_value()) << head.error().text;
  EXPECT_EQ(sink.total, 1'000'000u);
  EXPECT_LE(sink.largest, 4096u);
  EXPECT_EQ(server.requests().at(0).header("User-Agent"), "Agent/1.0");

  // A request naming its own agent sends that one.
  HttpRequest own = get(server.url("/big"));
  own.headers = {{"User-Agent", "Page/2"}};
  EXPECT_EQ(outcome(*http, own, 2'000'000).substr(0, 4), "200 ");
  EXPECT_EQ(server.requests().at(1).header("User-Agent"), "Page/2");
}

TEST(HttpClient, CredentialsGoOnlyToTheirOrigin) {
  TestHttpServer home;
  TestHttpServer cdn;
  cdn.behave("/v", redirecting(302, home.url("/back")));
  home.serve_body("/back", "back");
  home.behave("/v", redirecting(302, cdn.url("/v")));
  HttpClientPtr http = client();
  HttpRequest request = get(home.url("/v"));
  request.headers = {{"Authorization", "Bearer t0ken"}, {"cookie", "s=1"}, {"Referer", "https://page.example/"}};
  EXPECT_EQ(outcome(*http, request), "200 back");

  ASSERT_EQ(cdn.requests().size(), 1u);
  EXPECT_EQ(cdn.requests()[0].header("Authorization"), "");
  EXPECT_EQ(cdn.requests()[0].header("Cookie"), "");
  EXPECT_EQ(cdn.requests()[0].header("Referer"), "https://page.example/");
  // Back at the origin the request names, they go again.
  ASSERT_EQ(home.requests().size(), 2u);
  for (const auto& seen : home.requests()) {
    EXPECT_EQ(seen.header("Authorization"), "Bearer t0ken");
    EXPECT_EQ(seen.header("Cookie"), "s=1");
  }

  // A request that names another origin for its credentials sends none here.
  home.clear_requests();
  request.url = home.url("/back");
  request.credential_origin = cdn.url("/");
  EXPECT_EQ(outcome(*http, request), "200 back");
  EXPECT_EQ(home.requests().at(0).header("Authorization"), "");
}

TEST(HttpClient, BodiesStayWithinTheirCap) {
  TestHttpServer server;
  server.serve_body("/ten", "0123456789");
  HttpClientPtr http = client();
  EXPECT_EQ(outcome(*http, get(server.url("/ten")), 10), "200 0123456789");
  EXPECT_EQ(outcome(*http, get(server.url("/ten")), 9), "error 4: body larger than 9 bytes");
}

TEST(HttpClient, BadRequestsSendNothing) {
  TestHttpServer server;
  HttpClientPtr http = client();
  HttpRequest bad_name = get(server.url("/x"));
  bad_name.headers = {{"X Key", "1"}};
  HttpRequest bad_value = get(server.url("/x"));
  bad_value.headers = {{"X-Key", "1\r\nInjected: yes"}};
  HttpRequest bad_method = get(server.url("/x"));
  bad_method.method = "GET /other";
  HttpRequest bad_scheme = get("file:///etc/passwd");
  EXPECT_EQ(outcome(*http, bad_name), "error 0: request header name \"X Key\" is not an HTTP token");
  EXPECT_EQ(outcome(*http, bad_value), "error 0: request header \"X-Key\" has CR, LF or NUL in its value");
  EXPECT_EQ(outcome(*http, bad_method), "error 0: not an HTTP method");
  EXPECT_EQ(outcome(*http, bad_scheme).rfind("error 1: ", 0), 0u);
  EXPECT_TRUE(server.requests().empty());
}

// libcurl takes no option text longer than 8,000,000 bytes. An address it
// refuses is a failed set-up, as a refused option of the client is: nothing
// is sent, and the exchange does not go on to fail as if on the network.
TEST(HttpClient, AnAddressLibcurlRefusesSendsNothing) {
  TestHttpServer server;
  server.serve_body("/first", "one");
  HttpClientPtr http = client();
  EXPECT_EQ(outcome(*http, get(server.url("/first"))), "200 one");
  EXPECT_EQ(outcome(*http, get(server.url("/" + std::string(8'000'001, 'a')))),
            "error 0: HTTP client set-up: A libcurl function was given a bad argument");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, ACancelledExchangeEndsWhileItWaits) {
  TestHttpServer server;
  PathBehaviour stalled;
  stalled.stall = std::chrono::seconds(30);
  server.behave("/stall", stalled);
  server.serve_body("/stall", "late");
  HttpClientPtr http = client();
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    server.wait_for_requests(1, std::chrono::seconds(10));
    stop = true;
  });
  auto response = http_fetch(*http, get(server.url("/stall")), 100, [&] { return stop.load(); });
  stopper.join();
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().kind, HttpError::Kind::Cancelled);
  EXPECT_EQ(response.error().text, "cancelled");
}

TEST(HttpClient, TimeOutsAndTrustRootsEndAnExchange) {
  TestHttpServer server;
  PathBehaviour stalled;
  stalled.stall = std::chrono::seconds(5);
  server.behave("/stall", stalled);
  HttpClientOptions quick;
  quick.timeout = std::chrono::milliseconds(200);
  HttpClientPtr http = client(quick);
  const std::string timed_out = outcome(*http, get(server.url("/stall")));
  EXPECT_EQ(timed_out.rfind("error 1: Operation timed out after", 0), 0u) << timed_out;

  ASSERT_TRUE(TestHttpServer::https_available());
  TestHttpServer secure(TestHttpServer::Options{.https = true});
  secure.serve_body("/feed", "signed");
  HttpClientOptions trusting;
  trusting.trusted_pem = secure.certificate_pem();
  HttpClientPtr trusted = client(trusting);
  EXPECT_EQ(outcome(*trusted, get(secure.url("/feed"))), "200 signed");
  auto shared = share_http_client(*trusted);
  ASSERT_TRUE(shared.has_value());
  EXPECT_EQ(outcome(*shared.value(), get(secure.url("/feed"))), "200 signed");
  const std::string untrusted = outcome(*client(), get(secure.url("/feed")));
  EXPECT_EQ(untrusted.rfind("error 1: SSL certificate problem", 0), 0u) << untrusted;
}

}  // namespace
}  // namespace palomerine::base
