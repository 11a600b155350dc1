#include "core/src/bridge/outbound_json.h"

#include "base/src/json_encode.h"
#include "core/src/logs/secret_pieces.h"

namespace palomerine::core::bridge {
namespace {

// Most events fit, so the buffer rarely grows.
constexpr std::size_t kInitialCapacity = 128;

}  // namespace

void encode_json(base::JsonWriter& w, const MediaKey& key) { base::encode_json(w, key.value); }

void serialize_outbound(const Outbound& event, JsonWriter& writer) { base::encode_json(writer, event.value); }

std::string outbound_to_json(const Outbound& event) {
  std::string out;
  out.reserve(kInitialCapacity);
  // A message or an error (a player's, a server's, the log's tail) may hold
  // a proxy's user name or password in another program's words; the rows
  // mark those texts, and they go through the mask. The page's own data goes
  // out as it is.
  JsonWriter writer(out, logs::mask_proxy_secrets);
  serialize_outbound(event, writer);
  return out;
}

events::Error::Error(std::string text) : message(logs::mask_and_cut(std::move(text), base::kMaxMessageBytes)) {}

std::string_view outbound_tag(const Outbound& event) {
  return std::visit([](const auto& e) { return base::kJsonRowsOf<std::decay_t<decltype(e)>>.tag.value; },
                    event.value);
}

std::optional<std::string> outbound_state_key(const Outbound& event) {
  return std::visit([](const auto& e) { return base::json_latest_key(e); }, event.value);
}

}  // namespace palomerine::core::bridge
