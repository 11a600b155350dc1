// request_id_scanner.h: `RequestIdScanner`, the request id of one line of
// mpv's IPC read while the line streams past, for a line too long to be held
// (ipc_line_reader.h). The JSON reader takes a text whole and keeps each of
// its strings whole, so a line past the bound cannot go through it; this
// follows only the line's structure, in a few bytes of state whatever the
// line's size or where in it the id stands. One scanner per line, used by one
// thread.
//
// The id is read as the reading of a whole line reads it (line_request_id in
// ipc_protocol.h): the member "request_id" of the object the line holds, its
// key compared after its escapes are read, a key given twice counting with
// its last value, and only a non-negative integer that fits 64 bits. A
// "request_id" inside a string or a nested object or array is not the line's;
// a line that is not one object, with nothing but white space after it, or
// that nests deeper than the JSON reader goes, has none. Beyond that the
// grammar is not checked: a line the JSON reader refuses may still give an
// id, which only tells which request an over-long answer was for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace palomerine::core::external {

// The key of the request id in our requests and in mpv's answers.
inline constexpr std::string_view kRequestIdKey = "request_id";

class RequestIdScanner {
 public:
  // The next bytes of the line (its "\n" left out).
  void feed(std::string_view bytes);
  // The line's request id, once all of its bytes were fed.
  std::optional<std::uint64_t> request_id() const;

 private:
  // Where the scan stands against the line's object.
  enum class Place { Before, Inside, After, Malformed };
  // Reading the value of a "request_id" member: after its ":", in its digits.
  enum class IdValue { None, Start, Digits };
  // A string that is no key, or a key that already differs from the id's.
  static constexpr std::size_t kNotKey = std::numeric_limits<std::size_t>::max();
  // The digits of the largest 64-bit value.
  static constexpr std::size_t kMaxDigits = 20;

  void step(char c);
  void string_byte(char c);
  void key_byte(char c, bool escaped);
  void key_unit(unsigned unit);
  // True when `c` was part of the id's value; else `c` is read as structure.
  bool id_byte(char c);
  std::optional<std::uint64_t> digits_value() const;

  Place place_ = Place::Before;
  std::size_t depth_ = 0;  // arrays and objects open, the line's object among them
  bool in_string_ = false;
  bool escaped_ = false;     // the byte before was a backslash inside a string
  bool expect_key_ = false;  // in the line's object, the next string is a key
  // A key of the line's object being read: how much of kRequestIdKey it
  // matched, and a \u escape in it (hex digits still to come, their value).
  std::size_t key_matched_ = kNotKey;
  int hex_left_ = 0;
  unsigned hex_value_ = 0;
  bool id_key_ = false;  // the last key read was kRequestIdKey; its ":" is next
  IdValue id_value_ = IdValue::None;
  std::array<char, kMaxDigits> digits_{};
  std::size_t digit_count_ = 0;  // kMaxDigits + 1: more than 64 bits can hold
  std::optional<std::uint64_t> id_;  // the value of the last id member so far
};

}  // namespace palomerine::core::external
