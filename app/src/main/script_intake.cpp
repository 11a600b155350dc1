/*
 * Lets a posted text through in two steps, origin first and parsing second, and dispatches only
 * what passes both.
 */
#include "app/src/main/script_intake.h"

#include <string>
#include <utility>

#include "app/src/logging/log_targets.h"
#include "base/src/log.h"
#include "base/src/url.h"
#include "core/src/bridge/inbound_report.h"

namespace palomerine::app {

void take_script_message(std::string_view page_uri, std::string_view start_origin, std::string_view text,
                         const DispatchContext& context) {
  // A page address that yields no origin counts as empty text, so it fails against a non-empty
  // start_origin before the message is parsed.
  const std::string origin = base::url_origin_text(page_uri).value_or("");
  if (origin != start_origin) {
    LOG_WARN(kShellLogTarget, "ignored a message from " + origin);
    return;
  }
  auto request = core::bridge::read_inbound(text);
  if (!request.has_value()) {
    core::bridge::report_inbound_failure(text, request.error());
    return;
  }
  dispatch_inbound(std::move(request).value(), context);
}

}  // namespace palomerine::app
