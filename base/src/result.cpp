/*
 * Quotes the text, so a failure with empty text prints differently from none.
 */
#include "base/src/result.h"

#include <ostream>

namespace palomerine::base {

void PrintTo(const Failure& failure, std::ostream* out) {
  if (failure.has_value()) {
    *out << '"' << *failure << '"';
  } else {
    *out << "(no failure)";
  }
}

}  // namespace palomerine::base
