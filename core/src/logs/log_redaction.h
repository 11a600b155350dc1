// log_redaction.h: what every text bound for the log goes through, whoever
// wrote it: its addresses redacted (redact.h), then the proxies' secret
// pieces masked (secret_pieces.h). Texts that are cut afterwards are
// redacted before the cut, so that no cut can hide what shows that a part of
// a text is a secret; and only as far as the cut keeps them, plus a bounded
// margin, so that a text of megabytes costs what its kept start costs.
// Pure functions of their arguments and the environment's proxies; any thread.
#pragma once

#include <cstddef>
#include <string>

#include "core/src/logs/secret_pieces.h"

namespace palomerine::core::logs {

// An address that starts within what a cut keeps is redacted whole when it
// ends within this many bytes after the cut; a longer one is left out.
inline constexpr std::size_t kRedactionMargin = 32 * 1024;

// redact_urls(message) with the proxies' secret pieces masked.
std::string redact_message(std::string message, const SecretPieces& pieces = proxy_secret_pieces());

struct RedactedHead {
  std::string text;
  bool whole = true;  // `text` is the whole message, redacted
};

// For a text that is then cut to at most `keep_bytes`: redact_message of the
// message when it is at most `keep_bytes` + kRedactionMargin long. A longer
// one is redacted only that far: its head, without the word the head's end
// fell in when that may be an address (it then reads "…"), and without a
// secret piece cut off at its end. Whatever the cut keeps of the head holds
// no secret, and no more of the message than that is read.
RedactedHead redact_message_head(std::string message, std::size_t keep_bytes,
                                 const SecretPieces& pieces = proxy_secret_pieces());

// base::cut_text of the redacted message; the note of a cut names the length
// of the message as it came when only its head was read.
std::string redact_and_cut(std::string message, std::size_t max_bytes,
                           const SecretPieces& pieces = proxy_secret_pieces());

}  // namespace palomerine::core::logs
