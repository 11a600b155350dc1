// serve_window.cpp: the window, the video area's frame and deep links. Each
// request becomes a shell command that runs on a later turn of the main loop.
#include <utility>

#include "app/src/main/both_players_calls.h"
#include "app/src/main/serve.h"
#include "base/src/log.h"

namespace palomerine::app {
namespace {

using shell::ShellCommand;

}  // namespace

void serve(const Call& call, Inbound::Fullscreen& request) { post(call, ShellCommand::Fullscreen{request.value}); }
void serve(const Call& call, Inbound::Pip& request) { post(call, ShellCommand::Pip{request.value}); }

void serve(const Call& call, Inbound::PlayerFrame& request) {
  auto& frame = request.frame;
  if (core::embedded::Player* player = player_of(call); player && player->api) {
    // Refused at once only when mpv is going away; the frame still moves.
    (void)core::embedded::set_sub_visibility(*player->api, frame && !frame->subtitles ? "no" : "yes");
  }
  post(call, ShellCommand::Frame{std::move(frame)});
}

void serve(const Call& call, Inbound::Minimize&) { post(call, ShellCommand::Minimize{}); }
void serve(const Call& call, Inbound::Close&) { post(call, ShellCommand::Close{}); }
void serve(const Call& call, Inbound::WindowDrag&) { post(call, ShellCommand::WindowDrag{}); }

void serve(const Call& call, Inbound::WindowResize& request) {
  const std::string& edge = request.edge;
  if (edge == "n") return post(call, ShellCommand::WindowResize{shell::WindowEdge::North});
  if (edge == "ne") return post(call, ShellCommand::WindowResize{shell::WindowEdge::NorthEast});
  if (edge == "nw") return post(call, ShellCommand::WindowResize{shell::WindowEdge::NorthWest});
  LOG_WARN(kAppLogTarget, "window-resize: unknown edge " + edge);
}

void serve(const Call& call, Inbound::WindowMaximize&) { post(call, ShellCommand::WindowMaximize{}); }
void serve(const Call& call, Inbound::WindowState&) { post(call, ShellCommand::WindowState{}); }
void serve(const Call& call, Inbound::WindowButtons& request) {
  post(call, ShellCommand::WindowButtons{request.visible});
}
void serve(const Call& call, Inbound::LinksReady&) { post(call, ShellCommand::LinksReady{}); }

}  // namespace palomerine::app
