/*
 * Turns a "/"-separated text into a list of checked names, and that list into a path.
 * download_path_names does the splitting and judging, passing each name to is_usable_name and the
 * last one to has_media_extension; join_download_path only appends what it returns. The first
 * refusal ends the work with a text for the user. part_path stands apart and checks nothing.
 */
#include "core/src/downloads/download_paths.h"

#include <algorithm>
#include <array>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"

namespace palomerine::core::downloads {
namespace {

// These begin with a space because they are appended to the refused path or name.
constexpr std::string_view kNotRelative = " is not a relative path";
constexpr std::string_view kNotUsable = " is not a usable name";
constexpr std::string_view kNotMedia = " is not a media file";

// Video, subtitles, pictures, metadata: the same list for every kind of file.
constexpr std::array<std::string_view, 28> kMediaExtensions = {
    "mkv", "mp4", "m4v", "avi", "mov", "webm", "ts",  "m2ts", "wmv", "flv",  "mpg",  "mpeg", "ogv", "3gp",
    "srt", "vtt", "ass", "ssa", "sub", "sup",  "idx", "ttml", "jpg", "jpeg", "png", "webp", "avif", "json",
};

// Names that Windows file systems reserve for devices, whatever follows the
// first dot; a download folder may well be shared with such a system.
constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// "\" matters although only "/" separates here: "a\b.mkv" is a single name to the splitter but two
// on Windows.
constexpr std::string_view kForbiddenCharacters = "<>:\"/\\|?*";

// `name` must not be empty, since back() reads its last character; the caller skips empty parts
// first.
bool is_usable_name(std::string_view name) {
  if (name.size() > kMaxDownloadNameBytes) return false;
  if (name.back() == ' ' || name.back() == '.') return false;
  if (base::has_control_character(name)) return false;
  if (name.find_first_of(kForbiddenCharacters) != std::string_view::npos) return false;
  // Cut at the first dot, so "con.tar.mkv" gives "CON" and is refused, while "console.mkv" passes.
  const std::string stem = base::ascii_uppercase(name.substr(0, name.find('.')));
  return std::find(kDeviceNames.begin(), kDeviceNames.end(), stem) == kDeviceNames.end();
}

bool has_media_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A name that is only an extension, such as ".mkv", is refused too.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string extension = base::ascii_lowercase(name.substr(dot + 1));
  return std::find(kMediaExtensions.begin(), kMediaExtensions.end(), extension) != kMediaExtensions.end();
}

}  // namespace

base::Result<std::vector<std::string>, std::string> download_path_names(std::string_view relative) {
  auto refuse = [](std::string_view what, std::string_view why) { return base::unexpected(std::string(what) += why); };
  if (relative.starts_with('/')) return refuse(relative, kNotRelative);
  std::vector<std::string> names;
  std::size_t start = 0;
  // "<=" allows a last, empty part after a trailing "/". "Show//./e1.mkv" gives "Show" and
  // "e1.mkv"; an empty text gives no names and is refused below.
  while (start <= relative.size()) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view segment = relative.substr(start, end - start);
    // Refused rather than resolved, even where the result would stay below the folder, as in
    // "a/../b.mkv".
    if (segment == "..") return refuse(relative, kNotRelative);
    if (segment == ".") {
      if (start == 0) return refuse(relative, kNotRelative);
    } else if (!segment.empty()) {
      if (!is_usable_name(segment)) return refuse(segment, kNotUsable);
      names.emplace_back(segment);
    }
    start = end + 1;
  }
  if (names.empty() || !has_media_extension(names.back())) return refuse(relative, kNotMedia);
  return names;
}

base::Result<std::filesystem::path, std::string> join_download_path(const std::filesystem::path& base,
                                                                    std::string_view relative) {
  auto names = download_path_names(relative);
  if (!names.has_value()) return base::unexpected(std::move(names).error());
  std::filesystem::path joined = base;
  // No name contains "/", so "/=" can't meet an absolute path, which would replace the folder.
  for (const std::string& name : names.value()) joined /= name;
  return joined;
}

std::filesystem::path part_path(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  // Without a real file name there is nothing to extend: "a/b/" gives "a/b/.part".
  if (name.empty() || name == "." || name == "..") return path / ".part";
  std::filesystem::path out = path;
  // Appended, not exchanged for the extension, so "film.mkv" and "film.srt" keep separate part
  // files.
  out.replace_filename(name.native() + ".part");
  return out;
}

}  // namespace palomerine::core::downloads
