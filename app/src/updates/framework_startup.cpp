// framework_startup.cpp: hook starts, the updater's start and a waiting package.
#include "app/src/updates/framework_startup.h"

#include <unistd.h>

#include "app/src/installer/installation.h"
#include "app/src/installer/package_file.h"
#include "app/src/installer/semantic_version.h"
#include "app/src/installer/updater.h"
#include "app/src/platform/linux/executable.h"

namespace palomerine::app::updates {
namespace {

FrameworkStartup run_as_updater(std::span<const std::string> after_switch) {
  auto job = installer::read_updater_arguments(after_switch);
  if (!job.has_value()) return FrameworkStartup::ExitFailure;
  return installer::run_updater(job.value()) == 0 ? FrameworkStartup::ExitProcess : FrameworkStartup::ExitFailure;
}

// A package left by an earlier run is applied before this one goes on.
FrameworkStartup apply_waiting_package() {
  const auto program = platform::executable_path();
  auto installation = installer::locate_installation(program);
  if (!installation.has_value()) return FrameworkStartup::Continue;
  const auto pending = installer::find_pending_update(installation.value());
  if (!pending) return FrameworkStartup::Continue;
  const installer::Installation& found = installation.value();
  const bool newer = installer::version_is_newer(pending->release.version, found.manifest.version);
  if (!newer || installer::verify_package(installer::packages_folder(found) / pending->release.file,
                                          pending->release)) {
    installer::discard_pending_update(found);
    return FrameworkStartup::Continue;
  }
  const installer::UpdaterJob job{::getpid(), std::filesystem::absolute(found.root), *pending};
  // Without an updater the installed version runs; the package waits.
  if (installer::start_updater(*program, job)) return FrameworkStartup::Continue;
  return FrameworkStartup::ExitProcess;
}

}  // namespace

FrameworkStartup run_framework_startup(std::span<const std::string> args) {
  if (args.size() >= 2) {
    for (std::string_view hook : kHookSwitches) {
      if (args[1] == hook) return FrameworkStartup::ExitProcess;
    }
    if (args[1] == installer::kApplySwitch) return run_as_updater(args.subspan(2));
  }
  return apply_waiting_package();
}

}  // namespace palomerine::app::updates
