// json_writer.h: `JsonWriter`, the one compact JSON writer: the page's events,
// the files the program writes (window placement, download list, external
// players) and the JSON it sends. It appends to one text buffer, writes keys
// in the order they are given, puts the commas between members and elements
// itself and writes no white space. Strings are escaped as JSON
// requires; invalid UTF-8 becomes U+FFFD so that the text stays valid JSON
// for the page. Doubles use the events' number form (number_text.h);
// NaN and the infinities are written as null. One writer per buffer; any thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/number_text.h"

namespace palomerine::base {

// A filter of the string values written with filtered_string, for texts that
// must not reach a reader as they are: the text to write instead, or none to
// write it as it is.
using JsonTextFilter = std::optional<std::string> (*)(std::string_view text);

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out, JsonTextFilter filter = nullptr) : out_(out), filter_(filter) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // A member's key; its value follows with one of the calls below.
  void key(std::string_view name);

  void string(std::string_view text);
  // A string value through the writer's filter (as it is without one).
  void filtered_string(std::string_view text);
  void number(double value);
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  void integer(I value) {
    separate();
    out_ += integer_text(value);
  }
  void boolean(bool value);
  void null();

 private:
  void separate();
  void open(char bracket);
  void close(char bracket);

  std::string& out_;
  JsonTextFilter filter_;
  // False right after an opening bracket or a key, where no comma goes.
  bool after_value_ = false;
};

// `text` as a JSON string with its quotes, appended to `out`.
void append_json_string(std::string& out, std::string_view text);

}  // namespace palomerine::base
