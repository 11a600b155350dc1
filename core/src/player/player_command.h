// player_command.h: `PlayerCommand`, what the page's requests ask of a
// player's runner, in the words both runners take: the embedded player's
// "mpv-requests" (through libmpv) and the external player's "external-mpv"
// (through mpv's IPC socket). Each runner's request type holds these beside
// its own messages. Also the failure reports both runners make of them, and
// Sync's walk of the properties both players watch.
// Any thread.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/json_value.h"
#include "core/src/bridge/outbound.h"

namespace palomerine::core::player {

struct PlayerCommand {
  // Any mpv command, its name first.
  struct Command {
    std::vector<std::string> args;
  };
  // "loadfile" of `url` with the flag ("replace" or "append") and the
  // per-file options ("" for none). The playlist index stays at its default:
  // mpv releases disagree on where it goes, so both runners pass the rest by
  // name.
  struct Load {
    std::string url;
    std::string flag;
    std::string options;

    bool operator==(const Load&) const = default;
  };
  // A property set from its string form.
  struct Set {
    std::string name;
    std::string value;
  };
  // Re-read the properties both players watch and report them to the page.
  struct Sync {};

  // The words, then a runner's own messages: the alternatives of a runner's
  // request (core/src/embedded/player_request.h,
  // core/src/external/external_request.h).
  template <class... Own>
  using With = std::variant<Command, Load, Set, Sync, Own...>;
  using Value = With<>;

  template <class Kind>
    requires std::is_constructible_v<Value, Kind&&>
  PlayerCommand(Kind&& command) : value(std::forward<Kind>(command)) {}

  Value value;
};

// A command of the shared words as the alternative of a runner's own request
// variant that stands for it.
template <class Variant>
Variant as_runner_request(PlayerCommand command) {
  return std::visit([](auto&& words) -> Variant { return std::move(words); }, std::move(command.value));
}

// The load as its failures show it: "loadfile", url, flag, "-1", options.
std::vector<std::string> load_args(const PlayerCommand::Load& load);

// The arguments as the failure texts show them: "[" + each argument between
// double quotes (quotes, backslashes and control characters escaped), joined
// by ", " + "]".
std::string command_list_text(std::span<const std::string> args);

// command_list_text with the value of every "http-header-fields" option
// written as "***": it holds the page's request headers, which stay out of
// the log.
std::string command_log_text(std::span<const std::string> args);

// A command a runner could not run: the warning "mpv command <list>: <why>"
// under `target` (request headers hidden), logged; returned, the page's
// "error" with the same text (headers shown: the page gave them), which the
// runner sends.
[[nodiscard]] bridge::Outbound report_command_failure(std::string_view target, std::span<const std::string> args,
                                                      std::string_view failure);

// A property a runner could not set: "mpv set <name>=<value>: <why>", logged
// as a warning under `target`; returned, the page's "error", which the runner
// sends.
[[nodiscard]] bridge::Outbound report_set_failure(std::string_view target, const PlayerCommand::Set& set,
                                                  std::string_view failure);

// A request a runner refused, in the words the dispatcher reports the
// failure of a request's handler: "<tag>: <why>", logged as a warning under
// `target`; returned, the page's "error", which the runner sends.
[[nodiscard]] bridge::Outbound report_request_failure(std::string_view target, std::string_view tag,
                                                      std::string_view failure);

struct WatchedProperty;

// Sync as both runners run it: each property both players watch
// (watched_by_both), in the table's order, read again by `read` and handed
// with its value to `send`; one that cannot be read (`read` gives nothing)
// goes on as null.
void run_sync(const std::function<std::optional<base::JsonValue>(const WatchedProperty&)>& read,
              const std::function<void(std::string_view name, const base::JsonValue& value)>& send);

}  // namespace palomerine::core::player
