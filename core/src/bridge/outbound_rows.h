// outbound_rows.h: how an event declares its written form, beside itself, in
// each family's header (outbound_playback.h, outbound_downloads.h, ...): its
// rows (base/src/json_rows.h, row_words.h), one per key in the order the
// page reads them. An event starts with "type" and its tag. An empty optional
// is left out (kIfSet) or written as null (kAlways), as its row says; a bool
// under kIfSet is written only when true. Each text says whether it is data
// (kData, written as it is) or a message (kMessage, masked); the build
// refuses a text that says neither, and a field without its row. An event
// that reports a state a newer one wholly replaces (state_event_rows) may be
// dropped while a newer one of its key waits for the page; its kKey rows name
// whose state it is. Constants; any thread.
#pragma once

#include <string_view>

#include "base/src/json_rows.h"
#include "core/src/bridge/row_words.h"

namespace palomerine::core::bridge {

// The table of a record that an event carries: its rows and nothing before them.
template <class R, auto... Members>
constexpr auto record_rows(base::JsonRow<Members>... rows) {
  return base::json_out_table<R>({}, base::JsonLatest::Each, rows...);
}

// The table of an event that tells of something that happened or answers a
// request: each one reaches the page.
template <class E, auto... Members>
constexpr auto event_rows(std::string_view tag, base::JsonRow<Members>... rows) {
  return base::json_out_table<E>({"type", tag}, base::JsonLatest::Each, rows...);
}

// The table of an event that reports a state: a newer one of the same tag
// and kKey rows replaces it while both wait for the page.
template <class E, auto... Members>
constexpr auto state_event_rows(std::string_view tag, base::JsonRow<Members>... rows) {
  return base::json_out_table<E>({"type", tag}, base::JsonLatest::Record, rows...);
}

}  // namespace palomerine::core::bridge
