// handler_test_support.h: a player on the stand-in libmpv whose requests are
// kept instead of run, and a running external player that keeps what it is
// sent, for the tests of the main-thread handlers: what they queue, in
// order, as the texts "command a b c", "set name=value" and, for the
// external player, "stats <page>" or "stats off".
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/embedded/player.h"
#include "core/src/embedded/shell_options.h"
#include "core/src/external/external_players.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/player/player_log.h"
#include "core/tests/mpv_test_support.h"

namespace palomerine::core::testing {

using Texts = std::vector<std::string>;

// A queued request as the tests show it.
inline std::string request_text(const player::PlayerCommand::Command& command) {
  std::string text = "command";
  for (const std::string& arg : command.args) text += " " + arg;
  return text;
}
inline std::string request_text(const player::PlayerCommand::Load& load) {
  return "command loadfile " + load.url + " " + load.flag + " -1 " + load.options;
}
inline std::string request_text(const player::PlayerCommand::Set& set) { return "set " + set.name + "=" + set.value; }
inline std::string request_text(const player::PlayerCommand::Sync&) { return "sync"; }
inline std::string request_text(const embedded::PlayerRequest::AudioDevices&) { return "audio-devices"; }

// A running external player that keeps what it is sent and what is done to it.
class RecordingExternalPlayer final : public external::ExternalPlayer {
 public:
  struct Calls {
    std::mutex mutex;
    Texts texts;
  };
  explicit RecordingExternalPlayer(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
  void send(player::PlayerCommand command) override {
    add(std::visit([](const auto& words) { return request_text(words); }, command.value));
  }
  void quit() override { add("quit"); }
  bool is_running() const override { return true; }
  void stats_overlay(std::optional<std::string> page) override { add("stats " + page.value_or("off")); }
  void wait_ended() override { add("wait"); }
  bool wait_ended_for(std::chrono::milliseconds) override {
    add("wait");
    return true;
  }

 private:
  void add(std::string text) {
    std::lock_guard lock(calls_->mutex);
    calls_->texts.push_back(std::move(text));
  }
  std::shared_ptr<Calls> calls_;
};

class CapturingPlayer {
 public:
  // `fake` may be steered (properties, client API) before this runs.
  explicit CapturingPlayer(FakeMpv& fake, std::optional<std::uint64_t> demuxer_default = 268'435'456) {
    embedded::PlayerInputs inputs;
    inputs.library_path = fake.path();
    inputs.demuxer_default = demuxer_default;
    inputs.shader_path = "/nonexistent/upscaling.glsl";
    inputs.sink = recorder_.sink();
    base::Result<std::unique_ptr<embedded::Player>, std::string> created = embedded::Player::create(std::move(inputs));
    EXPECT_TRUE(created.has_value()) << (created.has_value() ? "" : created.error());
    if (!created.has_value()) return;
    player_ = std::move(created).value();
    // The player's own request thread ends with its channel; ours keeps the requests.
    auto [sender, receiver] = embedded::new_request_channel();
    player_->requests = std::move(sender);
    receiver_ = std::move(receiver);
    Journal::get().take();
  }

  embedded::Player& operator*() { return *player_; }
  embedded::Player* operator->() { return player_.get(); }
  explicit operator bool() const { return player_ != nullptr; }
  // What the player sent through its sink.
  const EventRecorder& events() const { return recorder_; }

  // The requests queued since the last call.
  Texts take() {
    Texts texts;
    while (true) {
      base::Result<embedded::PlayerRequest, base::TryRecvError> request = receiver_.try_recv();
      if (!request.has_value()) break;
      texts.push_back(std::visit([](const auto& job) { return request_text(job); }, request.value().value));
    }
    return texts;
  }

 private:
  EventRecorder recorder_;
  std::unique_ptr<embedded::Player> player_;
  embedded::RequestReceiver receiver_;
};

// What the log's player lines say about loads and subtitles.
inline Texts load_lines(CapturedLog& log) {
  Texts lines;
  for (std::string& line : log.take(base::LogLevel::Info, player::kPlayerLogTarget)) {
    if (line.rfind("load ", 0) == 0 || line.rfind("add subtitle ", 0) == 0) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace palomerine::core::testing
