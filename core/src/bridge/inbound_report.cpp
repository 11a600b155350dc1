// inbound_report.cpp: the once-per-type warning for unreadable requests.
#include "core/src/bridge/inbound_report.h"

#include "base/src/json_reader.h"
#include "base/src/log.h"
#include "base/src/utf8.h"
#include "core/src/logs/log_redaction.h"

namespace palomerine::core::bridge {
namespace {

constexpr std::string_view kLogTarget = "palomerine_desktop_core::bridge";
constexpr std::string_view kUnknownVariant = "unknown variant";
constexpr std::size_t kMaxLoggedErrorBytes = 1024;

std::string_view cut(std::string_view text, std::size_t max_bytes) {
  return text.substr(0, base::utf8_floor_boundary(text, max_bytes));
}

// The process-wide set, created empty on first use and never destroyed.
ReportedTypes& reported_inbound_types() {
  // Never destroyed: the intake may still run while the process exits.
  static ReportedTypes& types = *new ReportedTypes;
  return types;
}

}  // namespace

bool ReportedTypes::insert(std::string_view type_text) {
  const std::string_view key = cut(type_text, kMaxTypeBytes);
  std::lock_guard lock(mutex_);
  if (types_.size() >= kMaxTypes || types_.find(key) != types_.end()) return false;
  types_.emplace(key);
  return true;
}

std::string inbound_type_text(std::string_view message) {
  auto value = base::read_json(message);
  if (!value.has_value()) return {};
  const base::JsonValue* type_value = base::json_member(value.value(), "type");
  const std::string* type = type_value ? type_value->as_string() : nullptr;
  if (!type) return {};
  // Redacted before the cut, as every text bound for the log.
  std::string text = logs::redact_message_head(*type, ReportedTypes::kMaxTypeBytes).text;
  text.resize(base::utf8_floor_boundary(text, ReportedTypes::kMaxTypeBytes));
  return text;
}

std::string inbound_failure_line(std::string_view type_text, std::string_view error) {
  if (error.starts_with(kUnknownVariant)) {
    return "ignored " + std::string(type_text) + " messages, which this version doesn't know";
  }
  return "ignored a " + std::string(type_text) + " message: " +
         logs::redact_and_cut(std::string(error), kMaxLoggedErrorBytes);
}

void report_inbound_failure(std::string_view message, std::string_view error) {
  const std::string type_text = inbound_type_text(message);
  if (!reported_inbound_types().insert(type_text)) return;
  LOG_WARN(kLogTarget, inbound_failure_line(type_text, error));
}

}  // namespace palomerine::core::bridge
