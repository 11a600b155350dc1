// inbound_read.cpp: the table of the requests' tags and the reading of one
// message. The "type" key is matched while the text is scanned, wherever it
// stands among the keys; once the whole object is read, the request's rows
// (inbound.h) take its keys from it.
#include <array>
#include <cstddef>

#include "base/src/json_decode.h"
#include "base/src/json_errors.h"
#include "base/src/json_reader.h"
#include "core/src/bridge/inbound.h"

namespace palomerine::core::bridge {
namespace {

using base::Failure;
using base::JsonValue;

constexpr std::string_view kTagKey = "type";

using ReadRequest = base::Result<Inbound, std::string> (*)(const JsonValue& request);

struct RequestRow {
  std::string_view tag;  // "player-load"
  std::size_t index;     // of the record in Inbound::Value
  ReadRequest read;
};

template <class Request, std::size_t I = 0>
constexpr std::size_t index_of() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Inbound::Value>, Request>) {
    return I;
  } else {
    return index_of<Request, I + 1>();
  }
}

template <class Request>
base::Result<Inbound, std::string> read_request(const JsonValue& request) {
  Request out{};
  if constexpr (base::JsonTabled<Request>) {
    if (Failure failure = base::decode_json(request, out)) return base::unexpected(std::move(*failure));
  } else {
    // A request without rows has no keys of its own and ignores every key besides "type".
    static_assert(std::is_empty_v<Request>, "a request with members has rows");
  }
  return Inbound{std::move(out)};
}

template <class Request>
constexpr RequestRow request(std::string_view tag) {
  return {tag, index_of<Request>(), &read_request<Request>};
}

// In the order of Inbound::Value, which is also the order of the tags in the
// "unknown variant" text.
constexpr RequestRow kRequests[] = {
    request<Inbound::PlayerLoad>("player-load"),
    request<Inbound::PlayerStop>("player-stop"),
    request<Inbound::PlayerUnqueue>("player-unqueue"),
    request<Inbound::PlayerSet>("player-set"),
    request<Inbound::PlayerSeek>("player-seek"),
    request<Inbound::PlayerSubtitleAdd>("player-subtitle-add"),
    request<Inbound::PlayerStyle>("player-style"),
    request<Inbound::PlayerStatsOverlay>("player-stats-overlay"),
    request<Inbound::PlayerSubtitleLines>("player-subtitle-lines"),
    request<Inbound::PlayerSubtitleIndex>("player-subtitle-index"),
    request<Inbound::PlayerThumbnail>("player-thumbnail"),
    request<Inbound::PlayerSync>("player-sync"),
    request<Inbound::PlayerSettings>("player-settings"),
    request<Inbound::PlayerKey>("player-key"),
    request<Inbound::YoutubeResolve>("youtube-resolve"),
    request<Inbound::AudioDevices>("audio-devices"),
    request<Inbound::SubtitleFile>("subtitle-file"),
    request<Inbound::ExternalPlayers>("external-players"),
    request<Inbound::ExternalChoose>("external-choose"),
    request<Inbound::ExternalOpen>("external-open"),
    request<Inbound::ExternalClose>("external-close"),
    request<Inbound::Fullscreen>("fullscreen"),
    request<Inbound::Pip>("pip"),
    request<Inbound::PlayerFrame>("player-frame"),
    request<Inbound::Minimize>("minimize"),
    request<Inbound::Close>("close"),
    request<Inbound::WindowDrag>("window-drag"),
    request<Inbound::WindowResize>("window-resize"),
    request<Inbound::WindowMaximize>("window-maximize"),
    request<Inbound::WindowState>("window-state"),
    request<Inbound::WindowButtons>("window-buttons"),
    request<Inbound::AppInfo>("app-info"),
    request<Inbound::VideoOutput>("video-output"),
    request<Inbound::Restart>("restart"),
    request<Inbound::OpenMpvConfig>("open-mpv-config"),
    request<Inbound::OpenLogs>("open-logs"),
    request<Inbound::Diagnostics>("diagnostics"),
    request<Inbound::Licenses>("licenses"),
    request<Inbound::UpdateCheck>("update-check"),
    request<Inbound::UpdateApply>("update-apply"),
    request<Inbound::WebError>("web-error"),
    request<Inbound::Log>("log"),
    request<Inbound::Presence>("presence"),
    request<Inbound::DiscordCheck>("discord-check"),
    request<Inbound::NowPlaying>("now-playing"),
    request<Inbound::LinksReady>("links-ready"),
    request<Inbound::DownloadAdd>("download-add"),
    request<Inbound::DownloadControl>("download-control"),
    request<Inbound::DownloadRemove>("download-remove"),
    request<Inbound::DownloadList>("download-list"),
    request<Inbound::DownloadFolder>("download-folder"),
    request<Inbound::DownloadOpen>("download-open"),
    request<Inbound::DownloadConfig>("download-config"),
};

constexpr bool rows_in_variant_order() {
  if (std::size(kRequests) != std::variant_size_v<Inbound::Value>) return false;
  for (std::size_t i = 0; i < std::size(kRequests); ++i) {
    if (kRequests[i].index != i) return false;
  }
  return true;
}
static_assert(rows_in_variant_order(), "one row per request, in the order of Inbound::Value");

constexpr auto kTags = [] {
  std::array<std::string_view, std::size(kRequests)> tags{};
  for (std::size_t i = 0; i < tags.size(); ++i) tags[i] = kRequests[i].tag;
  return tags;
}();

// Finds the request's row from "type" as the scan meets it, so a bad "type"
// is reported where it stands.
class TagCheck final : public base::JsonRootCheck {
 public:
  std::optional<std::size_t> row;

  Failure root_not_object(const JsonValue& root) override {
    return base::json_invalid_type(root, "internally tagged enum Inbound");
  }
  Failure root_key(std::string_view key) override {
    if (key != kTagKey) return {};
    if (seen_tag_) return base::json_duplicate_field(kTagKey);
    seen_tag_ = true;
    return {};
  }
  Failure root_member(std::string_view key, const JsonValue& value) override {
    if (key != kTagKey) return {};
    const std::string* tag = value.as_string();
    if (!tag) return base::json_invalid_type(value, "variant identifier");
    for (std::size_t i = 0; i < kTags.size(); ++i) {
      if (kTags[i] == *tag) {
        row = i;
        return {};
      }
    }
    return base::json_unknown_variant(*tag, kTags);
  }
  Failure root_end() override {
    if (!row) return base::json_missing_field(kTagKey);
    return {};
  }

 private:
  bool seen_tag_ = false;
};

}  // namespace

std::span<const std::string_view> inbound_tags() { return kTags; }

std::string_view inbound_tag(const Inbound& request) { return kTags[request.value.index()]; }

base::Result<Inbound, std::string> read_inbound(std::string_view text) {
  TagCheck check;
  base::JsonReadOptions options;
  options.root_check = &check;
  auto object = base::read_json(text, options);
  if (!object.has_value()) return base::unexpected(base::json_error_text(object.error()));
  // The check has refused an object without a known tag; this keeps the index safe.
  if (!check.row) return base::unexpected(base::json_missing_field(kTagKey));
  return kRequests[*check.row].read(object.value());
}

}  // namespace palomerine::core::bridge
