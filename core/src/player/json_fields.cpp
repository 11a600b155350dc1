// json_fields.cpp: lenient member access.
#include "core/src/player/json_fields.h"

#include <cmath>
#include <variant>

#include "base/src/number_text.h"

namespace palomerine::core::player {

// Reads loosely typed JSON values into optionals by asking which alternative the variant holds,
// without parsing any text. The json_ readers accept a null pointer, so the result of a member
// lookup can be passed in unchecked.
std::optional<double> json_number(const base::JsonValue* value) {
  if (!value) return std::nullopt;
  if (const auto* number = std::get_if<double>(&value->value)) return *number;
  // Integers beyond 2^53 in size may round here, as a double holds 53 significant bits.
  if (const auto* number = std::get_if<std::uint64_t>(&value->value)) return static_cast<double>(*number);
  if (const auto* number = std::get_if<std::int64_t>(&value->value)) return static_cast<double>(*number);
  return std::nullopt;
}

std::optional<std::string> json_text(const base::JsonValue* value) {
  if (!value || !value->as_string()) return std::nullopt;
  return *value->as_string();
}

std::optional<std::string> json_filled_text(const base::JsonValue* value) {
  if (!value || !value->as_string() || value->as_string()->empty()) return std::nullopt;
  return *value->as_string();
}

bool json_true(const base::JsonValue* value) { return value && value->as_bool() && *value->as_bool(); }

std::optional<std::string> json_track_id(const base::JsonValue* value) {
  if (!value) return std::nullopt;
  const auto* id = std::get_if<std::uint64_t>(&value->value);
  if (!id) return std::nullopt;
  return base::integer_text(*id);
}

std::optional<double> seconds_to_ms(double seconds) {
  const double ms = seconds * 1000.0;
  // The product is tested, not the input: 1e306 is finite, but times 1000 it overflows to
  // infinity. NaN is turned away here too.
  if (!std::isfinite(ms)) return std::nullopt;
  return ms;
}

}  // namespace palomerine::core::player
