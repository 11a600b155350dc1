// runtime_libraries.h: the libraries the program opens by name at run time
// instead of linking them: libmpv for the player, FFmpeg's libavcodec and
// libavutil for the thumbnail decoder, and libglvnd's libEGL and libGL for
// the video area's GL entry points. Their loaders take the names from here,
// and so does the build step that writes the licence index, which lists these
// beside the libraries the program links. Constant data; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace palomerine::base {

inline constexpr std::string_view kLibmpvFileName = "libmpv.so.2";
inline constexpr const char* kEglFileName = "libEGL.so.1";
inline constexpr const char* kGlFileName = "libGL.so.1";

// The FFmpeg releases whose libavcodec the thumbnail engine takes, by major
// version. libavutil's major is always libavcodec's minus two.
inline constexpr int kNewestAvcodecMajor = 66;
inline constexpr int kOldestAvcodecMajor = 59;

// "libavcodec.so.<major>", and the libavutil of the same release.
std::string avcodec_file_name(int avcodec_major);
std::string avutil_file_name(int avcodec_major);

// Every name above, FFmpeg's for each release, newest first.
std::vector<std::string> runtime_library_names();

}  // namespace palomerine::base
