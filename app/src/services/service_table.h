// service_table.h: how the services that live beside the window start and
// stop. Each is a row of one table (services_start.cpp holds the table):
// the rows start in their order at start-up, and the close stops the ones
// that started in the reverse order, all within one budget. Main thread.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/logging/log_targets.h"
#include "app/src/platform/linux/app_paths.h"
#include "app/src/services/services.h"
#include "base/src/result.h"

namespace palomerine::app::services {

// How the close asks a running service to end, with what is left of the
// close's time: false when it has not ended by then; it is then left to end
// on its own.
using ServiceStop = std::function<bool(Services& services, std::chrono::milliseconds left)>;
// A service running, its handles in the record and its stop; or why it
// could not start.
using ServiceStarted = base::Result<ServiceStop, std::string>;

enum class StartFailure {
  Logged,  // a warning with the reason, and the run goes on without the service
  Fatal,   // an unrecoverable error with the reason: the run ends there
};

struct ServiceRow {
  std::string_view name;  // in the close's line "<name> did not end in time"
  StartFailure failure = StartFailure::Logged;
  std::string_view log_target = kAppLogTarget;  // of the warning when a Logged start fails
  std::function<ServiceStarted(Services& services, const platform::AppPaths& paths)> start{};
};

// The services that started, in their start order.
struct RunningServices {
  struct Running {
    std::string_view name;
    ServiceStop stop;
  };
  std::vector<Running> started;
};

// Starts each row in turn; a row that fails does as its StartFailure says.
RunningServices start_service_rows(std::span<const ServiceRow> rows, Services& services,
                                   const platform::AppPaths& paths);

// Stops the running services, the last started first, each with what is
// left until `deadline` (nothing once it has passed, and still asked to
// end). One that has not ended in its time is logged and left behind.
// Afterwards nothing is left to stop.
void stop_running_services(RunningServices& running, Services& services,
                           std::chrono::steady_clock::time_point deadline);

}  // namespace palomerine::app::services
