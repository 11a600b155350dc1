// download_paths.h: the one rule through which every path of a download job
// is checked and joined under the job's folder, and the name of the temporary
// file a download is written to until it is complete. The page chooses these
// paths, so the rule keeps the result below the folder, refuses names that
// are not usable as file names on common file systems and admits only the
// media, subtitle, picture and metadata files that downloads consist of.
// Pure functions: neither touches the file system. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.h"

namespace palomerine::core::downloads {

// Longest name, in bytes of UTF-8, that every common file system takes.
constexpr std::size_t kMaxDownloadNameBytes = 200;

// `base` followed by the names of `relative` ("/" separated; empty and "."
// parts after the first are skipped). Errors, the first met from the left:
//   "<relative> is not a relative path"  a leading "/", a leading ".", any ".."
//   "<name> is not a usable name"        too long, ends in a space or a dot,
//                                        a control character, one of <>:"/\|?*,
//                                        or a device name such as CON or lpt1
//   "<relative> is not a media file"     no name at all, or the last name's
//                                        extension is not a listed one
// `base` is used as it is and never tested, so the verdict never depends on it.
base::Result<std::filesystem::path, std::string> join_download_path(const std::filesystem::path& base,
                                                                    std::string_view relative);

// The names that `join_download_path` appends to the folder, in order; the
// same rule and the same errors.
base::Result<std::vector<std::string>, std::string> download_path_names(std::string_view relative);

// Where `path` is written until it is complete: its file name followed by
// ".part", in the same folder.
std::filesystem::path part_path(const std::filesystem::path& path);

}  // namespace palomerine::core::downloads
