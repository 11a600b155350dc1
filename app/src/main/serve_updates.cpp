// serve_updates.cpp: update checks and their application. Without the
// updates thread, updates are off: a check is answered so and applying does
// nothing.
#include "app/src/main/dispatch_answers.h"
#include "app/src/main/serve.h"

namespace palomerine::app {

void serve(const Call& call, Inbound::UpdateCheck&) { answer(call, updates_off_answer()); }
void serve(const Call&, Inbound::UpdateApply&) {}

}  // namespace palomerine::app
