// trailer_request_test.cpp: the player request's body and address, the
// reading of its answers, the id check and the trailer cache.
#include "core/src/youtube/trailer_request.h"

#include <gtest/gtest.h>

#include "base/src/json_reader.h"
#include "core/src/youtube/trailer_resolver.h"

namespace palomerine::core::youtube {
namespace {

// These two helpers name positions in client_profiles(), so the order of that list matters: index
// 0 must give the VISIONOS profile and index 1 the ANDROID one. Swapping them there fails the body
// and endpoint tests below.
const ClientProfile& vision_os() { return client_profiles()[0]; }
const ClientProfile& android() { return client_profiles()[1]; }

// A text that does not parse is reported with EXPECT, since ASSERT cannot be used in a function
// that returns a value. The caller then goes on with a default JsonValue.
base::JsonValue json(std::string_view text) {
  auto value = base::read_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.has_value() ? std::move(value).value() : base::JsonValue();
}

TEST(TrailerRequest, BodiesAreCompactWithKeysInByteOrder) {
  // The comparison is with the whole text, so key order and spacing count too. Without visitor
  // data the visitorData key is left out altogether, not sent as null.
  EXPECT_EQ(player_request_body(vision_os(), "dQw4w9WgXcQ", std::nullopt),
            R"({"contentCheckOk":true,"context":{"client":{"clientName":"VISIONOS","clientVersion":"1.02",)"
            R"("deviceMake":"Apple","deviceModel":"RealityDevice17,1","gl":"US","hl":"en","osName":"visionOS",)"
            R"("osVersion":"26.5.23O471"}},"racyCheckOk":true,"videoId":"dQw4w9WgXcQ"})");
  // The quote inside the visitor data must come out escaped, and visitorData belongs inside the
  // client object, sorted after platform.
  EXPECT_EQ(player_request_body(android(), "dQw4w9WgXcQ", "Cgt\"v"),
            R"({"contentCheckOk":true,"context":{"client":{"androidSdkVersion":"30","clientName":"ANDROID",)"
            R"("clientVersion":"20.10.41","deviceMake":"Google","deviceModel":"Pixel 5","gl":"US","hl":"en",)"
            R"("osName":"Android","osVersion":"11","platform":"MOBILE","visitorData":"Cgt\"v"}},)"
            R"("racyCheckOk":true,"videoId":"dQw4w9WgXcQ"})");
}

TEST(TrailerRequest, OnlyTheAndroidProfileSendsTheKey) {
  const TrailerSite site{"https://127.0.0.1:8443", "KEY", std::nullopt};
  // With no key the query starts straight at prettyPrint; with one, key comes first. The test
  // site's origin is used as given, port included.
  EXPECT_EQ(player_endpoint(site, vision_os()), "https://127.0.0.1:8443/youtubei/v1/player?prettyPrint=false");
  EXPECT_EQ(player_endpoint(site, android()), "https://127.0.0.1:8443/youtubei/v1/player?key=KEY&prettyPrint=false");
  // Lengths are compared here, not texts: a dropped or doubled character fails, while a change
  // that keeps the length passes.
  EXPECT_EQ(android().user_agent.size(), 63u);
  const TrailerSite defaults = trailer_site();
  EXPECT_EQ(defaults.api_key.size(), 39u);
  EXPECT_TRUE(defaults.origin.starts_with("https://"));
}

TEST(TrailerRequest, TheFirstObjectWithAStringUrlIsTaken) {
  const struct {
    const char* list;
    std::optional<std::string> url;
  } kCases[] = {
      {R"([{"url":"https://v/1"},{"url":"https://v/2"}])", "https://v/1"},
      {R"([1,"x",{"url":5},{"itag":18},{"url":"https://v/2"}])", "https://v/2"},
      {R"([])", std::nullopt},
      {R"({"url":"https://v/1"})", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(find_url_field(json(c.list)), c.url);
  }
}

TEST(TrailerRequest, AnswersGiveTheirUrlAndDefaultLanguage) {
  constexpr std::string_view kOk = R"("playabilityStatus":{"status":"OK"})";
  // Splices the streaming data into an answer whose status is OK, so the cases differ in that part
  // alone and must all read as playable.
  const auto answer = [&](std::string_view streaming) {
    return json("{" + std::string(kOk) + ",\"streamingData\":" + std::string(streaming) + "}");
  };
  // The language is the default track's id up to its dot, while the audio id keeps the whole:
  // "en.4" gives "en" and "en.4", and "ja" gives "ja" for both. The walk stops at the first track
  // marked default, even when it has no id.
  const struct {
    const char* name;
    std::string streaming;
    std::optional<std::string> url;
    std::optional<std::string> language;
    std::optional<std::string> audio_id;
  } kCases[] = {
      {"the default track's language",
       R"({"hlsManifestUrl":"https://m","adaptiveFormats":[{"audioTrack":{"id":"de.3","audioIsDefault":false}},)"
       R"({"itag":1},{"audioTrack":{"id":"en.4","audioIsDefault":true}}]})",
       "https://m", "en", "en.4"},
      {"an id without a dot", R"({"hlsManifestUrl":"https://m","adaptiveFormats":[{"audioTrack":{"id":"ja","audioIsDefault":true}}]})",
       "https://m", "ja", "ja"},
      {"a default without an id ends the walk",
       R"({"hlsManifestUrl":"https://m","adaptiveFormats":[{"audioTrack":{"audioIsDefault":true}},)"
       R"({"audioTrack":{"id":"en.4","audioIsDefault":true}}]})",
       "https://m", std::nullopt, std::nullopt},
      {"a default given as text is none", R"({"hlsManifestUrl":"https://m","adaptiveFormats":[{"audioTrack":{"id":"en","audioIsDefault":"true"}}]})",
       "https://m", std::nullopt, std::nullopt},
      {"no manifest: nothing", R"({"formats":[{"url":"https://f"}]})", std::nullopt, std::nullopt, std::nullopt},
      {"streaming data of another kind", R"([1])", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const PlayerAnswer read = read_player_answer(answer(c.streaming), vision_os());
    EXPECT_TRUE(read.playable);
    // A playable answer may still have no trailer, as with formats but no manifest under this
    // profile. ASSERT ends the whole test here, so later cases do not run after a mismatch.
    ASSERT_EQ(read.trailer.has_value(), c.url.has_value());
    if (read.trailer) {
      EXPECT_EQ(read.trailer->url, c.url);
      EXPECT_EQ(read.trailer->language, c.language);
      EXPECT_EQ(read.default_audio_id, c.audio_id);
    }
  }
  // The progressive profile takes the first format.
  const PlayerAnswer progressive =
      read_player_answer(answer(R"({"hlsManifestUrl":"https://m","formats":[{"url":"https://f"}]})"), android());
  ASSERT_TRUE(progressive.trailer.has_value());
  EXPECT_EQ(progressive.trailer->url, "https://f");

  // Not playable: the visitor data for the retry, when the answer has it.
  const struct {
    // The status must be exactly "OK": "ok" in lower case is a refusal. Visitor data counts as
    // text only, so 7 is dropped, and a status or root of the wrong kind is a refusal, not an
    // error.
    const char* text;
    std::optional<std::string> visitor;
  } kRefusals[] = {
      {R"({"playabilityStatus":{"status":"LOGIN_REQUIRED"},"responseContext":{"visitorData":"Cgt"}})", "Cgt"},
      {R"({"playabilityStatus":{"status":"ok"},"responseContext":{"visitorData":7}})", std::nullopt},
      {R"({"playabilityStatus":"OK"})", std::nullopt},
      {R"([])", std::nullopt},
  };
  for (const auto& c : kRefusals) {
    SCOPED_TRACE(c.text);
    const PlayerAnswer read = read_player_answer(json(c.text), vision_os());
    EXPECT_FALSE(read.playable);
    EXPECT_FALSE(read.trailer.has_value());
    EXPECT_EQ(read.visitor_data, c.visitor);
  }
}

TEST(TrailerResolver, OnlyElevenIdBytesPass) {
  for (const char* id : {"dQw4w9WgXcQ", "-_AZaz09-_a"}) EXPECT_TRUE(is_video_id(id)) << id;
  // The ids with a dot, a space or the two-byte letter are all eleven bytes long, so the length
  // check passes them and the byte check has to refuse them. The others are ten, twelve and zero
  // bytes long.
  for (const char* id : {"dQw4w9WgXc", "dQw4w9WgXcQQ", "dQw4w9WgX.Q", "dQw4w9WgX\xc3\xa9", "", "dQw4w9WgX Q"}) {
    EXPECT_FALSE(is_video_id(id)) << id;
  }
}

TEST(TrailerResolver, AFullCacheStartsOver) {
  player::TrailerCache cache;
  // Fills the cache exactly to its bound with distinct addresses. The next call is the first to
  // find it full.
  for (std::size_t i = 0; i < kTrailerCacheEntries; ++i) {
    remember_trailer(cache, "https://m/" + std::to_string(i), "edl://" + std::to_string(i));
  }
  remember_trailer(cache, "https://m/0", "edl://again");  // a full cache empties, known address or not
  EXPECT_EQ(cache.value.size(), 1u);
  remember_trailer(cache, "https://m/1", "edl://1");
  // With room left, a known address is overwritten in place and the other entry stays, which gives
  // two entries after three calls.
  remember_trailer(cache, "https://m/1", "edl://newer");
  EXPECT_EQ(cache.value, (std::map<std::string, std::string>{{"https://m/0", "edl://again"}, {"https://m/1", "edl://newer"}}));
}

}  // namespace
}  // namespace palomerine::core::youtube
