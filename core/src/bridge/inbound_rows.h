// inbound_rows.h: how a request declares its keys, beside itself, in each
// family's header (inbound_playback.h, inbound_downloads.h, ...). The page
// posts each request as one JSON object whose "type" holds the request's tag;
// the request's own keys stand beside it, declared by the rows inside each
// record (base/src/json_rows.h, row_words.h); a record without rows has no
// keys and ignores any. Constants; any thread.
#pragma once

#include <string_view>

#include "base/src/json_rows.h"
#include "core/src/bridge/row_words.h"

namespace palomerine::core::bridge {

// The key whose value names the request.
inline constexpr std::string_view kRequestTagKey = "type";

// The table of a request: its tag, the value of "type" that the reader
// matches as it scans the message (inbound_read.cpp), and its own keys. A
// request is always the message's whole object, so the table has no other
// form to refuse.
template <class R, auto... Members>
constexpr auto request_rows(std::string_view tag, base::JsonRow<Members>... rows) {
  auto table = json_table<R>("internally tagged enum Inbound", base::JsonForm::Object, rows...);
  table.tag = {kRequestTagKey, tag};
  return table;
}

}  // namespace palomerine::core::bridge
