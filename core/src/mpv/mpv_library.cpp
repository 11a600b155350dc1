// mpv_library.cpp: the failure texts of opening libmpv and of its lookups.
#include "core/src/mpv/mpv_library.h"

#include "base/src/utf8.h"

namespace palomerine::core::mpv {

// The path is turned into valid UTF-8 before it is joined in, so a file name of arbitrary bytes
// still gives a readable text.
std::string open_failure_text(std::string_view path, const LoaderFailure& failure) {
  std::string text = "could not load " + base::to_valid_utf8(path) + ": ";
  text += base::loader_failure_reason(failure);
  if (!failure.detail.empty()) text += ": " + failure.detail;
  return text;
}

std::string missing_symbol_error(std::string_view path, std::string_view symbol, const LoaderFailure& failure) {
  return base::missing_symbol_text(path, symbol, failure);
}

// The fixed word "libmpv" takes the place of the path, which this signature does not carry.
std::string render_symbol_error(std::string_view symbol, const LoaderFailure& failure) {
  return base::missing_symbol_text("libmpv", symbol, failure);
}

}  // namespace palomerine::core::mpv
