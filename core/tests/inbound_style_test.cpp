// "player-style": `Style` read flat, with its `SubtitleLook` under "subtitles".
#include "core/tests/inbound_cases.h"

namespace palomerine::core::bridge {
namespace {

// The inside of the subtitles object, without braces, so that style() can add to it. It leaves out
// font and shadowSize, the two keys a look may lack.
constexpr std::string_view kLook =
    R"("scale":1.5,"bold":true,"color":"#fff","outlineColor":"red","outlineSize":2,"backColor":"#00000080",)"
    R"("box":false,"override":"force","position":95)";

// `look_extra` lands inside subtitles, not beside fit, and must begin with a comma when it isn't
// empty. The two braces at the end close subtitles and then the message. `fit` goes between quotes
// as it is, so it can't hold a quote itself.
std::string style(std::string_view fit, std::string_view look_extra = "") {
  return R"({"type":"player-style","fit":")" + std::string(fit) + R"(","subtitles":{)" + std::string(kLook) +
         std::string(look_extra) + "}}";
}

// kLook as a value, filled by position: the order here must follow the fields of SubtitleLook,
// where two swapped colours would still compile. The 0 and the nullopt stand for the missing
// shadowSize and font.
SubtitleLook look() {
  return SubtitleLook{1.5, true, "#fff", "red", 2, 0, std::nullopt, "#00000080", false, OverrideMode::Force, 95};
}

TEST(InboundStyle, PlayerStyle) {
  // Starts from look() and changes just the two optional fields, matching the `look_extra` of the
  // "font and shadow" case.
  SubtitleLook casual = look();
  casual.font = FontFamily::Casual;
  casual.shadow_size = 1.25;

  // Font may be null, but shadowSize may only be left out. A second override is refused although
  // "scale" is a valid value, since kLook already holds one. Faults come in reading order: an
  // empty subtitles object reports its missing scale before the absent fit is noticed, and a wrong
  // type inside it, such as box 1, comes before its missing keys. With both keys absent, fit is
  // reported ahead of subtitles.
  const InboundCase kCases[] = {
      reads("no shadow, no font", style("fit"), Inbound::PlayerStyle{Style{FitMode::Fit, look()}}),
      reads("font null", style("crop", R"(,"font":null)"), Inbound::PlayerStyle{Style{FitMode::Crop, look()}}),
      reads("font and shadow", style("stretch", R"(,"font":"casual","shadowSize":1.25)"),
            Inbound::PlayerStyle{Style{FitMode::Stretch, casual}}),
      refused("fit unknown", style("fill"), "unknown variant `fill`, expected one of `fit`, `crop`, `stretch`"),
      refused("override twice", style("fit", R"(,"override":"scale")"), "duplicate field `override`"),
      refused("font unknown", style("fit", R"(,"font":"Serif")"),
              "unknown variant `Serif`, expected one of `sans-serif`, `serif`, `monospace`, `serif-monospace`, "
              "`casual`, `cursive`"),
      refused("empty subtitles read before fit is missed", R"({"type":"player-style","subtitles":{}})",
              "missing field `scale`"),
      refused("nothing", R"({"type":"player-style"})", "missing field `fit`"),
      refused("no subtitles", R"({"type":"player-style","fit":"fit"})", "missing field `subtitles`"),
      refused("subtitles null", R"({"type":"player-style","fit":"fit","subtitles":null})",
              "invalid type: null, expected struct SubtitleLook"),
      refused("subtitles a string", R"({"type":"player-style","subtitles":"x","fit":"x"})",
              "invalid type: string \"x\", expected struct SubtitleLook"),
      refused("scale and bold missing", R"({"type":"player-style","fit":"fit","subtitles":{"color":"#fff"}})",
              "missing field `scale`"),
      refused("shadow null", style("fit", R"(,"shadowSize":null)"), "invalid type: null, expected f64"),
      refused("box a number", R"({"type":"player-style","fit":"fit","subtitles":{"box":1}})",
              "invalid type: integer `1`, expected a boolean"),
      refused("a fault in subtitles comes before a later fit fault",
              R"({"type":"player-style","subtitles":{"bold":"x"},"fit":"fill"})",
              "invalid type: string \"x\", expected a boolean"),
  };
  expect_cases(kCases);

  auto read = read_inbound(R"({"type":"player-style","fit":"fit","subtitles":{"override":"Force"}})");
  ASSERT_FALSE(read.has_value());
  // Names match by exact case, so "Force" is unknown. Two choices are joined by "or", without the
  // "one of" that the longer lists of fit and font have. The bad value is met before the missing
  // scale is looked for.
  EXPECT_EQ(read.error(), "unknown variant `Force`, expected `scale` or `force`");
}

}  // namespace
}  // namespace palomerine::core::bridge
