// framework_startup_test.cpp: which starts the installer framework's routine
// ends, and which it leaves to the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/src/updates/framework_startup.h"

namespace palomerine::app::updates {
namespace {

// The program's own name is the first argument, so a hook switch counts only as the second: behind
// "--devtools" it gives Continue. The match takes the whole argument, which is why
// "--updates-hook-install=1" gives Continue as well.
TEST(FrameworkStartup, OnlyAHookSwitchFirstEndsTheProcess) {
  const struct {
    std::vector<std::string> args;
    FrameworkStartup result;
  } kCases[] = {
      {{}, FrameworkStartup::Continue},
      {{"palomerine-desktop"}, FrameworkStartup::Continue},
      {{"palomerine-desktop", "--updates-hook-updated", "0.28.0"}, FrameworkStartup::ExitProcess},
      {{"palomerine-desktop", "--updates-hook-uninstall"}, FrameworkStartup::ExitProcess},
      {{"palomerine-desktop", "--devtools", "--updates-hook-install"}, FrameworkStartup::Continue},
      {{"palomerine-desktop", "--updates-hook-install=1"}, FrameworkStartup::Continue},
      {{"palomerine-desktop", "palomerine:x"}, FrameworkStartup::Continue},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(run_framework_startup(c.args), c.result);
  }
  // Going through kHookSwitches itself covers a switch added to that list later without a new row
  // above. The name "p" shows that the program's name does not matter.
  for (std::string_view hook : kHookSwitches) {
    const std::vector<std::string> args = {"p", std::string(hook)};
    EXPECT_EQ(run_framework_startup(args), FrameworkStartup::ExitProcess) << hook;
  }
}

}  // namespace
}  // namespace palomerine::app::updates
