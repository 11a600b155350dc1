// thumbs_log.h: the log target of the thumbnail engine's records.
#pragma once

#include <string_view>

namespace palomerine::thumbs {

inline constexpr std::string_view kThumbsLogTarget = "thumbnails";

}  // namespace palomerine::thumbs
