// mpv_library.cpp: dlopen and dlsym with the loader's own error texts.
#include "core/src/mpv/mpv_library.h"

#include "base/src/utf8.h"
#include "core/src/mpv/mpv_text.h"

namespace palomerine::core::mpv {
namespace {

// dlerror's text, copied before any other loader call can replace it.
std::optional<std::string> take_loader_error() {
  const char* text = dlerror();
  if (!text) return std::nullopt;
  return base::to_valid_utf8(text);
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

base::Result<Library, LoaderFailure> open_library(std::string_view path) {
  const std::optional<std::string> c_path = loader_c_string(path);
  if (!c_path) return base::unexpected(LoaderFailure{LoaderFailure::Kind::NulInName, {}});
  void* handle = dlopen(c_path->c_str(), RTLD_LAZY);
  if (!handle) {
    if (std::optional<std::string> text = take_loader_error()) {
      return base::unexpected(LoaderFailure{LoaderFailure::Kind::OpenFailed, std::move(*text)});
    }
    return base::unexpected(LoaderFailure{LoaderFailure::Kind::OpenFailedNoReason, {}});
  }
  return Library(handle);
}

base::Result<void*, LoaderFailure> load_mpv_symbol(void* library, std::string_view name) {
  const std::optional<std::string> c_name = loader_c_string(name);
  if (!c_name) return base::unexpected(LoaderFailure{LoaderFailure::Kind::NulInName, {}});
  // An error left over from an earlier call must not pass for this lookup's.
  (void)dlerror();
  void* address = dlsym(library, c_name->c_str());
  if (!address) {
    if (std::optional<std::string> text = take_loader_error()) {
      return base::unexpected(LoaderFailure{LoaderFailure::Kind::LookupFailed, std::move(*text)});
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

std::string open_failure_text(std::string_view path, const LoaderFailure& failure) {
  std::string text = "could not load " + base::to_valid_utf8(path) + ": ";
  text += loader_failure_reason(failure);
  if (!failure.detail.empty()) text += ": " + failure.detail;
  return text;
}

std::string missing_symbol_error(std::string_view path, std::string_view symbol, const LoaderFailure& failure) {
  std::string text = base::to_valid_utf8(path) + " is missing ";
  text += symbol;
  text += ": ";
  text += loader_failure_reason(failure);
  return text;
}

std::string render_symbol_error(std::string_view symbol, const LoaderFailure& failure) {
  std::string text = "libmpv is missing ";
  text += symbol;
  text += ": ";
  text += loader_failure_reason(failure);
  return text;
}

}  // namespace palomerine::core::mpv
