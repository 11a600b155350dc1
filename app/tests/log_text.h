// log_text.h: comparing log files whose lines begin with the time of writing.
// mask_stamps turns each "YYYY-MM-DD HH:MM:SS.mmm " at a line start into
// "<stamp> ", so the rest of the text can be compared exactly.
#pragma once

#include <string>
#include <string_view>

#include "base/src/char_class.h"

namespace palomerine::app::testing {

// `text` has the shape of `pattern`, where '0' stands for any ASCII digit.
inline bool has_shape(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == '0' ? !base::is_ascii_digit(text[i]) : text[i] != pattern[i]) return false;
  }
  return true;
}

inline constexpr std::string_view kStampShape = "0000-00-00 00:00:00.000 ";

inline std::string mask_stamps(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(pos, end - pos);
    if (has_shape(line.substr(0, kStampShape.size()), kStampShape)) {
      out += "<stamp> ";
      line.remove_prefix(kStampShape.size());
    }
    out += line;
    pos = end;
  }
  return out;
}

}  // namespace palomerine::app::testing
