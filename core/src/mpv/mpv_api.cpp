// mpv_api.cpp: the entry-point lookups and the release of the instance.
#include "core/src/mpv/mpv_api.h"

#include <iterator>
#include <utility>

namespace palomerine::core::mpv {
namespace {

// Each field gets its own instantiation, so entry points of different function types share one
// plain signature and fit in one table. The cast takes its target type from the field, so the two
// cannot disagree.
template <auto Field>
void store(MpvEntryPoints& fn, void* address) {
  fn.*Field = reinterpret_cast<std::remove_reference_t<decltype(fn.*Field)>>(address);
}

// One row per client entry point, in kClientEntryPointNames' order.
using Store = void (*)(MpvEntryPoints&, void*);
constexpr Store kClientStores[] = {
    store<&MpvEntryPoints::create>,
    store<&MpvEntryPoints::initialize>,
    store<&MpvEntryPoints::terminate_destroy>,
    store<&MpvEntryPoints::set_option_string>,
    store<&MpvEntryPoints::command>,
    store<&MpvEntryPoints::set_property_string>,
    store<&MpvEntryPoints::set_property_async>,
    store<&MpvEntryPoints::get_property>,
    store<&MpvEntryPoints::observe_property>,
    store<&MpvEntryPoints::request_log_messages>,
    store<&MpvEntryPoints::wait_event>,
    store<&MpvEntryPoints::wakeup>,
    store<&MpvEntryPoints::free>,
    store<&MpvEntryPoints::error_string>,
};
// Only the counts are compared: two swapped rows would still compile and put an address under the
// wrong function type. Row 2, for one, must stay terminate_destroy, because name 2 is
// "mpv_terminate_destroy".
static_assert(std::size(kClientStores) == std::size(kClientEntryPointNames));

struct OptionalEntryPoint {
  std::string_view name;
  Store store;
};
constexpr OptionalEntryPoint kOptionalEntryPoints[] = {
    {"mpv_client_api_version", store<&MpvEntryPoints::client_api_version>},
    {"mpv_command_node", store<&MpvEntryPoints::command_node>},
    {"mpv_free_node_contents", store<&MpvEntryPoints::free_node_contents>},
    {"mpv_get_time_ns", store<&MpvEntryPoints::get_time_ns>},
};

}  // namespace

base::Result<LoadedMpv, std::string> load_mpv(std::string_view path) {
  base::Result<Library, LoaderFailure> opened = open_library(path);
  if (!opened.has_value()) return base::unexpected(open_failure_text(path, opened.error()));
  // `loaded` owns the library from here, so an early return below also lets go of it. The empty
  // braces leave every entry point null.
  LoadedMpv loaded{std::move(opened).value(), {}};
  for (std::size_t i = 0; i < std::size(kClientEntryPointNames); ++i) {
    const std::string_view name = kClientEntryPointNames[i];
    base::Result<void*, LoaderFailure> address = load_mpv_symbol(loaded.library.get(), name);
    if (!address.has_value()) return base::unexpected(missing_symbol_error(path, name, address.error()));
    if (!address.value()) {
      // The lookup reported no failure of its own, so one without details is made for the message.
      return base::unexpected(missing_symbol_error(path, name, {LoaderFailure::Kind::LookupFailed, {}}));
    }
    kClientStores[i](loaded.fn, address.value());
  }
  for (const OptionalEntryPoint& entry : kOptionalEntryPoints) {
    base::Result<void*, LoaderFailure> address = load_mpv_symbol(loaded.library.get(), entry.name);
    // A failed lookup is no error: the field stays null, and callers test it first, as
    // mpv_run_loadfile does before it uses command_node.
    if (address.has_value()) entry.store(loaded.fn, address.value());
  }
  return loaded;
}

MpvApi::MpvApi(LoadedMpv loaded, mpv_handle* handle)
    : library_(std::move(loaded.library)), fn_(loaded.fn), handle_(handle) {}

// load_mpv fails without terminate_destroy, so a record built from its result can call it
// unchecked.
MpvApi::~MpvApi() {
  // The instance must be gone before its code is unmapped.
  fn_.terminate_destroy(handle_);
  library_.reset();
}

}  // namespace palomerine::core::mpv
