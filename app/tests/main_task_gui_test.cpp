// main_task_gui_test.cpp: the road to the main thread, end to end: commands
// and events posted from eight threads reach the page once each and in each
// thread's order, and what is posted after the loop ended never runs.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/src/shell/event_script.h"
#include "app/src/shell/main_task.h"
#include "app/tests/shell_driver.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;
using shell::ShellCommand;
using testing::ShellFixture;

constexpr int kThreads = 8;
constexpr int kPerThread = 150;

std::string push_script(int thread, int i) {
  return "(window.__log = window.__log || []).push([" + std::to_string(thread) + "," + std::to_string(i) + "])";
}

void post_from_threads(int per_thread) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, per_thread] {
      for (int i = 0; i < per_thread; ++i) {
        if (i % 2 == 0) {
          shell::post_shell_command(ShellCommand::EvalScript{push_script(t, i)});
        } else {
          // Events take the same road; the page's receiver logs them alike.
          shell::post_event(core::bridge::Outbound::Error{std::to_string(t) + "," + std::to_string(i)});
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

// [entries, every thread in order without gaps or repeats]
constexpr const char* kCheckLog = R"(
  const log = window.__log ?? [];
  const next = new Array(8).fill(0);
  let ordered = true;
  for (const [t, i] of log) { if (i !== next[t]) ordered = false; next[t] = i + 1; }
  return [log.length, ordered];
)";

void receive_errors_into_log(ShellFixture& fixture) {
  fixture.call(R"(
    window.__palomerineAppReceive = (e) => {
      const [t, i] = e.message.split(",").map(Number);
      (window.__log = window.__log || []).push([t, i]);
    };
  )");
}

TEST(MainTasks, EightThreadsEachKeepTheirOrderAndRunOnce) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  receive_errors_into_log(fixture);
  post_from_threads(kPerThread);
  const std::string all = "[" + std::to_string(kThreads * kPerThread) + ",true]";
  EXPECT_TRUE(testing::pump_until([&] { return fixture.call(kCheckLog) == all; }, 30s));
  testing::pump_for(200ms);
  EXPECT_EQ(fixture.call(kCheckLog), all);  // nothing ran twice
}

TEST(MainTasks, TasksPostedAfterTheLoopEndedNeverRun) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  receive_errors_into_log(fixture);
  std::thread before([] {
    post_from_threads(10);
    shell::post_shell_command(ShellCommand::Close{});
  });
  shell::run_shell_loop(fixture.run());  // returns once Close ran
  before.join();

  post_from_threads(10);
  shell::post_shell_command(ShellCommand::EvalScript{push_script(0, 999)});
  // The end of the run empties `SHELL`; whatever is dispatched later is dropped.
  shell::take_shell();
  testing::pump_for(300ms);
  EXPECT_EQ(testing::page_call(fixture.view(), kCheckLog), "[" + std::to_string(kThreads * 10) + ",true]");
}

}  // namespace
}  // namespace palomerine::app
