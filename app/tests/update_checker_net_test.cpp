// The "updates" thread against a loopback feed and a stand-in installation:
// the states it reports, what it downloads and keeps, and what it hands to
// the updater (here a script that writes down its arguments).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "app/src/installer/installation.h"
#include "app/src/updates/update_checker.h"
#include "app/tests/app_run.h"
#include "app/tests/installer_fixture.h"
#include "base/src/thread.h"
#include "core/src/bridge/outbound_json.h"
#include "tests/rig/http_server.h"

namespace palomerine::app::updates {
namespace {

using namespace std::chrono_literals;
using testing::read_file;

// Runs the real update thread against a temporary installation and collects what it posts. The
// hooks capture `this` and are called while the thread runs, so the rig must stay where it is
// until the thread is joined. `mutex` guards `events` and `exited`; `changed` tells of both.
// `root` is built from `dir`, so `dir` has to be declared before it.
struct CheckerRig {
  testing::TempDir dir;
  std::filesystem::path root = dir.path() / "install";
  rig::TestHttpServer server;
  base::Sender<UpdateRequest> sender;
  base::JoinHandle thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;  // as the page gets them
  // Set by the exit hook, which stands in for ending the process, so that the test itself goes on
  // after an apply.
  bool exited = false;

  // `published_first`: versions in the feed before the thread starts, so that
  // its first periodic check cannot come before them.
  explicit CheckerRig(std::string installed = "0.28.0", std::string channel = "linux-x64",
                      std::chrono::nanoseconds period = kCheckPeriod,
                      const std::vector<std::string>& published_first = {}) {
    testing::make_installation(root, installed, channel);
    ::setenv("PALOMERINE_UPDATE_FEED", server.url("/feed/").c_str(), 1);
    // Both the feed and its address must be in place before the thread is spawned below: with a
    // short period it may check at once.
    for (const std::string& version : published_first) publish(version, channel);
    // The script finds its own directory from $0, so the arguments land in `dir` whatever the
    // working directory is. echo joins them with single spaces and ends them with a newline.
    testing::write_script(dir.path() / "updater", "echo \"$@\" > \"$(dirname \"$0\")/updater-args\"");
    UpdateThreadHooks hooks;
    hooks.post = [this](core::bridge::Outbound event) {
      std::lock_guard lock(mutex);
      events.push_back(core::bridge::outbound_to_json(event));
      changed.notify_all();
    };
    hooks.exit_process = [this] {
      std::lock_guard lock(mutex);
      exited = true;
      changed.notify_all();
    };
    hooks.host.installation_root = root;
    hooks.host.updater_program = dir.path() / "updater";
    hooks.period = period;
    // `tx` is only a local copy and goes when the constructor returns. That leaves `sender` as the
    // one open end, and clearing it is enough to end the thread.
    auto [tx, rx] = base::make_channel<UpdateRequest>();
    sender = tx;
    const UpdateChannel start = installed_channel(channel);
    thread = std::move(base::spawn_thread("updates", [rx = std::move(rx), hooks, start]() mutable {
                       run_update_thread(std::move(rx), start, hooks);
                     }).value());
  }
  ~CheckerRig() {
    // The order matters: the thread ends only once the last sender is gone, so joining first would
    // wait for ever. The environment is changed after the join, when the thread can no longer be
    // reading it.
    sender = {};
    thread.join();
    ::unsetenv("PALOMERINE_UPDATE_FEED");
  }

  // Publishes a package of a stand-in `version` in the channel's feed.
  installer::Release publish(const std::string& version, const std::string& channel = "linux-x64") {
    // The package is served before the feed that names it, so a check running meanwhile cannot
    // find a release without its file. The feed lists all releases of the channel so far in the
    // order of publishing, not by version. Packages of all channels share /feed/ and are told
    // apart by version alone.
    const auto package = dir.write("p-" + version + ".tar", testing::stand_in_package(version));
    server.serve_body("/feed/p-" + version + ".tar", read_file(package));
    auto release = testing::release_of(package, version);
    feeds[channel].push_back(release);
    server.serve_body("/feed/releases." + channel + ".json", installer::release_feed_json(feeds[channel]));
    return release;
  }

  // Sends `request` and waits until `count` events in all have come.
  std::vector<std::string> ask(UpdateRequest request, std::size_t count) {
    // `count` runs from the start of the rig, not from this request: after a first check with two
    // events, a second one with two more is awaited with 4, and its last event is at index 3.
    sender.send(request);
    return wait_for(count);
  }
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    // After 30 seconds the list is returned as it is, with fewer than `count` events. It can also
    // hold more, if the thread has posted on.
    changed.wait_for(lock, 30s, [&] { return events.size() >= count; });
    return events;
  }

  // Keyed by the full channel name, such as "linux-x64-nightly". Only the test's own thread
  // touches it, so it needs no lock.
  std::map<std::string, std::vector<installer::Release>> feeds;
};

// Builds the exact text of an event, key order included, since the tests compare strings. An empty
// `version` or `error` becomes null: state("current") ends in "version":null,"error":null. Nothing
// is escaped here, so a quote inside an error must be passed as \" already.
std::string state(std::string_view name, std::string_view channel = "stable", std::string_view version = "",
                  std::string_view error = "") {
  const auto quoted = [](std::string_view text) { return text.empty() ? std::string("null") : "\"" + std::string(text) + "\""; };
  return R"({"type":"update-state","state":")" + std::string(name) + R"(","channel":")" + std::string(channel) +
         R"(","version":)" + quoted(version) + R"(,"error":)" + quoted(error) + "}";
}

TEST(UpdateChecker, NoReleaseOrNoNewerOneIsCurrent) {
  CheckerRig rig;
  rig.server.serve_body("/feed/releases.linux-x64.json", R"({"releases":[]})");
  EXPECT_EQ(rig.ask(UpdateRequest::CheckCurrent, 2), (std::vector<std::string>{state("checking"), state("current")}));
  // These replace the empty feed with one release equal to the installed 0.28.0 and one below it;
  // neither counts as newer.
  rig.publish("0.28.0");
  rig.publish("0.27.1");
  EXPECT_EQ(rig.ask(UpdateRequest::CheckStable, 4)[3], state("current")) << "the same channel: no downgrade";
}

TEST(UpdateChecker, DownloadsTheNewestKeepsItAndAnnouncesItAgainWithoutTheNetwork) {
  CheckerRig rig;
  rig.publish("0.29.0");
  // The winner stands between two others in the feed, so taking the first or the last entry would
  // fail. As versions are ordered, 0.30.0-rc.1 comes before 0.30.0 but after 0.29.5.
  const auto newest = rig.publish("0.30.0-rc.1");
  rig.publish("0.29.5");
  EXPECT_EQ(rig.ask(UpdateRequest::CheckCurrent, 3),
            (std::vector<std::string>{state("checking"), state("downloading", "stable", "0.30.0-rc.1"),
                                      state("ready", "stable", "0.30.0-rc.1")}));
  EXPECT_EQ(read_file(rig.root / "packages" / newest.file), read_file(rig.dir.path() / newest.file));
  // Looks at the installation on disk, not at the thread's memory: the update must be recorded
  // there as well.
  const auto pending = installer::find_pending_update({rig.root, {"0.28.0", "linux-x64"}});
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->release.version, "0.30.0-rc.1");

  // With a package held, each further check adds a single "ready" and no "checking", hence 4 and
  // then 5 events. The unchanged request count shows that the feed was not read again.
  const std::size_t requests = rig.server.requests().size();
  EXPECT_EQ(rig.ask(UpdateRequest::CheckStable, 4)[3], state("ready", "stable", "0.30.0-rc.1"));
  EXPECT_EQ(rig.ask(UpdateRequest::CheckCurrent, 5)[4], state("ready", "stable", "0.30.0-rc.1"));
  EXPECT_EQ(rig.server.requests().size(), requests);

  // Applying hands the held package to the updater and ends the process.
  rig.sender.send(UpdateRequest::Apply);
  std::unique_lock lock(rig.mutex);
  ASSERT_TRUE(rig.changed.wait_for(lock, 30s, [&] { return rig.exited; }));
  EXPECT_EQ(rig.events.size(), 5u) << "no event for an apply";
  lock.unlock();
  std::string args;
  // The updater, started as the process ends, writes them in its own time.
  for (const auto end = std::chrono::steady_clock::now() + 30s;
       (args = read_file(rig.dir.path() / "updater-args")).empty() && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(20ms);
  }
  // The process id is the test's own, because the update thread runs inside it. The rest is the
  // held release as the feed described it, and the newline is echo's.
  EXPECT_EQ(args, "--updates-apply " + std::to_string(::getpid()) + " " + rig.root.string() +
                      " 0.30.0-rc.1 linux-x64 " + newest.file + " " + std::to_string(newest.size) + " " +
                      newest.sha256 + "\n");
}

TEST(UpdateChecker, BadFeedsAndPackagesAreErrorsAndNothingIsKept) {
  // The first four cases fail while the feed is read, so no "downloading" is posted; the last
  // three have a good feed and fail on the package. `events` is the complete list for one check.
  const struct {
    const char* name;
    void (*set_up)(CheckerRig& rig);
    std::vector<std::string> events;
  } cases[] = {
      {"no feed", [](CheckerRig&) {},
       {state("checking"), state("error", "stable", "", "update feed: HTTP status 404")}},
      {"garbage", [](CheckerRig& rig) { rig.server.serve_body("/feed/releases.linux-x64.json", "<html>"); },
       {state("checking"), state("error", "stable", "", "update feed: expected value at line 1 column 1")}},
      {"bad version",
       [](CheckerRig& rig) {
         // The other fields are well formed, so only the version, two numbers instead of three,
         // can be the cause.
         rig.server.serve_body("/feed/releases.linux-x64.json",
                               R"({"releases":[{"version":"1.0","file":"p","size":1,"sha256":")" +
                                   std::string(64, '0') + R"("}]})");
       },
       {state("checking"), state("error", "stable", "", R"(update feed: bad version \"1.0\")")}},
      {"path in name",
       [](CheckerRig& rig) {
         rig.server.serve_body("/feed/releases.linux-x64.json",
                               R"({"releases":[{"version":"1.0.0","file":"../p","size":1,"sha256":")" +
                                   std::string(64, '0') + R"("}]})");
       },
       {state("checking"), state("error", "stable", "", R"(update feed: bad file name \"../p\")")}},
      {"checksum",
       [](CheckerRig& rig) {
         const auto release = rig.publish("0.29.0");
         std::string bytes = read_file(rig.dir.path() / release.file);
         // One flipped bit leaves the length as the feed gives it, so only the checksum can tell.
         bytes[700] ^= 1;
         rig.server.serve_body("/feed/" + release.file, bytes);
       },
       {state("checking"), state("downloading", "stable", "0.29.0"),
        state("error", "stable", "", "package p-0.29.0.tar does not match its checksum")}},
      {"longer",
       [](CheckerRig& rig) {
         const auto release = rig.publish("0.29.0");
         rig.server.serve_body("/feed/" + release.file, read_file(rig.dir.path() / release.file) + "x");
       },
       {state("checking"), state("downloading", "stable", "0.29.0"),
        state("error", "stable", "", "download of p-0.29.0.tar: more bytes than the feed says")}},
      {"package gone",
       [](CheckerRig& rig) {
         const auto release = rig.publish("0.29.0");
         // Just the first request fails; a second would get the package. That the check ends in an
         // error shows that a 404 is not tried again.
         rig.server.behave("/feed/" + release.file, {.fail_next = 1, .fail_status = 404});
       },
       {state("checking"), state("downloading", "stable", "0.29.0"),
        state("error", "stable", "", "download of p-0.29.0.tar: HTTP status 404")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckerRig rig;
    c.set_up(rig);
    EXPECT_EQ(rig.ask(UpdateRequest::CheckCurrent, c.events.size()), c.events);
    EXPECT_FALSE(std::filesystem::exists(rig.root / "packages/pending.json"));
    // The packages directory may not exist at all. With an error code the iterator is then simply
    // at its end, where the other constructor would throw.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(rig.root / "packages", ignored)) {
      ADD_FAILURE() << "left behind: " << entry.path();
    }
    // Nothing is held: an apply does nothing at all.
    rig.sender.send(UpdateRequest::Apply);
    // "checking" as the very next event proves two things: the apply posted nothing and left the
    // thread running, and no package is held, which would have answered "ready".
    EXPECT_EQ(rig.ask(UpdateRequest::CheckCurrent, c.events.size() + 1)[c.events.size()], state("checking"));
  }
}

TEST(UpdateChecker, AnotherChannelDropsTheHeldUpdateAndMayGoBack) {
  CheckerRig rig;
  rig.publish("0.29.0");
  rig.publish("0.27.0-nightly.4", "linux-x64-nightly");
  rig.ask(UpdateRequest::CheckCurrent, 3);
  // The nightly feed offers an older version: another channel may go down.
  EXPECT_EQ(rig.ask(UpdateRequest::CheckNightly, 6),
            (std::vector<std::string>{state("checking"), state("downloading", "stable", "0.29.0"),
                                      state("ready", "stable", "0.29.0"), state("checking", "nightly"),
                                      state("downloading", "nightly", "0.27.0-nightly.4"),
                                      state("ready", "nightly", "0.27.0-nightly.4")}));
  EXPECT_FALSE(std::filesystem::exists(rig.root / "packages/p-0.29.0.tar")) << "the dropped package is forgotten";
  const auto pending = installer::find_pending_update({rig.root, {"0.28.0", "linux-x64"}});
  ASSERT_TRUE(pending);
  // The pending update records the channel it came from, although the installation is still
  // linux-x64.
  EXPECT_EQ(pending->channel, "linux-x64-nightly");
  // Back on the installation's own channel.
  const auto events = rig.ask(UpdateRequest::CheckStable, 9);
  // Index 7, not compared here, is the download: 0.29.0 was removed on the switch to nightly and
  // has to be fetched again.
  EXPECT_EQ(events[6], state("checking"));
  EXPECT_EQ(events[8], state("ready", "stable", "0.29.0"));
}

TEST(UpdateChecker, TheFeedSettingIsUsedAsItStandsAndOnlyLoopbackMayBePlainHttp) {
  // The expected texts also show that a setting without a final slash gets one: ".../feed" is
  // reported as ".../feed/".
  const struct {
    std::string feed;
    std::string error;
  } cases[] = {
      {"", "update feed /: "},  // the URL parser's text follows
      {"http://example.org/feed", "update feed http://example.org/feed/: only https, or http on this machine"},
      {"ftp://127.0.0.1/feed", "update feed ftp://127.0.0.1/feed/: only https, or http on this machine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feed);
    CheckerRig rig;
    ::setenv("PALOMERINE_UPDATE_FEED", c.feed.c_str(), 1);
    // The rig has already started its thread with the loopback address. The new setting still
    // counts, because the address is read at the check and not at the start.
    const auto events = rig.ask(UpdateRequest::CheckCurrent, 2);
    const std::string head = R"({"type":"update-state","state":"error","channel":"stable","version":null,"error":")";
    // rfind from position 0 can match only at the very beginning, so this asks whether the event
    // starts with the text. `head` stops inside the error string, leaving its end open.
    EXPECT_EQ(events[1].rfind(head + c.error, 0), 0u) << events[1];
  }
  ::setenv("PALOMERINE_UPDATE_FEED", "\xff", 1);
  // A value that is not valid UTF-8 is treated like an unset one: the built-in address of the
  // channel is used.
  EXPECT_EQ(update_feed_address(UpdateChannel::Nightly), "https://releases.palomerine.app/desktop-nightly/");
  ::unsetenv("PALOMERINE_UPDATE_FEED");
  EXPECT_EQ(update_feed_address(UpdateChannel::Stable), "https://releases.palomerine.app/desktop/");
  // The ending "-nightly", hyphen included, decides; a bare "nightly" lacks the hyphen and is
  // taken as stable.
  EXPECT_EQ(installed_channel("linux-x64-nightly"), UpdateChannel::Nightly);
  EXPECT_EQ(installed_channel("-nightly"), UpdateChannel::Nightly);
  EXPECT_EQ(installed_channel("nightly"), UpdateChannel::Stable);
}

TEST(UpdateChecker, ThePeriodChecksAndTheLastSenderEndsTheThread) {
  // The release goes in through the constructor because a check may come 50 ms after the start;
  // published later, it could be missed and the first events would be an error.
  CheckerRig rig("0.28.0", "linux-x64", 50ms, {"0.29.0"});
  const auto events = rig.wait_for(5);
  // No request is sent, so every event comes from the period. Later rounds only repeat "ready" for
  // the held package, and more than five may have arrived by now.
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 5),
            (std::vector<std::string>{state("checking"), state("downloading", "stable", "0.29.0"),
                                      state("ready", "stable", "0.29.0"), state("ready", "stable", "0.29.0"),
                                      state("ready", "stable", "0.29.0")}));
  rig.sender = {};
  rig.thread.join();  // returns: the thread ended
}

}  // namespace
}  // namespace palomerine::app::updates
