// row_words.h: the short words in which JSON rows are declared
// (base/src/json_rows.h): the bridge's records, requests and events beside
// each struct, and the stored files' records (the downloads store, the window
// placement, the licence index, the installer's release records), which take
// them with `using namespace core::bridge::row_words`. A table lists the keys
// in the order of the members, which is also the order in which missing keys
// are reported and in which an event writes them. Constants; any thread.
#pragma once

#include "base/src/json_rows.h"

namespace palomerine::core::bridge {

namespace row_words {

using base::json_field;
using base::json_flatten;
using base::json_out;
using base::json_table;
inline constexpr auto kRequired = base::JsonPresence::Required;
inline constexpr auto kOptional = base::JsonPresence::Optional;
inline constexpr auto kDefault = base::JsonPresence::Default;
// The records of requests may stand as objects or, where they are values of a key, as arrays.
inline constexpr auto kObjectOrArray = base::JsonForm::ObjectOrArray;
// When a key is written: always (an empty optional as null), or only while
// its value holds something (an optional with a value, a true bool).
inline constexpr auto kAlways = base::JsonWritten::Always;
inline constexpr auto kIfSet = base::JsonWritten::IfSet;
// Every text of an event says which it is; the build refuses one that says
// neither or both. Data: the program's or the user's own text (names, paths,
// addresses, ids, the tags it chose), written as it is. A message: a text in
// which another program's words may reach the page, written through the
// writer's filter, which masks the proxies' secrets.
inline constexpr auto kData = base::JsonMark::Data;
inline constexpr auto kMessage = base::JsonMark::Message;
// A row that names whose state an event reports (its latest-wins key).
inline constexpr auto kKey = base::JsonMark::Key;

}  // namespace row_words

using namespace row_words;

}  // namespace palomerine::core::bridge
