// deep_link.h: recognising a deep link ("palomerine:" and anything after it),
// from the command line and from later starts over the links socket.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace palomerine::app::platform {

// A link longer than this (after trimming) is refused: the page has no use
// for one, and the socket reads at most twice as much.
constexpr std::size_t kMaxDeepLinkBytes = 8192;

// `text` trimmed of Unicode white space when it is a deep link: at most
// kMaxDeepLinkBytes long, its first ":" at byte 10 and the ten bytes before
// it "palomerine" in any ASCII case. The link keeps its case as written.
// `text` must be valid UTF-8.
std::optional<std::string> parse_deep_link(std::string_view text);

}  // namespace palomerine::app::platform
