// ffmpeg_no_proxy.h: which hosts the players' FFmpeg (5.1, under mpv 0.35,
// embedded or external) sends past its proxy. Its http protocol takes the
// host from the address as mpv hands it over and matches no_proxy against it
// for every request it makes, in a reading of its own, not libcurl's
// (base/src/no_proxy.h): no ranges, letter case counts, and "*" or a "*."
// name anywhere in the list. players_proxy.cpp asks it for each address a
// player is to open. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace palomerine::core::player {

// The host FFmpeg's http protocol asks for when a player opens `address`, as
// it takes it: as written (no lower case, no decoding), mpv's escapes of
// bytes outside URLs' character sets in, an IPv6 address without brackets,
// cut to 1023 bytes. None for an address mpv does not open over http (it
// does so only for one that starts "http://" or "https://").
std::optional<std::string> ffmpeg_http_host(std::string_view address);

// Whether FFmpeg's reading of a no_proxy list names `host` (as
// ffmpeg_http_host gives it), so that FFmpeg goes to it direct. The list is
// split at spaces and commas; an entry "*" names every host; any other loses
// one leading "*", then one leading "." and names a host that ends in it at a
// "." or is it, byte for byte. An entry left empty (a list's end after a
// separator, ".", "*.") names a host that ends in ".".
bool ffmpeg_no_proxy_names(std::string_view list, std::string_view host);

}  // namespace palomerine::core::player
