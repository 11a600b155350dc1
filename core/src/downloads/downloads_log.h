// downloads_log.h: the log target of the downloads thread, its workers and the
// download list's store.
#pragma once

#include <string_view>

namespace palomerine::core::downloads {

inline constexpr std::string_view kDownloadsLogTarget = "palomerine_desktop_core::downloads";

}  // namespace palomerine::core::downloads
