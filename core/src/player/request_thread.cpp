// request_thread.cpp: running the queued requests.
#include "base/src/json_errors.h"
#include "core/src/player/request_thread.h"

#include <charconv>
#include <variant>

#include "base/src/log.h"
#include "core/src/logs/redact.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/mpv/mpv_text.h"
#include "core/src/player/observed_properties.h"

namespace palomerine::core::player {
namespace {

constexpr std::string_view kHeaderOption = "http-header-fields=";

void send(const bridge::EventSink& sink, bridge::Outbound event) {
  if (sink) sink(std::move(event));
}

// A failed request: a warning with the log's text, then the page's "error".
void report(const RequestThreadStart& start, const std::string& log_text, std::string message) {
  LOG_WARN(kPlayerLogTarget, log_text);
  send(start.sink, bridge::Outbound::Error{std::move(message)});
}

// The load command comes as "loadfile", url, flag, index, options; libmpv
// releases disagree on where the index goes, so it runs by argument names
// (the index is always -1, the default, and stays out).
base::Failure run_command(const mpv::MpvApi& api, const std::vector<std::string>& args) {
  if (args.size() == 5 && args[0] == "loadfile") return mpv::mpv_run_loadfile(api, args[1], args[2], args[4]);
  return mpv::mpv_run_command(api, args);
}

void run(const RequestThreadStart& start, const PlayerRequest::Command& request) {
  base::Failure failure = run_command(*start.api, request.args);
  if (!failure) return;
  const std::string tail = ": " + *failure;
  report(start, "mpv command " + command_log_text(request.args) + tail,
         "mpv command " + command_list_text(request.args) + tail);
}

void run(const RequestThreadStart& start, const PlayerRequest::SetProperty& request) {
  // The handlers ask in the current libmpv's names; an older one may call the
  // property otherwise or have no such thing.
  std::optional<mpv::MpvAssignment> assignment = mpv::compat_property(start.api->compat(), request.name, request.value);
  if (!assignment) {
    LOG_DEBUG(kPlayerLogTarget, "mpv set " + request.name + "=" + request.value + ": not in this libmpv, skipped");
    return;
  }
  base::Failure failure = mpv::mpv_set_property(*start.api, assignment->name, assignment->value);
  if (!failure) return;
  const std::string message = "mpv set " + request.name + "=" + request.value + ": " + *failure;
  report(start, message, message);
}

void run(const RequestThreadStart& start, const PlayerRequest::Sync&) {
  for (const ObservedProperty& row : core_observed_properties()) {
    const base::JsonValue value = mpv::mpv_get_property(*start.api, row.name, row.kind).value_or(base::JsonValue{});
    if (!start.translate) continue;
    if (std::optional<bridge::Outbound> event = start.translate(row.name, value)) send(start.sink, std::move(*event));
  }
}

void run(const RequestThreadStart& start, const PlayerRequest::AudioDevices&) {
  std::optional<base::JsonValue> devices =
      mpv::mpv_get_property(*start.api, "audio-device-list", mpv::PropertyKind::Json);
  send(start.sink, bridge::Outbound::AudioDevices{std::move(devices).value_or(base::JsonValue{})});
}

// Where the value of an option that starts at `value` ends: after the counted
// bytes of mpv's "%<length>%" quoting, else at the next comma.
std::size_t option_value_end(std::string_view arg, std::size_t value) {
  if (value < arg.size() && arg[value] == '%') {
    std::size_t digits_end = value + 1;
    while (digits_end < arg.size() && arg[digits_end] >= '0' && arg[digits_end] <= '9') ++digits_end;
    if (digits_end > value + 1 && digits_end < arg.size() && arg[digits_end] == '%') {
      std::uint64_t length = 0;
      const auto parsed = std::from_chars(arg.data() + value + 1, arg.data() + digits_end, length);
      const std::size_t start = digits_end + 1;
      const std::size_t left = arg.size() - start;
      if (parsed.ec != std::errc() || length > left) return arg.size();
      return start + length;
    }
  }
  return std::min(arg.find(',', value), arg.size());
}

// Finds "http-header-fields=" where an option starts (at the beginning or
// after a comma), from `from` on.
std::size_t find_header_option(std::string_view arg, std::size_t from) {
  std::size_t at = arg.find(kHeaderOption, from);
  while (at != std::string_view::npos && at != 0 && arg[at - 1] != ',') at = arg.find(kHeaderOption, at + 1);
  return at;
}

std::string without_header_values(std::string_view arg) {
  std::string out;
  std::size_t pos = 0;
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
    text += base::quoted_text(redact ? without_header_values(args[i]) : args[i]);
  }
  text += "]";
  return text;
}

}  // namespace

void run_mpv_requests(RequestThreadStart start) {
  while (std::optional<PlayerRequest> request = start.receiver.recv()) {
    std::visit([&](const auto& job) { run(start, job); }, request->value);
  }
}

std::string command_list_text(std::span<const std::string> args) { return list_text(args, false); }

std::string command_log_text(std::span<const std::string> args) { return list_text(args, true); }

}  // namespace palomerine::core::player
