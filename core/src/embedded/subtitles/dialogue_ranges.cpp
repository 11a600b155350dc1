// dialogue_ranges.cpp: ASS dialogue times.
#include "core/src/embedded/subtitles/dialogue_ranges.h"

#include <charconv>
#include <cmath>

#include "base/src/char_class.h"

namespace palomerine::core::embedded {
namespace {

// Turns raw ASS text into time ranges in milliseconds. dialogue_ranges cuts the text into lines,
// parse_ass_dialogue takes the start and end fields out of each, and parse_ass_time converts them
// through decimal_number. A failure travels up as an empty optional, so a bad line is dropped and
// the lines after it are still read. The pieces are views into the caller's text, and nothing is
// kept between calls. The prefix must match exactly, its trailing space included.
constexpr std::string_view kDialogue = "Dialogue: ";

// A whole decimal number such as "3", "03.50", "-1" or "+2.5e1". from_chars
// alone would also take "inf" and "nan", which are no times.
std::optional<double> decimal_number(std::string_view text) {
  // from_chars takes a leading minus but no plus, so the plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const std::string_view digits = text.substr(!text.empty() && text.front() == '-' ? 1 : 0);
  if (digits.empty() || !(base::is_ascii_digit(digits.front()) || digits.front() == '.')) {
    return std::nullopt;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The end must be the end of the text: "3x" reads as 3 but stops early and is refused. A number
  // too large for a double, such as "1e999", comes back as an error.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The text up to the next comma, which `rest` then starts after; the whole
// rest when `last` or when no comma is left.
std::string_view take_piece(std::string_view& rest, bool last) {
  const std::size_t comma = last ? std::string_view::npos : rest.find(',');
  // substr shortens a length of npos to what is left, so without a comma the piece is the whole
  // rest, and later calls return empty pieces.
  std::string_view piece = rest.substr(0, comma);
  rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  return piece;
}

}  // namespace

std::optional<double> parse_ass_time(std::string_view text) {
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::optional<double> hours = decimal_number(text.substr(0, first));
  const std::optional<double> minutes = decimal_number(text.substr(first + 1, second - first - 1));
  // A further colon stays in this piece and makes the number unreadable, so "0:1:2:3" gives
  // nothing.
  const std::optional<double> seconds = decimal_number(text.substr(second + 1));
  if (!hours || !minutes || !seconds) return std::nullopt;
  // "0:01:02.50" becomes ((0 * 60 + 1) * 60 + 2.5) * 1000 = 62500.
  const double ms = ((*hours * 60.0 + *minutes) * 60.0 + *seconds) * 1000.0;
  // Finite fields can still overflow in the sum, as hours of 1e308 do.
  if (!std::isfinite(ms)) return std::nullopt;
  return ms;
}

std::optional<bridge::TimeRange> parse_ass_dialogue(std::string_view line) {
  if (line.substr(0, kDialogue.size()) != kDialogue) return std::nullopt;
  std::string_view rest = line.substr(kDialogue.size());
  // Layer, start, end and the rest: a line needs at least the first three.
  std::size_t commas = 0;
  // Counting stops at two commas, since the end time may run to the end of the line.
  for (std::size_t at = rest.find(','); at != std::string_view::npos && commas < 2; at = rest.find(',', at + 1)) {
    ++commas;
  }
  if (commas < 2) return std::nullopt;
  // The layer is skipped unread, so its content does not matter.
  take_piece(rest, false);
  const std::string_view start_text = take_piece(rest, false);
  const std::string_view end_text = take_piece(rest, false);
  const std::optional<double> start = parse_ass_time(start_text);
  const std::optional<double> end = parse_ass_time(end_text);
  if (!start || !end) return std::nullopt;
  const double start_ms = std::round(*start);
  const double end_ms = std::round(*end);
  // Compared after rounding: 1000.2 to 1000.4 becomes 1000 to 1000 and is dropped.
  if (!(end_ms > start_ms)) return std::nullopt;
  return bridge::TimeRange{start_ms, end_ms};
}

std::vector<bridge::TimeRange> dialogue_ranges(std::string_view text) {
  std::vector<bridge::TimeRange> ranges;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    // Only a CR directly before an LF belongs to the line ending; one that closes an unterminated
    // last line stays in it.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::optional<bridge::TimeRange> range = parse_ass_dialogue(line)) ranges.push_back(*range);
  }
  return ranges;
}

}  // namespace palomerine::core::embedded
