// fake_portal.cpp: a stand-in for the desktop's settings portal on a private
// session bus, for the start-up tests of the clock preference. It owns
// "org.freedesktop.portal.Desktop", answers ReadOne and Read the way it is
// told, runs the command after "--" once the name is owned, and exits with
// that command's status.
//
//   app_fake_portal --read-one MODE --read MODE [--record FILE] -- COMMAND...
//
// MODE: "unknown" (answers that the method does not exist), "silent" (never
// answers), "s:TEXT" (a string), "o:PATH" (an object path), "i:N" (an int32),
// "vs:TEXT" (a string inside one more variant, as Read answers). The answer
// is wrapped in the reply's "(v)". Each call's method name is appended as a
// line to FILE.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "</interface></node>";

struct Fake {
  std::string read_one = "unknown";
  std::string read = "unknown";
  std::string record;
  std::vector<char*> command;
  std::vector<GDBusMethodInvocation*> unanswered;  // "silent" calls, answered at exit
  GMainLoop* loop = nullptr;
  int status = 2;
};

GVariant* value_of(const std::string& mode) {
  const std::string text = mode.substr(mode.find(':') + 1);
  if (mode.starts_with("s:")) return g_variant_new_string(text.c_str());
  if (mode.starts_with("o:")) return g_variant_new_object_path(text.c_str());
  if (mode.starts_with("i:")) return g_variant_new_int32(std::atoi(text.c_str()));
  if (mode.starts_with("vs:")) return g_variant_new_variant(g_variant_new_string(text.c_str()));
  return nullptr;
}

void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* fake = static_cast<Fake*>(data);
  if (!fake->record.empty()) {
    if (FILE* file = std::fopen(fake->record.c_str(), "a")) {
      std::fprintf(file, "%s\n", method);
      std::fclose(file);
    }
  }
  const char* name_space = nullptr;
  const char* key = nullptr;
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  if (std::string(name_space) != "org.gnome.desktop.interface" || std::string(key) != "clock-format") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such key");
    return;
  }
  const std::string& mode = std::string(method) == "ReadOne" ? fake->read_one : fake->read;
  if (mode == "silent") {
    fake->unanswered.push_back(invocation);  // the caller's time-out ends the call
    return;
  }
  GVariant* value = value_of(mode);
  if (value == nullptr) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "No such method");
    return;
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

void on_command_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* fake = static_cast<Fake*>(data);
  auto* process = G_SUBPROCESS(source);
  if (g_subprocess_wait_finish(process, result, nullptr) && g_subprocess_get_if_exited(process)) {
    fake->status = g_subprocess_get_exit_status(process);
  }
  g_main_loop_quit(fake->loop);
}

void on_name_acquired(GDBusConnection*, const char*, gpointer data) {
  auto* fake = static_cast<Fake*>(data);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(fake->command.data(), G_SUBPROCESS_FLAGS_NONE, &error);
  if (process == nullptr) {
    std::fprintf(stderr, "fake portal: %s\n", error->message);
    g_error_free(error);
    g_main_loop_quit(fake->loop);
    return;
  }
  g_subprocess_wait_async(process, nullptr, on_command_done, fake);
  g_object_unref(process);
}

void on_name_lost(GDBusConnection*, const char*, gpointer data) {
  std::fprintf(stderr, "fake portal: could not own the portal's name\n");
  g_main_loop_quit(static_cast<Fake*>(data)->loop);
}

}  // namespace

int main(int argc, char** argv) {
  Fake fake;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (i + 1 >= argc) return 2;
    if (arg == "--read-one") fake.read_one = argv[++i];
    else if (arg == "--read") fake.read = argv[++i];
    else if (arg == "--record") fake.record = argv[++i];
    else return 2;
  }
  for (++i; i < argc; ++i) fake.command.push_back(argv[i]);
  if (fake.command.empty()) return 2;
  fake.command.push_back(nullptr);

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "fake portal: %s\n", error->message);
    return 2;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  const guint object = g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                                        node->interfaces[0], &vtable, &fake, nullptr, nullptr);
  fake.loop = g_main_loop_new(nullptr, FALSE);
  const guint name = g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop",
                                                  G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                                                  on_name_lost, &fake, nullptr);
  g_main_loop_run(fake.loop);

  // Everything is released, so sanitized test runs see no leak here.
  for (GDBusMethodInvocation* invocation : fake.unanswered) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NoReply", "too late");
  }
  g_bus_unown_name(name);
  g_dbus_connection_unregister_object(bus, object);
  g_main_loop_unref(fake.loop);
  g_dbus_node_info_unref(node);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return fake.status;
}
