// json_writer.cpp: compact JSON text, escaped as JSON requires.
#include "base/src/json_writer.h"

#include <cmath>

#include "base/src/utf8.h"

namespace palomerine::base {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Copies unescaped runs in one append each; plain_from is the start of the run not yet copied. For
// a, newline, b, the newline at i = 1 flushes "a" and writes \n, and the append after the loop
// adds "b".
void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and fall below 0x20.
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0f];
    }
  }
  out.append(text, plain_from, text.size() - plain_from);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  if (is_valid_utf8(text)) {
    append_escaped(out, text);
  } else {
    append_escaped(out, to_valid_utf8(text));
  }
  out += '"';
}

// Marks the coming value as written in advance; open() and key() clear the mark again after their
// own text.
void JsonWriter::separate() {
  if (after_value_) out_ += ',';
  after_value_ = true;
}

void JsonWriter::open(char bracket) {
  separate();
  out_ += bracket;
  after_value_ = false;
}

// No separate() here, as a comma may not precede a closing bracket. The closed container, even an
// empty one, counts as a value for what follows.
void JsonWriter::close(char bracket) {
  out_ += bracket;
  after_value_ = true;
}

void JsonWriter::key(std::string_view name) {
  separate();
  append_json_string(out_, name);
  out_ += ':';
  after_value_ = false;
}

void JsonWriter::string(std::string_view text) {
  separate();
  append_json_string(out_, text);
}

void JsonWriter::filtered_string(std::string_view text) {
  if (filter_ != nullptr) {
    // The replacement goes through string() and is escaped like any other text.
    if (std::optional<std::string> filtered = filter_(text)) return string(*filtered);
  }
  string(text);
}

void JsonWriter::number(double value) {
  separate();
  out_ += std::isfinite(value) ? json_number_text(value) : "null";
}

void JsonWriter::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  separate();
  out_ += "null";
}

}  // namespace palomerine::base
