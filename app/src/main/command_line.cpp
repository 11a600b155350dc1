/*
 * Sorts each argument in a fixed order of tests: the option table first, then the deep link
 * parser, and the unknown list for what neither takes. A table row says whether the argument after
 * it is consumed, and apply_option stores the outcome in the CommandLine being built. No state
 * outlives a call.
 */
#include "app/src/main/command_line.h"

#include "app/src/platform/linux/deep_link.h"
#include "base/src/enum_names.h"
#include "base/src/number_text.h"
#include "base/src/utf8.h"

namespace palomerine::app {
namespace {

enum class OptionKind { Web, WebDir, Devtools, RemoteDebuggingPort };

struct OptionRow {
  OptionKind value;
  std::string_view name;
  bool takes_value;
};
constexpr OptionRow kOptions[] = {
    {OptionKind::Web, "--web", true},
    {OptionKind::WebDir, "--web-dir", true},
    {OptionKind::Devtools, "--devtools", false},
    {OptionKind::RemoteDebuggingPort, "--remote-debugging-port", true},
};

void apply_option(CommandLine& line, OptionKind kind, const std::optional<std::string>& value) {
  switch (kind) {
    case OptionKind::Web:
      line.web = value;
      break;
    case OptionKind::WebDir:
      line.web_dir = value;
      break;
    case OptionKind::Devtools:
      line.devtools = true;
      break;
    case OptionKind::RemoteDebuggingPort:
      // A text parse_port rejects leaves the field empty, even when an earlier occurrence had set
      // a port.
      line.remote_debugging_port = value ? parse_port(*value) : std::nullopt;
      break;
  }
}

}  // namespace

std::optional<uint16_t> parse_port(std::string_view text) {
  return base::read_decimal<uint16_t>(text, base::PlusSign::Allowed);
}

CommandLine parse_command_line(std::span<const std::string> args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool matched = false;
    for (const auto& option : base::EnumNames<kOptions>::rows) {
      // The whole argument must equal the name, so "--web=x" matches no row.
      if (arg != option.name) continue;
      matched = true;
      std::optional<std::string> value;
      // Advancing i here keeps the outer loop from reading the value as an argument: "--web
      // --devtools" sets web to "--devtools" and leaves devtools off.
      if (option.takes_value && i + 1 < args.size()) value = args[++i];
      apply_option(line, option.value, value);
      break;
    }
    if (matched) continue;
    if (!base::is_valid_utf8(arg)) {
      line.unknown.push_back(base::to_valid_utf8(arg));
    } else if (auto link = platform::parse_deep_link(arg)) {
      line.start_link = std::move(link);
    } else {
      line.unknown.push_back(arg);
    }
  }
  return line;
}

}  // namespace palomerine::app
