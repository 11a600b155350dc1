#include "app/src/shell/gtk_start.h"

#include <gtk/gtk.h>

#include <clocale>
#include <cstdlib>

#include "app/src/platform/linux/fatal_exit.h"
#include "app/src/platform/linux/application_id.h"
#include "app/src/shell/main_slots.h"
#include "base/src/utf8.h"

namespace palomerine::app::shell {
namespace {

constexpr const char* kApplicationName = "Palomerine";
constexpr const char* kRendererVariable = "GSK_RENDERER";

void choose_renderer() {
  // A value that is not text counts as unset and is replaced.
  const char* current = std::getenv(kRendererVariable);
  const bool set = current && base::is_valid_utf8(current);
  if (const auto value = renderer_override(gtk_get_minor_version(), set)) {
    ::setenv(kRendererVariable, value->c_str(), 1);
  }
}

}  // namespace

std::optional<std::string> renderer_override(unsigned minor, bool variable_set) {
  if (variable_set || minor < 16) return std::nullopt;
  return minor < 18 ? "ngl" : "opengl";
}

void start_gtk() {
  mark_main_thread();
  // The names are the process's; a second window run in one process keeps them.
  static const bool named = [] {
    g_set_prgname(platform::kApplicationId);
    g_set_application_name(kApplicationName);
    return true;
  }();
  (void)named;
  choose_renderer();
  const char* reason = nullptr;
  if (!gtk_init_check()) {
    reason = "Failed to initialize GTK";
  } else if (!g_main_context_acquire(g_main_context_default())) {
    reason = "Failed to acquire default main context";
  } else if (!gtk_is_initialized()) {
    reason = "GTK was not actually initialized";
  }
  if (reason) platform::exit_with_fatal_log(std::string("could not start GTK: ") + reason);
  // GTK set the locale from the environment; numbers in text stay C.
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace palomerine::app::shell
