// Every request with keys, written through its rows with every field set and
// read back as a message: each key shows, each value comes back, and so does
// each field left empty in turn; a member without a row fails too.
#include <gtest/gtest.h>

#include <utility>
#include <variant>

#include "base/src/json_encode.h"
#include "core/src/bridge/inbound.h"
#include "tests/rig/json_samples.h"

namespace palomerine::core::bridge {

// A track choice has no rows: the page writes a track's id or null, and
// leaves the key out to keep the track as it is (its row is written only when
// set).
void encode_json(base::JsonWriter& w, const TrackChoice& choice) {
  if (choice.kind == TrackChoice::Kind::Off) {
    w.null();
  } else {
    w.string(choice.id);
  }
}
void fill_json_sample(TrackChoice& choice) { choice = {TrackChoice::Kind::Track, std::string(rig::kSampleText)}; }

namespace {

// Each request written by its rows, "type" and its tag first, reads back as
// the same request.
template <class R>
void expect_request_round_trip() {
  const auto write = [](const R& request) -> std::optional<std::string> { return base::json_text(request); };
  const auto read = [](std::string_view text) -> base::Result<R, std::string> {
    auto message = read_inbound(text);
    if (!message.has_value()) return base::unexpected(message.error());
    const R* request = std::get_if<R>(&message.value().value);
    if (!request) return base::unexpected("read as " + std::string(inbound_tag(message.value())));
    return *request;
  };
  rig::expect_rows_round_trip<R>(rig::json_sample<R>(), write, read);
}

TEST(InboundRows, EveryRequestReadsBackWhatItsRowsWrite) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto one = [&]<std::size_t Index>(std::integral_constant<std::size_t, Index>) {
      using Request = std::variant_alternative_t<Index, Inbound::Value>;
      SCOPED_TRACE(inbound_tags()[Index]);
      expect_request_round_trip<Request>();
    };
    (one(std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<std::variant_size_v<Inbound::Value>>{});
}

}  // namespace
}  // namespace palomerine::core::bridge
