// mpv_compat.cpp: probing the instance, and the table of older equivalents.
#include "core/src/mpv/mpv_compat.h"

#include <charconv>
#include <cmath>
#include <set>

#include "base/src/number_text.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_client.h"

namespace palomerine::core::mpv {
namespace {

// The ".../ass-full" sub-properties cannot be asked for while nothing plays;
// they came with mpv 0.39, whose client API is 2.4.
constexpr std::uint32_t kAssFullClientApi = (2u << 16) | 4u;
// A track's Dolby Vision profile cannot be asked for without a file that has
// one; it came with mpv 0.38, whose client API is 2.3.
constexpr std::uint32_t kDolbyVisionClientApi = (2u << 16) | 3u;
// The stats script's page toggles came with mpv 0.38, whose client API is 2.3.
constexpr std::uint32_t kStatsToggleClientApi = (2u << 16) | 3u;

// What an older libmpv does with one of our names.
struct CompatRow {
  std::string_view name;
  bool MpvCompat::*offered;  // this libmpv takes `name` as we mean it
  std::string_view older;    // its older name; "" when it has none and the assignment is skipped
};

constexpr CompatRow kCompatRows[] = {
    // An older "background" is the colour itself, black by default: the kind
    // choice has nothing to map to.
    {"background", &MpvCompat::background_color, ""},
    {"background-color", &MpvCompat::background_color, "background"},
    {"sub-outline-size", &MpvCompat::sub_outline, "sub-border-size"},
    {"sub-outline-color", &MpvCompat::sub_outline, "sub-border-color"},
    {"sub-border-style", &MpvCompat::sub_border_style, ""},
    {"subs-fallback", &MpvCompat::subs_fallback, ""},
    {"subs-fallback-forced", &MpvCompat::subs_fallback, ""},
    {"secondary-sub-delay", &MpvCompat::secondary_sub_delay, ""},
};

// The property names of "property-list": libmpv writes the list as names
// joined by commas (no name holds one); a JSON array is taken as well.
std::optional<std::set<std::string, std::less<>>> property_names(const MpvApi& api) {
  std::optional<base::JsonValue> list = mpv_get_property(api, "property-list", PropertyKind::String);
  if (!list || !list->as_string()) return std::nullopt;
  const std::string& text = *list->as_string();
  std::set<std::string, std::less<>> names;
  if (!text.empty() && text.front() == '[') {
    const base::JsonValue parsed = parse_property_json(text, PropertyKind::Json);
    const base::JsonValue::Array* items = parsed.as_array();
    if (!items) return std::nullopt;
    for (const base::JsonValue& item : *items) {
      if (const std::string* name = item.as_string()) names.insert(*name);
    }
    return names;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    if (end > start) names.insert(text.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Whether "loadfile" has an argument named "index"; nothing when the command
// list does not say.
std::optional<bool> loadfile_takes_index(const MpvApi& api) {
  std::optional<base::JsonValue> list = mpv_get_property(api, "command-list", PropertyKind::Json);
  const base::JsonValue::Array* commands = list ? list->as_array() : nullptr;
  if (!commands) return std::nullopt;
  for (const base::JsonValue& command : *commands) {
    const base::JsonValue* name = base::json_member(command, "name");
    const base::JsonValue* args = base::json_member(command, "args");
    if (!base::json_text_is(name, "loadfile") || !args || !args->as_array()) continue;
    for (const base::JsonValue& arg : *args->as_array()) {
      if (base::json_text_is(base::json_member(arg, "name"), "index")) return true;
    }
    return false;
  }
  return std::nullopt;
}

// A whole number for an older "sub-pos": round half away from zero.
std::string whole_number_text(std::string_view value) {
  double number = 0.0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) {
    return std::string(value);  // not a number: libmpv refuses it as it stands
  }
  return base::plain_number_text(std::round(number));
}

}  // namespace

bool offers_stats_page_toggles(std::uint32_t client_api) {
  return client_api == 0 || client_api >= kStatsToggleClientApi;
}

MpvCompat probe_mpv_compat(const MpvApi& api) {
  MpvCompat compat;
  if (api.fn().client_api_version) compat.client_api = static_cast<std::uint32_t>(api.fn().client_api_version());
  compat.get_time_ns = api.fn().get_time_ns != nullptr;
  if (compat.client_api != 0) {
    compat.sub_text_ass_full = compat.client_api >= kAssFullClientApi;
    compat.dolby_vision_profile = compat.client_api >= kDolbyVisionClientApi;
  }
  compat.stats_page_toggles = offers_stats_page_toggles(compat.client_api);

  if (const auto names = property_names(api)) {
    const auto has = [&](std::string_view name) { return names->find(name) != names->end(); };
    compat.background_color = has("background-color");
    compat.sub_outline = has("sub-outline-size") && has("sub-outline-color");
    compat.sub_border_style = has("sub-border-style");
    compat.subs_fallback = has("subs-fallback") && has("subs-fallback-forced");
    compat.secondary_sub_delay = has("secondary-sub-delay");
    compat.video_target_params = has("video-target-params");
  }
  if (const std::optional<bool> index = loadfile_takes_index(api)) compat.loadfile_index = *index;
  if (std::optional<base::JsonValue> type = mpv_get_property(api, "option-info/sub-pos/type", PropertyKind::String)) {
    if (const std::string* text = type->as_string()) compat.sub_pos_fraction = *text != "Integer";
  }
  return compat;
}

std::optional<MpvAssignment> compat_property(const MpvCompat& compat, std::string_view name, std::string_view value) {
  if (name == "sub-pos" && !compat.sub_pos_fraction) return MpvAssignment{std::string(name), whole_number_text(value)};
  for (const CompatRow& row : kCompatRows) {
    if (row.name != name) continue;
    if (compat.*row.offered) break;
    if (row.older.empty()) return std::nullopt;
    return MpvAssignment{std::string(row.older), std::string(value)};
  }
  return MpvAssignment{std::string(name), std::string(value)};
}

std::vector<std::string> loadfile_args(const MpvCompat& compat, std::string url, std::string flag, std::string options) {
  std::vector<std::string> args{"loadfile", std::move(url), std::move(flag)};
  if (compat.loadfile_index) args.emplace_back("-1");
  args.push_back(std::move(options));
  return args;
}

std::string compat_summary(const MpvCompat& compat) {
  std::string text = "client API " + base::integer_text(compat.client_api >> 16) + "." +
                     base::integer_text(compat.client_api & 0xFFFF);
  const auto add = [&](bool current, std::string_view ours, std::string_view older) {
    text += "; ";
    text += current ? ours : older;
  };
  add(compat.get_time_ns, "mpv_get_time_ns", "no mpv_get_time_ns");
  add(compat.loadfile_index, "loadfile url flag index options", "loadfile url flag options");
  add(compat.background_color, "background-color", "background as colour");
  add(compat.sub_outline, "sub-outline-*", "sub-border-*");
  add(compat.sub_border_style, "sub-border-style", "no sub-border-style");
  add(compat.sub_pos_fraction, "fractional sub-pos", "whole sub-pos");
  add(compat.subs_fallback, "subs-fallback", "no subs-fallback");
  add(compat.secondary_sub_delay, "secondary-sub-delay", "no secondary-sub-delay");
  add(compat.sub_text_ass_full, "sub-text/ass-full", "no sub-text/ass-full");
  add(compat.video_target_params, "video-target-params", "video-out-params only");
  add(compat.dolby_vision_profile, "dolby-vision-profile", "Dolby Vision from the file");
  add(compat.stats_page_toggles, "stats page toggles", "no stats page toggles");
  return text;
}

}  // namespace palomerine::core::mpv
