// player_startup.h: the readings and registrations the embedded player makes
// once at creation, after libmpv is initialized. Main thread (creation);
// the pure text functions may run anywhere.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json_value.h"
#include "base/src/result.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_client.h"

namespace palomerine::core::embedded {

// A property read as a string; nothing when the read fails or gives no string.
std::optional<std::string> read_string_property(const mpv::MpvApi& api, std::string_view name);

// Registers the property for change events with `id` as their reply id.
base::Failure observe_property(const mpv::MpvApi& api, std::string_view name, mpv::PropertyKind kind,
                               std::uint64_t id);

// True when "encoder-list" is an array holding an object whose "driver" is
// the string "ac3"; false for any other shape.
bool has_ac3_encoder(const base::JsonValue& encoder_list);
bool has_ac3_encoder(const mpv::MpvApi& api);

// The info line of a started player: mpv started version="<mpv>" ffmpeg=<ffmpeg>,
// each version empty when absent.
std::string mpv_started_text(const std::optional<std::string>& mpv_version,
                             const std::optional<std::string>& ffmpeg_version);

// Where the thumbnail engine looks for FFmpeg first: the folder of the libmpv
// file (the empty path for a bare file name, made absolute when relative);
// nothing for a path that has no parent, such as "/".
std::optional<std::vector<std::filesystem::path>> ffmpeg_search_dirs(const std::filesystem::path& library_path);

}  // namespace palomerine::core::embedded
