// mpv_library.h: libmpv's side of the run-time loader (base/src/shared_library.h):
// the lookup of one entry point and the failure texts of the player's creation
// and of the video surface. Any thread; the player's creation (main thread)
// and the video surface use it.
#pragma once

#include <string>
#include <string_view>

#include "base/src/result.h"
#include "base/src/shared_library.h"

namespace palomerine::core::mpv {

using Library = base::SharedLibrary;
using base::LoaderFailure;
using base::open_library;
using base::pin_library;

// The address of `name` in libmpv; see base::load_symbol.
inline base::Result<void*, LoaderFailure> load_mpv_symbol(void* library, std::string_view name) {
  return base::load_symbol(library, name);
}

// "could not load <path>: <reason>", followed by ": <detail>" when there is one.
std::string open_failure_text(std::string_view path, const LoaderFailure& failure);

// "<path> is missing <symbol>: <reason>"; the loader's detail is not shown.
std::string missing_symbol_error(std::string_view path, std::string_view symbol, const LoaderFailure& failure);

// "libmpv is missing <symbol>: <reason>", for the render entry points.
std::string render_symbol_error(std::string_view symbol, const LoaderFailure& failure);

}  // namespace palomerine::core::mpv
