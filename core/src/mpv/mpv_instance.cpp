// mpv_instance.cpp: creation of one libmpv instance up to the shared record.
#include "core/src/mpv/mpv_instance.h"

#include <memory>
#include <utility>

#include "base/src/log.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/mpv/mpv_text.h"

namespace palomerine::core::mpv {
namespace {

// An instance not yet handed to an `MpvApi`: destroyed if creation stops.
class PendingInstance {
 public:
  PendingInstance(decltype(&::mpv_terminate_destroy) destroy, mpv_handle* handle)
      : destroy_(destroy), handle_(handle) {}
  ~PendingInstance() {
    if (handle_) destroy_(handle_);
  }
  PendingInstance(const PendingInstance&) = delete;
  PendingInstance& operator=(const PendingInstance&) = delete;
  mpv_handle* get() const { return handle_; }
  mpv_handle* release() { return std::exchange(handle_, nullptr); }

 private:
  decltype(&::mpv_terminate_destroy) destroy_;
  mpv_handle* handle_;
};

// Sets the options in order; the failure text ends creation (a NUL byte).
base::Failure set_options(const MpvEntryPoints& fn, mpv_handle* handle, std::span<const MpvAssignment> options) {
  for (const MpvAssignment& option : options) {
    const std::optional<std::string> name = mpv_c_string(option.name);
    if (!name) return nul_byte_error(option.name);
    const std::optional<std::string> value = mpv_c_string(option.value);
    if (!value) return nul_byte_error(option.value);
    const int status = fn.set_option_string(handle, name->c_str(), value->c_str());
    if (status < 0) {
      LOG_WARN(kMpvLogTarget,
               "mpv option " + option.name + "=" + option.value + ": " + mpv_error_text(fn.error_string, status));
    }
  }
  return {};
}

}  // namespace

base::Result<SharedMpvApi, std::string> start_mpv(std::string_view path, std::span<const MpvAssignment> options) {
  base::Result<LoadedMpv, std::string> loaded = load_mpv(path);
  if (!loaded.has_value()) return base::unexpected(std::move(loaded).error());
  // Declared after `loaded`, so an instance is always destroyed before its
  // library is closed.
  const MpvEntryPoints fn = loaded.value().fn;
  PendingInstance instance(fn.terminate_destroy, fn.create());
  if (!instance.get()) return base::unexpected(std::string("mpv_create failed"));
  // From here on a core thread of libmpv exists, which may outlive its
  // destruction by a few instructions.
  pin_library(path);
  if (base::Failure failure = set_options(fn, instance.get(), options)) return base::unexpected(std::move(*failure));
  if (const int status = fn.initialize(instance.get()); status < 0) {
    return base::unexpected(mpv_error_text(fn.error_string, status));
  }
  auto api = std::make_shared<MpvApi>(std::move(loaded).value(), instance.release());
  api->set_compat(probe_mpv_compat(*api));
  return SharedMpvApi(std::move(api));
}

}  // namespace palomerine::core::mpv
