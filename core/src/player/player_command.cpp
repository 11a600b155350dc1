// player_command.cpp: the shared commands' failure texts, and Sync's walk.
#include "core/src/player/player_command.h"

#include <algorithm>
#include <cstdint>

#include "base/src/char_class.h"
#include "base/src/json_errors.h"
#include "base/src/log.h"
#include "base/src/number_text.h"
#include "core/src/logs/redact.h"
#include "core/src/player/watched_rows.h"

namespace palomerine::core::player {
namespace {

// Turns commands into text for failure reports, masks request headers in the copy meant for the
// log, and walks the shared properties for Sync. Both list texts come from list_text, which
// differs only in whether each argument is masked first. The report functions then log one text
// and return the page's error, which the caller must send.
constexpr std::string_view kHeaderOption = "http-header-fields=";

// Where the value of an option that starts at `value` ends: after the counted
// bytes of mpv's "%<length>%" quoting, else at the next comma.
std::size_t option_value_end(std::string_view arg, std::size_t value) {
  if (value < arg.size() && arg[value] == '%') {
    std::size_t digits_end = value + 1;
    while (digits_end < arg.size() && base::is_ascii_digit(arg[digits_end])) ++digits_end;
    // At least one digit and a closing percent sign are needed to count as quoting; otherwise the
    // value is taken to end at the next comma. With "%3%a,b,sid=no" the count covers "a,b", so the
    // comma inside it does not end the value.
    if (digits_end > value + 1 && digits_end < arg.size() && arg[digits_end] == '%') {
      const auto length = base::read_decimal<std::uint64_t>(arg.substr(value + 1, digits_end - value - 1));
      const std::size_t start = digits_end + 1;
      // An unreadable or too large length hides everything to the end of the argument. Comparing
      // with the bytes left, rather than adding first, keeps a huge length from wrapping around.
      if (!length || *length > arg.size() - start) return arg.size();
      return start + *length;
    }
  }
  // Without a further comma, find gives npos, which min turns into the argument's end.
  return std::min(arg.find(',', value), arg.size());
}

// Finds "http-header-fields=" where an option starts (at the beginning or
// after a comma), from `from` on.
std::size_t find_header_option(std::string_view arg, std::size_t from) {
  // A match in the middle of another option's name or value is skipped unless a comma stands
  // before it; the test for 0 keeps at - 1 in range.
  std::size_t at = arg.find(kHeaderOption, from);
  while (at != std::string_view::npos && at != 0 && arg[at - 1] != ',') at = arg.find(kHeaderOption, at + 1);
  return at;
}

std::string without_header_values(std::string_view arg) {
  std::string out;
  std::size_t pos = 0;
  // Each round copies the text up to and including the "=", writes the mask and resumes after the
  // value. Thus "start=1,http-header-fields=%3%a,b,sid=no" keeps "start=1," and ",sid=no" around
  // the masked option.
  for (std::size_t at = find_header_option(arg, 0); at != std::string_view::npos; at = find_header_option(arg, pos)) {
    const std::size_t value = at + kHeaderOption.size();
    out += arg.substr(pos, value - pos);
    out += logs::kRedactionMask;
    pos = option_value_end(arg, value);
  }
  out += arg.substr(pos);
  return out;
}

std::string list_text(std::span<const std::string> args, bool redact) {
  std::string text = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ", ";
    // Masking must precede quoting: the escapes that quoting adds would shift the bytes that the
    // "%<length>%" prefix counts.
    text += base::quoted_text(redact ? without_header_values(args[i]) : args[i]);
  }
  text += "]";
  return text;
}

bridge::Outbound report(std::string_view target, const std::string& log_text, std::string message) {
  LOG_WARN(target, log_text);
  return bridge::Outbound::Error{std::move(message)};
}

}  // namespace

std::vector<std::string> load_args(const PlayerCommand::Load& load) {
  return {"loadfile", load.url, load.flag, "-1", load.options};
}

std::string command_list_text(std::span<const std::string> args) { return list_text(args, false); }

std::string command_log_text(std::span<const std::string> args) { return list_text(args, true); }

bridge::Outbound report_command_failure(std::string_view target, std::span<const std::string> args,
                                        std::string_view failure) {
  const std::string tail = ": " + std::string(failure);
  // The masked text goes to the log and the full one to the page, so the order of these two
  // arguments matters.
  return report(target, "mpv command " + command_log_text(args) + tail, "mpv command " + command_list_text(args) + tail);
}

bridge::Outbound report_set_failure(std::string_view target, const PlayerCommand::Set& set, std::string_view failure) {
  const std::string message = "mpv set " + set.name + "=" + set.value + ": " + std::string(failure);
  return report(target, message, message);
}

bridge::Outbound report_request_failure(std::string_view target, std::string_view tag, std::string_view failure) {
  const std::string message = std::string(tag) + ": " + std::string(failure);
  return report(target, message, message);
}

void run_sync(const std::function<std::optional<base::JsonValue>(const WatchedProperty&)>& read,
              const std::function<void(std::string_view name, const base::JsonValue& value)>& send) {
  // Each row is read just before it is sent, so the values are not one snapshot and may come from
  // slightly different moments.
  for (const WatchedProperty& row : watched_by_both()) send(row.name, read(row).value_or(base::JsonValue{}));
}

}  // namespace palomerine::core::player
