// licences_fuzz.cpp: libFuzzer target for the readers of the licence files
// (the library index and the package list). Any bytes must give a record or
// nothing: never a crash, a hang or a sanitizer report. Built and run by
// scripts/fuzz.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/src/licenses/licence_files.h"

namespace licenses = palomerine::core::licenses;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto index = licenses::parse_index(text)) {
    for (const auto& entry : index->libraries) {
      if (entry.name.size() > size) __builtin_trap();
    }
  }
  if (auto about = licenses::parse_about(text)) {
    for (const auto& licence : about->licenses) {
      if (licence.text.size() > size) __builtin_trap();
    }
  }
  return 0;
}
