/*
 * Builds the line from the program's version, a system text and the version of WebKit. The system
 * text starts from a fallback and is improved by each of two small files that can be read and is
 * valid UTF-8, so a failed read makes the line poorer but does not stop it.
 */
#include "app/src/main/diagnostic_line.h"

#include <webkit/webkit.h>

#include <optional>
#include <string_view>

#include "base/src/program_version.h"
#include "base/src/unicode_space.h"
#include "base/src/whole_file.h"
#include "base/src/number_text.h"
#include "base/src/utf8.h"

namespace palomerine::app {
namespace {

constexpr std::string_view kPrettyName = "PRETTY_NAME=";
// os-release is a few hundred bytes and the kernel release one short line.
constexpr std::size_t kMaxOsReleaseBytes = 1 << 20;
constexpr std::size_t kMaxKernelReleaseBytes = 4096;

// Walks the text line by line and takes the first line that begins with the key; a key further
// inside a line does not count. The line PRETTY_NAME="Debian 12" gives Debian 12, with or without
// a "\r" at its end.
std::optional<std::string> pretty_name(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(kPrettyName)) {
      line.remove_prefix(kPrettyName.size());
      // Only double quotes are taken off, and only at the ends: the file's
      // quoting rules are not worth a parser for one display text.
      while (line.starts_with('"')) line.remove_prefix(1);
      while (line.ends_with('"')) line.remove_suffix(1);
      return std::string(line);
    }
    // After a last line without a line break, end is text.size(), so pos passes the size and the
    // loop ends.
    pos = end + 1;
  }
  return std::nullopt;
}

std::string system_text(const DiagnosticSources& sources) {
  std::string text = "Linux";
  if (const auto os_release = base::read_small_file(sources.os_release, kMaxOsReleaseBytes);
      os_release && base::is_valid_utf8(*os_release)) {
    if (auto name = pretty_name(*os_release)) text = std::move(*name);
  }
  if (const auto kernel = base::read_small_file(sources.kernel_release, kMaxKernelReleaseBytes);
      kernel && base::is_valid_utf8(*kernel)) {
    text += ", kernel ";
    // The kernel's file ends with a line break, which would otherwise split the one-line
    // description.
    text += base::trim_unicode_space(*kernel);
  }
  return text;
}

std::string webkit_version() {
  // These functions report the library loaded at run time, which can be newer than the headers
  // compiled against.
  return base::integer_text(webkit_get_major_version()) + "." + base::integer_text(webkit_get_minor_version()) + "." +
         base::integer_text(webkit_get_micro_version());
}

}  // namespace

std::string diagnostic_line(const DiagnosticSources& sources) {
  return "version=" + std::string(base::program_version()) + " os=\"" + system_text(sources) +
         "\" webview=" + webkit_version();
}

}  // namespace palomerine::app
