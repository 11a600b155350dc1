// shell_command.h: `ShellCommand`, one unit of window work for the main
// thread. Any thread builds one and posts it (main_task.h); the main thread
// runs it against the shell (shell_commands.h). A command is moved, never
// shared: whoever runs or drops it owns it. Plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/src/bridge/records_window.h"

namespace palomerine::app::shell {

// The window edges the page may drag to resize; it draws no others.
enum class WindowEdge { North, NorthEast, NorthWest };

struct ShellCommand {
  struct EvalScript {
    std::string script;  // a script for the page
  };
  struct Fullscreen {
    std::optional<bool> value;  // none: toggle
  };
  struct Pip {
    std::optional<bool> value;
  };
  struct Frame {
    std::optional<core::bridge::VideoFrame> frame;  // none: the video fills the window under the page
  };
  struct Minimize {};
  struct Close {};
  struct Sync {};
  struct WindowDrag {};
  struct WindowResize {
    WindowEdge edge = WindowEdge::North;
  };
  struct WindowMaximize {};
  struct WindowState {};
  struct WindowButtons {
    bool visible = false;
  };
  struct Link {
    std::string url;  // a deep link
  };
  struct LinksReady {};
  struct ChooseExternalPlayer {};
  struct ChooseDownloadFolder {};

  // The declaration order is each kind's index.
  using Value = std::variant<EvalScript, Fullscreen, Pip, Frame, Minimize, Close, Sync, WindowDrag, WindowResize,
                             WindowMaximize, WindowState, WindowButtons, Link, LinksReady, ChooseExternalPlayer,
                             ChooseDownloadFolder>;

  // Implicit, so that a variant record can be posted where a command is taken:
  // post_shell_command(ShellCommand::Close{}).
  template <class Kind>
    requires std::is_constructible_v<Value, Kind&&>
  ShellCommand(Kind&& kind) : value(std::forward<Kind>(kind)) {}

  Value value;
};

}  // namespace palomerine::app::shell
