#include "app/src/updates/framework_startup.h"

namespace palomerine::app::updates {

FrameworkStartup run_framework_startup(std::span<const std::string> args) {
  if (args.size() >= 2) {
    for (std::string_view hook : kHookSwitches) {
      if (args[1] == hook) return FrameworkStartup::ExitProcess;
    }
  }
  // A managed installation would look for a downloaded update newer than the
  // running version here and hand it to the updater; this build is never
  // installed by the framework, so there is none to find.
  return FrameworkStartup::Continue;
}

}  // namespace palomerine::app::updates
