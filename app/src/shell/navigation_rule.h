// navigation_rule.h: where an address the page navigates to, or asks a new
// window for, goes. The application's own origin, about: and blob: stay in
// the web view; web and mail addresses that the user clicked go to the
// desktop; everything else goes nowhere, so a page cannot make the desktop
// open a local file, a network share or a custom handler, nor open anything
// on its own. Pure; any thread.
#pragma once

#include <string_view>

namespace palomerine::app::shell {

enum class NavigationVerdict { Load, OpenOutside, Refuse };

// For a navigation in the web view or a request for a new window. A new
// window never opens: the caller drops it whatever the verdict, after
// handing an outside address to the desktop.
NavigationVerdict navigation_verdict(std::string_view uri, std::string_view start_origin, bool user_gesture);

}  // namespace palomerine::app::shell
