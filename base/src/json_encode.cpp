// json_encode.cpp: the writers of plain values.
#include "base/src/json_encode.h"

namespace palomerine::base {

void encode_json(JsonWriter& w, const std::string& text) { w.string(text); }
void encode_json(JsonWriter& w, bool value) { w.boolean(value); }
void encode_json(JsonWriter& w, double value) { w.number(value); }
void encode_json(JsonWriter& w, const std::filesystem::path& path) { w.string(path.native()); }

void encode_json(JsonWriter& w, const std::map<std::string, std::string>& map) {
  w.begin_object();
  for (const auto& [key, value] : map) {
    w.key(key);
    w.string(value);
  }
  w.end_object();
}

}  // namespace palomerine::base
