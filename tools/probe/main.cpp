// palomerine-probe: prints as JSON what the container reader finds in a file
// or URL, with the source's counters, so that a developer can see what
// opening a real file costs.
//
//   palomerine-probe [--header "Name: value"]... [--thumbnails] PATH-OR-URL
//
// --thumbnails prints instead what opening the file for seek previews
// gives: the keyframe index, the codec set-up and what it cost.
//
// Exit status 0 when the file was read, 1 when the reader failed (the JSON
// then holds "error"), 2 for a wrong command line.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "container/src/mkv_layout.h"
#include "tools/probe/probe.h"

namespace palomerine::probe {
namespace {

using namespace container;

// The kinds the tool knows, tried in order on the first bytes of the file.
constexpr ContainerKind kContainerKinds[] = {
    {"matroska", is_matroska, describe_matroska},
    {"mp4", is_mp4, describe_mp4},
};

struct Arguments {
  std::string location;
  std::vector<std::pair<std::string, std::string>> headers;
  bool thumbnails = false;
};

std::optional<Arguments> parse_arguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--header" && i + 1 < argc) {
      const std::string_view header = argv[++i];
      const auto colon = header.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      std::string_view value = header.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      arguments.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
    } else if (arg == "--thumbnails") {
      arguments.thumbnails = true;
    } else if (arguments.location.empty() && !arg.starts_with("--")) {
      arguments.location = std::string(arg);
    } else {
      return std::nullopt;
    }
  }
  if (arguments.location.empty()) return std::nullopt;
  return arguments;
}

}  // namespace

json counters_json(const Source& source) {
  const auto ms = std::chrono::duration<double, std::milli>(source.time_spent).count();
  return {
      {"requests", source.requests_made},
      {"bytes", source.bytes_fetched},
      {"time_ms", ms},
      {"known_size", source.known_size ? json(*source.known_size) : json(nullptr)},
  };
}

namespace {

json probe(const Arguments& arguments) {
  SourceOptions options;
  options.headers = arguments.headers;
  if (arguments.thumbnails) {
    json out = describe_thumbnails(arguments.location, options);
    out["location"] = arguments.location;
    return out;
  }
  auto source = open_source(arguments.location, std::move(options));
  if (!source.has_value()) return error_json(source.error());
  // The same read a reader starts with, so this one costs nothing extra: the
  // reader's own probe is then served from the source's window.
  auto first = source_read_at(source.value(), 0, kProbeBytes);
  json out;
  if (!first.has_value()) {
    out = error_json(first.error());
  } else {
    out = {{"error", "unsupported: unknown container"}};
    for (const ContainerKind& kind : kContainerKinds) {
      if (!kind.matches(first.value())) continue;
      out = kind.describe(source.value());
      out["container"] = kind.name;
      break;
    }
  }
  out["location"] = arguments.location;
  out["source"] = counters_json(source.value());
  return out;
}

}  // namespace

std::string hex_text(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

json error_json(const ContainerError& error) { return {{"error", container_error_fmt(error)}}; }

}  // namespace palomerine::probe

int main(int argc, char** argv) {
  const auto arguments = palomerine::probe::parse_arguments(argc, argv);
  if (!arguments) {
    std::fputs("usage: palomerine-probe [--header \"Name: value\"]... [--thumbnails] PATH-OR-URL\n", stderr);
    return 2;
  }
  const palomerine::probe::json out = palomerine::probe::probe(*arguments);
  // Texts from a file may hold any bytes; replace what is not UTF-8 rather than throw.
  const std::string text = out.dump(2, ' ', false, palomerine::probe::json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return out.contains("error") ? 1 : 0;
}
