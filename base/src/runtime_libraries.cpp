/*
 * Derives both FFmpeg file names from libavcodec's major version.
 */
#include "base/src/runtime_libraries.h"

#include "base/src/number_text.h"

namespace palomerine::base {

std::string avcodec_file_name(int avcodec_major) { return "libavcodec.so." + integer_text(avcodec_major); }

// The argument is libavcodec's major here too: 66 gives "libavutil.so.64".
std::string avutil_file_name(int avcodec_major) { return "libavutil.so." + integer_text(avcodec_major - 2); }

std::vector<std::string> runtime_library_names() {
  std::vector<std::string> names = {std::string(kLibmpvFileName), kEglFileName, kGlFileName};
  // Both ends are included: 66 down to 59 adds eight pairs to the three fixed names.
  for (int major = kNewestAvcodecMajor; major >= kOldestAvcodecMajor; --major) {
    names.push_back(avcodec_file_name(major));
    names.push_back(avutil_file_name(major));
  }
  return names;
}

}  // namespace palomerine::base
