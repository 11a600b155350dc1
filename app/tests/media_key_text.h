// media_key_text.h: a media key as the page receives it, the "key" object of
// its "media-key" event, for comparing keys in tests.
#pragma once

#include <optional>
#include <string>

#include "core/src/bridge/outbound_json.h"

namespace palomerine::app::testing {

inline std::string media_key_text(const std::optional<core::bridge::MediaKey>& key) {
  if (!key) return "none";
  const std::string event = core::bridge::outbound_to_json(core::bridge::Outbound::MediaKey{*key});
  const std::string prefix = R"({"type":"media-key","key":)";
  if (event.rfind(prefix, 0) != 0 || event.size() < prefix.size() + 1) return event;
  return event.substr(prefix.size(), event.size() - prefix.size() - 1);
}

}  // namespace palomerine::app::testing
