#include "base/src/ascii_case.h"

namespace palomerine::base {

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace palomerine::base
