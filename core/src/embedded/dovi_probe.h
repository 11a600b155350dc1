// dovi_probe.h: the Dolby Vision profile of a file's video track, read from
// the file's own headers (Matroska or MP4). An older libmpv does not report
// the profile, and the page's "Dolby Vision off" still has to know whether a
// file needs its metadata hidden. Runs on "mpv-events" when a file is loaded;
// the reads stay within small budgets, so a slow server holds the thread for
// a few seconds at most.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace palomerine::core::embedded {

// The reads the probe may make: the first 256 KiB, then the few elements a
// Matroska file keeps elsewhere or an MP4 file's movie box.
inline constexpr std::uint32_t kDoviProbeRequests = 6;
inline constexpr std::uint64_t kDoviProbeBytes = 16 << 20;
inline constexpr std::uint32_t kDoviProbeMillis = 4000;

// The profile of the first video track that has a Dolby Vision
// configuration; nothing when there is none or the file cannot be read within
// the budgets. `location` is an http(s) address or a local path; `headers`
// go with every request.
std::optional<std::uint8_t> read_file_dovi_profile(std::string_view location,
                                                   std::vector<std::pair<std::string, std::string>> headers);

}  // namespace palomerine::core::embedded
