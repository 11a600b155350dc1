// trailer_site.h: the video site the trailer resolver asks, and the two client
// profiles it asks as, in the order they are tried. Constant data and one
// reading of the environment; any thread.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace palomerine::core::youtube {

struct ClientProfile {
  std::string_view client_name;     // "VISIONOS"
  std::string_view client_id;       // sent as X-YouTube-Client-Name
  std::string_view client_version;
  std::string_view user_agent;
  std::span<const std::pair<std::string_view, std::string_view>> extra_client_members;
  bool uses_api_key;  // the site's key goes in the query
  bool wants_hls;     // the answer's master playlist, not a progressive format
};

// The profiles, in the order they are tried.
std::span<const ClientProfile> client_profiles();

// Where the player endpoint lives and how it is reached.
struct TrailerSite {
  std::string origin;   // "https://www.youtube.com", no trailing slash
  std::string api_key;  // the key of the profiles that use one
  // Trust roots for the site (PEM certificates); none: the system's.
  std::optional<std::string> trusted_pem;
  // One request, from sending it to the end of its answer.
  std::chrono::nanoseconds timeout = std::chrono::seconds(10);
};

// The site's defaults, each replaced by its environment variable when that is
// set and not empty: PALOMERINE_YOUTUBE_ORIGIN, PALOMERINE_YOUTUBE_API_KEY.
TrailerSite trailer_site();

}  // namespace palomerine::core::youtube
