// log_line_fuzz.cpp: libFuzzer target for the log's line writer, which takes
// any text the page, a server, a player or a library has to say: the message
// is redacted, escaped, indented and cut. Whatever comes, the message as
// written stays within its bound, holds no raw control byte but the line
// breaks of its indented lines and tabs, and, when cut, names the message's
// length; no line of it but the first starts with a stamp, which only the
// logger writes; never a crash, a hang or a sanitizer report. The same input
// also stands for a proxy variable's value (its first line), read as a
// request reads it (a refusal names the variable and quotes nothing of its
// user name and password), and a text that may quote its pieces (the rest):
// masked, as it comes and repaired, without a word of the user name and
// password left but in our own refusal, which stays whole; cut and redacted, every cut within its bound. Built and run
// by scripts/fuzz.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/logging/log_lines.h"
#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/environment_proxy.h"
#include "base/src/log.h"
#include "base/src/utf8.h"
#include "core/src/logs/log_redaction.h"
#include "core/src/logs/secret_pieces.h"
#include "tests/rig/proxy_pieces.h"

namespace logging = palomerine::app::logging;
namespace logs = palomerine::core::logs;

namespace {

void check_written(std::string_view written, std::size_t max_bytes, std::size_t message_bytes) {
  if (written.size() > max_bytes && max_bytes >= 32) __builtin_trap();
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (palomerine::base::is_ascii_control(c) && c != '\n' && c != '\t') __builtin_trap();
    if (c == '\n' && written.substr(i + 1, 4) != "    ") __builtin_trap();
  }
  // A cut ends with the note of the message's own length.
  if (message_bytes > max_bytes && !written.ends_with(" (" + std::to_string(message_bytes) + " bytes)")) {
    __builtin_trap();
  }
}

constexpr std::string_view kRefusalStart = "the proxy in http_proxy is not used: ";

// Every refusal as its fixed words write it (read_proxy's reasons, libcurl's
// texts among them), in lower case. A piece of the value that one of them
// holds anyway shows nothing of the value.
bool in_refusal_wording(const std::string& piece) {
  static const std::vector<std::string>& wording = *new std::vector<std::string>([] {
    std::vector<std::string> refusals;
    for (const std::string& reason : palomerine::base::proxy_refusal_reasons()) {
      refusals.push_back(palomerine::base::ascii_lowercase(std::string(kRefusalStart) + reason));
    }
    return refusals;
  }());
  return std::any_of(wording.begin(), wording.end(),
                     [&](const std::string& text) { return text.find(piece) != std::string::npos; });
}

// A refusal names the variable, and quotes no piece of the value's user name
// and password (as the rig lists them from the value as written).
void check_refusal(const std::string& value) {
  const auto read = palomerine::base::read_proxy({"http_proxy", value});
  if (read.has_value()) return;
  if (!read.error().starts_with(kRefusalStart)) __builtin_trap();
  const std::string refusal = palomerine::base::ascii_lowercase(read.error());
  for (const std::string& piece : palomerine::rig::proxy_pieces(value)) {
    if (refusal.find(piece) != std::string::npos && !in_refusal_wording(piece)) __builtin_trap();
  }
}

// `text` with each of our refusals (as written, or with its quotes escaped)
// taken out: the mask keeps them whole, and their words are ours.
std::string without_refusals(std::string text) {
  for (const std::string& reason : palomerine::base::proxy_refusal_reasons()) {
    std::string escaped;
    for (const char c : reason) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    for (const std::string& refusal : {std::string(kRefusalStart) + reason, std::string(kRefusalStart) + escaped}) {
      for (std::size_t at = text.find(refusal); at != std::string::npos; at = text.find(refusal, at)) {
        text.replace(at, refusal.size(), " ");
      }
    }
  }
  return text;
}

// What the mask writes of a text, as it comes and as our readers repair it,
// holds no word of the value's user information (as the rig lists them) but
// in our own refusal. The longer runs are not looked for: one may be made of
// "*", which is what the mask writes.
void check_masked(const logs::SecretPieces& pieces, const std::vector<std::string>& words, const std::string& text) {
  for (const std::string& line : {text, palomerine::base::to_valid_utf8(text)}) {
    const std::string masked = without_refusals(pieces.mask(line).value_or(line));
    if (!palomerine::rig::shown_piece(masked, words).empty()) __builtin_trap();
  }
}

void check_pieces(std::string_view input, std::size_t bound) {
  const std::size_t line_end = std::min(input.find('\n'), input.size());
  const std::vector<std::string> values{std::string(input.substr(0, line_end))};
  check_refusal(values[0]);
  const logs::SecretPieces pieces = logs::SecretPieces::of_proxy_variables(
      std::vector<palomerine::base::NamedProxyValue>{{"http_proxy", values[0]}});
  const std::string text(input.substr(std::min(line_end + 1, input.size())));
  check_masked(pieces, palomerine::rig::proxy_words(values[0]), text);
  (void)pieces.cut_piece_bytes(text);
  if (pieces.head(text, bound).size() > bound) __builtin_trap();
  if (logs::mask_and_cut(text, bound, pieces).size() > bound) __builtin_trap();
  if (logs::redact_and_cut(text, bound, pieces).size() > bound) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  // A small bound, so that the fuzzer's inputs reach the cut.
  const std::size_t small = 32 + (size > 0 ? data[0] % 200 : 0);
  check_written(logging::written_log_message(message, small), small, message.size());
  check_pieces(message, small);

  const logging::LogTimestamp stamp{"2024-05-01", "21:07:03.042"};
  const std::string line = logging::format_log_line(palomerine::base::LogLevel::Warn, "web", message, stamp);
  const std::string_view head = "2024-05-01 21:07:03.042 WARN  web: ";
  if (!line.starts_with(head) || !line.ends_with('\n')) __builtin_trap();
  const std::string_view body = std::string_view(line).substr(head.size(), line.size() - head.size() - 1);
  if (body.size() > palomerine::base::kMaxMessageBytes) __builtin_trap();
  const std::size_t stamp_bytes = stamp.date.size() + 1 + stamp.time.size();
  for (std::size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 1)) {
    if (logging::is_log_timestamp(std::string_view(line).substr(at + 1, stamp_bytes))) __builtin_trap();
  }
  return 0;
}
