// subtitle_file_fuzz.cpp: libFuzzer target for what the page sends with a
// subtitle file: its name (up to the first NUL of the input) and its base64
// text (the rest), read as the subtitle store reads them before it writes
// anything. Any bytes must give an extension and bytes, or an error: never a
// crash, a hang, a sanitizer report or more bytes than the text can hold.
// Built and run by scripts/fuzz.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/src/base64.h"
#include "core/src/bridge/subtitle_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view name = input.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  const std::string extension = palomerine::core::bridge::subtitle_extension(name);
  if (extension.size() > 3 || extension.size() > name.size()) __builtin_trap();
  auto decoded = palomerine::base::base64_decode(text);
  if (decoded.has_value()) {
    if (decoded.value().size() > text.size() / 4 * 3) __builtin_trap();
    // Strict decoding: one text per byte string, so the length follows.
    if (palomerine::base::base64_encoded_length(decoded.value().size()) != text.size()) __builtin_trap();
  } else {
    (void)palomerine::base::base64_error_text(decoded.error());
  }
  return 0;
}
