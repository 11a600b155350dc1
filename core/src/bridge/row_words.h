// row_words.h: the short words in which the bridge declares the JSON rows of
// its records and requests (base/src/json_rows.h), beside each struct. A
// table lists the keys in the order of the members, which is also the order
// in which missing keys are reported. Constants; any thread.
#pragma once

#include "base/src/json_rows.h"

namespace palomerine::core::bridge {

using base::json_field;
using base::json_flatten;
using base::json_table;
inline constexpr auto kRequired = base::JsonPresence::Required;
inline constexpr auto kOptional = base::JsonPresence::Optional;
inline constexpr auto kDefault = base::JsonPresence::Default;
// The records of requests may stand as objects or, where they are values of a key, as arrays.
inline constexpr auto kObjectOrArray = base::JsonForm::ObjectOrArray;

}  // namespace palomerine::core::bridge
