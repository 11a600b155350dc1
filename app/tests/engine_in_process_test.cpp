// engine_in_process_test.cpp: the web engine's JavaScript VM made and ended
// inside a program built as the application is. The window's process has
// one too: the engine makes it for the page's messages and ends it once
// they have stopped for a while. Its end runs the engine's own copies of
// the C++ library's inline code; in the sanitizer build, our instrumented
// copies taking their place would check the engine's objects, which carry
// no type information, and end the program with a report.
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <string>

#include "app/src/platform/linux/glib_owned.h"

namespace palomerine::app {
namespace {

using platform::GCharPtr;
using platform::GRef;

TEST(EngineInProcess, AJavaScriptVmRunsAndEnds) {
  GRef<JSCContext> context(jsc_context_new());
  ASSERT_NE(context, nullptr);
  {
    // A value holds its context.
    const GRef<JSCValue> value(jsc_context_evaluate(context.get(), "[1, 2, 3].map((n) => n * 2).join()", -1));
    const GCharPtr text(jsc_value_to_string(value.get()));
    EXPECT_EQ(std::string(text.get()), "2,4,6");
  }
  context.reset();  // the last reference: the VM ends here
}

}  // namespace
}  // namespace palomerine::app
