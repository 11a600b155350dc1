// low_priority.cpp: setpriority for the calling thread, then SCHED_IDLE.
#include "thumbs/src/low_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace palomerine::thumbs {

void lower_thread_priority() {
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
  sched_param param{};
  param.sched_priority = 0;
  (void)sched_setscheduler(0, SCHED_IDLE, &param);
}

}  // namespace palomerine::thumbs
