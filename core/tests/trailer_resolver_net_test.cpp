// trailer_resolver_net_test.cpp: the resolver against a stand-in of the video
// site on the loopback HTTPS server: profiles in order, the visitor retry,
// failures that move on, the master playlist and the one answer.
#include "core/src/youtube/trailer_resolver.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "core/src/bridge/outbound_json.h"
#include "core/src/youtube/trailer_request.h"
#include "tests/rig/captured_log.h"
#include "tests/rig/http_server.h"
#include "tests/rig/scoped_env.h"
#include "tests/rig/unusable_proxies.h"

namespace palomerine::core::youtube {
namespace {

using rig::PathBehaviour;
using rig::TestHttpServer;

// The path alone, without a query. Behaviours and bodies set for it apply to both profiles,
// although their targets end in different queries.
constexpr std::string_view kEndpoint = "/youtubei/v1/player";
constexpr std::string_view kId = "dQw4w9WgXcQ";

// Each test gets its own server, site and cache, so request counts and remembered addresses start
// at nothing. A loop inside one test shares them and has to clear the requests itself where it
// counts them per round.
class TrailerResolver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TestHttpServer::https_available());
    site.origin = server.origin();
    site.api_key = "AIzaTestKey";
    // The resolver is given the server's own certificate to trust, as the HTTPS connection to the
    // loopback server has to be verified against it.
    site.trusted_pem = server.certificate_pem();
  }

  // The one answer of a resolve of `id`, as the page reads it.
  std::string resolve(std::string_view id = kId) {
    std::vector<std::string> answers;
    std::mutex mutex;
    bridge::EventSink sink = [&](bridge::Outbound event) {
      std::lock_guard lock(mutex);
      answers.push_back(bridge::outbound_to_json(event));
    };
    // resolve_trailer gives its answer before it returns, so the list is read afterwards without
    // the lock. The count is checked on every call: one answer for each request, on failures too.
    // EXPECT lets the function still return "" when there was none.
    resolve_trailer(std::string(id), "r1", cache, sink, site);
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? "" : answers[0];
  }

  // Replaces the endpoint's behaviour with a queue of bodies, one for each request in turn. The
  // first goes to the first profile, and the second to its retry or to the next profile.
  void answer_with(std::vector<std::string> bodies) {
    PathBehaviour behaviour;
    behaviour.next_bodies = std::move(bodies);
    server.behave(std::string(kEndpoint), behaviour);
  }

  // Returns a copy taken under the cache's mutex, so the tests compare it without holding the
  // lock.
  std::map<std::string, std::string> cached() {
    std::lock_guard lock(cache.mutex);
    return cache.value;
  }

  TestHttpServer server{TestHttpServer::Options{.https = true}};
  TrailerSite site;
  player::TrailerCache cache;
};

// The visitor data in this refusal is what sets off a second request by the same profile. The
// plain refusal below has none, so the resolver goes straight to the next profile.
constexpr std::string_view kRefusedWithVisitor =
    R"({"playabilityStatus":{"status":"LOGIN_REQUIRED"},"responseContext":{"visitorData":"CgtWaXNpdG9y"}})";
constexpr std::string_view kRefused = R"({"playabilityStatus":{"status":"ERROR"}})";
// This has no hlsManifestUrl, so the first profile finds no trailer in it and the second takes the
// formats entry. The default track "fr.2" gives the language "fr".
constexpr std::string_view kProgressive =
    R"({"playabilityStatus":{"status":"OK"},"streamingData":{"formats":[{"url":"https://v.example/18.mp4"}],)"
    R"("adaptiveFormats":[{"audioTrack":{"id":"fr.2","audioIsDefault":true}}]}})";

// The address is put into the JSON without escaping, so it must hold no quote or backslash.
std::string hls_answer(const std::string& manifest) {
  return R"({"playabilityStatus":{"status":"OK"},"streamingData":{"hlsManifestUrl":")" + manifest +
         R"(","adaptiveFormats":[{"audioTrack":{"id":"en.4","audioIsDefault":true}}]}})";
}

TEST_F(TrailerResolver, ProfilesAreTriedInOrderWithTheirHeaders) {
  answer_with({std::string(kRefused), std::string(kProgressive)});
  EXPECT_EQ(resolve(), R"({"type":"youtube-resolved","request":"r1","url":"https://v.example/18.mp4",)"
                       R"("originalLanguage":"fr"})");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);  // no visitor data: no retry
  const struct {
    const char* target;
    const char* name;
    const char* client_name;
    const char* version;
  } kExpected[] = {
      {"/youtubei/v1/player?prettyPrint=false", "VISIONOS", "101", "1.02"},
      {"/youtubei/v1/player?key=AIzaTestKey&prettyPrint=false", "ANDROID", "3", "20.10.41"},
  };
  // Request i must come from profile i: the same loop checks the order of the profiles and the
  // headers of each. The Referer is the origin with a slash added, while the Origin header has
  // none.
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(kExpected[i].name);
    const rig::RequestRecord& seen = requests[i];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, kExpected[i].target);
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("User-Agent"), std::string(client_profiles()[i].user_agent));
    EXPECT_EQ(seen.header("Origin"), server.origin());
    EXPECT_EQ(seen.header("Referer"), server.origin() + "/");
    EXPECT_EQ(seen.header("X-YouTube-Client-Name"), kExpected[i].client_name);
    EXPECT_EQ(seen.header("X-YouTube-Client-Version"), kExpected[i].version);
    EXPECT_EQ(seen.header("X-Goog-Visitor-Id"), "");
    EXPECT_EQ(seen.body, player_request_body(client_profiles()[i], kId, std::nullopt));
  }
  EXPECT_TRUE(cached().empty());  // a progressive address plays as it is
}

TEST_F(TrailerResolver, OneRetryCarriesTheVisitorData) {
  // The first body starts the retry, the second shows that a refused retry is not tried again even
  // with visitor data in it, and the third starts the second profile's retry.
  answer_with({std::string(kRefusedWithVisitor), std::string(kRefusedWithVisitor), std::string(kRefusedWithVisitor)});
  EXPECT_EQ(resolve(), R"({"type":"youtube-resolved","request":"r1","url":null})");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);  // each profile asks twice at most
  EXPECT_EQ(requests[0].header("X-Goog-Visitor-Id"), "");
  EXPECT_EQ(requests[1].header("X-Goog-Visitor-Id"), "CgtWaXNpdG9y");
  // The retry carries the visitor data twice, in the header and in the body.
  EXPECT_EQ(requests[1].body, player_request_body(client_profiles()[0], kId, "CgtWaXNpdG9y"));
  EXPECT_NE(requests[1].body.find(R"("visitorData":"CgtWaXNpdG9y")"), std::string::npos);
  EXPECT_EQ(requests[2].target, "/youtubei/v1/player?key=AIzaTestKey&prettyPrint=false");
  // Visitor data given to the first profile is not handed on: the second starts without it and
  // learns it from its own refusal.
  EXPECT_EQ(requests[2].header("X-Goog-Visitor-Id"), "");
  EXPECT_EQ(requests[3].header("X-Goog-Visitor-Id"), "CgtWaXNpdG9y");
}

TEST_F(TrailerResolver, FailuresMoveOnToTheNextProfile) {
  // A status of 0 marks a case that answers with a body instead of an HTTP failure. "{} {}" starts
  // with a complete JSON value, but the text after it makes the whole answer unusable.
  const struct {
    const char* name;
    int status;
    std::string body;
  } kCases[] = {
      {"404", 404, ""},
      {"503", 503, ""},
      {"garbage", 0, "<html>not json</html>"},
      {"two values", 0, "{} {}"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    server.clear_requests();
    PathBehaviour behaviour;
    if (c.status) {
      behaviour.fail_next = 2;
      behaviour.fail_status = c.status;
    } else {
      behaviour.next_bodies = {c.body, c.body};
    }
    server.behave(std::string(kEndpoint), behaviour);
    EXPECT_EQ(resolve(), R"({"type":"youtube-resolved","request":"r1","url":null})");
    // Two requests mean one for each profile: a failed request is not repeated, unlike a refusal
    // with visitor data.
    EXPECT_EQ(server.requests().size(), 2u);
  }
  // The first profile failing, the second answering.
  server.clear_requests();
  PathBehaviour once;
  // Just the first request fails; the second falls through to the body served below, which the
  // second profile can read.
  once.fail_next = 1;
  once.fail_status = 500;
  server.behave(std::string(kEndpoint), once);
  server.serve_body(std::string(kEndpoint), std::string(kProgressive), "application/json");
  EXPECT_EQ(resolve(), R"({"type":"youtube-resolved","request":"r1","url":"https://v.example/18.mp4",)"
                       R"("originalLanguage":"fr"})");
}

TEST_F(TrailerResolver, ATimeOutMovesOnToo) {
  site.timeout = std::chrono::milliseconds(300);
  PathBehaviour slow;
  // The stall is ten times the timeout, so both profiles give up before the site answers.
  slow.stall = std::chrono::seconds(3);
  server.behave(std::string(kEndpoint), slow);
  EXPECT_EQ(resolve(), R"({"type":"youtube-resolved","request":"r1","url":null})");
  // This waits for the second request instead of counting at once, as the client may give up
  // before the server has noted it.
  EXPECT_TRUE(server.wait_for_requests(2, std::chrono::seconds(5)));
}

TEST_F(TrailerResolver, BadIdsAskNobody) {
  // The last two ids have the right length of eleven bytes and fail on their content, the first
  // two on length.
  for (const char* id : {"dQw4w9WgXc", "dQw4w9WgXcQQ", "dQw4w9W.XcQ", "dQw4w9WgX\xc3\xa9"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(resolve(id), R"({"type":"youtube-resolved","request":"r1","url":null})");
  }
  EXPECT_TRUE(server.requests().empty());
}

// A proxy variable written so that no request can use it answers the look-up
// at once without an address, and asks nobody: each profile's failure is
// logged naming the variable and what is wrong, and nothing of its user name
// or password (every piece of them starts with "Q").
TEST_F(TrailerResolver, AProxyVariableThatIsNotUsedFailsTheLookUpAtOnce) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  ASSERT_NE(log, nullptr);
  // Proxy variables from the surrounding environment would otherwise decide how the requests go,
  // so they are removed before each case sets its own.
  const rig::ProxyVariablesUnset unset;
  answer_with({std::string(kProgressive)});
  for (const rig::UnusableProxy& proxy : rig::kUnusableProxies) {
    SCOPED_TRACE(proxy.value);
    rig::ScopedEnv https_proxy{"https_proxy", proxy.value};
    (void)log->take();
    EXPECT_EQ(resolve(), R"({"type":"youtube-resolved","request":"r1","url":null})");
    std::vector<std::string> expected;
    // One warning for each profile, in their order: the first failure does not stop the second
    // profile from being tried.
    for (const ClientProfile& profile : client_profiles()) {
      expected.push_back("youtube " + std::string(profile.client_name) + ": " +
                         rig::proxy_refusal("https_proxy", proxy));
    }
    std::vector<std::string> warned;
    for (const rig::LogRecord& record : log->take()) {
      // Every captured record is searched for the credentials, whatever its level or target, while
      // the list to compare takes just the warnings of the resolver's own log target.
      EXPECT_EQ(record.message.find('Q'), std::string::npos) << record.message;
      if (record.level == base::LogLevel::Warn && record.target == kYoutubeLogTarget) warned.push_back(record.message);
    }
    EXPECT_EQ(warned, expected);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(TrailerResolver, AMasterPlaylistIsRememberedWithItsPlayAddress) {
  const std::string master = server.url("/master.m3u8");
  const std::string variant = server.url("/v.m3u8");
  const std::string audio = server.url("/en.m3u8");
  server.serve_body("/master.m3u8",
                    "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",LANGUAGE=\"en\",NAME=\"English\",URI=\"" + audio +
                        "\"\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=64x48,CODECS=\"avc1.42c00a,mp4a.40.2\",AUDIO=\"a\"\n" +
                        variant + "\n",
                    "application/vnd.apple.mpegurl");
  answer_with({hls_answer(master)});
  EXPECT_EQ(resolve(), R"({"type":"youtube-resolved","request":"r1","url":")" + master +
                           R"(","originalLanguage":"en"})");
  const auto playlist = server.requests_for("/master.m3u8");
  ASSERT_EQ(playlist.size(), 1u);
  EXPECT_EQ(playlist[0].method, "GET");
  EXPECT_EQ(playlist[0].header("X-YouTube-Client-Name"), "");
  // mpv's EDL syntax takes a value as %length%text, which keeps semicolons and commas in an
  // address from ending it. The length counts bytes: "en" becomes %2%en and "English" %7%English.
  const auto escaped = [](const std::string& text) { return "%" + std::to_string(text.size()) + "%" + text; };
  // The key is the address the page was given, so loading that address can find the play address.
  // The variant comes first, and the audio follows as a stream of its own after !new_stream.
  EXPECT_EQ(cached(), (std::map<std::string, std::string>{
                          {master, "edl://!no_chapters;" + escaped(variant) +
                                       ";!new_stream;!no_clip;!delay_open,media_type=audio,codec=aac"
                                       ";!track_meta,lang=%2%en,title=%7%English;" +
                                       escaped(audio)}}));
}

TEST_F(TrailerResolver, AnUnplayableMasterPlaylistIsGivenAsItIs) {
  const std::string master = server.url("/master.m3u8");
  // The missing playlist must come first, as a served one stays on the server for the next round.
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "no H.264 variant" : "playlist missing");
    if (exists) server.serve_body("/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:CODECS=\"hvc1.1\"\nhttps://x/v\n");
    answer_with({hls_answer(master)});
    EXPECT_EQ(resolve(), R"({"type":"youtube-resolved","request":"r1","url":")" + master +
                             R"(","originalLanguage":"en"})");
    // The page still gets the master address, but with nothing remembered for it, no play address
    // stands in for it.
    EXPECT_TRUE(cached().empty());
  }
  EXPECT_EQ(server.requests_for(std::string(kEndpoint)).size(), 2u);  // the second profile is never asked
}

TEST_F(TrailerResolver, RequestsPastTheBoundAreAnsweredAtOnce) {
  struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
  };
  // The resolve threads may outlive the test.
  auto answers = std::make_shared<Answers>();
  // The sink holds the shared answers by value, so a thread that is still running after the test
  // can write to them.
  bridge::EventSink sink = [answers](bridge::Outbound event) {
    std::lock_guard lock(answers->mutex);
    answers->events.push_back(bridge::outbound_to_json(event));
    answers->changed.notify_all();
  };
  auto answered = [&] {
    std::lock_guard lock(answers->mutex);
    return answers->events;
  };
  auto start = [&](const std::string& request) {
    start_trailer_resolve(request, std::string(kId), std::make_shared<player::TrailerCache>(), sink, site);
  };
  server.serve_body(std::string(kEndpoint), std::string(kRefused));
  server.behave(std::string(kEndpoint), {.hold_after = 0});  // the site holds every answer
  // Far longer than the waits below, so that no held request times out, answers early and gives
  // its place back before the bound is checked.
  site.timeout = std::chrono::minutes(10);

  for (std::size_t i = 0; i < kMaxTrailerResolves + 2; ++i) start("r" + std::to_string(i));
  // The two past the bound are answered before the call returns, asking nobody.
  const auto past = [](std::size_t i) {
    return R"({"type":"youtube-resolved","request":"r)" + std::to_string(i) + R"(","url":null})";
  };
  // Numbering starts at 0, so the first request past the bound has the bound itself as its number.
  // The running ones are held by the site and have no answer yet, which makes an exact comparison
  // possible.
  EXPECT_EQ(answered(), (std::vector<std::string>{past(kMaxTrailerResolves), past(kMaxTrailerResolves + 1)}));
  ASSERT_TRUE(server.wait_for_holds(kMaxTrailerResolves, std::chrono::seconds(20)));

  // Once the site answers, the running ones answer and give their places back.
  server.behave(std::string(kEndpoint), {});
  // The hold is lifted before the waiting requests are let go; otherwise the second profile's
  // requests would be held in their turn and the resolves would not finish.
  server.release_holds();
  {
    std::unique_lock lock(answers->mutex);
    ASSERT_TRUE(answers->changed.wait_for(lock, std::chrono::seconds(20),
                                          [&] { return answers->events.size() == kMaxTrailerResolves + 2; }));
  }
  server.clear_requests();
  start("again");
  EXPECT_EQ(answered().size(), kMaxTrailerResolves + 2);
  // A refused start would have added its answer before returning and asked nobody. The unchanged
  // count and this request together show that a place was free again.
  EXPECT_TRUE(server.wait_for_requests(1, std::chrono::seconds(20)));
}

}  // namespace
}  // namespace palomerine::core::youtube
