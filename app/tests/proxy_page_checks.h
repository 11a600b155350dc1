// proxy_page_checks.h: what the window tests of the proxy variables share: a
// test page that ends by asking for the diagnostics, with the addresses the
// test fills in, and the checks that no piece of a proxy value shows where
// the app's words and the names it looks up go. For
// proxy_secrets_gui_test.cpp and proxy_readers_gui_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/tests/page_bridge.h"
#include "tests/rig/names_asked.h"
#include "tests/rig/proxy_pieces.h"

namespace palomerine::app::testing {

// The sandbox of a run that plays in both players: the embedded player
// without sound, and the real mpv first on PATH, with no configuration of
// its own and null outputs.
inline void prepare_both_players(const AppSandbox& sandbox) {
  sandbox.write_mpv_conf("ao=null\n");
  write_script(sandbox.bin() / "mpv", "exec /usr/bin/mpv --no-config --vo=null --ao=null \"$@\"");
}

// Every page ends by asking for the diagnostics.
inline constexpr std::string_view kAskDiagnostics = R"js(
const diagnostics = T.next("diagnostics", 60000);
T.send({ type: "diagnostics", web: "page", server: "none" });
await T.report("diagnostics", JSON.stringify(await diagnostics));
)js";

// The page of `body`, each placeholder's first occurrence (FILM, AWAY...)
// standing for its address as a script's string, then kAskDiagnostics.
inline std::string proxy_page(std::string_view body,
                              std::initializer_list<std::pair<std::string_view, std::string>> addresses) {
  std::string text(body);
  for (const auto& [name, address] : addresses) text.replace(text.find(name), name.size(), "\"" + address + "\"");
  return bridge_page(text + std::string(kAskDiagnostics));
}

// The diagnostics' lines as the page's JSON holds them ("\n" escaped), but
// the two that hold the page's values and the log's path: the user's own,
// which stand as they are.
inline std::string diagnostics_but_own_lines(const std::string& diagnostics) {
  std::string kept;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = diagnostics.find("\\n", start);
    const std::string line = diagnostics.substr(start, end == std::string::npos ? end : end - start);
    if (line.rfind("web=", 0) != 0 && line.rfind("log=", 0) != 0) kept += line + "\n";
    if (end == std::string::npos) return kept;
    start = end + 2;
  }
}

// `text`, without a control character, as a JSON string holds it.
inline std::string json_form(const std::string& text) {
  std::string json;
  for (const char c : text) json += c == '"' || c == '\\' ? std::string{'\\', c} : std::string(1, c);
  return json;
}

// `text` without `own`, as written and as JSON writes it: our own words.
inline std::string without(std::string text, const std::string& own) {
  if (own.empty()) return text;
  for (const std::string& form : {own, json_form(own)}) {
    for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at)) {
      text.replace(at, form.size(), " ");
    }
  }
  return text;
}

// No piece of `pieces` in the log, any event or the diagnostics but their
// own lines, and but in our refusal `own`, which names the value's variable
// in words of our own.
inline void expect_none_shown(const rig::TestHttpServer& server, const std::string& log,
                              const std::vector<std::string>& pieces, const std::string& own = {}) {
  EXPECT_EQ(rig::shown_piece(without(log, own), pieces), "") << log;
  for (const std::string& event : reports(server, "event")) {
    EXPECT_EQ(rig::shown_piece(without(event, own), pieces), "") << event;
  }
  ASSERT_EQ(reports(server, "diagnostics").size(), 1u);
  const std::string diagnostics = first_report(server, "diagnostics");
  EXPECT_EQ(rig::shown_piece(without(diagnostics_but_own_lines(diagnostics), own), pieces), "") << diagnostics;
}

// No name looked up (rig::names_asked_env noted them in `names`) holds a
// piece of `pieces`, the test's own hosts aside.
inline void expect_no_name_asked_shows(const std::filesystem::path& names, const std::vector<std::string>& pieces,
                                       std::initializer_list<std::string_view> own_hosts) {
  for (const std::string& asked : rig::names_asked(names)) {
    if (std::find(own_hosts.begin(), own_hosts.end(), asked) != own_hosts.end()) continue;
    EXPECT_EQ(rig::shown_piece(asked, pieces), "") << asked;
  }
}

}  // namespace palomerine::app::testing
