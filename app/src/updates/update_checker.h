// update_checker.h: the "updates" thread. It waits for requests from the
// page and checks the release feed of its channel on request or after six
// hours without one, downloads an offered release at once, keeps it, reports
// every step to the page as "update-state", and on request hands the release
// to the updater and closes the program. Started once at start-up when the
// program runs from an installation; its state belongs to its thread alone.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/src/installer/update_manager.h"
#include "app/src/updates/update_request.h"
#include "base/src/thread.h"
#include "core/src/bridge/outbound.h"

namespace palomerine::app::updates {

inline constexpr std::string_view kUpdatesLogTarget = "palomerine_desktop::updates";
inline constexpr std::chrono::seconds kCheckPeriod{21'600};

// The channel an installation came from, by its manifest's channel text.
UpdateChannel installed_channel(std::string_view manifest_channel);
// PALOMERINE_UPDATE_FEED when it is set and valid UTF-8, else the channel's
// default address. Read afresh at each call.
std::string update_feed_address(UpdateChannel channel);

// What the thread uses of its surroundings; tests put their own in.
struct UpdateThreadHooks {
  std::function<void(core::bridge::Outbound)> post;  // to the page, from any thread
  std::function<void()> exit_process;               // after the updater started
  installer::UpdateHost host;
  std::chrono::nanoseconds period = kCheckPeriod;
};

// The hooks of the running program: the shell's event road, the process
// exit, the installation beside the program.
UpdateThreadHooks program_update_hooks();

// The thread's body; returns once every sender is gone.
void run_update_thread(base::Receiver<UpdateRequest> receiver, UpdateChannel start_channel,
                       const UpdateThreadHooks& hooks);

// The running thread: the handle its requests go through, and the thread,
// which ends once every copy of the handle is gone.
struct UpdateService {
  std::shared_ptr<const UpdatesHandle> handle;
  base::JoinHandle thread;
};

// Locates the installation and starts the thread; both members empty when
// updates are off (no installation, logged at info level, or no thread,
// logged at warn level).
UpdateService start_update_thread(UpdateThreadHooks hooks);

}  // namespace palomerine::app::updates
