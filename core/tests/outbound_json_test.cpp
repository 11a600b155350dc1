#include "core/src/bridge/outbound_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/src/json_encode.h"
#include "base/src/json_reader.h"
#include "core/src/logs/secret_pieces.h"

namespace palomerine::core::bridge {
namespace {

using O = Outbound;

Track bare_track() {
  return Track{.id = "2", .type = "subtitle"};
}

Track full_track() {
  return Track{.id = "1", .type = "audio", .title = "Commentary", .language = "eng",
               .codec = "aac", .is_default = true, .forced = false, .hearing_impaired = true,
               .visual_impaired = false, .external = true, .url = "https://x/a.m4a"};
}

base::JsonValue device(std::string name, std::string description) {
  return base::JsonValue::Object{{"name", std::move(name)}, {"description", std::move(description)}};
}

struct Golden {
  const char* name;
  Outbound event;
  const char* json;
};

// One row per written shape, every kind at least once.
std::vector<Golden> golden_events() {
  return {
      {"youtube-resolved, all", O::YoutubeResolved{"r1", "https://v/1", "en"},
       R"({"type":"youtube-resolved","request":"r1","url":"https://v/1","originalLanguage":"en"})"},
      {"youtube-resolved, nothing resolved", O::YoutubeResolved{"r1", {}, {}},
       R"({"type":"youtube-resolved","request":"r1","url":null})"},
      {"player-state, empty delta", O::PlayerState{}, R"({"type":"player-state"})"},
      {"player-state, external alone", O::PlayerState{.external = true},
       R"({"type":"player-state","external":true})"},
      {"player-state, every key",
       O::PlayerState{.position_ms = 1500.0, .duration_ms = 7200000.5,
                      .buffered = std::vector<TimeRange>{{0.0, 1500.0}, {2000.0, 2500.25}},
                      .paused = false, .buffering = true, .seeking = false, .idle = false,
                      .volume = 0.5, .max_volume = 1.3, .muted = false, .speed = 1.25,
                      .audio = std::optional<std::string>("1"),
                      .subtitle = std::optional<std::string>("3"), .fullscreen = true,
                      .passthrough = false, .external = false},
       R"({"type":"player-state","positionMs":1500.0,"durationMs":7200000.5,)"
       R"("buffered":[{"startMs":0.0,"endMs":1500.0},{"startMs":2000.0,"endMs":2500.25}],)"
       R"("paused":false,"buffering":true,"seeking":false,"idle":false,"volume":0.5,)"
       R"("maxVolume":1.3,"muted":false,"speed":1.25,"audio":"1","subtitle":"3",)"
       R"("fullscreen":true,"passthrough":false})"},
      {"player-state, NaN duration given", O::PlayerState{.duration_ms = std::nan("")},
       R"({"type":"player-state","durationMs":null})"},
      {"player-state, no audio track, subtitle unchanged",
       O::PlayerState{.audio = std::optional<std::string>()},
       R"({"type":"player-state","audio":null})"},
      {"player-state, empty buffered list", O::PlayerState{.buffered = std::vector<TimeRange>{}},
       R"({"type":"player-state","buffered":[]})"},
      {"player-tracks", O::PlayerTracks{{full_track(), bare_track()}, true},
       R"({"type":"player-tracks","tracks":[{"id":"1","type":"audio","title":"Commentary",)"
       R"("language":"eng","codec":"aac","default":true,"forced":false,"hearingImpaired":true,)"
       R"("visualImpaired":false,"external":true,"url":"https://x/a.m4a"},)"
       R"({"id":"2","type":"subtitle","default":false,"forced":false,"hearingImpaired":false,)"
       R"("visualImpaired":false,"external":false}],"external":true})"},
      {"player-tracks, none", O::PlayerTracks{}, R"({"type":"player-tracks","tracks":[]})"},
      {"player-chapters", O::PlayerChapters{{{"Intro", 0.0}, {{}, 61000.0}}, false},
       R"({"type":"player-chapters","chapters":[{"title":"Intro","startMs":0.0},{"startMs":61000.0}]})"},
      {"player-subtitle-lines", O::PlayerSubtitleLines{"3", {{1000.0, 2500.0}}},
       R"({"type":"player-subtitle-lines","track":"3","lines":[{"startMs":1000.0,"endMs":2500.0}]})"},
      {"player-subtitle-index, no map", O::PlayerSubtitleIndex{},
       R"({"type":"player-subtitle-index","tracks":null})"},
      {"player-subtitle-index, empty map", O::PlayerSubtitleIndex{SubtitleIndex{}},
       R"({"type":"player-subtitle-index","tracks":{}})"},
      {"player-subtitle-index, keys in byte order",
       O::PlayerSubtitleIndex{SubtitleIndex{{"3", {{1.0, 2.0}}}, {"12", {}}, {"\xc3\xa9", {}}}},
       "{\"type\":\"player-subtitle-index\",\"tracks\":{\"12\":[],\"3\":[{\"startMs\":1.0,"
       "\"endMs\":2.0}],\"\xc3\xa9\":[]}}"},
      {"player-thumbnail", O::PlayerThumbnail{"https://v/1", 1500, "data:image/jpeg;base64,AA=="},
       R"({"type":"player-thumbnail","url":"https://v/1","positionMs":1500,"src":"data:image/jpeg;base64,AA=="})"},
      {"player-thumbnail, nothing", O::PlayerThumbnail{"u", {}, {}},
       R"({"type":"player-thumbnail","url":"u","src":null})"},
      {"player-event", O::PlayerEvent{"loaded", false},
       R"({"type":"player-event","name":"loaded"})"},
      {"player-event, external", O::PlayerEvent{"start", true},
       R"({"type":"player-event","name":"start","external":true})"},
      {"video-colour", O::VideoColour{"pq", {}},
       R"({"type":"video-colour","gamma":"pq","primaries":null})"},
      {"video-aspect", O::VideoAspect{1.7777777777777777},
       R"({"type":"video-aspect","aspect":1.7777777777777777})"},
      {"video-aspect, none", O::VideoAspect{}, R"({"type":"video-aspect","aspect":null})"},
      {"video-aspect, infinite", O::VideoAspect{HUGE_VAL},
       R"({"type":"video-aspect","aspect":null})"},
      {"player-ended, no status or cause", O::PlayerEnded{"eof", {}, {}, {}, false},
       R"({"type":"player-ended","reason":"eof","error":null})"},
      {"player-ended, all", O::PlayerEnded{"error", "loading failed", 403, "http", true},
       R"({"type":"player-ended","reason":"error","error":"loading failed","status":403,"cause":"http","external":true})"},
      {"external-players", O::ExternalPlayers{{{"mpv", "/usr/bin/mpv"}, {"mpv", {}}}},
       R"({"type":"external-players","players":[{"id":"mpv","path":"/usr/bin/mpv"},{"id":"mpv","path":null}]})"},
      {"external-ended", O::ExternalEnded{}, R"({"type":"external-ended","error":null})"},
      {"external-ended, failed", O::ExternalEnded{"exit 2"},
       R"({"type":"external-ended","error":"exit 2"})"},
      {"fullscreen", O::Fullscreen{true}, R"({"type":"fullscreen","value":true})"},
      {"pip", O::Pip{false}, R"({"type":"pip","value":false})"},
      {"player-frame, tap", O::PlayerFrame{"tap", {}, {}}, R"({"type":"player-frame","event":"tap"})"},
      {"player-frame, moving", O::PlayerFrame{"moving", 12.5, -3.0},
       R"({"type":"player-frame","event":"moving","x":12.5,"y":-3.0})"},
      {"window-state", O::WindowState{false}, R"({"type":"window-state","maximized":false})"},
      {"app-info", O::AppInfo{"0.28.0", "linux", "mpv 0.35.1", {}, true, false},
       R"({"type":"app-info","app":"0.28.0","platform":"linux","mpv":"mpv 0.35.1","ffmpeg":null,"ac3Encoder":true,"superResolution":false})"},
      {"video-output", O::VideoOutput{{"gpu", "x11"}, "gpu", "auto"},
       R"({"type":"video-output","outputs":["gpu","x11"],"running":"gpu","chosen":"auto"})"},
      {"audio-devices, unreadable", O::AudioDevices{}, R"({"type":"audio-devices","devices":null})"},
      {"audio-devices, keys sorted, repeats kept in order",
       O::AudioDevices{base::JsonValue::Array{
           device("auto", "Autoselect device"),
           base::JsonValue::Object{{"z", true},
                                   {"b", std::int64_t{-2}},
                                   {"a", std::uint64_t{18446744073709551615u}},
                                   {"b", 0.5},
                                   {"d", base::JsonValue::Array{}},
                                   {"D", base::JsonValue::Object{}},
                                   {"\xc3\xa9", base::JsonValue{}}}}},
       "{\"type\":\"audio-devices\",\"devices\":[{\"description\":\"Autoselect device\","
       "\"name\":\"auto\"},{\"D\":{},\"a\":18446744073709551615,\"b\":-2,\"b\":0.5,"
       "\"d\":[],\"z\":true,\"\xc3\xa9\":null}]}"},
      {"diagnostics", O::Diagnostics{"line 1\nline 2"},
       R"({"type":"diagnostics","text":"line 1\nline 2"})"},
      {"licenses",
       O::Licenses{{"MIT text", "LGPL text"},
                   {{"mpv", "0.35.1", "LGPL-2.1", "https://mpv.io", {1}},
                    {"tiny", {}, {}, {}, {0, 0}}}},
       R"({"type":"licenses","texts":["MIT text","LGPL text"],"libraries":[)"
       R"({"name":"mpv","version":"0.35.1","licence":"LGPL-2.1","url":"https://mpv.io","texts":[1]},)"
       R"({"name":"tiny","texts":[0,0]}]})"},
      {"licenses, empty", O::Licenses{}, R"({"type":"licenses","texts":[],"libraries":[]})"},
      {"update-state, no channel", O::UpdateState{"off", {}, {}, {}},
       R"({"type":"update-state","state":"off","channel":null,"version":null,"error":null})"},
      {"update-state, nightly", O::UpdateState{"ready", UpdateChannel::Nightly, "0.29.0", {}},
       R"({"type":"update-state","state":"ready","channel":"nightly","version":"0.29.0","error":null})"},
      {"update-state, stable", O::UpdateState{"error", UpdateChannel::Stable, {}, "offline"},
       R"({"type":"update-state","state":"error","channel":"stable","version":null,"error":"offline"})"},
      {"discord-status", O::DiscordStatus{"not-found", {}},
       R"({"type":"discord-status","state":"not-found","message":null})"},
      {"link", O::Link{"palomerine://item/tt0111161"},
       R"({"type":"link","url":"palomerine://item/tt0111161"})"},
      {"media-key, play", O::MediaKey{MediaKey::Play{}},
       R"({"type":"media-key","key":{"action":"play"}})"},
      {"media-key, seek to 90 s", O::MediaKey{MediaKey::Seek{90000}},
       R"({"type":"media-key","key":{"action":"seek","position":90000}})"},
      {"media-key, skip back", O::MediaKey{MediaKey::Skip{-10000}},
       R"({"type":"media-key","key":{"action":"skip","offset":-10000}})"},
      {"error", O::Error{"player-load: no player"},
       R"({"type":"error","message":"player-load: no player"})"},
      {"download-state",
       O::DownloadState{"/home/u/Videos",
                        {{"a1", "downloading", 1024, 4096, {}, "a1.mkv", {"a1.en.srt"}},
                         {"b2", "failed", 0, {}, "http 404", {}, {}}}},
       R"({"type":"download-state","folder":"/home/u/Videos","jobs":[)"
       R"({"id":"a1","state":"downloading","bytes":1024,"total":4096,"error":null,"video":"a1.mkv","subtitles":["a1.en.srt"]},)"
       R"({"id":"b2","state":"failed","bytes":0,"total":null,"error":"http 404","video":null,"subtitles":[]}]})"},
      {"download-progress, no total", O::DownloadProgress{"a1", 18446744073709551615u, {}, 0},
       R"({"type":"download-progress","id":"a1","bytes":18446744073709551615,"total":null,"speed":0})"},
      {"download-progress", O::DownloadProgress{"a1", 10, 20, 5},
       R"({"type":"download-progress","id":"a1","bytes":10,"total":20,"speed":5})"},
      // Each written-when case of each kind and record, and the number and text forms.
      {"youtube-resolved, a language without an address", O::YoutubeResolved{"r2", {}, "fr"},
       R"({"type":"youtube-resolved","request":"r2","url":null,"originalLanguage":"fr"})"},
      {"player-state, no subtitle track, audio unchanged, external",
       O::PlayerState{.subtitle = std::optional<std::string>(), .external = true},
       R"({"type":"player-state","subtitle":null,"external":true})"},
      {"player-state, both tracks chosen and none", O::PlayerState{.audio = std::optional<std::string>(), .subtitle = std::optional<std::string>("12")},
       R"({"type":"player-state","audio":null,"subtitle":"12"})"},
      {"player-state, number forms",
       O::PlayerState{.position_ms = 1e16, .duration_ms = 1.5e16, .volume = 0.00001, .max_volume = -0.0, .speed = 1e-6},
       R"({"type":"player-state","positionMs":1e+16,"durationMs":1.5e+16,"volume":0.00001,"maxVolume":-0.0,"speed":1e-6})"},
      {"player-state, infinite position, false flags kept",
       O::PlayerState{.position_ms = -HUGE_VAL, .paused = false, .muted = false, .fullscreen = false},
       R"({"type":"player-state","positionMs":null,"paused":false,"muted":false,"fullscreen":false})"},
      {"player-tracks, some optional keys",
       O::PlayerTracks{{Track{.id = "5", .type = "subtitle", .language = "ger", .forced = true, .url = "file:///s.srt"}}},
       R"({"type":"player-tracks","tracks":[{"id":"5","type":"subtitle","language":"ger","default":false,)"
       R"("forced":true,"hearingImpaired":false,"visualImpaired":false,"external":false,"url":"file:///s.srt"}]})"},
      {"player-chapters, external, none", O::PlayerChapters{{}, true},
       R"({"type":"player-chapters","chapters":[],"external":true})"},
      {"player-subtitle-index, a range not finite",
       O::PlayerSubtitleIndex{SubtitleIndex{{"1", {{NAN, 2.5}, {0.0, HUGE_VAL}}}}},
       R"({"type":"player-subtitle-index","tracks":{"1":[{"startMs":null,"endMs":2.5},{"startMs":0.0,"endMs":null}]}})"},
      {"player-thumbnail, a position without a picture", O::PlayerThumbnail{"u", 0, {}},
       R"({"type":"player-thumbnail","url":"u","positionMs":0,"src":null})"},
      {"player-thumbnail, a picture without a position", O::PlayerThumbnail{"u", {}, "s"},
       R"({"type":"player-thumbnail","url":"u","src":"s"})"},
      {"video-colour, nothing", O::VideoColour{}, R"({"type":"video-colour","gamma":null,"primaries":null})"},
      {"player-ended, a status without a cause", O::PlayerEnded{"error", {}, 65535, {}, false},
       R"({"type":"player-ended","reason":"error","error":null,"status":65535})"},
      {"player-ended, a cause without a status", O::PlayerEnded{"error", "refused", {}, "tls", false},
       R"({"type":"player-ended","reason":"error","error":"refused","cause":"tls"})"},
      {"external-players, none", O::ExternalPlayers{}, R"({"type":"external-players","players":[]})"},
      {"fullscreen, off", O::Fullscreen{false}, R"({"type":"fullscreen","value":false})"},
      {"pip, on", O::Pip{true}, R"({"type":"pip","value":true})"},
      {"player-frame, x alone", O::PlayerFrame{"grabbed", 0.0, {}},
       R"({"type":"player-frame","event":"grabbed","x":0.0})"},
      {"player-frame, y alone", O::PlayerFrame{"moved", {}, 2.0},
       R"({"type":"player-frame","event":"moved","y":2.0})"},
      {"window-state, maximized", O::WindowState{true}, R"({"type":"window-state","maximized":true})"},
      {"app-info, no versions", O::AppInfo{"0.28.0", "linux", {}, {}, false, true},
       R"({"type":"app-info","app":"0.28.0","platform":"linux","mpv":null,"ffmpeg":null,"ac3Encoder":false,"superResolution":true})"},
      {"video-output, none", O::VideoOutput{}, R"({"type":"video-output","outputs":[],"running":"","chosen":""})"},
      {"audio-devices, nested objects sorted, values as they came",
       O::AudioDevices{base::JsonValue::Object{
           {"list", base::JsonValue::Array{base::JsonValue::Object{{"y", 1500.0}, {"x", 1e16}}}},
           {"a\"b", std::string("q\"\\\n\x01/\xc3\xa9")},
           {"empty", std::string()}}},
       "{\"type\":\"audio-devices\",\"devices\":{\"a\\\"b\":\"q\\\"\\\\\\n\\u0001/\xc3\xa9\",\"empty\":\"\","
       "\"list\":[{\"x\":1e+16,\"y\":1500.0}]}}"},
      {"audio-devices, a bare value", O::AudioDevices{base::JsonValue{false}},
       R"({"type":"audio-devices","devices":false})"},
      {"diagnostics, empty", O::Diagnostics{}, R"({"type":"diagnostics","text":""})"},
      {"licenses, a library with an address alone",
       O::Licenses{{"t"}, {{"lib", {}, {}, "https://l", {}}}},
       R"({"type":"licenses","texts":["t"],"libraries":[{"name":"lib","url":"https://l","texts":[]}]})"},
      {"licenses, a library with a licence alone", O::Licenses{{}, {{"lib", {}, "MIT", {}, {}}}},
       R"({"type":"licenses","texts":[],"libraries":[{"name":"lib","licence":"MIT","texts":[]}]})"},
      {"update-state, every key", O::UpdateState{"error", UpdateChannel::Nightly, "0.29.0", "disk full"},
       R"({"type":"update-state","state":"error","channel":"nightly","version":"0.29.0","error":"disk full"})"},
      {"discord-status, a message", O::DiscordStatus{"failed", "pipe closed"},
       R"({"type":"discord-status","state":"failed","message":"pipe closed"})"},
      {"link, a text that needs escapes", O::Link{"a\"b\\c\nd\x01/\xc3\xa9\t\x1f"},
       "{\"type\":\"link\",\"url\":\"a\\\"b\\\\c\\nd\\u0001/\xc3\xa9\\t\\u001f\"}"},
      {"error, empty", O::Error{""}, R"({"type":"error","message":""})"},
      {"download-state, nothing", O::DownloadState{}, R"({"type":"download-state","folder":"","jobs":[]})"},
      {"download-state, a finished job",
       O::DownloadState{"/d", {{"c3", "done", 18446744073709551615u, 0, {}, "/d/c3.mkv", {"/d/c3.en.srt", "/d/c3.fr.srt"}}}},
       R"({"type":"download-state","folder":"/d","jobs":[{"id":"c3","state":"done","bytes":18446744073709551615,)"
       R"("total":0,"error":null,"video":"/d/c3.mkv","subtitles":["/d/c3.en.srt","/d/c3.fr.srt"]}]})"},
  };
}

TEST(OutboundJson, WritesEveryKindByteForByte) {
  std::set<std::size_t> kinds;
  for (const auto& g : golden_events()) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ(outbound_to_json(g.event), g.json);
    kinds.insert(g.event.value.index());
  }
  EXPECT_EQ(kinds.size(), std::variant_size_v<Outbound::Value>);
}

// Each kind writes its own tag. The list follows the variant's order only so
// that an event's index finds its tag there; the index itself is nothing the
// page sees (outbound.h).
TEST(OutboundJson, TagsFollowTheDeclarationOrder) {
  constexpr std::string_view kTags[] = {
      "youtube-resolved", "player-state", "player-tracks", "player-chapters",
      "player-subtitle-lines", "player-subtitle-index", "player-thumbnail", "player-event",
      "video-colour", "video-aspect", "player-ended", "external-players", "external-ended",
      "fullscreen", "pip", "player-frame", "window-state", "app-info", "video-output",
      "audio-devices", "diagnostics", "licenses", "update-state", "discord-status", "link",
      "media-key", "error", "download-state", "download-progress"};
  static_assert(std::size(kTags) == std::variant_size_v<Outbound::Value>);
  for (const auto& g : golden_events()) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ(outbound_tag(g.event), kTags[g.event.value.index()]);
  }
}

TEST(OutboundJson, WritesEveryMediaKey) {
  const struct {
    MediaKey key;
    const char* json;
  } kCases[] = {
      {MediaKey::Play{}, R"({"action":"play"})"},
      {MediaKey::Pause{}, R"({"action":"pause"})"},
      {MediaKey::Toggle{}, R"({"action":"toggle"})"},
      {MediaKey::Stop{}, R"({"action":"stop"})"},
      {MediaKey::Next{}, R"({"action":"next"})"},
      {MediaKey::Previous{}, R"({"action":"previous"})"},
      {MediaKey::Seek{0}, R"({"action":"seek","position":0})"},
      {MediaKey::Skip{INT64_MIN}, R"({"action":"skip","offset":-9223372036854775808})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(outbound_to_json(O::MediaKey{c.key}),
              std::string(R"({"type":"media-key","key":)") + c.json + "}");
  }
}

// The integer kinds and the double kind of the same number differ on purpose.
TEST(OutboundJson, PositionIsADoubleInStateAndAnIntegerInThumbnails) {
  EXPECT_EQ(outbound_to_json(O::PlayerState{.position_ms = 1500.0}),
            R"({"type":"player-state","positionMs":1500.0})");
  EXPECT_EQ(outbound_to_json(O::PlayerThumbnail{"u", 1500, "s"}),
            R"({"type":"player-thumbnail","url":"u","positionMs":1500,"src":"s"})");
}

TEST(OutboundJson, NonFiniteDoublesAreNullEvenWhereAlwaysWritten) {
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_EQ(outbound_to_json(O::PlayerChapters{{{{}, bad}}}),
              R"({"type":"player-chapters","chapters":[{"startMs":null}]})");
    EXPECT_EQ(outbound_to_json(O::PlayerSubtitleLines{"1", {{bad, bad}}}),
              R"({"type":"player-subtitle-lines","track":"1","lines":[{"startMs":null,"endMs":null}]})");
    EXPECT_EQ(outbound_to_json(O::PlayerFrame{"moved", bad, 1.0}),
              R"({"type":"player-frame","event":"moved","x":null,"y":1.0})");
  }
}

TEST(OutboundJson, WritesTimeRangesOnTheirOwn) {
  EXPECT_EQ(base::json_text(std::vector<TimeRange>{{0.0, 1e16}, {-0.0, 0.00001}}),
            R"([{"startMs":0.0,"endMs":1e+16},{"startMs":-0.0,"endMs":0.00001}])");
}

// Nesting past what libmpv's reader allows is cut off, not recursed into.
TEST(OutboundJson, DeepDeviceListIsCutOffAtTheReadersDepth) {
  base::JsonValue deep;
  for (int i = 0; i < 200; ++i) deep = base::JsonValue::Array{std::move(deep)};
  std::string json = outbound_to_json(O::AudioDevices{std::move(deep)});
  EXPECT_EQ(json, R"({"type":"audio-devices","devices":)" + std::string(128, '[') + "null" +
                      std::string(128, ']') + "}");
}

// Every row of every event, walked through the rows: each text gets its own
// text holding a proxy's user name ("jsmith 7"), each bool is true, each
// optional and list holds something. Written with the mask, the event has a
// key for each row; a message comes out masked ("*** 7") and every other
// text as it was.
namespace walk {

struct Leaf {
  std::string text;
  std::string where;  // tag/key of the row
  bool message;
};

struct Filler {
  std::vector<Leaf> leaves;
  std::string where;

  void fill(std::string& text, bool message) {
    text = "jsmith " + std::to_string(leaves.size());
    leaves.push_back({text, where, message});
  }
  void fill(bool& value, bool) { value = true; }
  void fill(base::JsonValue& value, bool message) {
    std::string text;
    fill(text, message);
    value = base::JsonValue{std::move(text)};
  }
  template <class T>
  void fill(std::optional<T>& value, bool message) {
    fill(value.emplace(), message);
  }
  template <class T>
  void fill(std::vector<T>& list, bool message) {
    fill(list.emplace_back(), message);
  }
  // Numbers, the update channel, media keys, the subtitle index: no text of
  // their own.
  template <class T>
  void fill(T&, bool) {}
  template <base::JsonTabled Record>
  void fill(Record& record, bool) {
    constexpr auto& kTable = base::kJsonRowsOf<Record>;
    const std::string outer = where;
    std::apply(
        [&](const auto&... row) {
          ((where = outer + std::string(kTable.tag.value) + "/" + std::string(row.key),
            fill(record.*(row.member), base::json_marked(row.mark, base::JsonMark::Message))),
           ...);
        },
        kTable.rows);
    where = outer;
  }
};

template <class E>
E blank() {
  if constexpr (std::is_same_v<E, O::MediaKey>) {
    return E{MediaKey::Play{}};
  } else {
    return E{};
  }
}

}  // namespace walk

TEST(OutboundJson, EveryRowIsWrittenAndOnlyMessagesAreMasked) {
  static const logs::SecretPieces pieces =
      logs::SecretPieces::of_proxy_variables(
          std::vector<base::NamedProxyValue>{{"http_proxy", "http://jsmith:Winter2026@proxy.example:3128"}});
  const base::JsonTextFilter mask = [](std::string_view text) { return pieces.mask(text); };
  std::vector<std::string> messages;
  std::size_t data = 0;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          using E = std::variant_alternative_t<I, Outbound::Value>;
          SCOPED_TRACE(base::kJsonRowsOf<E>.tag.value);
          walk::Filler filler;
          E event = walk::blank<E>();
          filler.fill(event, false);
          std::string json;
          JsonWriter writer(json, mask);
          serialize_outbound(Outbound(std::move(event)), writer);
          const auto parsed = base::read_json(json);
          ASSERT_TRUE(parsed.has_value()) << json;
          EXPECT_EQ(parsed.value().as_object()->size(), base::kJsonRowsOf<E>.size + 1) << json;
          for (const walk::Leaf& leaf : filler.leaves) {
            SCOPED_TRACE(leaf.where);
            const std::string number = leaf.text.substr(leaf.text.find(' '));
            if (leaf.message) {
              messages.push_back(leaf.where);
              EXPECT_NE(json.find("\"***" + number + "\""), std::string::npos) << json;
              EXPECT_EQ(json.find("\"" + leaf.text + "\""), std::string::npos) << json;
            } else {
              ++data;
              EXPECT_NE(json.find("\"" + leaf.text + "\""), std::string::npos) << json;
            }
          }
        }(),
        ...);
  }(std::make_index_sequence<std::variant_size_v<Outbound::Value>>{});
  // The texts in which another program's words can reach the page. The
  // diagnostics' text is not one of them: its maker masks the other
  // programs' lines and keeps the page's values and the log's path.
  EXPECT_EQ(messages, (std::vector<std::string>{"player-ended/error", "player-ended/cause", "external-ended/error",
                                                "update-state/error", "discord-status/message", "error/message",
                                                "download-state/jobs/error"}));
  EXPECT_GT(data, 40u);
}

}  // namespace
}  // namespace palomerine::core::bridge
