// Checks the session that tests/rig/gui-session provides to the GUI tests:
// an X display, a window manager that manages it, and a private session bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "tests/rig/process.h"

namespace palomerine::rig {
namespace {

using namespace std::chrono_literals;

std::string xprop(std::vector<std::string> args) {
  args.insert(args.begin(), "xprop");
  CommandResult r = run_command(args, 10s);
  EXPECT_TRUE(r.ok()) << describe_command(args, r);
  return r.out;
}

TEST(GuiSession, HasDisplayWindowManagerAndSessionBus) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no DISPLAY: run under tests/rig/gui-session";

  // The manager announces itself through a check window on the root, and the
  // check window carries its name; a stale root property would name no window.
  std::smatch m;
  std::string check = xprop({"-root", "_NET_SUPPORTING_WM_CHECK"});
  ASSERT_TRUE(std::regex_search(check, m, std::regex("window id # (0x[0-9a-f]+)"))) << check;
  std::string name = xprop({"-id", m[1], "_NET_WM_NAME"});
  EXPECT_NE(name.find("\"Openbox\""), std::string::npos) << name;

  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(bus && *bus) << "no DBUS_SESSION_BUS_ADDRESS";
  std::vector<std::string> ping = {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                   "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"};
  CommandResult r = run_command(ping, 10s);
  EXPECT_TRUE(r.ok()) << describe_command(ping, r);
}

}  // namespace
}  // namespace palomerine::rig
