// gtk_start_test.cpp: the renderer choice by GTK version, and the fatal end
// of a start without a display.
#include "app/src/shell/gtk_start.h"

#include <gtest/gtest.h>

#include "app/tests/app_run.h"

namespace palomerine::app::shell {
namespace {

// With `set` false, 4.16 and 4.17 give "ngl" and the rows from 4.18 on give "opengl"; 15 and 17
// sit just below the two changes. With `set` true the answer is nullopt, so a choice already made
// is kept.
TEST(RendererOverride, OnlyFrom416AndOnlyWhenUnset) {
  const struct {
    unsigned minor;
    bool set;
    std::optional<std::string> expected;
  } kCases[] = {
      {8, false, std::nullopt},    {14, false, std::nullopt}, {15, false, std::nullopt},
      {16, false, "ngl"},          {17, false, "ngl"},        {18, false, "opengl"},
      {22, false, "opengl"},       {16, true, std::nullopt},  {18, true, std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(renderer_override(c.minor, c.set), c.expected) << "4." << c.minor << (c.set ? " set" : " unset");
  }
}

TEST(GtkStart, WithoutADisplayTheProgramEndsWithTheFatalMessage) {
  testing::AppSandbox box;
  const auto run = testing::run_app(box.base_env());  // no DISPLAY, no WAYLAND_DISPLAY
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Palomerine: could not start GTK: Failed to initialize GTK\n");
  // The log is searched for this text because other lines may stand around it, whereas standard
  // error must hold the message and nothing else.
  EXPECT_NE(testing::read_log(box.data_dir()).find("ERROR app: could not start GTK: Failed to initialize GTK\n"),
            std::string::npos)
      << testing::read_log(box.data_dir());
}

}  // namespace
}  // namespace palomerine::app::shell
