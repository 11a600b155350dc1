// gtk_start.h: GTK's start for the window: the program's names, the renderer
// choice for the GTK versions that need one, GTK itself with the main
// context, and the numeric locale. Main thread, once, before any widget.
#pragma once

#include <optional>
#include <string>

namespace palomerine::app::shell {

// The GSK_RENDERER value to set for GTK 4.`minor`, or none to leave the
// variable alone: "ngl" for 4.16 and 4.17, "opengl" from 4.18 on, only while
// the variable is unset (an empty value counts as set).
std::optional<std::string> renderer_override(unsigned minor, bool variable_set);

// Names, renderer, GTK and the locale. A failure of GTK is fatal:
// "could not start GTK: " and the reason.
void start_gtk();

}  // namespace palomerine::app::shell
