// json_reader.h: the strict JSON reader for text from outside: the page's
// requests and the program's own JSON files. Reads one JSON text into a
// `JsonValue` (json_value.h); record readers (json_decode.h) take it from there.
// Pure functions; any thread.
//
// Strict means: exactly one value, with only space, tab, line feed and carriage
// return around it; no byte-order mark, no comments; strings of valid UTF-8 and
// valid escapes; at most `max_depth` levels of arrays and objects. A number too
// large for a double is an error. Repeated keys are kept (see json_value.h).
//
// Errors carry the position at which the scan stood: line and column counted
// from 1, the column in bytes. A fault at the end of the text names the last
// byte read (column 0 for empty text).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/json_value.h"
#include "base/src/result.h"

namespace palomerine::base {

struct JsonPosition {
  std::size_t line = 1;
  std::size_t column = 0;
};

struct JsonError {
  std::string message;                   // "trailing characters"
  std::optional<JsonPosition> position;  // where the scan stood, when known
};

// The message, followed by " at line L column C" when the position is known.
std::string json_error_text(const JsonError& error);

// Checks run on the root value while the text is scanned, so that a fault
// there is reported where it stands, before the rest of the text is read.
// Each returns the error text, or nothing to go on.
class JsonRootCheck {
 public:
  virtual ~JsonRootCheck() = default;
  // The root is not an object: the scalar itself, or an empty array for an array.
  virtual Failure root_not_object(const JsonValue& root) = 0;
  // A key of the root object, before its value is read.
  virtual Failure root_key(std::string_view key) = 0;
  // A member of the root object, once its value is read.
  virtual Failure root_member(std::string_view key, const JsonValue& value) = 0;
  // The root object is complete.
  virtual Failure root_end() = 0;
};

struct JsonReadOptions {
  // Levels of arrays and objects; one more is "recursion limit exceeded".
  std::size_t max_depth = kJsonMaxDepth;
  // Values in the whole tree (members and elements included): a bound on the
  // memory that many small values take; one more is "too many values".
  std::size_t max_values = std::size_t{1} << 20;
  JsonRootCheck* root_check = nullptr;
};

Result<JsonValue, JsonError> read_json(std::string_view text, const JsonReadOptions& options = {});

}  // namespace palomerine::base
