#include "core/src/logs/log_redaction.h"

#include "base/src/utf8.h"
#include "core/src/logs/redact.h"

namespace palomerine::core::logs {

std::string redact_message(std::string message, const SecretPieces& pieces) {
  // The addresses first: a piece masked inside a long token of an address
  // would shorten it below what reads as a token. The pieces are then found
  // in the escapes the redaction writes too.
  message = redact_urls(std::move(message));
  if (std::optional<std::string> masked = pieces.mask(message)) return std::move(*masked);
  return message;
}

RedactedHead redact_message_head(std::string message, std::size_t keep_bytes, const SecretPieces& pieces) {
  if (message.size() <= keep_bytes || message.size() - keep_bytes <= kRedactionMargin) {
    return {redact_message(std::move(message), pieces), true};
  }
  std::string head = pieces.head(std::move(message), keep_bytes + kRedactionMargin);
  return {redact_message(base::drop_cut_address(std::move(head)), pieces), false};
}

std::string redact_and_cut(std::string message, std::size_t max_bytes, const SecretPieces& pieces) {
  const std::size_t full_bytes = message.size();
  RedactedHead head = redact_message_head(std::move(message), max_bytes, pieces);
  if (head.whole) return base::cut_text(std::move(head.text), max_bytes);
  return base::cut_head(std::move(head.text), max_bytes, full_bytes);
}

}  // namespace palomerine::core::logs
