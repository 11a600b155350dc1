// trailer_request.cpp: the player endpoint's request and answer, and the
// master playlist turned into a play address.
#include "core/src/youtube/trailer_request.h"

#include <algorithm>
#include <vector>

#include "base/src/http_client.h"
#include "base/src/json_reader.h"
#include "base/src/json_writer.h"
#include "base/src/log.h"
#include "core/src/youtube/hls_playlist.h"

namespace palomerine::core::youtube {
namespace {

using base::JsonValue;

// An answer of the player endpoint is some hundred kilobytes; a master
// playlist a few dozen. Anything far larger is not one.
constexpr std::size_t kMaxAnswerBytes = 16 << 20;
constexpr std::size_t kMaxPlaylistBytes = 4 << 20;
// The answer nests a few levels; JSON deeper than this is not one.
constexpr std::size_t kMaxAnswerDepth = 64;

// The member `key` of `value` when `value` is an object.
const JsonValue* member(const JsonValue* value, std::string_view key) {
  // Null goes in and comes out, so lookups can be nested without a check at each level.
  return value ? base::json_member(*value, key) : nullptr;
}

// Null when the member is missing or is not a string; callers treat both alike.
const std::string* string_member(const JsonValue* value, std::string_view key) {
  const JsonValue* found = member(value, key);
  return found ? found->as_string() : nullptr;
}

// Step through "adaptiveFormats" to the first default audio track: its id, and
// the language before the id's first ".". Stops at that track either way.
void read_default_audio(const JsonValue* streaming, PlayerAnswer& out, ResolvedTrailer& trailer) {
  const JsonValue* formats = member(streaming, "adaptiveFormats");
  const JsonValue::Array* list = formats ? formats->as_array() : nullptr;
  if (!list) return;
  for (const JsonValue& format : *list) {
    const JsonValue* track = member(&format, "audioTrack");
    if (!track || !track->as_object()) continue;
    const JsonValue* is_default = member(track, "audioIsDefault");
    // The middle test turns away a value that is not a boolean, the last one a plain false.
    if (!is_default || !is_default->as_bool() || !*is_default->as_bool()) continue;
    if (const std::string* id = string_member(track, "id")) {
      out.default_audio_id = *id;
      // An id "en.4" gives the language "en"; an id without a "." is taken whole, because find
      // then returns npos.
      trailer.language = id->substr(0, id->find('.'));
    }
    return;
  }
}

std::string status_failure(long status) { return "HTTP status " + base::http_status_text(status); }

// A POST of `body` to the endpoint; the answer's body read as JSON.
base::Result<JsonValue, std::string> ask(base::HttpClient& http, const TrailerSite& site,
                                         const ClientProfile& profile, std::string_view id,
                                         const std::optional<std::string>& visitor_data) {
  // Three kinds of failure end as one text for the caller: a request that did not complete, a
  // status of 400 or more, and a body that is not readable JSON. A refusal by the endpoint inside
  // a readable answer is not a failure here; read_player_answer sorts that out.
  base::HttpRequest request;
  request.method = "POST";
  request.url = player_endpoint(site, profile);
  request.headers = {
      {"Content-Type", "application/json"},
      {"User-Agent", std::string(profile.user_agent)},
      {"Origin", site.origin},
      {"Referer", site.origin + "/"},
      {"X-YouTube-Client-Name", std::string(profile.client_id)},
      {"X-YouTube-Client-Version", std::string(profile.client_version)},
  };
  // On the second attempt the visitor data goes out twice, in this header and in the body's client
  // object.
  if (visitor_data) request.headers.emplace_back("X-Goog-Visitor-Id", *visitor_data);
  request.body = player_request_body(profile, id, visitor_data);
  auto response = base::http_fetch(http, request, kMaxAnswerBytes);
  if (!response.has_value()) return base::unexpected(std::move(response).error().text);
  if (response.value().head.status >= 400) return base::unexpected(status_failure(response.value().head.status));
  base::JsonReadOptions options;
  options.max_depth = kMaxAnswerDepth;
  auto answer = base::read_json(response.value().body, options);
  if (!answer.has_value()) return base::unexpected(base::json_error_text(answer.error()));
  return std::move(answer).value();
}

// The play address of the master playlist at `url`; none when it cannot be
// fetched (logged) or made.
std::optional<std::string> playlist_address(base::HttpClient& http, const std::string& url,
                                            const std::optional<std::string>& default_audio_id) {
  // libmpv would fetch the playlist's parts in any case; one that is not
  // https is left to the page's own load, which checks it.
  if (!url.starts_with("https://")) return std::nullopt;
  base::HttpRequest request;
  request.url = url;
  auto response = base::http_fetch(http, request, kMaxPlaylistBytes);
  // Collects both kinds of failure so that they share one log line. A status below 400 goes on to
  // hls_play_address, whose empty result is not logged here.
  std::optional<std::string> failure;
  if (!response.has_value()) {
    failure = response.error().text;
  } else if (response.value().head.status >= 400) {
    failure = status_failure(response.value().head.status);
  }
  if (failure) {
    LOG_WARN(kYoutubeLogTarget, "youtube playlist: " + *failure);
    return std::nullopt;
  }
  return hls_play_address(response.value().body, default_audio_id);
}

}  // namespace

std::string player_request_body(const ClientProfile& profile, std::string_view id,
                                 const std::optional<std::string>& visitor_data) {
  // Holds views into the profile, the visitor data and literals, all of which last until the body
  // is written.
  std::vector<std::pair<std::string_view, std::string_view>> client = {
      {"clientName", profile.client_name}, {"clientVersion", profile.client_version}, {"hl", "en"}, {"gl", "US"}};
  if (visitor_data) client.emplace_back("visitorData", *visitor_data);
  client.insert(client.end(), profile.extra_client_members.begin(), profile.extra_client_members.end());
  // Sorts by key in byte order, matching the fixed members below, which are also written in that
  // order. With visitor data and no extra members the result is clientName, clientVersion, gl, hl,
  // visitorData. Extra members have to be in the list before this step to land in their places.
  std::stable_sort(client.begin(), client.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::string body;
  base::JsonWriter w(body);
  w.begin_object();
  w.key("contentCheckOk");
  w.boolean(true);
  w.key("context");
  w.begin_object();
  w.key("client");
  w.begin_object();
  for (const auto& [key, value] : client) {
    w.key(key);
    w.string(value);
  }
  w.end_object();
  w.end_object();
  w.key("racyCheckOk");
  w.boolean(true);
  w.key("videoId");
  w.string(id);
  w.end_object();
  return body;
}

// With a key the query is "key=K&prettyPrint=false", without one just "prettyPrint=false"; the "?"
// and "&" are placed so that both forms join up.
std::string player_endpoint(const TrailerSite& site, const ClientProfile& profile) {
  std::string url = site.origin + "/youtubei/v1/player?";
  if (profile.uses_api_key) url += "key=" + site.api_key + "&";
  return url + "prettyPrint=false";
}

// The first element with a text "url" wins, without comparing quality; elements without one are
// passed over, and a value that is not an array gives none.
std::optional<std::string> find_url_field(const JsonValue& list) {
  const JsonValue::Array* elements = list.as_array();
  if (!elements) return std::nullopt;
  for (const JsonValue& element : *elements) {
    if (const std::string* url = string_member(&element, "url")) return *url;
  }
  return std::nullopt;
}

// Leaves one of three results for fetch_player_response: not playable, perhaps with visitor data
// for another attempt; playable without an address; or playable with a trailer.
PlayerAnswer read_player_answer(const JsonValue& answer, const ClientProfile& profile) {
  PlayerAnswer out;
  const std::string* status = string_member(member(&answer, "playabilityStatus"), "status");
  if (!status || *status != "OK") {
    // Visitor data is read only from a refused answer, since its one use is the repeated request.
    if (const std::string* visitor = string_member(member(&answer, "responseContext"), "visitorData")) {
      out.visitor_data = *visitor;
    }
    return out;
  }
  out.playable = true;
  const JsonValue* streaming = member(&answer, "streamingData");
  std::optional<std::string> url;
  // The profile picks a single source. An HLS profile without a manifest address does not fall
  // back to "formats", nor the other way round.
  if (profile.wants_hls) {
    if (const std::string* manifest = string_member(streaming, "hlsManifestUrl")) url = *manifest;
  } else if (const JsonValue* formats = member(streaming, "formats")) {
    url = find_url_field(*formats);
  }
  if (!url) return out;
  // The play address stays empty here, as this function does no network work;
  // fetch_player_response fills it in for HLS profiles.
  ResolvedTrailer trailer{std::move(*url), std::nullopt, std::nullopt};
  read_default_audio(streaming, out, trailer);
  out.trailer = std::move(trailer);
  return out;
}

// An error means that a request or its answer failed; an empty optional means that the endpoint
// answered but gave nothing to play. Callers have to tell the two apart.
base::Result<std::optional<ResolvedTrailer>, std::string> fetch_player_response(base::HttpClient& http,
                                                                                const TrailerSite& site,
                                                                                const ClientProfile& profile,
                                                                                std::string_view id) {
  std::optional<std::string> visitor_data;
  // Runs at most twice. The first request carries no visitor data; if the answer is refused but
  // supplies some, the second request sends it, and whatever comes back then is final.
  for (bool retry_left = true;;) {
    auto answer = ask(http, site, profile, id, visitor_data);
    if (!answer.has_value()) return base::unexpected(std::move(answer).error());
    PlayerAnswer read = read_player_answer(answer.value(), profile);
    // Without new visitor data a repeat would send the same request again, so the refusal is then
    // taken as the result.
    if (!read.playable && read.visitor_data && retry_left) {
      visitor_data = std::move(read.visitor_data);
      retry_left = false;
      continue;
    }
    if (!read.trailer) return std::optional<ResolvedTrailer>();
    if (profile.wants_hls) {
      // May stay empty, for example when the playlist cannot be fetched or has no H.264 variant.
      // The trailer is returned all the same, with the manifest address in `url`.
      read.trailer->play_address = playlist_address(http, read.trailer->url, read.default_audio_id);
    }
    return std::move(read.trailer);
  }
}

}  // namespace palomerine::core::youtube
