// The playback requests, "player-load" to "player-subtitle-index", and the
// records they carry flat.
#include "core/tests/inbound_cases.h"

namespace palomerine::core::bridge {
namespace {

// Checks how the keys of the playback requests end up in their records, and which error comes when
// they can't. The tests build the larger expected records from default ones, setting just the
// fields that a message names, and pass their rows to expect_cases, which compares the whole
// request or the exact error text. Together the rows settle where null is accepted, which of
// several faults is reported, and how a request's own `external` mixes with the keys of a record
// it carries flat.
LoadOptions options(std::string url) {
  LoadOptions out;
  out.url = std::move(url);
  return out;
}

TEST(InboundPlayback, PlayerLoad) {
  LoadOptions full = options("https://h/v.mkv");
  // The message gives "A" twice, first "1" and then "2". In this map the later value replaces the
  // earlier one, while a repeated key of the request itself is refused.
  full.headers = {{"A", "2"}, {"Cookie", "c"}};
  // A negative start reads as it stands; the reader sets no lower limit.
  full.start_ms = -5;
  full.append = true;
  full.live = true;
  full.audio_languages = {"de", "en"};
  full.subtitle_languages = {};
  full.subtitle_mode = SubtitleMode::Forced;
  LoadOptions smart = options("u");
  // The message writes this mode as {"smart":{}}, a map whose one key is the variant's name,
  // instead of as a plain string.
  smart.subtitle_mode = SubtitleMode::Smart;

  // The request's own `external` is read before the flat record: with "url":1 followed by
  // "external":null, the error is about the null although the url comes first in the text. Null
  // doesn't stand for a default in this record. A page that wants the default start or mode leaves
  // the key out, as the row with only a url does.
  const InboundCase kCases[] = {
      reads("url only", R"({"type":"player-load","url":"https://h/v.mkv"})",
            Inbound::PlayerLoad{false, options("https://h/v.mkv")}),
      reads("every key", R"({"type":"player-load","url":"https://h/v.mkv","headers":{"Cookie":"c","A":"1","A":"2"},
             "startMs":-5,"append":true,"live":true,"audioLanguages":["de","en"],"subtitleLanguages":[],
             "subtitleMode":"forced","external":true,"volume":3})",
            Inbound::PlayerLoad{true, full}),
      reads("enumeration as a one-key map", R"({"type":"player-load","url":"u","subtitleMode":{"smart":{}}})",
            Inbound::PlayerLoad{false, smart}),
      refused("no url", R"({"type":"player-load"})", "missing field `url`"),
      refused("url twice", R"({"type":"player-load","url":"a","url":"a"})", "duplicate field `url`"),
      refused("external twice", R"({"type":"player-load","external":true,"url":"a","external":true})",
              "duplicate field `external`"),
      refused("external read before the record", R"({"type":"player-load","url":1,"external":null})",
              "invalid type: null, expected a boolean"),
      refused("startMs null", R"({"type":"player-load","url":"u","startMs":null})", "invalid type: null, expected f64"),
      refused("append null", R"({"type":"player-load","url":"u","append":null})",
              "invalid type: null, expected a boolean"),
      refused("headers null", R"({"type":"player-load","url":"u","headers":null})",
              "invalid type: null, expected a map"),
      refused("header not a string", R"({"type":"player-load","url":"u","headers":{"A":1}})",
              "invalid type: integer `1`, expected a string"),
      refused("languages null", R"({"type":"player-load","url":"u","audioLanguages":null})",
              "invalid type: null, expected a sequence"),
      refused("language not a string", R"({"type":"player-load","url":"u","subtitleLanguages":["en",2]})",
              "invalid type: integer `2`, expected a string"),
      refused("mode in capitals", R"({"type":"player-load","url":"u","subtitleMode":"Always"})",
              "unknown variant `Always`, expected one of `default`, `always`, `smart`, `forced`, `none`"),
      refused("mode a number", R"({"type":"player-load","url":"u","subtitleMode":1})",
              "invalid type: integer `1`, expected string or map"),
      refused("url not a string", R"({"type":"player-load","url":5})", "invalid type: integer `5`, expected a string"),
  };
  expect_cases(kCases);
}

TEST(InboundPlayback, PlayerSet) {
  PlayerChanges all;
  all.paused = true;
  // Compared exactly, so the reader must arrive at the same double as the literal here.
  all.volume = 0.456;
  all.muted = false;
  all.speed = 1.5;
  // What "audio":null reads as: a choice to switch the track off, with no id. It differs from an
  // absent key, which leaves the field unset.
  all.audio = TrackChoice{TrackChoice::Kind::Off, {}};
  // The sign stays, as the id is kept as text and not read as a number.
  all.subtitle = TrackChoice{TrackChoice::Kind::Track, "+2"};
  all.subtitle_delay_ms = -250;
  all.fullscreen = true;
  PlayerChanges auto_audio;
  auto_audio.audio = TrackChoice{TrackChoice::Kind::Track, "auto"};  // the handler refuses it, the reader does not
  // False is a change of its own and must not be taken for an absent key.
  auto_audio.paused = false;
  PlayerChanges subtitles_off;
  // The row for this record also sends null for paused and volume, which stay unset. Null has this
  // second meaning for the two track keys only.
  subtitles_off.subtitle = TrackChoice{TrackChoice::Kind::Off, {}};

  // Here too `external` goes first: with "muted":1 and then "external":2 the error names the
  // integer `2`. Numbers in quotes are refused and not converted, so "1" is no volume.
  const InboundCase kCases[] = {
      reads("nothing to change", R"({"type":"player-set"})", Inbound::PlayerSet{}),
      reads("nulls are absent, but switch tracks off",
            R"({"type":"player-set","paused":null,"volume":null,"subtitle":null,"external":true})",
            Inbound::PlayerSet{true, subtitles_off}),
      reads("every key", R"({"type":"player-set","paused":true,"volume":0.456,"muted":false,"speed":1.5,
             "audio":null,"subtitle":"+2","subtitleDelayMs":-250,"fullscreen":true})",
            Inbound::PlayerSet{false, all}),
      reads("track id text as written", R"({"type":"player-set","audio":"auto","paused":false})",
            Inbound::PlayerSet{false, auto_audio}),
      refused("track id a number", R"({"type":"player-set","audio":2})", "invalid type: integer `2`, expected a string"),
      refused("volume a string", R"({"type":"player-set","volume":"1"})",
              "invalid type: string \"1\", expected f64"),
      refused("key twice", R"({"type":"player-set","muted":true,"muted":true})", "duplicate field `muted`"),
      refused("external fault met first", R"({"type":"player-set","muted":1,"external":2})",
              "invalid type: integer `2`, expected a boolean"),
  };
  expect_cases(kCases);
}

TEST(InboundPlayback, SeekStopAndSubtitles) {
  // In the expected values `external` stands last, after the request's own fields; PlayerLoad and
  // PlayerSet have it first. Positions are f64 and take 90000 as well as 1.5, but `replace` is a
  // u64: 3.0 is refused for its type and -1 for its value, with different wording. When several
  // keys are missing the first in table order is named, so a subtitle with just a language is
  // refused for its `url`. The requests for lines and index have no `external` and skip it like an
  // unknown key.
  const InboundCase kCases[] = {
      reads("stop", R"({"type":"player-stop","external":true})", Inbound::PlayerStop{true}),
      reads("unqueue", R"({"type":"player-unqueue"})", Inbound::PlayerUnqueue{false}),
      refused("stop with external null", R"({"type":"player-stop","external":null})",
              "invalid type: null, expected a boolean"),
      reads("seek", R"({"type":"player-seek","positionMs":90000})", Inbound::PlayerSeek{90000, false}),
      reads("seek with a fraction", R"({"type":"player-seek","positionMs":1.5,"external":true})",
            Inbound::PlayerSeek{1.5, true}),
      refused("seek without position", R"({"type":"player-seek"})", "missing field `positionMs`"),
      refused("seek position null", R"({"type":"player-seek","positionMs":null})", "invalid type: null, expected f64"),
      reads("subtitle add", R"({"type":"player-subtitle-add","url":"u","title":"t","language":"de","replace":3})",
            Inbound::PlayerSubtitleAdd{"u", "t", "de", 3, false}),
      reads("replace null", R"({"type":"player-subtitle-add","url":"u","title":"t","language":"de","replace":null})",
            Inbound::PlayerSubtitleAdd{"u", "t", "de", std::nullopt, false}),
      refused("replace 3.0", R"({"type":"player-subtitle-add","url":"u","title":"t","language":"de","replace":3.0})",
              "invalid type: floating point `3.0`, expected u64"),
      refused("replace -1", R"({"type":"player-subtitle-add","url":"u","title":"t","language":"de","replace":-1})",
              "invalid value: integer `-1`, expected u64"),
      refused("first missing in table order", R"({"type":"player-subtitle-add","language":"de"})",
              "missing field `url`"),
      reads("stats page", R"({"type":"player-stats-overlay","page":"4"})",
            Inbound::PlayerStatsOverlay{"4", false}),
      reads("stats hidden", R"({"type":"player-stats-overlay","external":true})",
            Inbound::PlayerStatsOverlay{std::nullopt, true}),
      reads("lines skip external", R"({"type":"player-subtitle-lines","track":"3","external":true})",
            Inbound::PlayerSubtitleLines{"3"}),
      reads("lines off", R"({"type":"player-subtitle-lines","track":null})", Inbound::PlayerSubtitleLines{}),
      reads("index ignores every key", R"({"type":"player-subtitle-index","track":[1]})",
            Inbound::PlayerSubtitleIndex{}),
  };
  expect_cases(kCases);
}

}  // namespace
}  // namespace palomerine::core::bridge
