#include "app/src/platform/linux/clock_preference.h"

#include <gio/gio.h>
#include <langinfo.h>
#include <locale.h>

#include <type_traits>

#include "app/src/platform/linux/glib_owned.h"
#include "base/src/owned.h"
#include "base/src/utf8.h"

namespace palomerine::app::platform {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.gnome.desktop.interface";
constexpr const char* kClockKey = "clock-format";
// Start-up waits for the portal; a desktop that answers later is not asked again.
constexpr int kPortalTimeoutMs = 1000;


void free_locale(locale_t locale) { freelocale(locale); }

Hours24 hours24_of_setting(GVariant* value) {
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) && !g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH) &&
      !g_variant_is_of_type(value, G_VARIANT_TYPE_SIGNATURE)) {
    return std::nullopt;
  }
  const std::string_view text = g_variant_get_string(value, nullptr);
  if (text == "24h") return true;
  if (text == "12h") return false;
  return std::nullopt;
}

// The setting in a reply "(v)"; `extra_variants` more levels of "v" around it.
Hours24 hours24_of_reply(GVariant* reply, int extra_variants) {
  if (!g_variant_is_container(reply) || g_variant_n_children(reply) < 1) return std::nullopt;
  GVariantPtr value(g_variant_get_child_value(reply, 0));
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) return std::nullopt;
  value.reset(g_variant_get_variant(value.get()));
  for (int i = 0; i < extra_variants; ++i) {
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) return std::nullopt;
    value.reset(g_variant_get_variant(value.get()));
  }
  return hours24_of_setting(value.get());
}

GVariantPtr call_settings(GDBusConnection* bus, const char* method, GErrorPtr& error) {
  GError* raw = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, kSettingsInterface, method,
                                               g_variant_new("(ss)", kNamespace, kClockKey), nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, &raw));
  error.reset(raw);
  return reply;
}

// The portal's "clock-format" setting of "org.gnome.desktop.interface":
// "24h" is true, "12h" false. Asks ReadOne and, when the portal does not know
// that method (portals before 1.18 lack it), the older Read, whose answer is
// wrapped in one more variant. None when there is no session bus, no portal,
// no answer within the time-out or any other value.
Hours24 portal_clock_preference() {
  GRef<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return std::nullopt;
  GErrorPtr error;
  GVariantPtr reply = call_settings(bus.get(), "ReadOne", error);
  if (reply) return hours24_of_reply(reply.get(), 0);
  if (!g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) return std::nullopt;
  reply = call_settings(bus.get(), "Read", error);
  if (!reply) return std::nullopt;
  return hours24_of_reply(reply.get(), 1);
}

}  // namespace

std::string_view hours24_text(Hours24 value) {
  if (!value) return "undefined";
  return *value ? "true" : "false";
}

bool hours24_from_time_format(std::string_view time_format) {
  for (std::string_view twelve_hour : {"%I", "%l", "%r"}) {
    if (time_format.find(twelve_hour) != std::string_view::npos) return false;
  }
  return true;
}

Hours24 locale_clock_preference() {
  const base::Owned<std::remove_pointer_t<locale_t>, free_locale> locale(newlocale(LC_TIME_MASK, "", nullptr));
  if (!locale) return std::nullopt;
  const char* format = nl_langinfo_l(T_FMT, locale.get());
  return hours24_from_time_format(base::to_valid_utf8(format ? format : ""));
}

Hours24 clock_preference() {
  if (const Hours24 portal = portal_clock_preference()) return portal;
  return locale_clock_preference();
}

}  // namespace palomerine::app::platform
