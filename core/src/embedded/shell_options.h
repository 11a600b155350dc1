// shell_options.h: what the shell hands the embedded player at start-up: the
// option list set before libmpv starts (with the TLS choice), the fixed
// properties set after, and the default size of the demuxer cache. Pure
// functions, except the few marked as reading the system; main thread at
// start-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/mpv/mpv_assignment.h"

namespace palomerine::core::embedded {

// FFmpeg's reconnect options for network streams. "%23%" is mpv's length
// quoting: the next 23 bytes are one value, commas included.
inline constexpr std::string_view kStreamLavfOptions =
    "reconnect=1,reconnect_on_http_error=%23%408,429,500,502,503,504,reconnect_delay_max=15";

// Where the sandbox leaves its mark; inside it, mpv's own TLS set-up applies.
inline constexpr std::string_view kFlatpakInfoPath = "/.flatpak-info";

// Whether the file at `flatpak_info` exists (its metadata can be read).
// Reads the file system.
bool in_flatpak(const std::filesystem::path& flatpak_info = std::filesystem::path(kFlatpakInfoPath));

// The player's options, in order: "config-dir" (the folder as text, invalid
// UTF-8 replaced), "config", "audio-client-name", "stream-lavf-o", "vo",
// "hwdec", then "tls-verify" = "yes", and outside Flatpak "tls-ca-file" =
// `ca_file` when one was found. Certificates are always verified: libmpv
// leaves verification off unless told. Without `load_config`, "config" is
// "no": libmpv then reads nothing from the folder.
std::vector<mpv::MpvAssignment> player_options(const std::filesystem::path& mpv_config_dir, bool flatpak,
                                               const std::optional<std::string>& ca_file, bool load_config = true);

// Whether mpv.conf in `mpv_config_dir` exists but is no regular file (a named
// pipe, device, socket or folder, links followed). libmpv would open such an
// entry as its configuration and could wait on it for ever, so the player
// starts without the folder then. Reads the file system.
bool mpv_conf_not_a_file(const std::filesystem::path& mpv_config_dir);

// The eleven fixed properties, in order.
std::vector<mpv::MpvAssignment> player_fixed_properties();

// The default demuxer cache size: nothing when the user's mpv.conf
// (`mpv_conf`, nothing when missing or unreadable) is valid UTF-8 and mentions
// "demuxer-max-bytes" anywhere, comments included; otherwise the physical
// memory (`pages` times `page_size`) divided by 16, kept within 256 MiB and
// 1 GiB, and 256 MiB when either count is 0 or less.
std::optional<std::uint64_t> demuxer_cache_default(const std::optional<std::string>& mpv_conf, long pages,
                                                   long page_size);

// demuxer_cache_default for mpv.conf in `mpv_config_dir` and this machine's
// memory. Reads the file system.
std::optional<std::uint64_t> demuxer_cache_default_here(const std::filesystem::path& mpv_config_dir);

}  // namespace palomerine::core::embedded
