// json_encode.cpp: the writers of plain values and of outside JSON values.
#include "base/src/json_encode.h"

#include <algorithm>

namespace palomerine::base {
namespace {

void encode_value(JsonWriter& w, const JsonValue& value, std::size_t depth);

// Members in ascending byte order of their keys; members with equal keys keep
// their order.
void encode_members(JsonWriter& w, const JsonValue::Object& members, std::size_t depth) {
  std::vector<const JsonMember*> sorted;
  sorted.reserve(members.size());
  for (const auto& member : members) sorted.push_back(&member);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->key < b->key; });
  w.begin_object();
  for (const auto* member : sorted) {
    w.key(member->key);
    encode_value(w, member->value, depth + 1);
  }
  w.end_object();
}

// A value deeper than the reader takes (written by mistake) becomes null
// rather than a deep recursion.
void encode_value(JsonWriter& w, const JsonValue& value, std::size_t depth) {
  if (depth > kJsonMaxDepth) return w.null();
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          w.null();
        } else if constexpr (std::is_same_v<V, JsonValue::Array>) {
          w.begin_array();
          for (const auto& element : v) encode_value(w, element, depth + 1);
          w.end_array();
        } else if constexpr (std::is_same_v<V, JsonValue::Object>) {
          encode_members(w, v, depth);
        } else {
          encode_json(w, v);
        }
      },
      value.value);
}

}  // namespace

void encode_json(JsonWriter& w, const std::string& text) { w.string(text); }
void encode_json(JsonWriter& w, bool value) { w.boolean(value); }
void encode_json(JsonWriter& w, double value) { w.number(value); }
void encode_json(JsonWriter& w, const std::filesystem::path& path) { w.string(path.native()); }
void encode_json(JsonWriter& w, const JsonValue& value) { encode_value(w, value, 1); }

namespace json_detail {

void encode_message(JsonWriter& w, const std::string& text) { w.filtered_string(text); }
void encode_message(JsonWriter& w, const std::optional<std::string>& text) {
  if (text) return w.filtered_string(*text);
  w.null();
}

void append_key_part(std::string& key, std::string_view row_key, bool value) {
  if (value) (key += '/') += row_key;
}
void append_key_part(std::string& key, std::string_view, const std::string& value) { (key += '/') += value; }

}  // namespace json_detail
}  // namespace palomerine::base
