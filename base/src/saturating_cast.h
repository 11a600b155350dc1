// saturating_cast.h: numbers from outside (libmpv, the page, files, clocks)
// turned into integer types without undefined behaviour: a double beyond
// the type's range, or NaN, must never reach a plain static_cast. Pure; any
// thread.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <utility>

namespace palomerine::base {

// `value` cut toward zero; NaN gives 0, and values beyond the range of `To`
// give its nearest end (the infinities too). Callers that want rounding
// round first.
template <std::integral To>
  requires(!std::same_as<To, bool>)
To saturating_cast(double value) {
  using Limits = std::numeric_limits<To>;
  if (std::isnan(value)) return 0;
  // 2^digits is exact as a double and is the first value past the top; any
  // double below it is in range once cut toward zero. The bottom, 0 or
  // -2^digits, is exact too.
  constexpr double kBeyondTop = static_cast<double>(Limits::max() / 2 + 1) * 2.0;
  constexpr double kBottom = static_cast<double>(Limits::min());
  if (value >= kBeyondTop) return Limits::max();
  if (value <= kBottom) return Limits::min();
  return static_cast<To>(value);
}

// `value` itself when `To` holds it; otherwise the nearest end of `To`.
template <std::integral To, std::integral From>
  requires(!std::same_as<To, bool> && !std::same_as<From, bool>)
constexpr To saturating_cast(From value) {
  if (std::cmp_less(value, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  if (std::cmp_greater(value, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  return static_cast<To>(value);
}

}  // namespace palomerine::base
