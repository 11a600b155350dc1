// inbound_read.cpp: the reading of one message. The "type" key is matched
// against the requests' tags (their rows, in the families' headers such as
// inbound_playback.h) while the text is scanned, wherever it stands among the
// keys; once the whole object is read, the request's rows take its keys from
// it.
#include <array>
#include <cstddef>
#include <utility>
#include <variant>

#include "base/src/json_decode.h"
#include "base/src/json_errors.h"
#include "base/src/json_reader.h"
#include "core/src/bridge/inbound.h"

namespace palomerine::core::bridge {
namespace {

using base::Failure;
using base::JsonValue;

using ReadRequest = base::Result<Inbound, std::string> (*)(const JsonValue& request);

template <class Request>
base::Result<Inbound, std::string> read_request(const JsonValue& request) {
  Request out{};
  if (Failure failure = base::decode_json(request, out)) return base::unexpected(std::move(*failure));
  return Inbound{std::move(out)};
}

template <std::size_t I>
using RequestAt = std::variant_alternative_t<I, Inbound::Value>;
constexpr auto kRequestIndexes = std::make_index_sequence<std::variant_size_v<Inbound::Value>>{};

// Each request's tag and reader, in the order of Inbound::Value, which is
// also the order of the tags in the "unknown variant" text.
constexpr auto kTags = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array{base::kJsonRowsOf<RequestAt<I>>.tag.value...};
}(kRequestIndexes);
constexpr auto kReaders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<ReadRequest, sizeof...(I)>{&read_request<RequestAt<I>>...};
}(kRequestIndexes);

static_assert(base::json_tags_differ<Inbound::Value>(), "two requests with one tag");

// Finds the request's row from "type" as the scan meets it, so a bad "type"
// is reported where it stands.
class TagCheck final : public base::JsonRootCheck {
 public:
  std::optional<std::size_t> row;

  Failure root_not_object(const JsonValue& root) override {
    return base::json_invalid_type(root, "internally tagged enum Inbound");
  }
  Failure root_key(std::string_view key) override {
    if (key != kRequestTagKey) return {};
    if (seen_tag_) return base::json_duplicate_field(kRequestTagKey);
    seen_tag_ = true;
    return {};
  }
  Failure root_member(std::string_view key, const JsonValue& value) override {
    if (key != kRequestTagKey) return {};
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
    if (!row) return base::json_missing_field(kRequestTagKey);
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
  if (!check.row) return base::unexpected(base::json_missing_field(kRequestTagKey));
  return kReaders[*check.row](object.value());
}

}  // namespace palomerine::core::bridge
