// Thumbnails, trailers, subtitle files, external players, the window and
// `VideoFrame`.
#include "core/tests/inbound_cases.h"

namespace palomerine::core::bridge {
namespace {

// These requests are filled by position, in the order of their fields and not of the JSON keys:
// YoutubeResolve takes request "7" before id "abc", though the message sends id first. The same
// order shows when both keys are absent, as the error then names request.
TEST(InboundWindow, ThumbnailsKeysAndPlayers) {
  // Whether null counts as absent depends on the field. The positions and the title are optional
  // values, so null and a missing key both give nullopt. Headers and the external flags have a
  // default instead, an empty map or false: they may be left out, but null is refused. A position
  // of 1500 reads as 1500.0, and 1500.7 keeps its fraction. Keys match by exact case, so "URL" is
  // skipped as unknown and url is then missing, while a repeated url is refused even with the same
  // value. Subtitle data stays the text that was sent.
  const InboundCase kCases[] = {
      reads("thumbnail url only", R"({"type":"player-thumbnail","url":"https://h/v"})",
            Inbound::PlayerThumbnail{"https://h/v", {}, std::nullopt, std::nullopt}),
      reads("thumbnail positions", R"({"type":"player-thumbnail","url":"u","positionMs":1500,"showingMs":1500.7,
             "headers":{"Referer":"r"}})",
            Inbound::PlayerThumbnail{"u", {{"Referer", "r"}}, 1500.0, 1500.7}),
      reads("thumbnail positions null", R"({"type":"player-thumbnail","url":"u","positionMs":null,"showingMs":null})",
            Inbound::PlayerThumbnail{"u", {}, std::nullopt, std::nullopt}),
      refused("thumbnail headers null", R"({"type":"player-thumbnail","url":"u","headers":null})",
              "invalid type: null, expected a map"),
      refused("thumbnail header a number", R"({"type":"player-thumbnail","url":"u","headers":{"A":1}})",
              "invalid type: integer `1`, expected a string"),
      refused("thumbnail position a string", R"({"type":"player-thumbnail","url":"u","positionMs":"1500"})",
              "invalid type: string \"1500\", expected f64"),
      refused("url twice", R"({"type":"player-thumbnail","url":"u","url":"u"})", "duplicate field `url`"),
      refused("key in another case is unknown", R"({"type":"player-thumbnail","URL":"u"})", "missing field `url`"),
      reads("sync", R"({"type":"player-sync"})", Inbound::PlayerSync{false}),
      refused("sync external null", R"({"type":"player-sync","external":null})",
              "invalid type: null, expected a boolean"),
      reads("key", R"({"type":"player-key","key":"SPACE"})", Inbound::PlayerKey{"SPACE"}),
      refused("key missing", R"({"type":"player-key"})", "missing field `key`"),
      reads("trailer", R"({"type":"youtube-resolve","id":"abc","request":"7"})", Inbound::YoutubeResolve{"7", "abc"}),
      refused("trailer without request", R"({"type":"youtube-resolve","id":"abc"})", "missing field `request`"),
      refused("trailer without keys", R"({"type":"youtube-resolve"})", "missing field `request`"),
      reads("subtitle file", R"({"type":"subtitle-file","name":"a.srt","data":"AAAA"})",
            Inbound::SubtitleFile{"a.srt", "AAAA", false}),
      refused("subtitle file external a string", R"({"type":"subtitle-file","name":"a","data":"","external":"yes"})",
              "invalid type: string \"yes\", expected a boolean"),
      reads("choose", R"({"type":"external-choose","player":"vlc"})", Inbound::ExternalChoose{"vlc"}),
      reads("open without title", R"({"type":"external-open","player":"mpv","title":null})",
            Inbound::ExternalOpen{"mpv", std::nullopt}),
      reads("open with title", R"({"type":"external-open","player":"mpv","title":"T"})",
            Inbound::ExternalOpen{"mpv", "T"}),
  };
  expect_cases(kCases);
}

TEST(InboundWindow, WindowAndFrame) {
  // Only the four keys a frame requires; the flags and radii must come out as the defaults of
  // VideoFrame.
  VideoFrame plain{0, 0, 320, 180};
  // By position after the four numbers: draggable, hidden, animate, radius, bottomRadius,
  // subtitles. Negative sizes and radii are kept as sent, and -9e300 still fits a double, so a
  // frame that reads without a fault may still have a size that can't be drawn.
  VideoFrame odd{-1, 2.5, 0, -9e300, true, true, true, -4, 8, false};
  // Fullscreen has three outcomes: true, false, and nullopt for a toggle, which both a missing
  // value and null give. In the same way a player-frame without a frame, or with null, holds none.
  // Inside a frame the flags may be left out but not be null. Missing keys are reported in field
  // order, x before height, and only after the object has been read: the repeated x is refused
  // before the absent y is noticed. An unknown key is skipped even when it holds an object, as
  // "extra" does. The resize edge is passed on as plain text, whatever it says.
  const InboundCase kCases[] = {
      reads("toggle", R"({"type":"fullscreen"})", Inbound::Fullscreen{std::nullopt}),
      reads("toggle with null", R"({"type":"fullscreen","value":null})", Inbound::Fullscreen{std::nullopt}),
      reads("leave", R"({"type":"fullscreen","value":false})", Inbound::Fullscreen{false}),
      refused("value a string", R"({"type":"fullscreen","value":"true"})",
              "invalid type: string \"true\", expected a boolean"),
      reads("pip", R"({"type":"pip","value":true})", Inbound::Pip{true}),
      reads("frame", R"({"type":"player-frame","frame":{"x":0,"y":0,"width":320,"height":180}})",
            Inbound::PlayerFrame{plain}),
      reads("frame with every key, values unchecked",
            R"({"type":"player-frame","frame":{"x":-1,"y":2.5,"width":0,"height":-9e300,"draggable":true,
             "hidden":true,"animate":true,"radius":-4,"bottomRadius":8,"subtitles":false,"extra":{}}})",
            Inbound::PlayerFrame{odd}),
      reads("no frame", R"({"type":"player-frame"})", Inbound::PlayerFrame{}),
      reads("frame null", R"({"type":"player-frame","frame":null})", Inbound::PlayerFrame{}),
      refused("frame a number", R"({"type":"player-frame","frame":5})",
              "invalid type: integer `5`, expected struct VideoFrame"),
      refused("frame without height", R"({"type":"player-frame","frame":{"x":0,"y":0,"width":1}})",
              "missing field `height`"),
      refused("frame without x and height", R"({"type":"player-frame","frame":{"y":0,"width":1}})",
              "missing field `x`"),
      refused("frame flag null", R"({"type":"player-frame","frame":{"x":0,"y":0,"width":1,"height":1,"hidden":null}})",
              "invalid type: null, expected a boolean"),
      refused("frame key twice", R"({"type":"player-frame","frame":{"x":0,"x":0}})", "duplicate field `x`"),
      reads("resize edge unchecked", R"({"type":"window-resize","edge":"s"})", Inbound::WindowResize{"s"}),
      refused("buttons without visible", R"({"type":"window-buttons"})", "missing field `visible`"),
      reads("buttons", R"({"type":"window-buttons","visible":true})", Inbound::WindowButtons{true}),
  };
  expect_cases(kCases);
}

}  // namespace
}  // namespace palomerine::core::bridge
