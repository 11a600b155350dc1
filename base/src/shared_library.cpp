// shared_library.cpp: dlopen and dlsym with the loader's own error texts.
#include "base/src/shared_library.h"

#include "base/src/utf8.h"

namespace palomerine::base {
namespace {

// dlerror's text, copied before any other loader call can replace it.
std::optional<std::string> take_loader_error() {
  const char* text = dlerror();
  if (!text) return std::nullopt;
  return to_valid_utf8(text);
}

}  // namespace

std::string_view loader_failure_reason(const LoaderFailure& failure) {
  switch (failure.kind) {
    case LoaderFailure::Kind::OpenFailed: return "dlopen failed";
    case LoaderFailure::Kind::OpenFailedNoReason: return "dlopen failed, but system did not report the error";
    case LoaderFailure::Kind::LookupFailed: return "dlsym failed";
    case LoaderFailure::Kind::NulInName: return "interior zero element in parameter";
  }
  return "dlopen failed";
}

std::optional<std::string> loader_c_string(std::string_view text) {
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(text);
}

// The leak checker names a library by its mapping when the process ends; a
// library unmapped by then shows as "<unknown module>", and its own leaks can
// neither be told from ours nor left to the suppression file. Sanitizer
// builds therefore keep every library they open mapped.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kOpenFlags = RTLD_LAZY | RTLD_NODELETE;
#else
constexpr int kOpenFlags = RTLD_LAZY;
#endif

Result<SharedLibrary, LoaderFailure> open_library(std::string_view path) {
  const std::optional<std::string> c_path = loader_c_string(path);
  if (!c_path) return unexpected(LoaderFailure{LoaderFailure::Kind::NulInName, {}});
  void* handle = dlopen(c_path->c_str(), kOpenFlags);
  if (!handle) {
    if (std::optional<std::string> text = take_loader_error()) {
      return unexpected(LoaderFailure{LoaderFailure::Kind::OpenFailed, std::move(*text)});
    }
    return unexpected(LoaderFailure{LoaderFailure::Kind::OpenFailedNoReason, {}});
  }
  return SharedLibrary(handle);
}

Result<void*, LoaderFailure> load_symbol(void* library, std::string_view name) {
  const std::optional<std::string> c_name = loader_c_string(name);
  if (!c_name) return unexpected(LoaderFailure{LoaderFailure::Kind::NulInName, {}});
  // An error left over from an earlier call must not pass for this lookup's.
  (void)dlerror();
  void* address = dlsym(library, c_name->c_str());
  if (!address) {
    if (std::optional<std::string> text = take_loader_error()) {
      return unexpected(LoaderFailure{LoaderFailure::Kind::LookupFailed, std::move(*text)});
    }
  }
  return address;
}

void pin_library(std::string_view path) {
  const std::optional<std::string> c_path = loader_c_string(path);
  if (!c_path) return;
  // The reference this takes is never given back: the library stays for good.
  (void)dlopen(c_path->c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

std::string missing_symbol_text(std::string_view owner, std::string_view symbol, const LoaderFailure& failure) {
  std::string text = to_valid_utf8(owner) + " is missing ";
  text += symbol;
  text += ": ";
  text += loader_failure_reason(failure);
  return text;
}

}  // namespace palomerine::base
