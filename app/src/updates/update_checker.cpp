// update_checker.cpp: the waiting loop, the check and the apply.
#include "app/src/updates/update_checker.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "app/src/shell/main_task.h"
#include "base/src/enum_names.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "base/src/utf8.h"

namespace palomerine::app::updates {
namespace {

using core::bridge::Outbound;

// Where releases are published unless PALOMERINE_UPDATE_FEED says otherwise.
constexpr std::string_view kReleaseBase = "https://releases.palomerine.app";

// Each channel's word in log lines, its feed's name and its folder below kReleaseBase.
struct ChannelRow {
  UpdateChannel value;
  std::string_view name;
  std::string_view feed;
  std::string_view folder;
};
constexpr ChannelRow kChannelRows[] = {
    {UpdateChannel::Stable, "Stable", "linux-x64", "/desktop/"},
    {UpdateChannel::Nightly, "Nightly", "linux-x64-nightly", "/desktop-nightly/"},
};
using Channels = base::EnumNames<kChannelRows>;

// A downloaded update together with the manager that found it, because applying and discarding
// both need the pair.
struct HeldUpdate {
  installer::UpdateManagerPtr manager;
  installer::UpdateInfo update;
};

// `start_channel` stays the installed version's channel for the whole run, while `channel` follows
// the last request. `held` is filled only after a complete download, so having a value means the
// update is ready to apply.
struct UpdateThreadState {
  std::optional<HeldUpdate> held;
  UpdateChannel start_channel;
  UpdateChannel channel;
};

void post_state(const UpdateThreadHooks& hooks, const UpdateThreadState& state, std::string_view name,
                std::optional<std::string> version = std::nullopt, std::optional<std::string> error = std::nullopt) {
  hooks.post(Outbound::UpdateState{std::string(name), state.channel, std::move(version), std::move(error)});
}

void report_update_error(const UpdateThreadHooks& hooks, const UpdateThreadState& state, std::string error) {
  LOG_WARN(kUpdatesLogTarget, "update failed: " + error);
  post_state(hooks, state, "error", std::nullopt, std::move(error));
}

// "linux-x64", "linux-x64-nightly": the channel as feeds name it.
std::string channel_feed_name(UpdateChannel channel) {
  const auto* row = Channels::row(channel);
  return row ? std::string(row->feed) : std::string();
}

// "Stable", "Nightly": the channel in log lines.
std::string_view update_channel_debug(UpdateChannel channel) { return Channels::name(channel); }

// Runs one whole check on the updates thread, blocking it until the download ends. The page sees
// "checking", then "current", "error", or "downloading" followed by "ready" or "error". Callers
// make sure nothing is held, so a failure leaves nothing held and the next request or timeout
// tries again from the start.
void check(UpdateThreadState& state, const UpdateThreadHooks& hooks) {
  post_state(hooks, state, "checking");
  installer::UpdateOptions options;
  options.channel_name = channel_feed_name(state.channel);
  // The other channel's latest release can have a lower version than the installed one, so leaving
  // the start channel must permit going down. Started on Stable and asked for Nightly, this is
  // true; after switching back to Stable it is false again.
  options.allow_downgrade = state.channel != state.start_channel;
  auto manager = installer::open_update_manager(update_feed_address(state.channel), std::move(options), hooks.host);
  if (!manager.has_value()) return report_update_error(hooks, state, manager.error());
  auto result = installer::check_for_updates(*manager.value());
  if (!result.has_value()) return report_update_error(hooks, state, result.error());
  auto* update = std::get_if<installer::UpdateInfo>(&result.value());
  if (!update) return post_state(hooks, state, "current");
  // A copy, because the update itself is moved into `held` before the last message is posted.
  const std::string version = update->target.version;
  LOG_INFO(kUpdatesLogTarget, "update found version=" + version + " channel=" +
                                  std::string(update_channel_debug(state.channel)));
  post_state(hooks, state, "downloading", version);
  if (auto failure = installer::download_update(*manager.value(), *update)) {
    return report_update_error(hooks, state, *failure);
  }
  LOG_INFO(kUpdatesLogTarget, "update downloaded version=" + version);
  state.held = HeldUpdate{manager.value(), std::move(*update)};
  post_state(hooks, state, "ready", version);
}

// Needs `held` to be set, which handle() checks. On failure the update stays held, so a later
// Apply can try again; on success the program is asked to exit, and this thread goes back to
// waiting for requests.
void apply(UpdateThreadState& state, const UpdateThreadHooks& hooks) {
  HeldUpdate& held = *state.held;
  LOG_INFO(kUpdatesLogTarget, "restarting into version=" + held.update.target.version);
  if (auto failure = installer::apply_update_and_restart(*held.manager, held.update)) {
    return report_update_error(hooks, state, *failure);
  }
  hooks.exit_process();
}

// A dropped update is forgotten on disk too, or the next start would apply
// a release of the channel the user left.
void drop_held(UpdateThreadState& state) {
  // The discard comes first, since it needs the manager and the update that reset() destroys.
  if (state.held) installer::discard_update(*state.held->manager, state.held->update);
  state.held.reset();
}

// Apply with nothing held is ignored without a message. Asking for the channel already in use
// works like CheckCurrent: with an update held it only repeats "ready", without contacting the
// feed. So on Stable with an update held, CheckStable repeats "ready", while CheckNightly drops
// the update and checks the other feed.
void handle(UpdateRequest request, UpdateThreadState& state, const UpdateThreadHooks& hooks) {
  if (request == UpdateRequest::Apply) {
    if (state.held) apply(state, hooks);
    return;
  }
  if (request == UpdateRequest::CheckStable || request == UpdateRequest::CheckNightly) {
    const UpdateChannel asked =
        request == UpdateRequest::CheckNightly ? UpdateChannel::Nightly : UpdateChannel::Stable;
    if (asked != state.channel) {
      // Set before the check, which takes the feed, the downgrade rule and the channel shown to
      // the page from it.
      state.channel = asked;
      drop_held(state);
      return check(state, hooks);
    }
  } else if (request != UpdateRequest::CheckCurrent) {
    return;  // no other byte is sent
  }
  if (state.held) return post_state(hooks, state, "ready", state.held->update.target.version);
  check(state, hooks);
}

}  // namespace

// Goes by the ending alone, and anything else counts as Stable. "linux-x64-nightly" has 17
// characters and the suffix 8, so the part from position 9 is compared and matches. The length
// test comes first because a shorter name would make the subtraction wrap round and substr throw.
UpdateChannel installed_channel(std::string_view manifest_channel) {
  constexpr std::string_view kNightly = "-nightly";
  const bool nightly = manifest_channel.size() >= kNightly.size() &&
                       manifest_channel.substr(manifest_channel.size() - kNightly.size()) == kNightly;
  return nightly ? UpdateChannel::Nightly : UpdateChannel::Stable;
}

// The environment variable replaces the whole address for either channel, with no channel folder
// added. A value that is not valid UTF-8 is passed over as if unset. Otherwise Nightly gives the
// release base followed by "/desktop-nightly/". It is read again for each check.
std::string update_feed_address(UpdateChannel channel) {
  const char* value = std::getenv("PALOMERINE_UPDATE_FEED");
  if (value && base::is_valid_utf8(value)) return value;
  const auto* row = Channels::row(channel);
  return std::string(kReleaseBase) + (row ? std::string(row->folder) : std::string());
}

UpdateThreadHooks program_update_hooks() {
  UpdateThreadHooks hooks;
  // Called on the updates thread, so the event is posted to the shell instead of being sent
  // directly.
  hooks.post = [](Outbound event) { shell::post_event(std::move(event)); };
  // Through the window's close, as every other end of the program: the
  // services stop and their threads are joined before start-up returns.
  hooks.exit_process = [] { shell::post_shell_command(shell::ShellCommand::Close{}); };
  return hooks;
}

// Serves one request at a time until the channel closes. A wait of hooks.period without a request
// counts as CheckCurrent; the period starts anew after each request, so it runs from the end of
// the last work and not by a fixed clock. Nothing is checked on entry: the first check comes with
// the first request or the first timeout.
void run_update_thread(base::Receiver<UpdateRequest> receiver, UpdateChannel start_channel,
                       const UpdateThreadHooks& hooks) {
  UpdateThreadState state{std::nullopt, start_channel, start_channel};
  while (true) {
    auto request = receiver.recv_timeout(hooks.period);
    if (request.has_value()) {
      handle(request.value(), state, hooks);
    } else if (request.error() == base::RecvTimeoutError::Timeout) {
      handle(UpdateRequest::CheckCurrent, state, hooks);
    } else {
      return;  // every sender is gone; a held update is dropped from memory only
    }
  }
}

// Gives an empty service when updates are off, either because no installation was found or because
// the thread could not start. Hooks with an installation root set have that folder read; otherwise
// the installation is located from an empty program path.
UpdateService start_update_thread(UpdateThreadHooks hooks) {
  auto installation = hooks.host.installation_root ? installer::read_installation(*hooks.host.installation_root)
                                                   : installer::locate_installation({});
  if (!installation.has_value()) {
    LOG_INFO(kUpdatesLogTarget, "updates off: " + installation.error());
    return {};
  }
  const UpdateChannel start_channel = installed_channel(installation.value().manifest.channel);
  auto [sender, receiver] = base::make_channel<UpdateRequest>();
  // The thread's function owns the receiver and the hooks, so the reference passed to
  // run_update_thread stays valid for as long as the loop runs. It is mutable because the receiver
  // is moved out of it.
  auto thread = base::spawn_thread("updates", [receiver = std::move(receiver), start_channel,
                                               hooks = std::move(hooks)]() mutable {
    run_update_thread(std::move(receiver), start_channel, hooks);
  });
  if (!thread.has_value()) {
    // Off as without an installation, which is all the page can tell; the
    // log says why.
    LOG_WARN(kUpdatesLogTarget, "updates off: could not start the updates thread: " + thread.error());
    return {};
  }
  // The handle owns the sender. The loop ends only when every sender is gone, so the handle must
  // be released before anyone waits for the thread to finish, or that wait would not end.
  return {std::make_shared<const UpdatesHandle>(UpdatesHandle{std::move(sender)}), std::move(thread).value()};
}

}  // namespace palomerine::app::updates
