// panic_test.cpp: the panic description, the hook chain and the ways into the
// panic path (panic, PALOMERINE_INVARIANT, uncaught exceptions, terminate).
// Anything that reaches abort runs in a death-test child.
#include "base/src/panic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace palomerine::base {
namespace {

// Writes straight to the descriptor, so nothing sits in a buffer when the child aborts. The `!`
// before the cast uses the result, since g++ can warn about an ignored write() even behind a plain
// (void).
void write_err(const std::string& text) { (void)!::write(STDERR_FILENO, text.data(), text.size()); }

// A missing message and an empty one differ: without a message the text ends after the column,
// while an empty message still adds the colon and line break.
TEST(PanicDescription, LocationThenMessage) {
  const struct {
    const char* name;
    PanicInfo info;
    const char* text;
  } kCases[] = {
      {"message", {"app/src/x.cpp", 12, 5, "boom"}, "panicked at app/src/x.cpp:12:5:\nboom"},
      {"no message", {"x.cpp", 1, 2, std::nullopt}, "panicked at x.cpp:1:2"},
      {"empty message", {"x.cpp", 1, 2, ""}, "panicked at x.cpp:1:2:\n"},
      {"two lines", {"x.cpp", 3, 4, "a\nb"}, "panicked at x.cpp:3:4:\na\nb"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(panic_description(c.info), c.text);
  }
}

// The hook outlives a test and is shared with the others in this process, so the original is put
// back at the end. The lambdas also refer to the local `seen` and must not stay installed after
// the test returns.
TEST(PanicHook, SetReturnsThePreviousHookAndEmptyMeansStandard) {
  std::string seen;
  PanicHook original = set_panic_hook([&seen](const PanicInfo&) { seen += "first;"; });
  PanicHook first = set_panic_hook([&seen](const PanicInfo&) { seen += "second;"; });
  // Calling the returned hook by hand proves it is the one that was replaced, without going near
  // abort.
  first(PanicInfo{});
  current_panic_hook()(PanicInfo{});
  EXPECT_EQ(seen, "first;second;");
  // Restoring with an empty hook puts the standard one back in place.
  set_panic_hook(nullptr);
  EXPECT_TRUE(current_panic_hook());
  set_panic_hook(original);
}

TEST(PanicDeathTest, StandardReportWithCallersLocation) {
  const int line = __LINE__ + 1;
  // Must stay directly below `line`, which counts one line ahead. In the pattern [^\n]* keeps the
  // path match within the first line of the report.
  EXPECT_DEATH(panic("it broke\nsecond line"),
               "panicked at [^\n]*panic_test\\.cpp:" + std::to_string(line) + ":[0-9]+:\nit broke\nsecond line\n");
}

TEST(PanicDeathTest, HookRunsFirstAndMayCallItsPredecessor) {
  // Inside a macro argument g++ reports the line where the macro begins.
  const int line = __LINE__ + 1;
  // The block runs in the death test's child, so the hook it installs never reaches this process.
  EXPECT_DEATH(
      {
        PanicHook previous = current_panic_hook();
        set_panic_hook([previous](const PanicInfo& info) {
          // Reading the message without a check is fine here because panic("chained") supplies
          // one.
          write_err("hook saw line " + std::to_string(info.line) + " message " + std::string(*info.message) + "\n");
          previous(info);
        });
        panic("chained");
      },
      "hook saw line " + std::to_string(line) + " message chained\npanicked at [^\n]*:" + std::to_string(line) +
          ":[0-9]+:\nchained");
}

TEST(PanicDeathTest, InvariantNamesTheCondition) {
  int ready = 0;
  // The report quotes the condition as written in the source, so the text in the pattern changes
  // with the expression.
  EXPECT_DEATH(PALOMERINE_INVARIANT(ready == 1), "panicked at [^\n]*:\ninvariant failed: ready == 1");
  PALOMERINE_INVARIANT(ready == 0);  // holds: no panic
}

TEST(PanicDeathTest, TerminateGoesThroughTheHook) {
  const struct {
    const char* name;
    // A plain function pointer, which the lambdas in the table convert to because they capture
    // nothing.
    void (*fail)();
    const char* report;
  } kCases[] = {
      {"exception leaves a thread",
       [] { std::thread([] { throw std::runtime_error("lost on a thread"); }).join(); },
       "uncaught exception: lost on a thread"},
      {"non-standard exception", [] { std::thread([] { throw 42; }).join(); },
       "uncaught exception of an unknown type"},
      {"plain std::terminate", [] { std::terminate(); }, "terminate called without an active exception"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The "hooked: " prefix shows that the hook set on the child's main thread also serves
    // failures on other threads and those that arrive through std::terminate.
    EXPECT_DEATH(
        {
          set_panic_hook([](const PanicInfo& info) {
            write_err("hooked: ");
            standard_panic_hook(info);
          });
          c.fail();
        },
        std::string("hooked: panicked at [^\n]*:\n") + c.report);
  }
}

// A hook that fails must not be called again for its own failure, or the child would recurse and
// never reach the report. Both reports name the hook's failure: a panic keeps its message, and a
// thrown exception is described as uncaught.
TEST(PanicDeathTest, FailingHookEndsWithoutLooping) {
  EXPECT_DEATH(
      {
        set_panic_hook([](const PanicInfo&) { panic("inside the hook"); });
        panic("outer");
      },
      "panicked at [^\n]*:\ninside the hook");
  EXPECT_DEATH(
      {
        set_panic_hook([](const PanicInfo&) { throw std::runtime_error("hook threw"); });
        panic("outer");
      },
      "panicked at [^\n]*:\nuncaught exception: hook threw");
}

}  // namespace
}  // namespace palomerine::base
