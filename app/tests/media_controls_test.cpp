// media_controls_test.cpp: the media controls on a private session bus,
// driven by the desktop's own tools: `playerctl` lists the player, reads the
// item and sends the media keys; `gdbus` calls what playerctl does not; a
// second connection watches the signals. A taken name and a missing bus only
// warn. Each case needs its own process (ctest runs them so): GLib keeps one
// session bus per process.
#include "app/src/media/linux/media_controls.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/src/media/linux/mpris_introspection.h"
#include "app/tests/main_context.h"
#include "app/tests/media_key_text.h"
#include "tests/rig/captured_log.h"

namespace palomerine::app::media {
namespace {

using namespace std::chrono_literals;
using core::now_playing::MediaSnapshot;
using core::now_playing::media_time_from_ms;
using Strings = std::vector<std::string>;

// The media controls answer D-Bus calls from the main context of this same thread, so whatever
// waits for such an answer has to pump that context, as run_serving and pump_until do; the
// blocking calls here go only to the bus daemon. SetUp claims the process's one session bus and
// opens the watcher connection, and start() publishes the player and waits until its name is
// owned. Tests then push snapshots through updater_ and observe the outcome from outside: in
// command output, in keys_ filled by the callback, or in signals that arrive on the watcher.
struct Ran {
  bool finished = false;
  // Stays -1 unless the child exits normally, so a command that failed to start or was killed
  // can't pass for one that returned 0.
  int status = -1;
  std::string out;
};

// Runs a command while the main context keeps serving the bus, so that the
// command's calls to our object are answered.
Ran run_serving(const Strings& argv) {
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  // g_subprocess_newv finds the end of the arguments by this null. The other pointers borrow from
  // argv, which outlives the call.
  args.push_back(nullptr);
  Ran ran;
  // With stderr merged into the pipe, a tool's complaint shows up in the failed comparison instead
  // of an unexplained empty text.
  GSubprocess* child = g_subprocess_newv(
      args.data(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE), nullptr);
  if (!child) return ran;
  // Lives on this stack frame while the asynchronous read holds a pointer to it, which is why the
  // code below waits for done before it uses or leaves it.
  struct Reading {
    bool done = false;
    std::string out;
  } reading;
  g_subprocess_communicate_utf8_async(
      child, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* r = static_cast<Reading*>(data);
        gchar* out = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, nullptr);
        // The text is null when the read fails, for instance on output that is not valid UTF-8;
        // that counts as empty output.
        r->out = out ? out : "";
        g_free(out);
        r->done = true;
      },
      &reading);
  // On a timeout the child is killed, which closes its end of the pipe and lets the pending read
  // complete. The second wait is for that callback, which still writes to `reading`.
  if (!testing::pump_until([&] { return reading.done; })) {
    g_subprocess_force_exit(child);
    testing::pump_until([&] { return reading.done; });
  }
  ran.out = reading.out;
  // The exit status may be asked for only after a normal exit; a child ended by a signal has none,
  // so it leaves finished false and status -1.
  ran.finished = g_subprocess_get_if_exited(child);
  if (ran.finished) ran.status = g_subprocess_get_exit_status(child);
  g_object_unref(child);
  while (!ran.out.empty() && ran.out.back() == '\n') ran.out.pop_back();
  return ran;
}

// A session bus of this test's own; the process's bus address points at it.
class PrivateBus {
 public:
  // The daemon prints its address on descriptor 1, the pipe, so reading one line both learns the
  // address and waits until the daemon has got that far. Without forking it stays our direct
  // child, and the destructor's kill reaches the bus itself. If it doesn't start or prints
  // nothing, the address stays empty, which SetUp checks.
  PrivateBus() {
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    daemon_ = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
    if (!daemon_) return;
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
    if (line) address_ = line;
    g_free(line);
    g_object_unref(lines);
    // Has to happen before anything in this process asks for the session bus, since GLib keeps the
    // first connection. Child processes inherit the variable, so playerctl and gdbus reach the
    // same bus.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
  }
  ~PrivateBus() {
    if (!daemon_) return;
    g_subprocess_force_exit(daemon_);
    g_subprocess_wait(daemon_, nullptr, nullptr);
    g_object_unref(daemon_);
  }
  const std::string& address() const { return address_; }

  // A connection of its own, apart from the process's session bus.
  GDBusConnection* connect() const {
    // The message bus flag makes GLib introduce the connection to the daemon and obtain a unique
    // name, without which the daemon would not serve its calls. The caller owns the returned
    // reference; a failure gives null.
    return g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }

 private:
  GSubprocess* daemon_ = nullptr;
  std::string address_;
};

// Asks the daemon, not the player, so it may block without the main context running. A failed call
// counts as not owned, and a polling caller simply asks again.
bool name_has_owner(GDBusConnection* connection) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", kMprisBusName), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return false;
  // The "b" format writes a whole gboolean, which is an int; a C++ bool here would be too small
  // for it.
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// GLib keeps one session bus per process; a second case in the same process
// would find the first one's.
bool first_bus_of_process() {
  static bool used = false;
  // Stores true and returns the old value, negated: the first call gives true, later calls give
  // false.
  return !std::exchange(used, true);
}

// bus_ is constructed with the fixture, so the bus address is in place before SetUp runs. Members
// are destroyed in reverse order, so updater_ goes before the daemon is stopped.
class MediaControlsOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!first_bus_of_process()) GTEST_SKIP() << "needs a process of its own; run it through ctest";
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
    watcher_ = bus_.connect();
    ASSERT_NE(watcher_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a skip or a failed assertion in SetUp, when there may be no watcher
    // yet.
    if (watcher_) g_object_unref(watcher_);
  }

  void start() {
    updater_ = start_media_controls([this](core::bridge::MediaKey key) { keys_.push_back(testing::media_key_text(key)); });
    ASSERT_TRUE(updater_);
    // The name is acquired asynchronously. Without this wait, a command started right away might
    // not find the player.
    ASSERT_TRUE(testing::pump_until([&] { return name_has_owner(watcher_); }));
  }

  Ran playerctl(Strings args) {
    args.insert(args.begin(), {"playerctl", "--player=palomerine"});
    return run_serving(args);
  }

  PrivateBus bus_;
  GDBusConnection* watcher_ = nullptr;
  core::now_playing::MprisUpdater updater_;
  Strings keys_;
};

// playing keeps its default, so the item is paused: the tests read "Paused" and a position that
// stands still while commands run. Times are given in milliseconds, while the bus carries
// microseconds: 5,400,000 becomes 5400000000.
MediaSnapshot film() {
  MediaSnapshot s;
  s.title = "Film";
  s.subtitle = "Part 1";
  s.artwork = "https://example.com/poster.jpg";
  s.duration = media_time_from_ms(5'400'000);
  s.position = media_time_from_ms(60'000);
  s.previous = true;
  s.next = true;
  return s;
}

TEST_F(MediaControlsOnBus, PlayerctlShowsTheItem) {
  start();
  EXPECT_EQ(run_serving({"playerctl", "--list-all"}).out, "palomerine");
  EXPECT_EQ(playerctl({"status"}).out, "Stopped");

  MediaSnapshot item = film();
  updater_(&item);
  EXPECT_EQ(playerctl({"metadata", "--format",
                       "{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{mpris:length}}|{{mpris:artUrl}}"})
                .out,
            "'/app/palomerine/Desktop/track/1'|Film|Part 1|5400000000|https://example.com/poster.jpg");
  EXPECT_EQ(playerctl({"status"}).out, "Paused");
  // playerctl prints seconds, so 60,000 ms reads as 60.000000. The exact comparison works only
  // because the item is paused.
  EXPECT_EQ(playerctl({"position"}).out, "60.000000");

  // Texts the bus cannot carry are cleaned, not refused.
  item.title = std::string("Bad\0 \xff title", 12);
  item.playing = true;
  updater_(&item);
  // The explicit length of 12 kept the NUL inside the title. It is dropped, and the stray byte ff
  // becomes the replacement character, ef bf bd in UTF-8.
  EXPECT_EQ(playerctl({"metadata", "--format", "{{xesam:title}}"}).out, "Bad \xef\xbf\xbd title");
  EXPECT_EQ(playerctl({"status"}).out, "Playing");

  updater_(nullptr);
  EXPECT_EQ(playerctl({"status"}).out, "Stopped");
}

TEST_F(MediaControlsOnBus, MethodCallsReachThePageAsKeys) {
  start();
  MediaSnapshot item = film();
  updater_(&item);
  // Each command ends before the next one starts, so keys_ holds the keys in the order of the
  // commands.
  for (const char* command : {"play", "pause", "play-pause", "stop", "next", "previous"}) {
    EXPECT_EQ(playerctl({command}).status, 0) << command;
  }
  // An absolute position becomes a seek in milliseconds, 90 s to 90000; the trailing minus in the
  // next command makes it relative, a skip of -10000.
  EXPECT_EQ(playerctl({"position", "90"}).status, 0);
  EXPECT_EQ(playerctl({"position", "10-"}).status, 0);
  const std::string object = std::string("--object-path=") + kMprisObjectPath;
  auto gdbus = [&](Strings args) {
    args.insert(args.begin(), {"gdbus", "call", "--session", std::string("--dest=") + kMprisBusName, object});
    return run_serving(args);
  };
  // Both calls get an ordinary empty reply, as does OpenUri below, yet none of the three adds an
  // entry to keys_.
  for (const char* method : {"org.mpris.MediaPlayer2.Raise", "org.mpris.MediaPlayer2.Quit"}) {
    EXPECT_EQ(gdbus({"--method", method}).out, "()") << method;
  }
  EXPECT_EQ(gdbus({"--method", "org.mpris.MediaPlayer2.Player.OpenUri", "https://example.com/v.mkv"}).out, "()");
  // The "--" keeps gdbus from reading the negative number as an option. -2,500,999 microseconds
  // become -2500 ms, cut toward zero.
  EXPECT_EQ(gdbus({"--method", "org.mpris.MediaPlayer2.Player.Seek", "--", "-2500999"}).out, "()");
  // The path names no track of ours and the call still yields a key; 999 microseconds are less
  // than a millisecond, so the position is 0.
  EXPECT_EQ(gdbus({"--method", "org.mpris.MediaPlayer2.Player.SetPosition", "/x", "999"}).out, "()");
  EXPECT_EQ(keys_, (Strings{R"({"action":"play"})", R"({"action":"pause"})", R"({"action":"toggle"})",
                            R"({"action":"stop"})", R"({"action":"next"})", R"({"action":"previous"})",
                            R"({"action":"seek","position":90000})", R"({"action":"skip","offset":-10000})",
                            R"({"action":"skip","offset":-2500})", R"({"action":"seek","position":0})"}));
}

TEST_F(MediaControlsOnBus, SignalsFollowEachUpdate) {
  start();
  Strings seen;
  // Captures nothing, so that it converts to GLib's C callback type; the list travels through the
  // user data pointer. Printing with type annotations gives the "int64" and "objectpath" in the
  // expected texts.
  auto record = [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant* args,
                   gpointer data) {
    gchar* text = g_variant_print(args, TRUE);
    static_cast<Strings*>(data)->push_back(std::string(signal) + " " + text);
    g_free(text);
  };
  // Property changes are signalled on the standard Properties interface and Seeked on the player's
  // own, so both are needed. The watcher's signals are delivered while the main context is pumped.
  for (const char* interface : {"org.freedesktop.DBus.Properties", kMprisPlayerInterface}) {
    g_dbus_connection_signal_subscribe(watcher_, nullptr, interface, nullptr, kMprisObjectPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, record, &seen, nullptr);
  }
  // A call answered by the bus after the subscriptions: they are in place.
  ASSERT_TRUE(name_has_owner(watcher_));

  MediaSnapshot item = film();
  updater_(&item);                 // a new track
  item.position = media_time_from_ms(62'000);
  updater_(&item);                 // paused, 2 s away: a seek
  item.position = media_time_from_ms(63'500);
  updater_(&item);                 // 1.5 s away: no seek
  updater_(nullptr);
  // Four updates give four PropertiesChanged, and the second update adds one Seeked.
  ASSERT_TRUE(testing::pump_until([&] { return seen.size() >= 5; })) << seen.size();
  const std::string changed = "PropertiesChanged ('org.mpris.MediaPlayer2.Player', ";
  // The signal repeats the full set on each update but leaves out the position, so the three
  // updates that differ only in position print the same text.
  const std::string paused =
      "{'PlaybackStatus': <'Paused'>, 'Metadata': <{'mpris:trackid': <objectpath '/app/palomerine/Desktop/track/1'>, "
      "'xesam:title': <'Film'>, 'xesam:artist': <['Part 1']>, 'mpris:artUrl': <'https://example.com/poster.jpg'>, "
      "'mpris:length': <int64 5400000000>}>, 'CanGoNext': <true>, 'CanGoPrevious': <true>, 'CanPlay': <true>, "
      "'CanPause': <true>, 'CanSeek': <true>}, @as [])";
  const std::string stopped =
      "{'PlaybackStatus': <'Stopped'>, 'Metadata': <@a{sv} {}>, 'CanGoNext': <false>, 'CanGoPrevious': <false>, "
      "'CanPlay': <false>, 'CanPause': <false>, 'CanSeek': <false>}, @as [])";
  // Seeked follows the property change of its own update and carries the new absolute position,
  // 62,000 ms as 62000000 microseconds.
  EXPECT_EQ(seen, (Strings{changed + paused, changed + paused, "Seeked (int64 62000000,)", changed + paused,
                           changed + stopped}));
}

TEST_F(MediaControlsOnBus, ANameTakenByAnotherProcessOnlyWarns) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  ASSERT_NE(log, nullptr);
  // The watcher stands in for another player that holds the name.
  GVariant* reply = g_dbus_connection_call_sync(watcher_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", kMprisBusName, 4u), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  // Starting succeeds although the name is held elsewhere; the loss is reported later, from the
  // main context, so the test pumps for it.
  updater_ = start_media_controls([this](core::bridge::MediaKey key) { keys_.push_back(testing::media_key_text(key)); });
  ASSERT_TRUE(updater_);
  Strings lines;
  const std::string warning = "media controls: lost the bus name " + std::string(kMprisBusName);
  ASSERT_TRUE(testing::pump_until([&] {
    // Lines gather over the rounds of polling, so the warning counts whichever round brings it,
    // and a timeout prints everything seen.
    for (auto& line : log->take(base::LogLevel::Warn, "palomerine_desktop::media::linux")) lines.push_back(line);
    return std::find(lines.begin(), lines.end(), warning) != lines.end();
  })) << ::testing::PrintToString(lines);
  // The updater goes on keeping the state.
  MediaSnapshot item = film();
  updater_(&item);
  updater_(nullptr);
}

// Stays outside the fixture, whose construction would start a working bus. The process check still
// applies, because the address set here must be the first one GLib uses.
TEST(MediaControlsWithoutBus, OnlyWarn) {
  if (!first_bus_of_process()) GTEST_SKIP() << "needs a process of its own; run it through ctest";
  rig::CapturedLog* log = rig::CapturedLog::install();
  ASSERT_NE(log, nullptr);
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/palomerine-bus", TRUE);
  // A null callback will do, since no method call can arrive without a bus.
  auto updater = start_media_controls(nullptr);
  ASSERT_TRUE(updater);
  // A bus that can't be reached is reported with the same text as a name held by someone else.
  const std::string warning = "media controls: lost the bus name " + std::string(kMprisBusName);
  Strings lines;
  ASSERT_TRUE(testing::pump_until([&] {
    for (auto& line : log->take(base::LogLevel::Warn, "palomerine_desktop::media::linux")) lines.push_back(line);
    return std::find(lines.begin(), lines.end(), warning) != lines.end();
  })) << ::testing::PrintToString(lines);
  MediaSnapshot item = film();
  updater(&item);
}

}  // namespace
}  // namespace palomerine::app::media
