#include "core/src/bridge/outbound_json.h"

#include <algorithm>
#include <optional>
#include <type_traits>

#include "base/src/json_writer.h"
#include "core/src/bridge/outbound_rows.h"
#include "core/src/logs/secret_pieces.h"

namespace palomerine::core::bridge {
namespace {

using outbound_rows::Presence;
using outbound_rows::Text;

// Most events fit, so the buffer rarely grows.
constexpr std::size_t kInitialCapacity = 128;

// libmpv's JSON is read at most this deep; a deeper value written by mistake
// becomes null rather than a deep recursion.
constexpr int kMaxJsonDepth = 128;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
constexpr bool kIsText = std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>;

// A Message row holds a text: the writer masks nothing else.
template <class Record, class T>
constexpr bool holds_its_kind(const outbound_rows::Field<Record, T>& row) {
  return row.text == Text::Data || kIsText<T>;
}

// Values. Every type a row can point at has one overload here.
void write_value(JsonWriter& w, const std::string& text) { w.string(text); }
void write_value(JsonWriter& w, bool value) { w.boolean(value); }
void write_value(JsonWriter& w, double value) { w.number(value); }
void write_value(JsonWriter& w, std::uint64_t value) { w.integer(value); }
void write_value(JsonWriter& w, std::int64_t value) { w.integer(value); }
void write_value(JsonWriter& w, std::uint16_t value) { w.integer(value); }
void write_value(JsonWriter& w, UpdateChannel channel) { w.string(update_channel_name(channel)); }
void write_value(JsonWriter& w, const MediaKey& key);
void write_value(JsonWriter& w, const SubtitleIndex& index);
void write_value(JsonWriter& w, const base::JsonValue& value);
template <class T>
void write_value(JsonWriter& w, const std::vector<T>& list);
template <class T>
void write_value(JsonWriter& w, const std::optional<T>& value);
template <class Record>
  requires std::is_class_v<decltype(outbound_rows::layout(outbound_rows::Of<Record>{}))>
void write_value(JsonWriter& w, const Record& record);

template <class Record, class T>
void write_field(JsonWriter& w, const Record& record, const outbound_rows::Field<Record, T>& row) {
  const T& value = record.*(row.member);
  if constexpr (IsOptional<T>::value) {
    if (!value.has_value()) {
      if (row.presence == Presence::Null) {
        w.key(row.key);
        w.null();
      }
      return;
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    if (row.presence == Presence::TrueOnly && !value) return;
  }
  w.key(row.key);
  if constexpr (kIsText<T>) {
    if (row.text == Text::Message) {
      if constexpr (IsOptional<T>::value) {
        w.filtered_string(*value);
      } else {
        w.filtered_string(value);
      }
      return;
    }
  }
  write_value(w, value);
}

// Writes `record` as an object: `tag_key` with the layout's tag first when
// it has one, then one member per row.
template <class Record>
void write_object(JsonWriter& w, const Record& record, std::string_view tag_key) {
  static constexpr auto kLayout = outbound_rows::layout(outbound_rows::Of<Record>{});
  static_assert(std::apply([](const auto&... row) { return (holds_its_kind(row) && ...); }, kLayout.fields));
  w.begin_object();
  if (!kLayout.tag.empty()) {
    w.key(tag_key);
    w.string(kLayout.tag);
  }
  std::apply([&](const auto&... row) { (write_field(w, record, row), ...); }, kLayout.fields);
  w.end_object();
}

template <class Record>
  requires std::is_class_v<decltype(outbound_rows::layout(outbound_rows::Of<Record>{}))>
void write_value(JsonWriter& w, const Record& record) {
  write_object(w, record, "type");
}

template <class T>
void write_value(JsonWriter& w, const std::vector<T>& list) {
  w.begin_array();
  for (const auto& element : list) write_value(w, element);
  w.end_array();
}

// The inner optional of "audio" and "subtitle": no track is null.
template <class T>
void write_value(JsonWriter& w, const std::optional<T>& value) {
  if (value.has_value()) {
    write_value(w, *value);
  } else {
    w.null();
  }
}

void write_value(JsonWriter& w, const MediaKey& key) {
  std::visit([&](const auto& k) { write_object(w, k, "action"); }, key.value);
}

void write_value(JsonWriter& w, const SubtitleIndex& index) {
  w.begin_object();
  for (const auto& [track, ranges] : index) {
    w.key(track);
    serialize_time_ranges(ranges, w);
  }
  w.end_object();
}

void write_json(JsonWriter& w, const base::JsonValue& value, int depth);

// Members in ascending byte order of their keys; members with equal keys keep
// their order.
void write_json_object(JsonWriter& w, const base::JsonValue::Object& members, int depth) {
  std::vector<const base::JsonMember*> sorted;
  sorted.reserve(members.size());
  for (const auto& member : members) sorted.push_back(&member);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->key < b->key; });
  w.begin_object();
  for (const auto* member : sorted) {
    w.key(member->key);
    write_json(w, member->value, depth + 1);
  }
  w.end_object();
}

void write_json(JsonWriter& w, const base::JsonValue& value, int depth) {
  if (depth > kMaxJsonDepth) {
    w.null();
    return;
  }
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          w.null();
        } else if constexpr (std::is_same_v<V, base::JsonValue::Array>) {
          w.begin_array();
          for (const auto& element : v) write_json(w, element, depth + 1);
          w.end_array();
        } else if constexpr (std::is_same_v<V, base::JsonValue::Object>) {
          write_json_object(w, v, depth);
        } else {
          write_value(w, v);
        }
      },
      value.value);
}

void write_value(JsonWriter& w, const base::JsonValue& value) { write_json(w, value, 1); }

}  // namespace

std::string json_value_to_text(const base::JsonValue& value) {
  std::string out;
  JsonWriter writer(out);
  write_value(writer, value);
  return out;
}

void serialize_outbound(const Outbound& event, JsonWriter& writer) {
  std::visit([&](const auto& e) { write_object(writer, e, "type"); }, event.value);
}

void serialize_time_ranges(const std::vector<TimeRange>& ranges, JsonWriter& writer) {
  write_value(writer, ranges);
}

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

Outbound::Error::Error(std::string text) : message(logs::mask_and_cut(std::move(text), base::kMaxMessageBytes)) {}

std::string_view outbound_tag(const Outbound& event) {
  return std::visit(
      [](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        return outbound_rows::layout(outbound_rows::Of<E>{}).tag;
      },
      event.value);
}

}  // namespace palomerine::core::bridge
