// application_id.h: the program's reverse-domain name: its GLib program name,
// the id of its application object and the name of its desktop entry.
#pragma once

namespace palomerine::app::platform {

inline constexpr const char* kApplicationId = "app.palomerine.Desktop";

}  // namespace palomerine::app::platform
