// placement_fuzz.cpp: libFuzzer target for the reader of "window.json". Any
// bytes must give a placement or an error, the opening window a size within
// bounds, and a placement read back from what the writer makes of it must be
// the same record. Built and run by
// scripts/fuzz.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/src/placement/placement.h"

namespace placement = palomerine::app::placement;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = placement::parse_placement(text);
  const placement::OpeningWindow window =
      placement::opening_window(read.has_value() ? std::optional(read.value()) : std::nullopt);
  if (window.width < placement::kMinWidth || window.width > placement::kMaxWidth) __builtin_trap();
  if (window.height < placement::kMinHeight || window.height > placement::kMaxHeight) __builtin_trap();
  if (!read.has_value()) return 0;
  auto again = placement::parse_placement(placement::placement_json(read.value()));
  if (!again.has_value()) __builtin_trap();
  if (!(again.value() == read.value())) __builtin_trap();
  return 0;
}
