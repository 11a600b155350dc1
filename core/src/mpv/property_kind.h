// property_kind.h: `PropertyKind`, how a property is read or observed, kept
// apart from the libmpv calls so that tables of properties can name it
// without libmpv's headers. Any thread.
#pragma once

#include <cstdint>

namespace palomerine::core::mpv {

enum class PropertyKind : std::uint8_t {
  Flag,    // a JSON boolean
  Double,  // a JSON number; null when not finite
  String,  // a JSON string
  Json,    // read as text; the JSON value it encodes, null when it encodes none
};

}  // namespace palomerine::core::mpv
