// shell_delegate.h: `ShellDelegate`, everything the window hands outward.
// The shell shows the page and the video and knows nothing of what runs
// behind them: the page's requests, a new page's load and the window's close
// go to the delegate that start-up gave it (app/src/main), which reaches the
// player and the services. Called on the main thread only.
#pragma once

#include <functional>
#include <string_view>

namespace palomerine::app::shell {

struct ShellDelegate {
  // A text the page posted to "ipc", with the address of the page that
  // posted it; the delegate checks the origin, reads and serves it.
  std::function<void(std::string_view page_uri, std::string_view text)> page_message;
  // A new page starts loading: whatever the old one was playing stops.
  std::function<void()> stop_playing;
  // The window closes (its close request, a quit signal, the page's close,
  // an update's restart): the player and the services stop, once, after the
  // video area's render context is gone and before the main loop quits.
  std::function<void()> close;
};

}  // namespace palomerine::app::shell
