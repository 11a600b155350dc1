/*
 * Finds the videos folder in the text of a user-directories file, taking the first usable value.
 * parse_videos_dir cuts the text into lines; videos_dir_of_line splits each at its first equals
 * sign, checks key and quotes, and undoes escapes last. An unusable line yields nothing, so a
 * later one can still supply the folder.
 */
#include "app/src/platform/linux/user_dirs.h"

#include <string>

namespace palomerine::app::platform {
namespace {

constexpr std::string_view kVideosKey = "XDG_VIDEOS_DIR";
constexpr std::string_view kHomePrefix = "$HOME/";

std::string_view trim_blanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// A backslash makes the next character literal; one at the very end has
// nothing to protect and is dropped.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      if (++i == text.size()) break;
    }
    out += text[i];
  }
  return out;
}

// The folder one line names, if it is a usable XDG_VIDEOS_DIR line.
std::optional<std::filesystem::path> videos_dir_of_line(std::string_view line, const std::filesystem::path& home) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  if (trim_blanks(line.substr(0, equals)) != kVideosKey) return std::nullopt;
  std::string_view value = trim_blanks(line.substr(equals + 1));
  // The size check refuses a lone quote, which would otherwise count as both the opening and the
  // closing one.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  // Tested before the prefix below, which would turn it into the home folder itself.
  if (value == kHomePrefix) return std::nullopt;
  if (value.starts_with(kHomePrefix)) {
    return std::filesystem::path(home.native() + "/" + unescape(value.substr(kHomePrefix.size())));
  }
  if (value.starts_with('/')) return std::filesystem::path(unescape(value));
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> parse_videos_dir(std::string_view file_text, const std::filesystem::path& home) {
  std::size_t pos = 0;
  while (pos < file_text.size()) {
    std::size_t end = file_text.find('\n', pos);
    if (end == std::string_view::npos) end = file_text.size();
    if (auto dir = videos_dir_of_line(file_text.substr(pos, end - pos), home)) return dir;
    // After a last line without a newline this is one past the size, which ends the loop.
    pos = end + 1;
  }
  return std::nullopt;
}

}  // namespace palomerine::app::platform
