// command_line.h: the command-line options of the program and the deep link
// it may be started with. Pure; main thread, at start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace palomerine::app {

struct CommandLine {
  std::optional<std::string> web;      // "--web": the start page's address instead of the web folder
  std::optional<std::string> web_dir;  // "--web-dir": the first web folder to try
  bool devtools = false;               // "--devtools": the web view's developer extras
  std::optional<uint16_t> remote_debugging_port;  // "--remote-debugging-port": the inspector's port
  std::optional<std::string> start_link;          // the last deep link among the arguments
  // Arguments that are neither an option nor a deep link, in order; with
  // invalid UTF-8 replaced, ready for the log.
  std::vector<std::string> unknown;
};

// Reads the arguments after the program path. An option is an argument equal
// to its name; one that takes a value consumes the next argument whatever it
// holds, and has none when it comes last. Later occurrences replace earlier
// ones. An argument that is not valid UTF-8 can be neither an option nor a
// deep link and counts as unknown. Nothing here is fatal.
CommandLine parse_command_line(std::span<const std::string> args);

// A decimal number 0 to 65535 with an optional leading "+"; none otherwise.
std::optional<uint16_t> parse_port(std::string_view text);

}  // namespace palomerine::app
