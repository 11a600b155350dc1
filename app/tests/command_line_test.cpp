// command_line_test.cpp: the option grammar, its value rules and the deep link.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/src/main/command_line.h"

namespace palomerine::app {
namespace {

using Strings = std::vector<std::string>;

struct Expected {
  std::optional<std::string> web = std::nullopt;
  std::optional<std::string> web_dir = std::nullopt;
  bool devtools = false;
  std::optional<uint16_t> port = std::nullopt;
  std::optional<std::string> link = std::nullopt;
  Strings unknown = {};
};

TEST(CommandLine, Grammar) {
  const struct {
    const char* name;
    Strings args;
    Expected expected;
  } kCases[] = {
      {"nothing", {}, {}},
      {"--web last has no value", {"--web"}, {}},
      {"--web last clears an earlier value", {"--web", "http://a/", "--web"}, {}},
      {"--web takes an option name as its value", {"--web", "--devtools"}, {.web = "--devtools"}},
      {"option joined with = is no option", {"--web=http://x/"}, {.unknown = {"--web=http://x/"}}},
      {"names match byte for byte", {"--DevTools", "-devtools"}, {.unknown = {"--DevTools", "-devtools"}}},
      {"repeated options: the last value wins",
       {"--web-dir", "a", "--web-dir", "b", "--devtools", "--devtools"},
       {.web_dir = "b", .devtools = true}},
      {"port with a plus", {"--remote-debugging-port", "+9222"}, {.port = 9222}},
      {"port too big", {"--remote-debugging-port", "70000"}, {}},
      {"port last clears an earlier one", {"--remote-debugging-port", "1", "--remote-debugging-port"}, {}},
      {"the later deep link wins", {"palomerine:a", "x", "PALOMERINE:b"}, {.link = "PALOMERINE:b", .unknown = {"x"}}},
      {"a deep link is trimmed", {" palomerine:a\n"}, {.link = "palomerine:a"}},
      {"an option's value is never a link", {"--web-dir", "palomerine:a"}, {.web_dir = "palomerine:a"}},
      {"not UTF-8 is unknown, repaired for the log",
       {"palomerine:\xff", "--web\xc3"},
       {.unknown = {"palomerine:\uFFFD", "--web\uFFFD"}}},
      {"a value keeps its bytes", {"--web-dir", "/media/\xff"}, {.web_dir = "/media/\xff"}},
      {"empty argument", {""}, {.unknown = {""}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CommandLine line = parse_command_line(c.args);
    EXPECT_EQ(line.web, c.expected.web);
    EXPECT_EQ(line.web_dir, c.expected.web_dir);
    EXPECT_EQ(line.devtools, c.expected.devtools);
    EXPECT_EQ(line.remote_debugging_port, c.expected.port);
    EXPECT_EQ(line.start_link, c.expected.link);
    EXPECT_EQ(line.unknown, c.expected.unknown);
  }
}

TEST(CommandLine, Port) {
  const struct {
    std::string_view text;
    std::optional<uint16_t> port;
  } kCases[] = {
      {"0", 0},         {"9222", 9222},  {"+9222", 9222},    {"65535", 65535},
      {"0009222", 9222}, {"000000000000000000000000065535", 65535},
      {"65536", {}},    {"99999999999999999999999", {}},   {"", {}},
      {"+", {}},        {"-", {}},       {"-1", {}},         {"++1", {}},
      {" 1", {}},       {"1 ", {}},      {"9222x", {}},      {"0x10", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(parse_port(c.text), c.port);
  }
}

}  // namespace
}  // namespace palomerine::app
