// mpv_library.h: opening libmpv at run time and looking up its entry points.
// The program never links libmpv: the shell picks the file, and every function
// the player calls is found by name. Also the failure texts of the loader.
// Any thread; the player's creation (main thread) and the video surface use it.
#pragma once

#include <dlfcn.h>

#include <string>
#include <string_view>

#include "base/src/owned.h"
#include "base/src/result.h"

namespace palomerine::core::mpv {

// A loaded library; dropping it closes it (dlclose's result is of no use then).
using Library = base::Owned<void, dlclose>;

// Why opening or a lookup failed. It becomes text at once and is never kept.
struct LoaderFailure {
  enum class Kind {
    OpenFailed,          // "dlopen failed", the loader's text as detail
    OpenFailedNoReason,  // "dlopen failed, but system did not report the error"
    LookupFailed,        // "dlsym failed", the loader's text as detail
    NulInName,           // "interior zero element in parameter"
  };
  Kind kind;
  std::string detail;  // the loader's text (lossy UTF-8), when the kind has one
};

// The reason text of the failure, without its detail.
std::string_view loader_failure_reason(const LoaderFailure& failure);

// Opens the library at `path` with RTLD_LAZY. A path holding a NUL byte before
// its end fails with NulInName, and the loader is not called.
base::Result<Library, LoaderFailure> open_library(std::string_view path);

// The address of `name` in `library`. A symbol the loader finds with a null
// value gives a null address, not a failure; callers that must call it decide.
base::Result<void*, LoaderFailure> load_mpv_symbol(void* library, std::string_view name);

// Keeps the library at `path`, already open, mapped until the process ends;
// later dlclose calls still balance their dlopen calls but unmap nothing.
// libmpv's core thread runs detached: mpv_terminate_destroy returns once the
// core is done, while that thread may still be executing its last
// instructions inside libmpv, so unmapping the library then can crash.
void pin_library(std::string_view path);

// "could not load <path>: <reason>", followed by ": <detail>" when there is one.
std::string open_failure_text(std::string_view path, const LoaderFailure& failure);

// "<path> is missing <symbol>: <reason>"; the loader's detail is not shown.
std::string missing_symbol_error(std::string_view path, std::string_view symbol, const LoaderFailure& failure);

// "libmpv is missing <symbol>: <reason>", for the render entry points.
std::string render_symbol_error(std::string_view symbol, const LoaderFailure& failure);

}  // namespace palomerine::core::mpv
