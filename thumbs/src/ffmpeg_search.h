// ffmpeg_search.h: where the thumbnail engine looks for FFmpeg before the
// system's own library search. The player sets it once libmpv is open (main
// thread); it counts only for a load that has not happened yet.
#pragma once

#include <filesystem>
#include <vector>

namespace palomerine::thumbs {

// Replaces the folders tried first, in order; an empty path stands for the
// system's search by bare file name.
void set_ffmpeg_search_dirs(std::vector<std::filesystem::path> dirs);

}  // namespace palomerine::thumbs
