/*
 * Starts services by walking the rows forwards and ends them by walking the started list
 * backwards. Only a successful start adds its stop to that list, so a failed row is never asked to
 * stop.
 */
#include "app/src/services/service_table.h"

#include <utility>

#include "app/src/logging/log_targets.h"
#include "base/src/log.h"
#include "base/src/panic.h"
#include "base/src/thread.h"

namespace palomerine::app::services {

RunningServices start_service_rows(std::span<const ServiceRow> rows, Services& services,
                                   const platform::AppPaths& paths) {
  RunningServices running;
  for (const ServiceRow& row : rows) {
    ServiceStarted started = row.start(services, paths);
    if (started.has_value()) {
      running.started.push_back({row.name, std::move(started).value()});
      continue;
    }
    if (row.failure == StartFailure::Fatal) base::panic(started.error());
    LOG_WARN(row.log_target, std::move(started).error());
  }
  return running;
}

void stop_running_services(RunningServices& running, Services& services,
                           std::chrono::steady_clock::time_point deadline) {
  for (auto service = running.started.rbegin(); service != running.started.rend(); ++service) {
    // The time left is worked out anew for each service: with 5 s to go, a stop that takes 3 s
    // leaves 2 s for the next.
    if (!service->stop(services, base::time_left(deadline))) {
      LOG_WARN(kAppLogTarget, std::string(service->name) + " did not end in time");
    }
  }
  running.started.clear();
}

}  // namespace palomerine::app::services
