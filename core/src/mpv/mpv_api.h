// mpv_api.h: `MpvApi`, the shared record of one libmpv instance: the entry
// points found in the library, the library itself, the mpv handle and what
// this libmpv offers (`MpvCompat`). The player, its two threads, the video
// surface and main-thread callers each hold a reference; every libmpv call
// goes through one. The record never changes once shared, and the last
// holder to let go destroys the instance and then closes the library
// (`drop_mpv_api`), on whichever thread that happens. The library stays
// mapped after that close (see pin_library): libmpv's code may still run.
//
// It brings in libmpv's header: the mpv, render and player folders include it, the external player through theirs.
#pragma once

#include <mpv/client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/src/result.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/mpv/mpv_library.h"

namespace palomerine::core::mpv {

// The client entry points, typed from libmpv's own declarations.
struct MpvEntryPoints {
  decltype(&::mpv_create) create = nullptr;
  decltype(&::mpv_initialize) initialize = nullptr;
  decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
  decltype(&::mpv_set_option_string) set_option_string = nullptr;
  decltype(&::mpv_command) command = nullptr;
  decltype(&::mpv_set_property_string) set_property_string = nullptr;
  decltype(&::mpv_set_property_async) set_property_async = nullptr;
  decltype(&::mpv_get_property) get_property = nullptr;
  decltype(&::mpv_observe_property) observe_property = nullptr;
  decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
  decltype(&::mpv_wait_event) wait_event = nullptr;
  decltype(&::mpv_wakeup) wakeup = nullptr;
  decltype(&::mpv_free) free = nullptr;
  decltype(&::mpv_error_string) error_string = nullptr;

  // Not in every libmpv; null when this one lacks them.
  decltype(&::mpv_client_api_version) client_api_version = nullptr;
  // Named command arguments: "loadfile" by name works alike on libmpv
  // releases whose positional arguments differ.
  decltype(&::mpv_command_node) command_node = nullptr;
  // Gives back what a command's result node holds; found with mpv_command_node.
  decltype(&::mpv_free_node_contents) free_node_contents = nullptr;
  std::int64_t (*get_time_ns)(mpv_handle*) = nullptr;  // client API 2.2 and later
};

// The fourteen client entry points, in the order they are looked up.
inline constexpr std::string_view kClientEntryPointNames[] = {
    "mpv_create",           "mpv_initialize",          "mpv_terminate_destroy",  "mpv_set_option_string",
    "mpv_command",          "mpv_set_property_string", "mpv_set_property_async", "mpv_get_property",
    "mpv_observe_property", "mpv_request_log_messages", "mpv_wait_event",        "mpv_wakeup",
    "mpv_free",             "mpv_error_string",
};

// An opened libmpv whose entry points are all found; no instance yet.
struct LoadedMpv {
  Library library;
  MpvEntryPoints fn;
};

// Opens the library at `path` and looks up the fourteen client entry points in
// order, then the optional ones. Fails with the open failure text, or with
// missing_symbol_error for the first entry point that is missing (the library
// is closed again and the rest are not looked up). An entry point the loader
// finds with a null address counts as missing: it could never be called.
base::Result<LoadedMpv, std::string> load_mpv(std::string_view path);

class MpvApi {
 public:
  // Takes the library and an mpv instance on which mpv_initialize succeeded.
  MpvApi(LoadedMpv loaded, mpv_handle* handle);
  // drop_mpv_api: mpv_terminate_destroy on the instance, then dlclose.
  ~MpvApi();
  MpvApi(const MpvApi&) = delete;
  MpvApi& operator=(const MpvApi&) = delete;

  const MpvEntryPoints& fn() const { return fn_; }
  // The loaded library, for entry points looked up by other parts.
  void* library() const { return library_.get(); }
  mpv_handle* handle() const { return handle_; }
  const MpvCompat& compat() const { return compat_; }
  // Filled once by the creator, which probes the instance through the record
  // itself before sharing it; holders see a const record and cannot change it.
  void set_compat(MpvCompat compat) { compat_ = std::move(compat); }

 private:
  Library library_;  // closed last, after the instance is gone
  MpvEntryPoints fn_;
  mpv_handle* handle_;
  MpvCompat compat_;
};

using SharedMpvApi = std::shared_ptr<const MpvApi>;

}  // namespace palomerine::core::mpv
