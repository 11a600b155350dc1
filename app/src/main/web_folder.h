// web_folder.h: the folder of the web interface that the application scheme
// serves, searched at start-up. Main thread, at start-up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace palomerine::app {

// The folders to try, in order: `web_dir` (--web-dir), `web_dir_variable`
// (PALOMERINE_WEB_DIR, as given: an empty or relative value is relative to the
// working folder), then "web" and "../Resources/web" in `executable_dir`.
std::vector<std::filesystem::path> web_folder_candidates(const std::optional<std::string>& web_dir,
                                                         const std::optional<std::string>& web_dir_variable,
                                                         const std::optional<std::filesystem::path>& executable_dir);

// The first candidate whose "index.html" is a regular file (links followed),
// as written, not made absolute.
std::optional<std::filesystem::path> find_web_folder(const std::vector<std::filesystem::path>& candidates);

// The fatal message when no candidate has the web app; the candidates one per
// line as text.
std::string web_folder_missing_message(const std::vector<std::filesystem::path>& candidates);

}  // namespace palomerine::app
