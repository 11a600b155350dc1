// mpris_introspection.h: the D-Bus description of the media controls' object:
// the MPRIS root interface and the player interface, every property read-only.
#pragma once

namespace palomerine::app::media {

inline constexpr const char* kMprisBusName = "org.mpris.MediaPlayer2.palomerine";
inline constexpr const char* kMprisObjectPath = "/org/mpris/MediaPlayer2";
inline constexpr const char* kMprisRootInterface = "org.mpris.MediaPlayer2";
inline constexpr const char* kMprisPlayerInterface = "org.mpris.MediaPlayer2.Player";

extern const char* const kMprisIntrospection;

}  // namespace palomerine::app::media
