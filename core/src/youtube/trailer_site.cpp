// trailer_site.cpp: the client profile table and the site's settings.
#include "core/src/youtube/trailer_site.h"

#include <cstdlib>

namespace palomerine::core::youtube {
namespace {

constexpr std::string_view kDefaultOrigin = "https://www.youtube.com";
// The site's public key for its Android client, which that client sends with
// every request. A setting, so that a changed key needs no new build.
constexpr std::string_view kDefaultApiKey = "AIzaSyA8eiZmM1FaDVjRy-df2KTyQ_vz_yYM39w";

using Member = std::pair<std::string_view, std::string_view>;

constexpr Member kVisionOsMembers[] = {
    {"deviceMake", "Apple"},
    {"deviceModel", "RealityDevice17,1"},
    {"osName", "visionOS"},
    {"osVersion", "26.5.23O471"},
};

constexpr Member kAndroidMembers[] = {
    {"deviceMake", "Google"}, {"deviceModel", "Pixel 5"},     {"osName", "Android"},
    {"osVersion", "11"},      {"androidSdkVersion", "30"}, {"platform", "MOBILE"},
};

constexpr ClientProfile kProfiles[] = {
    {"VISIONOS", "101", "1.02",
     "Mozilla/5.0 (Macintosh; Intel Mac OS X 15_7_3) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/26.0 "
     "Safari/605.1.15",
     kVisionOsMembers, false, true},
    {"ANDROID", "3", "20.10.41", "com.google.android.youtube/20.10.41 (Linux; U; Android 11) gzip", kAndroidMembers,
     true, false},
};

std::string setting(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? std::string(value) : std::string(fallback);
}

}  // namespace

std::span<const ClientProfile> client_profiles() { return kProfiles; }

TrailerSite trailer_site() {
  TrailerSite site;
  site.origin = setting("PALOMERINE_YOUTUBE_ORIGIN", kDefaultOrigin);
  site.api_key = setting("PALOMERINE_YOUTUBE_API_KEY", kDefaultApiKey);
  return site;
}

}  // namespace palomerine::core::youtube
