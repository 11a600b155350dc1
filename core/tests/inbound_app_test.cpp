// Application, presence, now-playing and download requests, with `Item`,
// `Presence` and the download job records.
#include "core/tests/inbound_cases.h"

#include "base/src/json_decode.h"
#include "base/src/json_reader.h"

namespace palomerine::core::bridge {
namespace {

// Keys the request does not know are skipped, as "version" is in the diagnostics case, and their
// order is free, as the log case shows with its message before its level. A known key given twice
// is refused even when both values are equal. Variant names are matched with their case, so
// "Stable" and "Info" are refused. With several keys missing, the error names one: a bare log
// request reports `level`.
TEST(InboundApp, ApplicationRequests) {
  const InboundCase kCases[] = {
      reads("video output", R"({"type":"video-output","output":"gpu"})", Inbound::VideoOutput{"gpu"}),
      refused("video output a number", R"({"type":"video-output","output":5})",
              "invalid type: integer `5`, expected a string"),
      reads("diagnostics", R"({"type":"diagnostics","web":"1.2","server":null,"version":3})",
            Inbound::Diagnostics{"1.2", std::nullopt}),
      reads("update check", R"({"type":"update-check","channel":"nightly"})",
            Inbound::UpdateCheck{UpdateChannel::Nightly}),
      reads("update check null", R"({"type":"update-check","channel":null})", Inbound::UpdateCheck{}),
      refused("channel beta", R"({"type":"update-check","channel":"beta"})",
              "unknown variant `beta`, expected `stable` or `nightly`"),
      refused("channel in capitals", R"({"type":"update-check","channel":"Stable"})",
              "unknown variant `Stable`, expected `stable` or `nightly`"),
      reads("web error", R"({"type":"web-error","message":"boom"})", Inbound::WebError{"boom"}),
      reads("log", R"({"type":"log","message":"m","level":"warn"})", Inbound::Log{LogLevel::Warn, "m"}),
      refused("log level error", R"({"type":"log","level":"error","message":"m"})",
              "unknown variant `error`, expected `info` or `warn`"),
      refused("log level Info", R"({"type":"log","level":"Info","message":"m"})",
              "unknown variant `Info`, expected `info` or `warn`"),
      refused("log level 1", R"({"type":"log","level":1,"message":"m"})",
              "invalid type: integer `1`, expected string or map"),
      refused("log without keys", R"({"type":"log"})", "missing field `level`"),
      refused("key twice with equal values", R"({"type":"web-error","message":"a","message":"a"})",
              "duplicate field `message`"),
  };
  // A null channel reads the same as an UpdateCheck built with no channel, whereas an unknown
  // channel name is an error and does not fall back to that.
  expect_cases(kCases);
}

TEST(InboundApp, PresenceAndNowPlaying) {
  // The members are in the order of the array form, so the object case and the array case must
  // both give this value. The position is signed: -5 is accepted.
  Presence presence{"T", "S", "tt1", -5, 90000, true, true};
  // The nullopt and the false stand for members whose keys the JSON of the "item" case leaves out.
  // Leaving out a boolean is allowed, but giving it as null is refused, as the "discord null" case
  // shows.
  Item item{"T", std::nullopt, "tt1", "https://a", true, false, true};
  // A position must be written as an integer: 1500.0 is refused although it is whole, and
  // 9223372036854775808 is one more than the largest i64. A missing presence and a null one both
  // read as cleared, but an empty object is refused for its missing title. The array form needs
  // its 7 elements, so three are too few even when the rest could be left out of an object.
  const InboundCase kCases[] = {
      reads("presence", R"({"type":"presence","presence":{"title":"T","subtitle":"S","imdb":"tt1","position":-5,
             "duration":90000,"paused":true,"browsing":true,"x":1}})",
            Inbound::Presence{presence}),
      reads("presence as an array", R"({"type":"presence","presence":["T","S","tt1",-5,90000,true,true]})",
            Inbound::Presence{presence}),
      reads("presence cleared", R"({"type":"presence"})", Inbound::Presence{}),
      reads("presence null", R"({"type":"presence","presence":null})", Inbound::Presence{}),
      refused("position 1500.5", R"({"type":"presence","presence":{"title":"T","position":1500.5}})",
              "invalid type: floating point `1500.5`, expected i64"),
      refused("position 1500.0", R"({"type":"presence","presence":{"title":"T","position":1500.0}})",
              "invalid type: floating point `1500.0`, expected i64"),
      refused("position too large", R"({"type":"presence","presence":{"title":"T","position":9223372036854775808}})",
              "invalid value: integer `9223372036854775808`, expected i64"),
      refused("title before position", R"({"type":"presence","presence":{}})", "missing field `title`"),
      refused("presence a string", R"({"type":"presence","presence":"x"})",
              "invalid type: string \"x\", expected struct Presence"),
      refused("presence array too short", R"({"type":"presence","presence":["T",null,null]})",
              "invalid length 3, expected struct Presence with 7 elements"),
      reads("item", R"({"type":"now-playing","item":{"title":"T","imdb":"tt1","artwork":"https://a",
             "previous":true,"discord":true}})",
            Inbound::NowPlaying{item}),
      reads("nothing playing", R"({"type":"now-playing","item":null})", Inbound::NowPlaying{}),
      refused("empty item", R"({"type":"now-playing","item":{}})", "missing field `title`"),
      refused("discord null", R"({"type":"now-playing","item":{"title":"T","discord":null}})",
              "invalid type: null, expected a boolean"),
  };
  expect_cases(kCases);
}

TEST(InboundApp, DownloadRequests) {
  // The two empty braces are the headers and the texts, which the JSON of the first case leaves
  // out. Both may be missing, but null is refused for either.
  DownloadJob job{"j1", "Film", {DownloadFile{"https://h/v", "Film/v.mkv", DownloadKind::Video, {}}}, {}};
  // The JSON for this job gives Referer twice, first "1" and then "2", and the later value is
  // kept. This differs from the fields of a request, where a repeated key is an error. It also
  // gives the kind as {"image":null}, which reads the same as "image".
  DownloadJob full{"j2",
                   "F",
                   {DownloadFile{"u", "p", DownloadKind::Image, {{"Cookie", "c"}, {"Referer", "2"}}}},
                   {DownloadText{"a.nfo", "text"}}};
  // Jobs, files and texts may also be arrays in member order. A job array may stop after its
  // files, as ["j3","T",[]] does, but a file array needs its kind, and a text array with a third
  // element is refused. One bad job refuses the whole request: there "Kind" is an unknown key, so
  // `kind` counts as missing. An action is kept as plain text, so "dance" is read without an
  // error. The concurrent count spans the whole u32 range, 0 to 4294967295, and 2.0 is refused
  // although it is whole.
  const InboundCase kCases[] = {
      reads("one job", R"({"type":"download-add","jobs":[{"id":"j1","title":"Film","x":[],
             "files":[{"url":"https://h/v","path":"Film/v.mkv","kind":"video"}]}]})",
            Inbound::DownloadAdd{{job}}),
      reads("headers and texts", R"({"type":"download-add","jobs":[{"id":"j2","title":"F","texts":[{"path":"a.nfo",
             "text":"text"}],"files":[{"url":"u","path":"p","kind":{"image":null},
             "headers":{"Referer":"1","Cookie":"c","Referer":"2"}}]}]})",
            Inbound::DownloadAdd{{full}}),
      reads("job as an array", R"({"type":"download-add","jobs":[["j3","T",[]]]})",
            Inbound::DownloadAdd{{DownloadJob{"j3", "T", {}, {}}}}),
      reads("no jobs", R"({"type":"download-add","jobs":[]})", Inbound::DownloadAdd{}),
      refused("jobs an object", R"({"type":"download-add","jobs":{}})", "invalid type: map, expected a sequence"),
      refused("jobs null", R"({"type":"download-add","jobs":null})", "invalid type: null, expected a sequence"),
      refused("one bad job refuses all",
              R"({"type":"download-add","jobs":[["j3","T",[]],{"id":"j4","title":"T","files":[{"url":"u","path":"p","Kind":"video"}]}]})",
              "missing field `kind`"),
      refused("kind in capitals", R"({"type":"download-add","jobs":[["j","T",[["u","p","Video"]]]]})",
              "unknown variant `Video`, expected one of `video`, `subtitle`, `image`"),
      refused("texts null", R"({"type":"download-add","jobs":[{"id":"j","title":"T","files":[],"texts":null}]})",
              "invalid type: null, expected a sequence"),
      refused("headers null", R"({"type":"download-add","jobs":[["j","T",[["u","p","video",null]]]]})",
              "invalid type: null, expected a map"),
      refused("job a string", R"({"type":"download-add","jobs":["j"]})",
              "invalid type: string \"j\", expected struct DownloadJob"),
      refused("text array too long", R"({"type":"download-add","jobs":[["j","T",[],[["p","t","x"]]]]})",
              "invalid length 3, expected 2 elements in sequence"),
      refused("file array too short", R"({"type":"download-add","jobs":[["j","T",[["u","p"]]]]})",
              "invalid length 2, expected struct DownloadFile with 4 elements"),
      reads("control", R"({"type":"download-control","id":"j","action":"dance"})",
            Inbound::DownloadControl{"j", "dance"}),
      refused("control without keys", R"({"type":"download-control"})", "missing field `id`"),
      reads("remove", R"({"type":"download-remove","id":"j","files":true})", Inbound::DownloadRemove{"j", true}),
      refused("remove without files", R"({"type":"download-remove","id":"j"})", "missing field `files`"),
      refused("remove files null", R"({"type":"download-remove","id":"j","files":null})",
              "invalid type: null, expected a boolean"),
      reads("open a folder", R"({"type":"download-open","id":null})", Inbound::DownloadOpen{}),
      reads("concurrent 0", R"({"type":"download-config","concurrent":0})", Inbound::DownloadConfig{0}),
      reads("concurrent at most", R"({"type":"download-config","concurrent":4294967295})",
            Inbound::DownloadConfig{4294967295u}),
      refused("concurrent -1", R"({"type":"download-config","concurrent":-1})",
              "invalid value: integer `-1`, expected u32"),
      refused("concurrent beyond u32", R"({"type":"download-config","concurrent":4294967296})",
              "invalid value: integer `4294967296`, expected u32"),
      refused("concurrent 2.0", R"({"type":"download-config","concurrent":2.0})",
              "invalid type: floating point `2.0`, expected u32"),
      refused("concurrent a string", R"({"type":"download-config","concurrent":"2"})",
              "invalid type: string \"2\", expected u32"),
  };
  expect_cases(kCases);
}

// A request's value read alone, as its request's reader reads it.
template <class T>
base::Result<T, std::string> read_value(const base::JsonValue& value) {
  // Value-initialised, so a member that the reader does not set keeps the default its type gives
  // it. The Settings check below relies on this.
  T out{};
  // A failure holds the error text, which is moved into the result; an empty one means that the
  // value was read.
  if (base::Failure failure = base::decode_json(value, out)) return base::unexpected(std::move(*failure));
  return out;
}

TEST(InboundApp, ReadersOfRequestValues) {
  // The key "b" appears twice, so this also needs read_json to keep both entries: the map then
  // ends with the later value, "3".
  auto headers = read_value<HeaderMap>(base::read_json(R"({"b":"1","a":"2","b":"3"})").value());
  // Stops the test here on an error, before value() is called on a result that has none.
  ASSERT_TRUE(headers.has_value());
  EXPECT_EQ(headers.value(), (HeaderMap{{"a", "2"}, {"b", "3"}}));
  EXPECT_EQ(read_value<HeaderMap>(base::read_json("[]").value()).error(), "invalid type: sequence, expected a map");

  // Despite its singular name, this reader takes the whole list of jobs, which is why a bare 5 is
  // told that a sequence was expected. The first job leaves out its texts and the second gives
  // them as an empty array; both forms count.
  auto jobs = deserialize_download_job(base::read_json(R"([["a","A",[]],["b","B",[],[]]])").value());
  ASSERT_TRUE(jobs.has_value());
  EXPECT_EQ(jobs.value().size(), 2u);
  EXPECT_EQ(deserialize_download_job(base::read_json("5").value()).error(), "invalid type: integer `5`, expected a sequence");

  // The JSON says nothing about Dolby Vision, so the true expected below is the default of
  // Settings and not a value that was read.
  auto settings = read_value<Settings>(base::read_json(R"({"hardwareDecoding":true,"audioChannels":"stereo"})").value());
  ASSERT_TRUE(settings.has_value());
  EXPECT_TRUE(settings.value().dolby_vision);
  // Settings has no array form, unlike Presence and DownloadJob, so a sequence is refused whatever
  // its elements are.
  EXPECT_EQ(read_value<Settings>(base::read_json("[true]").value()).error(),
            "invalid type: sequence, expected struct Settings");
}

}  // namespace
}  // namespace palomerine::core::bridge
