// mpv_assignment.h: one (name, value) pair given to libmpv as strings: an
// option before the instance starts, or a property after. Plain record; any
// thread.
#pragma once

#include <string>

namespace palomerine::core::mpv {

struct MpvAssignment {
  std::string name;
  std::string value;

  bool operator==(const MpvAssignment&) const = default;
};

}  // namespace palomerine::core::mpv
