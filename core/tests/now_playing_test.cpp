// now_playing_test.cpp: the now-playing hub with recording outputs: which
// change each input causes for the media controls and the presence, and when
// nothing is sent.
#include "core/src/now_playing/now_playing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace palomerine::core::now_playing {
namespace {

using bridge::Item;
using bridge::Outbound;
using bridge::Presence;
using discord::PresenceMessage;
using Strings = std::vector<std::string>;

std::string text(const std::optional<std::string>& value) { return value ? *value : "-"; }

// One line per output call, compact enough to compare a whole sequence.
std::string describe(const MediaSnapshot* snapshot) {
  if (!snapshot) return "mpris none";
  std::string line = "mpris " + snapshot->title + "/" + text(snapshot->subtitle) + " at " +
                     std::to_string(media_time_whole_ms(snapshot->position));
  if (snapshot->duration) line += " of " + std::to_string(media_time_whole_ms(*snapshot->duration));
  return line + (snapshot->playing ? " playing" : " stopped");
}

std::string describe(const PresenceMessage& message) {
  if (std::holds_alternative<PresenceMessage::Clear>(message.value)) return "presence clear";
  if (std::holds_alternative<PresenceMessage::Check>(message.value)) return "presence check";
  const Presence& p = std::get<PresenceMessage::Update>(message.value).presence;
  std::string line = "presence " + p.title + "/" + text(p.subtitle) + " at " + std::to_string(p.position);
  if (p.duration) line += " of " + std::to_string(*p.duration);
  return line + (p.paused ? " paused" : " playing");
}

struct Recorder {
  Strings seen;
  NowPlayingHub hub{NowPlayingOutputs{
      [this](const MediaSnapshot* s) { seen.push_back(describe(s)); },
      [this](PresenceMessage m) { seen.push_back(describe(m)); },
  }};
  Strings take() { return std::exchange(seen, {}); }
};

Item item(std::string title, bool discord = false) {
  Item i;
  i.title = std::move(title);
  i.discord = discord;
  return i;
}

Presence page_presence(std::string title) {
  Presence p;
  p.title = std::move(title);
  p.position = 5;
  return p;
}

Outbound::PlayerState state() { return {}; }

Outbound::PlayerEvent event(std::string name, bool external = false) {
  Outbound::PlayerEvent e;
  e.name = std::move(name);
  e.external = external;
  return e;
}

TEST(NowPlayingHub, EachInputPublishesWhatTheStateSays) {
  using Step = std::function<void(NowPlayingHub&)>;
  auto with = [](auto change) {
    auto delta = state();
    change(delta);
    return [delta](NowPlayingHub& hub) { hub.observe_event(delta); };
  };
  auto set = [](std::optional<Item> i) { return [i](NowPlayingHub& hub) { hub.set_item(i); }; };
  auto send = [](Outbound::PlayerEvent e) { return [e](NowPlayingHub& hub) { hub.observe_event(e); }; };
  auto presence = [](std::optional<Presence> p) { return [p](NowPlayingHub& hub) { hub.set_presence(p); }; };
  Item subtitled = item("Film");
  subtitled.subtitle = "Part 1";

  const struct {
    const char* name;
    std::vector<Step> steps;
    Strings seen;  // after the last step
  } kCases[] = {
      {"an item before anything loaded is not playing", {set(item("Film"))}, {"mpris Film/- at 0 stopped"}},
      {"a driving item before anything loaded is paused",
       {set(item("Film", true))},
       {"mpris Film/- at 0 stopped", "presence Film/- at 0 paused"}},
      {"paused then idle: two publications, the first sees the old idle",
       {set(item("Film")), with([](auto& d) {
          d.paused = false;
          d.idle = false;
        })},
       {"mpris Film/- at 0 stopped", "mpris Film/- at 0 playing"}},
      {"events without an item tell the updater there is none",
       {with([](auto& d) { d.paused = true; })},
       {"mpris none"}},
      {"the same duration publishes nothing",
       {set(item("Film")), with([](auto& d) { d.duration_ms = 1000; }), with([](auto& d) { d.duration_ms = 1000; })},
       {}},
      {"a new duration publishes",
       {set(item("Film")), with([](auto& d) { d.duration_ms = 1000; }), with([](auto& d) { d.duration_ms = 2000.5; })},
       {"mpris Film/- at 0 of 2000 stopped"}},
      {"a duration of 0 is not shown",
       {set(item("Film")), with([](auto& d) { d.duration_ms = 0; })},
       {"mpris Film/- at 0 stopped"}},
      {"a not-a-number duration publishes every time",
       {set(item("Film")), with([](auto& d) { d.duration_ms = std::nan(""); }),
        with([](auto& d) { d.duration_ms = std::nan(""); })},
       {"mpris Film/- at 0 stopped"}},
      {"a plain position publishes nothing",
       {set(item("Film")), with([](auto& d) { d.position_ms = 7000; })},
       {}},
      {"a restart publishes with the old position",
       {set(item("Film")), with([](auto& d) { d.position_ms = 7000; }), send(event("restart"))},
       {"mpris Film/- at 7000 stopped"}},
      {"the position after a restart publishes once",
       {set(item("Film")), send(event("restart")), with([](auto& d) { d.position_ms = 9000.9; })},
       {"mpris Film/- at 9000 stopped"}},
      {"later positions publish nothing again",
       {set(item("Film")), send(event("restart")), with([](auto& d) { d.position_ms = 9000; }),
        with([](auto& d) { d.position_ms = 10000; })},
       {}},
      {"a negative position counts as 0",
       {set(item("Film")), send(event("restart")), with([](auto& d) { d.position_ms = -50; })},
       {"mpris Film/- at 0 stopped"}},
      {"other events change nothing", {set(item("Film")), send(event("start")), send(event("loaded"))}, {}},
      {"an external restart changes nothing",
       {set(item("Film")), send(event("restart", true)), with([](auto& d) { d.position_ms = 9000; })},
       {}},
      {"an external state changes nothing",
       {set(item("Film")), with([](auto& d) {
          d.paused = false;
          d.idle = false;
          d.duration_ms = 5;
          d.external = true;
        })},
       {}},
      {"the same item again publishes nothing", {set(item("Film")), set(item("Film"))}, {}},
      {"no item twice publishes nothing", {set(std::nullopt)}, {}},
      {"a changed artwork publishes",
       {set(item("Film")), set([] {
          Item i = item("Film");
          i.artwork = "https://example.com/a.jpg";
          return i;
        }())},
       {"mpris Film/- at 0 stopped"}},
      {"a subtitle reaches both consumers",
       {set(item("Film", true)), set([&] {
          Item i = subtitled;
          i.discord = true;
          return i;
        }())},
       {"mpris Film/Part 1 at 0 stopped", "presence Film/Part 1 at 0 paused"}},
      {"no item after a driving one: the updater hears none and one clear goes out",
       {set(item("Film", true)), set(std::nullopt)},
       {"mpris none", "presence clear"}},
      {"a non-driving item after a driving one clears once",
       {set(item("Film", true)), set(item("Film")), set(item("Other"))},
       {"mpris Other/- at 0 stopped"}},
      {"every publication of a driving item updates the presence",
       {set(item("Film", true)), with([](auto& d) {
          d.duration_ms = 60000;
          d.idle = false;
        })},
       {"mpris Film/- at 0 playing", "presence Film/- at 0 playing", "mpris Film/- at 0 of 60000 playing",
        "presence Film/- at 0 of 60000 playing"}},
      {"the page's presence goes out while no item drives it",
       {set(item("Film")), presence(page_presence("Menu"))},
       {"presence Menu/- at 5 playing"}},
      {"the page's presence without a record clears", {presence(std::nullopt)}, {"presence clear"}},
      {"the page's presence is dropped while the item drives it",
       {set(item("Film", true)), presence(page_presence("Menu")), presence(std::nullopt)},
       {}},
      {"after the item stops driving, the page's presence goes out again",
       {set(item("Film", true)), set(std::nullopt), presence(page_presence("Menu"))},
       {"presence Menu/- at 5 playing"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    for (size_t i = 0; i + 1 < c.steps.size(); ++i) c.steps[i](r.hub);
    r.take();
    c.steps.back()(r.hub);
    EXPECT_EQ(r.take(), c.seen);
  }
}

TEST(NowPlayingHub, SnapshotTimesAreClampedAndTruncated) {
  NowPlayingState s;
  s.item = item("Film");
  const struct {
    double ms;
    std::int64_t whole_ms;
    std::int64_t whole_us;
  } kCases[] = {
      {0, 0, 0},
      {1.9999, 1, 1999},
      {-3, 0, 0},
      {std::nan(""), 0, 0},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max() / 1'000'000,
       std::numeric_limits<std::int64_t>::max() / 1'000},
      {1e300, std::numeric_limits<std::int64_t>::max() / 1'000'000, std::numeric_limits<std::int64_t>::max() / 1'000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ms);
    s.position_ms = c.ms;
    const MediaSnapshot snapshot = media_snapshot(s);
    EXPECT_EQ(media_time_whole_ms(snapshot.position), c.whole_ms);
    EXPECT_EQ(media_time_whole_us(snapshot.position), c.whole_us);
  }
}

TEST(NowPlayingHub, AFailingConsumerStopsTheHubForGood) {
  int calls = 0;
  NowPlayingHub hub(NowPlayingOutputs{
      [&](const MediaSnapshot*) {
        ++calls;
        throw std::runtime_error("updater failed");
      },
      [&](PresenceMessage) { ++calls; },
  });
  hub.set_item(item("Film"));
  hub.set_item(item("Other"));
  hub.set_presence(std::nullopt);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace palomerine::core::now_playing
