// result.h: failures as values. `Result<T, E>` holds a value or an error, a
// small stand-in for std::expected (not in g++ 12's library); `Failure` is an
// operation whose only failure is a text, empty on success.
#pragma once

#include <cassert>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace palomerine::base {

template <class E>
struct Unexpected {
  E error;
};
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return {std::forward<E>(error)};
}

// No operator bool on purpose: a test reads as has_value(), never as a truth
// value that a reader could take for the value itself.
template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
  Result(Unexpected<U> error) : state_(std::in_place_index<1>, std::move(error.error)) {}

  bool has_value() const { return state_.index() == 0; }
  T& value() & {
    assert(has_value());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(state_));
  }
  E& error() & {
    assert(!has_value());
    return std::get<1>(state_);
  }
  const E& error() const& {
    assert(!has_value());
    return std::get<1>(state_);
  }
  E&& error() && {
    assert(!has_value());
    return std::get<1>(std::move(state_));
  }
  T value_or(T fallback) const& { return has_value() ? std::get<0>(state_) : std::move(fallback); }

 private:
  std::variant<T, E> state_;
};

// Empty on success; otherwise the text of what went wrong. A class rather
// than an alias so that it can be [[nodiscard]]: a dropped failure is a
// fault nobody hears of. It is the optional it derives from, with one
// addition: the comparisons below take exact types, since std::optional's
// own templates compare a derived class with a std::optional as a value and
// would call two empty ones different.
class [[nodiscard]] Failure : public std::optional<std::string> {
 public:
  using std::optional<std::string>::optional;
  Failure(std::optional<std::string> text) : std::optional<std::string>(std::move(text)) {}

  friend bool operator==(const Failure& a, const std::optional<std::string>& b) {
    return static_cast<const std::optional<std::string>&>(a) == b;
  }
  friend bool operator==(const Failure& a, const Failure& b) {
    return a == static_cast<const std::optional<std::string>&>(b);
  }
  friend bool operator==(const Failure& a, std::nullopt_t) { return !a.has_value(); }
  friend bool operator==(const Failure& a, const std::string& text) { return a.has_value() && *a == text; }
  friend bool operator==(const Failure& a, const char* text) { return a.has_value() && *a == text; }
  // The text, or "(no failure)"; for test expectations.
  friend void PrintTo(const Failure& failure, std::ostream* out);
};

}  // namespace palomerine::base
