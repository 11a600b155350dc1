// json_errors.h: the texts with which record readers refuse a JSON value, one
// function per kind of fault, so that every reader words them alike. Pure
// functions; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/src/json_value.h"

namespace palomerine::base {

// "invalid type: <found>, expected <expected>"
std::string json_invalid_type(const JsonValue& value, std::string_view expected);
// "invalid value: <found>, expected <expected>"
std::string json_invalid_value(const JsonValue& value, std::string_view expected);
// "invalid length <count>, expected <expected>"
std::string json_invalid_length(std::size_t count, std::string_view expected);
// "missing field `<key>`"
std::string json_missing_field(std::string_view key);
// "duplicate field `<key>`"
std::string json_duplicate_field(std::string_view key);
// "unknown variant `<text>`, expected `a`", "... expected `a` or `b`",
// "... expected one of `a`, `b`, `c`"; the text is given as it is.
std::string json_unknown_variant(std::string_view text, std::span<const std::string_view> names);

// `text` between double quotes, with quotes and backslashes escaped by a
// backslash and control characters written as escapes (\n, \r, \t, \0,
// others as \u{1b}), so that a fault text stays on one line.
std::string quoted_text(std::string_view text);

}  // namespace palomerine::base
