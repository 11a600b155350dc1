// serve_updates.cpp: update checks and their application, sent to the
// "updates" thread as one byte each. Without that thread updates are off: a
// check is answered so and applying does nothing.
#include "app/src/main/dispatch_answers.h"
#include "app/src/main/serve.h"
#include "app/src/updates/update_request.h"

namespace palomerine::app {

void serve(const Call& call, Inbound::UpdateCheck& request) {
  const auto& updates = services_of(call).updates;
  if (!updates) return answer(call, updates_off_answer());
  updates->sender.send(updates::update_check_request(request.channel));
}

void serve(const Call& call, Inbound::UpdateApply&) {
  if (const auto& updates = services_of(call).updates) updates->sender.send(updates::UpdateRequest::Apply);
}

}  // namespace palomerine::app
