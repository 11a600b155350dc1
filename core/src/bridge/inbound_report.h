// inbound_report.h: the warning for a message that could not be read as a
// request, logged once per request type for the life of the process, so that a
// page that keeps sending what this version does not know fills no log. Called
// by the intake on the main thread; the set of reported types has its own lock.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace palomerine::core::bridge {

// The request types whose failure has been logged. Both the number of types
// and the length of a type text are bounded: a page that makes up type texts
// cannot grow the set or the log without end.
class ReportedTypes {
 public:
  static constexpr std::size_t kMaxTypes = 256;
  static constexpr std::size_t kMaxTypeBytes = 128;  // longer texts are cut on a UTF-8 boundary

  // True when `type_text` was not there and has been added; false when it was
  // there already or the set is full.
  bool insert(std::string_view type_text);

 private:
  std::mutex mutex_;
  std::set<std::string, std::less<>> types_;
};

// The text of "type" for the log: the string under "type" (the last one when
// the key stands twice) when `message` reads as a JSON object, redacted and
// then cut to ReportedTypes::kMaxTypeBytes on a UTF-8 boundary; otherwise
// empty.
std::string inbound_type_text(std::string_view message);

// The warning: "ignored <type> messages, which this version doesn't know" for
// an error that begins with "unknown variant", "ignored a <type> message:
// <error>" for any other (an error beyond 1 KiB is redacted, then cut).
std::string inbound_failure_line(std::string_view type_text, std::string_view error);

// Logs the failure of `message` at warn level under the bridge's target, the
// first time for its type text only; the set is updated whatever the level.
void report_inbound_failure(std::string_view message, std::string_view error);

}  // namespace palomerine::core::bridge
