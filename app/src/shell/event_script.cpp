/*
 * Puts the event's JSON in unquoted, so the page receives a value, not a string to parse.
 */
#include "app/src/shell/event_script.h"

#include "core/src/bridge/outbound_json.h"

namespace palomerine::app::shell {

std::string event_script(const core::bridge::Outbound& event) {
  return "window.__palomerineAppReceive?.(" + core::bridge::outbound_to_json(event) + ")";
}

}  // namespace palomerine::app::shell
