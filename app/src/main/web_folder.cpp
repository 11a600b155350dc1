/*
 * Finds the folder with the web app's index.html: the candidates are listed in order of
 * preference, the list is probed for the first usable one, and the same list fills the fatal
 * message when none is.
 */
#include "app/src/main/web_folder.h"

#include <system_error>

#include "base/src/utf8.h"

namespace palomerine::app {

std::vector<std::filesystem::path> web_folder_candidates(const std::optional<std::string>& web_dir,
                                                         const std::optional<std::string>& web_dir_variable,
                                                         const std::optional<std::filesystem::path>& executable_dir) {
  std::vector<std::filesystem::path> candidates;
  if (web_dir) candidates.emplace_back(*web_dir);
  // Tested for presence, not content: an empty string still adds a candidate, and it is probed
  // before the executable's folders.
  if (web_dir_variable) candidates.emplace_back(*web_dir_variable);
  if (executable_dir) {
    candidates.push_back(*executable_dir / "web");
    candidates.push_back(*executable_dir / "../Resources/web");
  }
  return candidates;
}

std::optional<std::filesystem::path> find_web_folder(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& folder : candidates) {
    // With an error code the check does not throw: a folder that is missing or cannot be read
    // counts as no match and the search goes on.
    std::error_code ignored;
    // An empty candidate stands for the working folder; joining keeps it relative.
    if (std::filesystem::is_regular_file(folder / "index.html", ignored)) return folder;
  }
  return std::nullopt;
}

std::string web_folder_missing_message(const std::vector<std::filesystem::path>& candidates) {
  std::string message =
      "The web app was not found. Build it with `pnpm -F @palomerine/web build:standalone`. Looked in:\n";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) message += '\n';
    message += base::to_valid_utf8(candidates[i].native());
  }
  return message;
}

}  // namespace palomerine::app
