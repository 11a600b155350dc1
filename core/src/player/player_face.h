// player_face.h: `PlayerFace`, the one face that the page's player requests
// see. The embedded player (`Player`) shows it, and so does the external
// players' record (`ExternalPlayers`), whose running mpv takes the commands.
// The dispatcher chooses one per request ("external") and calls the
// request's operation, written once for both over this face: a function that
// takes a `PlayerFace&`, declared in the header of its concern
// (app/src/main/both_players_calls.h includes them all). Main thread.
#pragma once

#include <optional>
#include <string>

#include "base/src/result.h"
#include "core/src/player/player_command.h"
#include "core/src/player/player_kind.h"

namespace palomerine::core::bridge {
struct LoadOptions;
}

namespace palomerine::core::player {

struct LoadPlan;

class PlayerFace {
 public:
  virtual ~PlayerFace() = default;

  // What sets this player apart in the requests both players take.
  virtual const PlayerKind& kind() const = 0;

  // Queues `command` for the player's runner, after the commands queued
  // before, without waiting. A player that cannot take it (its runner has
  // ended, or no external mpv runs) drops it without a word.
  virtual void send(PlayerCommand command) = 0;

  // Turns the statistics overlay to `page`, one that exists, or off (none),
  // by the rule of stats_overlay.h. Each player keeps the page it shows and
  // decides by what its own mpv offers. The embedded player decides at once
  // and returns its failure; the external player decides on its own thread,
  // in order with its commands once its mpv has connected, reports a refusal
  // to the page itself and returns nothing.
  virtual base::Failure stats_overlay(const std::optional<std::string>& page) = 0;

  // Sets one property the page asked for; the embedded player logs it first.
  virtual void set_property(std::string name, std::string value) {
    send(PlayerCommand::Set{std::move(name), std::move(value)});
  }

  // The embedded player's own part: steps that only it takes
  // (core/src/embedded/player.h).
  // Each default does nothing, which is all the external player does there.

  // Before a load is logged: the plan as this player's libmpv can take it.
  virtual void fit_load(const bridge::LoadOptions&, LoadPlan&) {}
  // After a load is logged, before it is sent: what the address plays from
  // and what the player keeps of the file.
  virtual void record_load(const bridge::LoadOptions&, LoadPlan&) {}
  // Along with "stop".
  virtual void on_stop() {}
};

}  // namespace palomerine::core::player
