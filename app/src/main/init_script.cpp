/*
 * Turns the script template into the final script. A table pairs each placeholder with its
 * finished text, and each row takes one pass over the whole script; a placeholder that does not
 * occur changes nothing.
 */
#include "app/src/main/init_script.h"

#include "app/src/main/build_info.h"
#include "base/src/program_version.h"
#include "base/src/number_text.h"
#include "base/src/json_writer.h"

namespace palomerine::app {
namespace {

std::string json_literal(std::string_view text) {
  std::string out;
  base::append_json_string(out, text);
  return out;
}

// The search goes on in the source text, not in what was inserted, so a device name of
// "__DEVICE__" goes in once and stays. The placeholder must not be empty, or pos would stop
// advancing.
std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view value) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t found = text.find(placeholder, pos);
    if (found == std::string_view::npos) break;
    out.append(text, pos, found - pos);
    out += value;
    pos = found + placeholder.size();
  }
  out.append(text, pos);
  return out;
}

}  // namespace

std::string fill_init_script(std::string_view script, std::string_view device_name, platform::Hours24 hours24) {
  const struct {
    std::string_view placeholder;
    std::string value;
  } kFills[] = {
      {"__PROTOCOL__", base::integer_text(kBridgeProtocol)},
      {"__VERSION__", json_literal(base::program_version())},
      {"__PLATFORM__", json_literal(kPlatformName)},
      {"__PIP__", kSeparatePipWindow ? "true" : "false"},
      {"__DEVICE__", json_literal(device_name)},
      {"__HOURS24__", std::string(platform::hours24_text(hours24))},
  };
  std::string filled(script);
  for (const auto& fill : kFills) filled = replace_all(filled, fill.placeholder, fill.value);
  return filled;
}

}  // namespace palomerine::app
