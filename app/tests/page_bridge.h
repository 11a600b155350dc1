// page_bridge.h: end-to-end runs of the real executable against a test page.
// The page comes from a loopback test server (the app starts with --web on
// it); its script drives the app through window.ipc.postMessage and posts
// what it sees back to the server, where the test reads it after the run.
//
// In the page's script, `T` offers:
//   T.send(request)        posts an object (as JSON) or a raw text
//   T.next(type, ms)       resolves with the next event of that type, or null after ms
//   T.until(type, test, ms) the next event of that type that passes test, or null after ms
//   T.report(kind, text)   posts text to /report/<kind>
//   T.sleep(ms)
// Every event the page receives is reported as kind "event" (its JSON text),
// unless the script sets T.quiet = true (a page that takes thousands).
// The script's body runs in an async function; the run ends with a "close"
// request once it returns (or throws: kind "fail"). Needs a display: run
// under tests/rig/gui-session.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/app_run.h"
#include "app/tests/x11_window.h"
#include "tests/rig/http_server.h"
#include "tests/rig/process.h"

namespace palomerine::app::testing {

inline constexpr std::string_view kBridgeHelpers = R"js(
const T = (() => {
  const pending = [];
  const report = (kind, text) => {
    const sent = fetch("/report/" + kind, { method: "POST", body: String(text) }).catch(() => {});
    pending.push(sent);
    return sent;
  };
  const send = (request) => window.ipc.postMessage(typeof request === "string" ? request : JSON.stringify(request));
  const next = (type, ms = 20000) => new Promise((resolve) => {
    let stop = null;
    const timer = setTimeout(() => { stop(); resolve(null); }, ms);
    stop = window.palomerineApp.subscribe((event) => {
      if (event.type === type) { clearTimeout(timer); stop(); resolve(event); }
    });
  });
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const until = async (type, test, ms = 30000) => {
    const end = Date.now() + ms;
    for (;;) {
      const left = end - Date.now();
      if (left <= 0) return null;
      const event = await next(type, left);
      if (event === null || test(event)) return event;
    }
  };
  const settle = () => Promise.all(pending);
  const self = { send, next, until, report, sleep, settle, quiet: false };
  window.palomerineApp.subscribe((event) => { if (!self.quiet) report("event", JSON.stringify(event)); });
  return self;
})();
)js";

// Waits on what the page checks, never on a time (T.next waits 20 s unless
// given, which only a fault reaches):
//   T.holds(test, ms)      resolves true once test() holds, checked now and on
//                          each event after; false after ms (20 s unless given)
//   T.served(path)         resolves once the server answers path: the test
//                          serves it when what the page waits for has happened
inline constexpr std::string_view kWaitHelpers = R"js(
Object.assign(T, {
  holds: (test, ms = 20000) => new Promise((resolve) => {
    if (test()) return resolve(true);
    let stop = null;
    const timer = setTimeout(() => { stop(); resolve(false); }, ms);
    stop = window.palomerineApp.subscribe(() => {
      if (test()) { clearTimeout(timer); stop(); resolve(true); }
    });
  }),
  served: async (path) => {
    while (!(await fetch(path).then((r) => r.ok).catch(() => false))) await T.sleep(50);
  },
});
)js";

// The page: the helpers, then `body` in an async function.
inline std::string bridge_page(std::string_view body, std::string_view extra_html = "") {
  std::string page = "<!doctype html><html><body>";
  page += extra_html;
  page += "<script>";
  page += kBridgeHelpers;
  page += kWaitHelpers;
  page += "(async () => {\ntry {\n";
  page += body;
  page += "\n} catch (error) { T.report(\"fail\", String(error)); }\nawait T.settle();\nawait T.report(\"done\", \"\");\n"
          "T.send({ type: \"close\" });\n})();</script></body></html>";
  return page;
}

// The bodies posted to /report/<kind>, in the order they arrived.
inline std::vector<std::string> reports(const rig::TestHttpServer& server, std::string_view kind) {
  std::vector<std::string> out;
  const std::string path = "/report/" + std::string(kind);
  for (const auto& request : server.requests()) {
    if (request.method == "POST" && request.path == path) out.push_back(request.body);
  }
  return out;
}

// The first body posted to /report/<kind>, or "(no report)".
inline std::string first_report(const rig::TestHttpServer& server, std::string_view kind) {
  auto all = reports(server, kind);
  return all.empty() ? std::string("(no report)") : all.front();
}

// The app ended well and the page's script ran to its end.
inline void expect_page_done(const rig::CommandResult& app, const rig::TestHttpServer& server) {
  EXPECT_EQ(app.exit_code, 0) << app.err;
  EXPECT_EQ(reports(server, "fail"), std::vector<std::string>{}) << "the page's script failed";
  EXPECT_EQ(reports(server, "done").size(), 1u) << app.err;
}

inline bool has_report(const rig::TestHttpServer& server, std::string_view kind, std::string_view body) {
  for (const auto& text : reports(server, kind)) {
    if (text == body) return true;
  }
  return false;
}

// The command that runs the executable with a HOME in the sandbox, the
// sandbox's bin folder first in PATH (fake programs go there) and `env`
// ("NAME=value") besides; the caller adds the executable's arguments.
inline std::vector<std::string> app_command(const AppSandbox& sandbox, const std::vector<std::string>& env = {}) {
  const char* path = std::getenv("PATH");
  std::vector<std::string> command = {"env", "-u", "XDG_DATA_HOME", "-u", "XDG_CONFIG_HOME", "-u",
                                      "PALOMERINE_WEB_DIR", "HOME=" + sandbox.home().string(),
                                      "PALOMERINE_LOG=debug", std::string(kThumbsAtNormalPriority),
                                      "PATH=" + sandbox.bin().string() + ":" + (path ? path : "/usr/bin:/bin")};
  command.insert(command.end(), env.begin(), env.end());
  command.push_back(kExecutable.string());
  return command;
}

// Runs the executable on `start_url` as app_command does, until it ends.
inline rig::CommandResult run_app_on(const AppSandbox& sandbox, const std::string& start_url,
                                     const std::vector<std::string>& args = {},
                                     std::chrono::milliseconds limit = std::chrono::seconds(60),
                                     const std::vector<std::string>& env = {}) {
  std::vector<std::string> command = app_command(sandbox, env);
  command.insert(command.end(), {"--web", start_url});
  command.insert(command.end(), args.begin(), args.end());
  return rig::run_command(command, limit);
}

// Runs the executable with `args` as app_command does, through a script that
// first writes its own process id to `pid_file` and then execs the rest, so
// the id is the executable's; noted_pid (app_run.h) reads it.
inline rig::CommandResult run_app_noting_pid(const AppSandbox& sandbox, const std::vector<std::string>& args,
                                             const std::filesystem::path& pid_file,
                                             const std::vector<std::string>& env = {}) {
  write_script(sandbox.bin() / "note-pid", "echo $$ > '" + pid_file.string() + "'\nexec \"$@\"");
  std::vector<std::string> command = app_command(sandbox, env);
  command.insert(command.begin(), (sandbox.bin() / "note-pid").string());
  command.insert(command.end(), args.begin(), args.end());
  return rig::run_command(command, std::chrono::seconds(120));
}

// Waits until the page has posted a report of `kind`; false after `limit`.
inline bool wait_for_report(const rig::TestHttpServer& server, std::string_view kind,
                            std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (!reports(server, kind).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Clicks the middle of the app's window as the user would (xdotool).
inline bool click_the_window() {
  const std::string window = app_window_id(true);
  if (window.empty()) return false;
  rig::run_command({"xdotool", "windowactivate", "--sync", window}, std::chrono::seconds(30));
  return rig::run_command({"xdotool", "mousemove", "--window", window, "200", "200", "click", "1"},
                          std::chrono::seconds(30))
      .ok();
}

// A fake xdg-open in the sandbox's bin folder: each call appends its
// arguments, one line per call, to `record`.
inline void install_fake_xdg_open(const AppSandbox& sandbox, const std::filesystem::path& record) {
  write_script(sandbox.bin() / "xdg-open", "printf '%s\\n' \"$*\" >> '" + record.string() + "'");
}

}  // namespace palomerine::app::testing
