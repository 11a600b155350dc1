// The exact error text of each request's faults: a value of another type per
// key, a missing required key, a key given twice, and the array forms of the
// records that may stand as arrays (too short, too long, and the shortest
// one that reads). The texts reach the page's log line as they stand.
#include "core/tests/inbound_cases.h"

namespace palomerine::core::bridge {
namespace {

// A request of `tag` with `keys` beside its "type".
std::string msg(std::string_view tag, std::string_view keys = "") {
  // The comma is written only when keys follow: msg("web-error") gives {"type":"web-error"}, and
  // with "key":1 the "player-key" text is {"type":"player-key","key":1}. The keys go in unescaped,
  // so a caller passes finished JSON members without the braces around them.
  return R"({"type":")" + std::string(tag) + "\"" + (keys.empty() ? "" : ",") + std::string(keys) + "}";
}

// The word "expected" belongs to the constant, because bad() puts nothing but a comma and a space
// in front of its second argument.
constexpr std::string_view kBool = "expected a boolean";
constexpr std::string_view kText = "expected a string";

std::string bad(std::string_view found, std::string_view expected) {
  // bad("integer `1`", kBool) gives "invalid type: integer `1`, expected a boolean". No position
  // is added, as faults in a request's keys are reported without one. It serves wrong types only;
  // "invalid value", "invalid length", missing and duplicate keys have other wordings and are
  // written out in their rows.
  return "invalid type: " + std::string(found) + ", " + std::string(expected);
}

// The messages here have a known tag and are well-formed JSON, so what is refused is a key of the
// request. Where a key is missing, the others that the request requires are given, which leaves
// one possible name for the error.
TEST(InboundRefusals, PlaybackRequests) {
  // The first half of an error shows how the value was found: a string in double quotes, a number
  // or boolean in backquotes, a list as the bare word sequence, and null as null. Nothing is
  // converted between types: 1 is no boolean, true is no number and "5" is no start time. A null
  // counts as a given key, so "audio":null followed by "audio":"1" is a duplicate, and so is a
  // `replace` of 1 followed by null.
  const InboundCase kCases[] = {
      refused("load: live a string", msg("player-load", R"("url":"u","live":"yes")"), bad("string \"yes\"", kBool)),
      refused("load: startMs a string", msg("player-load", R"("url":"u","startMs":"5")"),
              bad("string \"5\"", "expected f64")),
      refused("load: headers an array", msg("player-load", R"("url":"u","headers":[])"),
              bad("sequence", "expected a map")),
      refused("load: languages a string", msg("player-load", R"("url":"u","audioLanguages":"en")"),
              bad("string \"en\"", "expected a sequence")),
      refused("load: external a number", msg("player-load", R"("external":1,"url":"u")"), bad("integer `1`", kBool)),
      refused("load: a flat key twice", msg("player-load", R"("url":"u","external":true,"live":true,"live":true)"),
              "duplicate field `live`"),
      refused("stop: external twice", msg("player-stop", R"("external":true,"external":false)"),
              "duplicate field `external`"),
      refused("unqueue: external a string", msg("player-unqueue", R"("external":"x")"), bad("string \"x\"", kBool)),
      refused("set: paused a number", msg("player-set", R"("paused":1)"), bad("integer `1`", kBool)),
      refused("set: muted a string", msg("player-set", R"("muted":"x")"), bad("string \"x\"", kBool)),
      refused("set: speed a boolean", msg("player-set", R"("speed":true)"), bad("boolean `true`", "expected f64")),
      refused("set: subtitle a boolean", msg("player-set", R"("subtitle":false)"), bad("boolean `false`", kText)),
      refused("set: delay a list", msg("player-set", R"("subtitleDelayMs":[])"), bad("sequence", "expected f64")),
      refused("set: fullscreen a number", msg("player-set", R"("fullscreen":0)"), bad("integer `0`", kBool)),
      refused("set: audio twice, null first", msg("player-set", R"("audio":null,"audio":"1")"),
              "duplicate field `audio`"),
      refused("set: external twice", msg("player-set", R"("external":true,"external":true)"),
              "duplicate field `external`"),
      refused("seek: position a boolean", msg("player-seek", R"("positionMs":true)"),
              bad("boolean `true`", "expected f64")),
      refused("seek: external a string", msg("player-seek", R"("positionMs":1,"external":"x")"),
              bad("string \"x\"", kBool)),
      refused("seek: position twice", msg("player-seek", R"("positionMs":1,"positionMs":1)"),
              "duplicate field `positionMs`"),
      refused("subtitle add: no title", msg("player-subtitle-add", R"("url":"u","language":"de")"),
              "missing field `title`"),
      refused("subtitle add: no language", msg("player-subtitle-add", R"("url":"u","title":"t")"),
              "missing field `language`"),
      refused("subtitle add: url a list", msg("player-subtitle-add", R"("url":[],"title":"t","language":"de")"),
              bad("sequence", kText)),
      refused("subtitle add: title a number", msg("player-subtitle-add", R"("url":"u","title":1,"language":"de")"),
              bad("integer `1`", kText)),
      refused("subtitle add: language null", msg("player-subtitle-add", R"("url":"u","title":"t","language":null)"),
              bad("null", kText)),
      refused("subtitle add: replace a string",
              msg("player-subtitle-add", R"("url":"u","title":"t","language":"de","replace":"3")"),
              bad("string \"3\"", "expected u64")),
      refused("subtitle add: external null",
              msg("player-subtitle-add", R"("url":"u","title":"t","language":"de","external":null)"),
              bad("null", kBool)),
      refused("subtitle add: replace twice",
              msg("player-subtitle-add", R"("replace":1,"replace":null,"url":"u","title":"t","language":"de")"),
              "duplicate field `replace`"),
      refused("stats: page a number", msg("player-stats-overlay", R"("page":4)"), bad("integer `4`", kText)),
      refused("stats: external a string", msg("player-stats-overlay", R"("external":"x")"),
              bad("string \"x\"", kBool)),
      refused("stats: page twice", msg("player-stats-overlay", R"("page":null,"page":null)"), "duplicate field `page`"),
      refused("lines: track a number", msg("player-subtitle-lines", R"("track":3)"), bad("integer `3`", kText)),
      refused("lines: track twice", msg("player-subtitle-lines", R"("track":"1","track":"1")"),
              "duplicate field `track`"),
  };
  // A changed word in the reader's messages fails these rows even if the same requests are still
  // refused, since the texts are compared whole.
  expect_cases(kCases);
}

// Members of a look without the braces, so that look_with can add more. It leaves out the shadow
// and the font, which have defaults; a row can therefore add "font" once without causing a
// duplicate. There is no comma at the end, so whatever is added has to begin with one.
constexpr std::string_view kLook =
    R"("scale":1,"bold":true,"color":"c","outlineColor":"o","outlineSize":2,"backColor":"b","box":false,)"
    R"("override":"scale","position":95)";

// A "player-style" request with `look` as its "subtitles" value.
std::string style_with(std::string_view look) {
  // A valid `fit` comes first, so the error of such a row is due to the look. The look is pasted
  // in as it is and may be an object or an array.
  return msg("player-style", R"("fit":"fit","subtitles":)" + std::string(look));
}

// The full look with `extra` keys after it.
std::string look_with(std::string_view extra) { return style_with("{" + std::string(kLook) + std::string(extra) + "}"); }

// Two ways of giving a look are tested against each other. As an object it may omit the keys with
// defaults, as an array it must have its full length. The settings rows then go through their keys
// one at a time, after two that are valid.
TEST(InboundRefusals, StyleAndSettings) {
  // The values stand in the order of the array in the first row, where "serif" and "force" are the
  // texts of the two enumerations. A changed field order in SubtitleLook has to be followed here
  // and in the arrays below, and an added field also changes the 11 in the expected errors.
  const SubtitleLook look{1.5, true, "#fff", "red", 2, 0.5, FontFamily::Serif, "#000", true, OverrideMode::Force, 95};
  // Two valid members placed before the key under test. Rows about one of these two write their
  // own text, except the one that wants `hardwareDecoding` twice and gets the second by adding it.
  constexpr std::string_view kSettings = R"("hardwareDecoding":true,"audioChannels":"auto")";
  const auto settings_with = [&](std::string_view more) {
    // `more` has to start with a comma, as it directly follows the last member of kSettings.
    return msg("player-settings", std::string(kSettings) + std::string(more));
  };
  // A length fault has two wordings. Ten elements give "expected struct SubtitleLook with 11
  // elements", twelve give "expected 11 elements in sequence". Five elements stop just before the
  // shadow and are refused as well: its default helps an object, not an array. In an object a
  // wrong type is reported as soon as it is met, so {"color":1} is refused for the number although
  // `scale` and `bold` are missing. Missing keys are looked for at the end, and the first in order
  // is named: {"scale":1} asks for `bold`.
  const InboundCase kCases[] = {
      reads("look as an array", style_with(R"([1.5,true,"#fff","red",2,0.5,"serif","#000",true,"force",95])"),
            Inbound::PlayerStyle{Style{FitMode::Fit, look}}),
      refused("look array one short", style_with(R"([1.5,true,"#fff","red",2,0.5,"serif","#000",true,"force"])"),
              "invalid length 10, expected struct SubtitleLook with 11 elements"),
      refused("look array one long", style_with(R"([1.5,true,"#fff","red",2,0.5,"serif","#000",true,"force",95,1])"),
              "invalid length 12, expected 11 elements in sequence"),
      refused("look array without the defaulted shadow", style_with(R"([1.5,true,"#fff","red",2])"),
              "invalid length 5, expected struct SubtitleLook with 11 elements"),
      refused("fit a number", msg("player-style", R"("fit":1)"), bad("integer `1`", "expected string or map")),
      refused("fit a map of two keys", msg("player-style", R"("fit":{"fit":null,"crop":null})"),
              "invalid value: map, expected map with a single key"),
      refused("fit a map with a value", msg("player-style", R"("fit":{"fit":1})"), bad("integer `1`", "expected unit")),
      refused("fit twice", msg("player-style", R"("fit":"fit","fit":"crop")"), "duplicate field `fit`"),
      refused("subtitles twice", msg("player-style", "\"subtitles\":{" + std::string(kLook) + R"(},"subtitles":{})"),
              "duplicate field `subtitles`"),
      refused("a look key twice", look_with(R"(,"scale":1)"), "duplicate field `scale`"),
      refused("no bold", style_with(R"({"scale":1})"), "missing field `bold`"),
      refused("no back colour", style_with(R"({"scale":1,"bold":true,"color":"c","outlineColor":"o","outlineSize":2})"),
              "missing field `backColor`"),
      refused("no box", style_with(R"({"scale":1,"bold":true,"color":"c","outlineColor":"o","outlineSize":2,
              "backColor":"b"})"),
              "missing field `box`"),
      refused("no position", style_with(R"({"scale":1,"bold":true,"color":"c","outlineColor":"o","outlineSize":2,
              "backColor":"b","box":true,"override":"scale"})"),
              "missing field `position`"),
      refused("scale a string", style_with(R"({"scale":"1"})"), bad("string \"1\"", "expected f64")),
      refused("color a number", style_with(R"({"color":1})"), bad("integer `1`", kText)),
      refused("outline colour null", style_with(R"({"outlineColor":null})"), bad("null", kText)),
      refused("outline size a string", style_with(R"({"outlineSize":"2"})"), bad("string \"2\"", "expected f64")),
      refused("back colour a boolean", style_with(R"({"backColor":false})"), bad("boolean `false`", kText)),
      refused("position null", style_with(R"({"position":null})"), bad("null", "expected f64")),
      refused("font a number", look_with(R"(,"font":1)"), bad("integer `1`", "expected string or map")),
      refused("override null", style_with(R"({"override":null})"), bad("null", "expected string or map")),
      refused("font twice", look_with(R"(,"font":null,"font":null)"), "duplicate field `font`"),
      refused("hardware decoding a string", msg("player-settings", R"("hardwareDecoding":"true")"),
              bad("string \"true\"", kBool)),
      refused("channels a number", msg("player-settings", R"("hardwareDecoding":true,"audioChannels":2)"),
              bad("integer `2`", kText)),
      refused("passthrough a string", settings_with(R"(,"passthrough":"ac3")"), bad("string \"ac3\"", "expected a sequence")),
      refused("device a number", settings_with(R"(,"audioDevice":1)"), bad("integer `1`", kText)),
      refused("super resolution null", settings_with(R"(,"superResolution":null)"), bad("null", kBool)),
      refused("night mode a string", settings_with(R"(,"nightMode":"x")"), bad("string \"x\"", kBool)),
      refused("ac3 a number", settings_with(R"(,"ac3Encode":1)"), bad("integer `1`", kBool)),
      refused("boost a string", settings_with(R"(,"dialogueBoost":"6")"), bad("string \"6\"", "expected u8")),
      refused("hardware decoding twice", settings_with(R"(,"hardwareDecoding":true)"),
              "duplicate field `hardwareDecoding`"),
      refused("boost twice", settings_with(R"(,"dialogueBoost":1,"dialogueBoost":1)"), "duplicate field `dialogueBoost`"),
  };
  // Null is judged key by key. The font takes it, which is why giving it twice ends as a duplicate
  // and not as a wrong type, while `override`, `position` and `superResolution` refuse it. An
  // enumeration written as a map needs exactly one key with null or an empty map behind it:
  // {"fit":1} fails with "expected unit", and two keys fail before their values matter.
  expect_cases(kCases);
}

// Giving a key twice is a fault even when both values are equal, as with "key":"a" sent twice, or
// both null, as with the frame and the title. The duplicate check looks at whether the key was
// seen, not at what it held, so a null must be remembered as seen.
TEST(InboundRefusals, WindowRequests) {
  // A frame array may end early. [1,2,320,180] reads, and the six fields after the fourth keep
  // their defaults, but three elements are refused. The error for those three still speaks of 10
  // elements, the full length and not the least one that reads. The elements are read in turn, so
  // [1,2,"3",4] fails on the string. The array with ten values differs from the defaults in later
  // fields too, so it also checks their order.
  const InboundCase kCases[] = {
      refused("thumbnail: url a number", msg("player-thumbnail", R"("url":1)"), bad("integer `1`", kText)),
      refused("thumbnail: no url", msg("player-thumbnail", R"("positionMs":1)"), "missing field `url`"),
      refused("thumbnail: showing a string", msg("player-thumbnail", R"("url":"u","showingMs":"1")"),
              bad("string \"1\"", "expected f64")),
      refused("thumbnail: headers a list", msg("player-thumbnail", R"("url":"u","headers":[])"),
              bad("sequence", "expected a map")),
      refused("thumbnail: position twice", msg("player-thumbnail", R"("url":"u","positionMs":1,"positionMs":null)"),
              "duplicate field `positionMs`"),
      refused("key: a number", msg("player-key", R"("key":1)"), bad("integer `1`", kText)),
      refused("key: twice", msg("player-key", R"("key":"a","key":"a")"), "duplicate field `key`"),
      refused("trailer: no id", msg("youtube-resolve", R"("request":"7")"), "missing field `id`"),
      refused("trailer: request a number", msg("youtube-resolve", R"("request":7,"id":"a")"), bad("integer `7`", kText)),
      refused("trailer: id null", msg("youtube-resolve", R"("request":"7","id":null)"), bad("null", kText)),
      refused("subtitle file: nothing", msg("subtitle-file"), "missing field `name`"),
      refused("subtitle file: no data", msg("subtitle-file", R"("name":"a")"), "missing field `data`"),
      refused("subtitle file: data a number", msg("subtitle-file", R"("name":"a","data":1)"), bad("integer `1`", kText)),
      refused("subtitle file: name twice", msg("subtitle-file", R"("name":"a","name":"a","data":"")"),
              "duplicate field `name`"),
      refused("choose: nothing", msg("external-choose"), "missing field `player`"),
      refused("choose: player a number", msg("external-choose", R"("player":1)"), bad("integer `1`", kText)),
      refused("open: nothing", msg("external-open", R"("title":"T")"), "missing field `player`"),
      refused("open: title a number", msg("external-open", R"("player":"p","title":1)"), bad("integer `1`", kText)),
      refused("open: title twice", msg("external-open", R"("player":"p","title":null,"title":null)"),
              "duplicate field `title`"),
      refused("fullscreen: value twice", msg("fullscreen", R"("value":null,"value":true)"), "duplicate field `value`"),
      refused("pip: value a string", msg("pip", R"("value":"x")"), bad("string \"x\"", kBool)),
      reads("frame as an array", msg("player-frame", R"("frame":[1,2,320,180])"),
            Inbound::PlayerFrame{VideoFrame{1, 2, 320, 180}}),
      reads("frame as a full array", msg("player-frame", R"("frame":[1,2,3,4,true,true,true,5,6,false])"),
            Inbound::PlayerFrame{VideoFrame{1, 2, 3, 4, true, true, true, 5, 6, false}}),
      refused("frame array too short", msg("player-frame", R"("frame":[1,2,3])"),
              "invalid length 3, expected struct VideoFrame with 10 elements"),
      refused("frame array too long", msg("player-frame", R"("frame":[1,2,3,4,true,true,true,5,6,false,0])"),
              "invalid length 11, expected 10 elements in sequence"),
      refused("frame array element", msg("player-frame", R"("frame":[1,2,"3",4])"), bad("string \"3\"", "expected f64")),
      refused("frame x a string", msg("player-frame", R"("frame":{"x":"0"})"), bad("string \"0\"", "expected f64")),
      refused("frame width null", msg("player-frame", R"("frame":{"x":0,"y":0,"width":null})"),
              bad("null", "expected f64")),
      refused("frame radius a string", msg("player-frame", R"("frame":{"radius":"4"})"),
              bad("string \"4\"", "expected f64")),
      refused("frame draggable a number", msg("player-frame", R"("frame":{"draggable":1})"), bad("integer `1`", kBool)),
      refused("frame subtitles a number", msg("player-frame", R"("frame":{"subtitles":1})"), bad("integer `1`", kBool)),
      refused("frame twice", msg("player-frame", R"("frame":null,"frame":null)"), "duplicate field `frame`"),
      refused("resize: nothing", msg("window-resize"), "missing field `edge`"),
      refused("resize: edge a number", msg("window-resize", R"("edge":1)"), bad("integer `1`", kText)),
      refused("buttons: visible a string", msg("window-buttons", R"("visible":"true")"), bad("string \"true\"", kBool)),
      refused("buttons: visible twice", msg("window-buttons", R"("visible":true,"visible":true)"),
              "duplicate field `visible`"),
  };
  // The object rows for the frame give few keys on purpose: {"radius":"4"} has no position or
  // size, yet the error is about the string, because the fault is met before the object ends. A
  // null width is a wrong type and doesn't pass as a missing key.
  expect_cases(kCases);
}

// Presence and Item are tested from both ends of their array form: the shortest array that reads,
// one element less, and one more than the full seven. The object rows then give each key under
// test a value of the wrong type.
TEST(InboundRefusals, ApplicationRequests) {
  // What ["T",null,null,5,null] reads as. The fifth element may be null but has to be there, since
  // four elements are refused; the two booleans after it may be left off and are then false.
  const Presence shortest{"T", std::nullopt, std::nullopt, 5, std::nullopt, false, false};
  // What ["T","S",null,"a"] reads as: four elements are enough, and the three booleans at the end
  // fall to false. The null in third place keeps the artwork in the fourth; without it the array
  // would be one short.
  const Item item{"T", "S", std::nullopt, "a", false, false, false};
  // The lengths in the errors are the number found and the full seven: four elements of a presence
  // give "invalid length 4 ... with 7 elements" although five would read. An object is more
  // lenient about optional texts than an array. {"title":"T"} is refused for its `position`, not
  // for the subtitle or the imdb text it lacks as well, whereas the array needs a null in their
  // places. The duration is an i64 and refuses 1.5, unlike the positions of the playback requests,
  // which are f64.
  const InboundCase kCases[] = {
      refused("video output twice", msg("video-output", R"("output":null,"output":null)"), "duplicate field `output`"),
      refused("diagnostics: web a number", msg("diagnostics", R"("web":1)"), bad("integer `1`", kText)),
      refused("diagnostics: server a boolean", msg("diagnostics", R"("server":true)"), bad("boolean `true`", kText)),
      refused("update: channel a number", msg("update-check", R"("channel":1)"), bad("integer `1`", "expected string or map")),
      refused("update: channel a map with a value", msg("update-check", R"("channel":{"stable":1})"),
              bad("integer `1`", "expected unit")),
      refused("web error: nothing", msg("web-error"), "missing field `message`"),
      refused("web error: message null", msg("web-error", R"("message":null)"), bad("null", kText)),
      refused("log: no message", msg("log", R"("level":"info")"), "missing field `message`"),
      refused("log: message a number", msg("log", R"("level":"info","message":5)"), bad("integer `5`", kText)),
      refused("log: level twice", msg("log", R"("level":"info","level":"info","message":"m")"), "duplicate field `level`"),
      reads("presence as the shortest array", msg("presence", R"("presence":["T",null,null,5,null])"),
            Inbound::Presence{shortest}),
      refused("presence array one short", msg("presence", R"("presence":["T",null,null,5])"),
              "invalid length 4, expected struct Presence with 7 elements"),
      refused("presence array too long", msg("presence", R"("presence":["T",null,null,5,null,true,true,1])"),
              "invalid length 8, expected 7 elements in sequence"),
      refused("presence empty array", msg("presence", R"("presence":[])"),
              "invalid length 0, expected struct Presence with 7 elements"),
      refused("presence: no position", msg("presence", R"("presence":{"title":"T"})"), "missing field `position`"),
      refused("presence: title a number", msg("presence", R"("presence":{"title":1})"), bad("integer `1`", kText)),
      refused("presence: subtitle a number", msg("presence", R"("presence":{"subtitle":2})"), bad("integer `2`", kText)),
      refused("presence: imdb a boolean", msg("presence", R"("presence":{"imdb":false})"), bad("boolean `false`", kText)),
      refused("presence: duration a fraction", msg("presence", R"("presence":{"duration":1.5})"),
              bad("floating point `1.5`", "expected i64")),
      refused("presence: duration a string", msg("presence", R"("presence":{"duration":"1"})"),
              bad("string \"1\"", "expected i64")),
      refused("presence: paused null", msg("presence", R"("presence":{"paused":null})"), bad("null", kBool)),
      refused("presence: browsing a number", msg("presence", R"("presence":{"browsing":1})"), bad("integer `1`", kBool)),
      refused("presence: a key twice", msg("presence", R"("presence":{"title":"T","title":"T"})"),
              "duplicate field `title`"),
      refused("presence twice", msg("presence", R"("presence":null,"presence":null)"), "duplicate field `presence`"),
      reads("item as the shortest array", msg("now-playing", R"("item":["T","S",null,"a"])"), Inbound::NowPlaying{item}),
      refused("item array one short", msg("now-playing", R"("item":["T","S",null])"),
              "invalid length 3, expected struct Item with 7 elements"),
      refused("item array too long", msg("now-playing", R"("item":["T","S",null,"a",true,true,true,1])"),
              "invalid length 8, expected 7 elements in sequence"),
      refused("item a number", msg("now-playing", R"("item":5)"), bad("integer `5`", "expected struct Item")),
      refused("item: title a number", msg("now-playing", R"("item":{"title":1})"), bad("integer `1`", kText)),
      refused("item: subtitle a number", msg("now-playing", R"("item":{"subtitle":1})"), bad("integer `1`", kText)),
      refused("item: imdb a list", msg("now-playing", R"("item":{"imdb":[]})"), bad("sequence", kText)),
      refused("item: artwork a map", msg("now-playing", R"("item":{"artwork":{}})"), bad("map", kText)),
      refused("item: previous a string", msg("now-playing", R"("item":{"previous":"x"})"), bad("string \"x\"", kBool)),
      refused("item: next null", msg("now-playing", R"("item":{"next":null})"), bad("null", kBool)),
      refused("item: a key twice", msg("now-playing", R"("item":{"next":true,"next":true})"), "duplicate field `next`"),
      refused("item twice", msg("now-playing", R"("item":null,"item":null)"), "duplicate field `item`"),
  };
  // Null in place of a whole presence, item or video output is accepted, as the rows that give it
  // twice fail only at the repeated key. Inside the records it depends on the field: `paused` and
  // `next` must be real booleans.
  expect_cases(kCases);
}

// The faults here lie up to three records deep: a message holds jobs, and a job holds files and
// texts. The error names the key or the record type but not where it was, so a missing `path`
// doesn't tell which job or file lacked it.
TEST(InboundRefusals, DownloadRequests) {
  // Jobs are mostly written as arrays to keep the rows short: ["j","T",[files],[texts]]. For a
  // fault in a text the list of files is therefore given empty, or the text would be read as a
  // file. Inner records are read first, so in ["j","T",[{"url":1}]] the number is reported and the
  // length of the job's array doesn't come into it. A job and a file have 4 elements when full and
  // a text has 2, and each refuses one element too few or too many with the length it found.
  const InboundCase kCases[] = {
      refused("add: nothing", msg("download-add"), "missing field `jobs`"),
      refused("add: jobs twice", msg("download-add", R"("jobs":[],"jobs":[])"), "duplicate field `jobs`"),
      refused("job: no title", msg("download-add", R"("jobs":[{"id":"j"}])"), "missing field `title`"),
      refused("job: no files", msg("download-add", R"("jobs":[{"id":"j","title":"T"}])"), "missing field `files`"),
      refused("job: id a number", msg("download-add", R"("jobs":[{"id":1}])"), bad("integer `1`", kText)),
      refused("job: title null", msg("download-add", R"("jobs":[{"title":null}])"), bad("null", kText)),
      refused("job: files a map", msg("download-add", R"("jobs":[{"files":{}}])"), bad("map", "expected a sequence")),
      refused("job: a key twice", msg("download-add", R"("jobs":[{"id":"j","id":"j"}])"), "duplicate field `id`"),
      refused("job array too short", msg("download-add", R"("jobs":[["j","T"]])"),
              "invalid length 2, expected struct DownloadJob with 4 elements"),
      refused("job array too long", msg("download-add", R"("jobs":[["j","T",[],[],1]])"),
              "invalid length 5, expected 4 elements in sequence"),
      refused("file: url a number", msg("download-add", R"("jobs":[["j","T",[{"url":1}]]])"), bad("integer `1`", kText)),
      refused("file: path null", msg("download-add", R"("jobs":[["j","T",[{"path":null}]]])"), bad("null", kText)),
      refused("file: kind a number", msg("download-add", R"("jobs":[["j","T",[{"kind":1}]]])"),
              bad("integer `1`", "expected string or map")),
      refused("file: no path", msg("download-add", R"("jobs":[["j","T",[{"url":"u","kind":"video"}]]])"),
              "missing field `path`"),
      refused("file: a key twice", msg("download-add", R"("jobs":[["j","T",[{"url":"u","url":"u"}]]])"),
              "duplicate field `url`"),
      refused("file array too long", msg("download-add", R"("jobs":[["j","T",[["u","p","video",{},1]]]])"),
              "invalid length 5, expected 4 elements in sequence"),
      refused("file a string", msg("download-add", R"("jobs":[["j","T",["u"]]])"),
              bad("string \"u\"", "expected struct DownloadFile")),
      refused("text: no text", msg("download-add", R"("jobs":[["j","T",[],[{"path":"p"}]]])"), "missing field `text`"),
      refused("text: text a number", msg("download-add", R"("jobs":[["j","T",[],[{"text":1}]]])"),
              bad("integer `1`", kText)),
      refused("text array too short", msg("download-add", R"("jobs":[["j","T",[],[["p"]]]])"),
              "invalid length 1, expected struct DownloadText with 2 elements"),
      refused("control: no action", msg("download-control", R"("id":"j")"), "missing field `action`"),
      refused("control: action a number", msg("download-control", R"("id":"j","action":1)"), bad("integer `1`", kText)),
      refused("control: id null", msg("download-control", R"("id":null)"), bad("null", kText)),
      refused("remove: nothing", msg("download-remove"), "missing field `id`"),
      refused("remove: id a number", msg("download-remove", R"("id":1)"), bad("integer `1`", kText)),
      refused("remove: files a string", msg("download-remove", R"("id":"j","files":"true")"),
              bad("string \"true\"", kBool)),
      refused("open: id a number", msg("download-open", R"("id":1)"), bad("integer `1`", kText)),
      refused("open: id twice", msg("download-open", R"("id":null,"id":null)"), "duplicate field `id`"),
      refused("config: nothing", msg("download-config"), "missing field `concurrent`"),
      refused("config: concurrent null", msg("download-config", R"("concurrent":null)"), bad("null", "expected u32")),
      refused("config: concurrent twice", msg("download-config", R"("concurrent":1,"concurrent":1)"),
              "duplicate field `concurrent`"),
  };
  // One bad file refuses the whole message, as the reader returns either a request or an error and
  // no partial list. Null for an id depends on the request: "download-open" takes it, so giving it
  // twice is a duplicate, while "download-control" refuses it as a wrong type.
  expect_cases(kCases);
}

}  // namespace
}  // namespace palomerine::core::bridge
