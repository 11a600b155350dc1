// inbound_fuzz.cpp: libFuzzer target for the page's request reader. Any bytes
// must give a request or an error text: never a crash, a hang, a sanitizer
// report or a leak. Built and run by scripts/fuzz.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/src/json_reader.h"
#include "core/src/bridge/inbound.h"
#include "core/src/bridge/inbound_report.h"

namespace bridge = palomerine::core::bridge;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto request = bridge::read_inbound(text);
  if (!request.has_value()) {
    // What the intake does with a failure. No logger is installed, so this
    // runs the type lookup and fills the bounded set of reported types.
    bridge::report_inbound_failure(text, request.error());
    return 0;
  }
  // A text read as a request is a JSON object whose "type" names it.
  auto object = palomerine::base::read_json(text);
  if (!object.has_value() || !object.value().as_object()) __builtin_trap();
  if (bridge::inbound_type_text(text) != bridge::inbound_tag(request.value())) __builtin_trap();
  return 0;
}
