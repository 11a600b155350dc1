// service_table_test.cpp: the walk of the services' table with stand-in
// rows: started in their order and stopped in the reverse one, a start that
// fails logging why or ending the run, and one close budget shared by the
// stops, each getting what the ones before it left.
#include "app/src/services/service_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <optional>
#include <vector>

#include "tests/rig/captured_log.h"

namespace palomerine::app::services {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kTestTarget = "palomerine_desktop::test";

struct Walk {
  std::vector<std::string> calls;
  std::vector<std::chrono::milliseconds> lefts;  // what each stop was given, in the order of the stops
};

// A row that notes its start and its stop; `failure` makes its start fail
// with that reason, `stop_takes_all` makes its stop use up all it is given
// and not end.
ServiceRow row(Walk& walk, std::string_view name, std::optional<std::string> failure = std::nullopt,
               bool stop_takes_all = false) {
  ServiceRow made{.name = name, .log_target = kTestTarget};
  made.start = [&walk, name, failure, stop_takes_all](Services&, const platform::AppPaths&) -> ServiceStarted {
    walk.calls.push_back("start " + std::string(name));
    if (failure) return base::unexpected(*failure);
    return ServiceStop([&walk, name, stop_takes_all](Services&, std::chrono::milliseconds left) {
      walk.calls.push_back("stop " + std::string(name));
      walk.lefts.push_back(left);
      if (!stop_takes_all) return true;
      std::this_thread::sleep_for(left);
      return false;
    });
  };
  return made;
}

std::vector<std::string> names_of(const RunningServices& running) {
  std::vector<std::string> names;
  for (const auto& service : running.started) names.emplace_back(service.name);
  return names;
}

TEST(ServiceTable, StartsInOrderAndStopsInReverseAServiceThatCannotStartSaysWhy) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  ASSERT_NE(log, nullptr);
  (void)log->take();
  Walk walk;
  const ServiceRow rows[] = {row(walk, "first"), row(walk, "broken", "no bus to be had"), row(walk, "last")};
  Services services;
  const platform::AppPaths paths;
  RunningServices running = start_service_rows(rows, services, paths);
  EXPECT_EQ(names_of(running), (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(log->take(base::LogLevel::Warn, kTestTarget), (std::vector<std::string>{"no bus to be had"}));

  stop_running_services(running, services, std::chrono::steady_clock::now() + 60s);
  EXPECT_EQ(walk.calls, (std::vector<std::string>{"start first", "start broken", "start last", "stop last",
                                                  "stop first"}));
  EXPECT_TRUE(running.started.empty());
  EXPECT_TRUE(log->take().empty()) << "every stop ended in time";
  // A second stop has nothing left to stop.
  stop_running_services(running, services, std::chrono::steady_clock::now() + 60s);
  EXPECT_EQ(walk.calls.size(), 5u);
}

TEST(ServiceTable, StopsShareOneBudgetAndOneThatRunsOnIsLogged) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  ASSERT_NE(log, nullptr);
  (void)log->take();
  Walk walk;
  const ServiceRow rows[] = {row(walk, "first"), row(walk, "slow", std::nullopt, true), row(walk, "last")};
  Services services;
  const platform::AppPaths paths;
  RunningServices running = start_service_rows(rows, services, paths);
  constexpr std::chrono::milliseconds kBudget = 200ms;
  stop_running_services(running, services, std::chrono::steady_clock::now() + kBudget);
  EXPECT_EQ(walk.calls, (std::vector<std::string>{"start first", "start slow", "start last", "stop last", "stop slow",
                                                  "stop first"}));
  // Each gets no more than what the stops before it left over; once "slow"
  // has spent it all, "first" is still asked to end, with nothing.
  ASSERT_EQ(walk.lefts.size(), 3u);
  EXPECT_LE(walk.lefts[0], kBudget);
  EXPECT_LE(walk.lefts[1], walk.lefts[0]);
  EXPECT_EQ(walk.lefts[2], 0ms);
  EXPECT_EQ(log->take(base::LogLevel::Warn, "palomerine_desktop"),
            (std::vector<std::string>{"slow did not end in time"}));
}

TEST(ServiceTableDeathTest, AFatalServiceThatCannotStartEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Walk walk;
  ServiceRow fatal = row(walk, "downloads", "could not start the downloads thread Resource temporarily unavailable");
  fatal.failure = StartFailure::Fatal;
  const ServiceRow rows[] = {row(walk, "first"), fatal, row(walk, "never")};
  Services services;
  const platform::AppPaths paths;
  EXPECT_DEATH((void)start_service_rows(rows, services, paths),
               "panicked at [^\n]*:\ncould not start the downloads thread Resource temporarily unavailable");
}

}  // namespace
}  // namespace palomerine::app::services
