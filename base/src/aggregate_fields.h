// aggregate_fields.h: how many fields a plain record has, for tables of rows
// that must cover every field of their record: a static_assert beside such a
// table turns a field added without its row into a build error. Compile time
// only.
#pragma once

#include <cstddef>

namespace palomerine::base {

namespace detail {
// Stands for a value of any type; only ever named in unevaluated checks.
struct AnyField {
  template <class T>
  operator T() const;
};
}  // namespace detail

// The number of fields of the aggregate `Record`: the most values it can be
// initialized from, one per field. A C array field is not counted right: its
// elements would take the values one by one.
template <class Record, class... Fields>
consteval std::size_t aggregate_field_count() {
  if constexpr (requires { Record{Fields{}..., detail::AnyField{}}; }) {
    return aggregate_field_count<Record, Fields..., detail::AnyField>();
  } else {
    return sizeof...(Fields);
  }
}

}  // namespace palomerine::base
