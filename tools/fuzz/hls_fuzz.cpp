// hls_fuzz: the master playlist reader on arbitrary text, with and without a
// default audio id taken from the input's first line. Every input must end in
// an address or none; the sanitizers catch the rest. Built with clang's
// libFuzzer (see scripts/fuzz).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/src/youtube/hls_playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace palomerine::core::youtube;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)hls_play_address(text, std::nullopt);
  const std::size_t end = text.find('\n');
  (void)hls_play_address(text, std::string(text.substr(0, end)));
  for (const auto& [key, value] : parse_hls_attributes(text)) {
    // Every piece lies inside the input.
    if (key.data() < text.data() || key.data() + key.size() > text.data() + text.size()) __builtin_trap();
    if (value.data() < text.data() || value.data() + value.size() > text.data() + text.size()) __builtin_trap();
  }
  return 0;
}
