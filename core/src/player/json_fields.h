// json_fields.h: lenient reading of the JSON values libmpv reports (track and
// chapter lists, the cache state, audio parameters). A member of the wrong
// kind reads as absent; nothing here fails. Shared by the readers of the
// player's events and the state translation. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/json_value.h"

namespace palomerine::core::player {

// The member `key` of an object, or null (libmpv never repeats a key); and
// whether a member is the string `text`.
using base::json_member;
using base::json_text_is;

// A number of any of the three kinds as a 64-bit float.
std::optional<double> json_number(const base::JsonValue* value);

// The text of a string member, else nothing.
std::optional<std::string> json_text(const base::JsonValue* value);

// As json_text, and nothing for an empty string too (libmpv's way of saying
// "not known" for some texts).
std::optional<std::string> json_filled_text(const base::JsonValue* value);

// True only for the JSON boolean true.
bool json_true(const base::JsonValue* value);

// A track id: a number of the unsigned-integer kind, as decimal text; a
// float (2.0 included) or a negative number is none.
std::optional<std::string> json_track_id(const base::JsonValue* value);

// Seconds to milliseconds; nothing when the product is not finite (a huge
// value overflows), so that no event ever carries an infinity.
std::optional<double> seconds_to_ms(double seconds);

}  // namespace palomerine::core::player
