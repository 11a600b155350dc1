// shared_library.h: system libraries opened at run time by file name (libmpv,
// FFmpeg, EGL and GLX), their entry points looked up by name, and the texts
// of the loader's failures. Any thread; the loader itself is thread-safe, but
// dlerror's text belongs to the calling thread, so a failure is read at once.
#pragma once

#include <dlfcn.h>

#include <string>
#include <string_view>

#include "base/src/owned.h"
#include "base/src/result.h"

namespace palomerine::base {

// A loaded library; dropping it closes it (dlclose's result is of no use then).
// release() keeps it loaded for the rest of the process.
using SharedLibrary = Owned<void, dlclose>;

// Why opening or a lookup failed. Callers turn it into text at once.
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

// A library path or symbol name as a C string for the loader: one NUL at the
// very end is taken as the terminator already there; a NUL anywhere else
// gives nothing.
std::optional<std::string> loader_c_string(std::string_view text);

// Opens the library at `path` (a file name alone leaves the search to the
// dynamic linker) with lazy binding and local scope. A path holding a NUL
// byte before its end fails with NulInName, and the loader is not called.
Result<SharedLibrary, LoaderFailure> open_library(std::string_view path);

// The address of `name` in `library`. A symbol the loader finds with a null
// value gives a null address, not a failure; callers that must call it decide.
Result<void*, LoaderFailure> load_symbol(void* library, std::string_view name);

// Keeps the library at `path`, already open, mapped until the process ends;
// later dlclose calls still balance their dlopen calls but unmap nothing. For
// libraries whose own threads may still run their code after the last close.
void pin_library(std::string_view path);

// "<owner> is missing <symbol>: <reason>"; the loader's detail is not shown.
// The owner is the library's path or a name such as "libmpv" or "FFmpeg".
std::string missing_symbol_text(std::string_view owner, std::string_view symbol, const LoaderFailure& failure);

}  // namespace palomerine::base
