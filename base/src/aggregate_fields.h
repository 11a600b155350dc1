// aggregate_fields.h: how many fields a plain record has, for tables of rows
// that must cover every field of their record: a static_assert beside such a
// table turns a field added without its row into a build error. Compile time
// only.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace palomerine::base {

namespace detail {
// A type that a class with a catch-all constructor template also takes.
struct NoField {};

// Stands for a value of any type; only ever named in unevaluated checks. A
// class whose constructor template takes anything (an event's media key)
// is made through that constructor: offered the conversion too, the
// compiler could not choose.
struct AnyField {
  template <class T>
    requires(!std::is_constructible_v<T, NoField>)
  operator T() const;
};

template <std::size_t>
using AnyFieldAt = AnyField;
}  // namespace detail

// The number of fields of the aggregate `Record`: the most values it can be
// initialized from, one per field. A C array field is not counted right: its
// elements would take the values one by one; nor a field without a default
// constructor after the first.
template <class Record, class... Fields>
consteval std::size_t aggregate_field_count() {
  if constexpr (requires { Record{Fields{}..., detail::AnyField{}}; }) {
    return aggregate_field_count<Record, Fields..., detail::AnyField>();
  } else {
    return sizeof...(Fields);
  }
}

// Whether the aggregate `Record` has exactly `count` fields: it takes
// `count` values, one per field, and not one more. Unlike the count, it
// holds for a field without a default constructor wherever it stands; a C
// array field is again not seen right.
template <class Record, std::size_t Count>
consteval bool aggregate_has_fields() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return requires { Record{detail::AnyFieldAt<I>{}...}; } &&
           !requires { Record{detail::AnyFieldAt<I>{}..., detail::AnyField{}}; };
  }(std::make_index_sequence<Count>{});
}

}  // namespace palomerine::base
