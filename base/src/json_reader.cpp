// json_reader.cpp: the strict reader on nlohmann's SAX parser. nlohmann checks
// the grammar, the escapes and the UTF-8 of strings; the builder below keeps
// every member in order (nlohmann's own DOM keeps only the last of two equal
// keys), bounds depth and size, runs the root checks, and turns nlohmann's
// faults into our error texts.
#include "base/src/json_reader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "base/src/number_text.h"

namespace palomerine::base {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A pointer into the text that records how far nlohmann's lexer has read, so
// that a fault found in a SAX callback can be given a position. The lexer
// reads one byte past a number before it reports it, and no further than the
// token otherwise.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* begin, const char* at, std::size_t* consumed)
      : begin_(begin), at_(at), consumed_(consumed) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    *consumed_ = static_cast<std::size_t>(at_ - begin_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* begin_;
  const char* at_;
  std::size_t* consumed_;
};

struct FaultText {
  std::string_view key;  // the start of nlohmann's description, or its context
  std::string_view message;
};

// Faults of nlohmann's lexer, by the start of its description.
constexpr FaultText kLexerFaults[] = {
    {"invalid string: missing closing quote", "EOF while parsing a string"},
    {"invalid string: control character", "control character (\\u0000-\\u001F) found while parsing a string"},
    {"invalid string: ill-formed UTF-8 byte", "invalid unicode code point"},
    {"invalid string: surrogate", "lone surrogate in hex escape"},
    {"invalid string: '\\u' must be followed by 4 hex digits", "invalid escape"},
    {"invalid string: forbidden character after backslash", "invalid escape"},
    {"invalid number", "invalid number"},
    {"invalid literal", "expected value"},
    {"invalid BOM", "expected value"},
};

// A token where it does not belong, by the context nlohmann names.
constexpr FaultText kMisplacedToken[] = {
    {"value", "expected value"},
    {"object key", "key must be a string"},
    {"object separator", "expected `:`"},
    {"object", "expected `,` or `}`"},
    {"array", "expected `,` or `]`"},
};

// The text ending inside a value, by the same context.
constexpr FaultText kEndOfText[] = {
    {"value", "EOF while parsing a value"},
    {"object key", "EOF while parsing an object"},
    {"object separator", "EOF while parsing an object"},
    {"object", "EOF while parsing an object"},
    {"array", "EOF while parsing a list"},
};

std::string_view lookup(std::span<const FaultText> table, std::string_view key, bool prefix) {
  for (const FaultText& row : table) {
    if (prefix ? key.starts_with(row.key) : key == row.key) return row.message;
  }
  return "invalid JSON";
}

// nlohmann's texts read "... syntax error while parsing <context> - <detail>";
// the detail may quote the whole token, so it never reaches our texts.
std::string syntax_message(const nlohmann::detail::exception& fault) {
  constexpr int kNumberOverflow = 406;
  if (fault.id == kNumberOverflow) return "number out of range";
  const std::string_view what = fault.what();
  constexpr std::string_view kLead = "syntax error while parsing ";
  const std::size_t lead = what.find(kLead);
  if (lead == std::string_view::npos) return "invalid JSON";
  const std::string_view rest = what.substr(lead + kLead.size());
  const std::size_t dash = rest.find(" - ");
  if (dash == std::string_view::npos) return "invalid JSON";
  const std::string_view context = rest.substr(0, dash);
  const std::string_view detail = rest.substr(dash + 3);
  // Newer releases word a text that ends before any value as an empty input.
  if (detail.starts_with("unexpected end of input") || detail.find("empty input") != std::string_view::npos) {
    return std::string(lookup(kEndOfText, context, false));
  }
  if (detail.starts_with("unexpected ")) return std::string(lookup(kMisplacedToken, context, false));
  return std::string(lookup(kLexerFaults, detail, true));
}

JsonPosition position_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  JsonPosition position;
  position.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t newline = before.rfind('\n');
  position.column = newline == std::string_view::npos ? offset : offset - newline - 1;
  return position;
}

// Receives nlohmann's SAX events and builds the tree. Containers being read
// wait on a stack; each goes into its parent when it closes.
class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, const JsonReadOptions& options, const std::size_t* consumed)
      : text_(text), options_(options), consumed_(consumed) {}

  // The offsets passed on name the byte after the token just read; after a
  // number the lexer has read that byte already.
  bool null() { return add(JsonValue{}, *consumed_ + 1); }
  bool boolean(bool value) { return add(JsonValue{value}, *consumed_ + 1); }
  bool number_integer(std::int64_t value) {
    // nlohmann reports only negative integers here, so 0 stands for "-0",
    // which is no integer of any type.
    if (value == 0) return add(JsonValue{-0.0}, *consumed_);
    return add(JsonValue{value}, *consumed_);
  }
  bool number_unsigned(std::uint64_t value) { return add(JsonValue{value}, *consumed_); }
  bool number_float(double value, const std::string& /*source*/) { return add(JsonValue{value}, *consumed_); }
  // The lexer clears its buffer before the next token, so the text can move.
  bool string(std::string& value) { return add(JsonValue{std::move(value)}, *consumed_ + 1); }
  bool binary(nlohmann::json::binary_t& /*value*/) { return fail("expected value", *consumed_); }

  bool start_object(std::size_t /*elements*/) { return open(JsonValue::Object{}); }
  bool start_array(std::size_t /*elements*/) { return open(JsonValue::Array{}); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& key) {
    if (levels_.size() == 1 && options_.root_check) {
      if (Failure failure = options_.root_check->root_key(key)) return fail(std::move(*failure), *consumed_ + 1);
    }
    levels_.back().key = std::move(key);
    return true;
  }

  bool parse_error(std::size_t position, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& fault) {
    error_ = JsonError{root_ ? "trailing characters" : syntax_message(fault), position_at(text_, position)};
    return false;
  }

  JsonError take_error() { return error_ ? std::move(*error_) : JsonError{"invalid JSON", std::nullopt}; }
  std::optional<JsonValue>& root() { return root_; }

 private:
  struct Level {
    JsonValue container;
    std::string key;  // objects: the key whose value is being read
  };

  bool fail(std::string message, std::size_t offset) {
    error_ = JsonError{std::move(message), position_at(text_, offset)};
    return false;
  }

  bool count_value() { return ++values_ <= options_.max_values || fail("too many values", *consumed_); }

  bool open(JsonValue container) {
    if (!count_value()) return false;
    if (levels_.size() >= options_.max_depth) return fail("recursion limit exceeded", *consumed_);
    if (levels_.empty() && options_.root_check && container.as_array()) {
      if (Failure failure = options_.root_check->root_not_object(container)) return fail(std::move(*failure), *consumed_);
    }
    levels_.push_back(Level{std::move(container), {}});
    return true;
  }

  bool close() {
    JsonValue done = std::move(levels_.back().container);
    levels_.pop_back();
    if (levels_.empty()) {
      if (options_.root_check && done.as_object()) {
        if (Failure failure = options_.root_check->root_end()) return fail(std::move(*failure), *consumed_);
      }
      root_ = std::move(done);
      return true;
    }
    return place(std::move(done), *consumed_);
  }

  bool add(JsonValue value, std::size_t offset) {
    if (!count_value()) return false;
    if (levels_.empty()) {
      if (options_.root_check) {
        if (Failure failure = options_.root_check->root_not_object(value)) return fail(std::move(*failure), offset);
      }
      root_ = std::move(value);
      return true;
    }
    return place(std::move(value), offset);
  }

  bool place(JsonValue value, std::size_t offset) {
    Level& level = levels_.back();
    if (auto* array = std::get_if<JsonValue::Array>(&level.container.value)) {
      array->push_back(std::move(value));
      return true;
    }
    if (levels_.size() == 1 && options_.root_check) {
      if (Failure failure = options_.root_check->root_member(level.key, value)) return fail(std::move(*failure), offset);
    }
    std::get<JsonValue::Object>(level.container.value).push_back(JsonMember{std::move(level.key), std::move(value)});
    return true;
  }

  std::string_view text_;
  const JsonReadOptions& options_;
  const std::size_t* consumed_;
  std::vector<Level> levels_;
  std::size_t values_ = 0;
  std::optional<JsonValue> root_;
  std::optional<JsonError> error_;
};

}  // namespace

std::string json_error_text(const JsonError& error) {
  if (!error.position) return error.message;
  return error.message + " at line " + integer_text(error.position->line) + " column " +
         integer_text(error.position->column);
}

Result<JsonValue, JsonError> read_json(std::string_view text, const JsonReadOptions& options) {
  // nlohmann would skip a byte-order mark; outside text must not start with one.
  if (text.starts_with(kByteOrderMark)) return unexpected(JsonError{"expected value", JsonPosition{1, 1}});
  // Text with no value at all is answered here: nlohmann's wording for it
  // changed between releases.
  // A NUL byte ends the input for nlohmann, so what stands before it decides.
  const std::size_t first_nul = text.find('\0');
  if (text.substr(0, first_nul).find_first_not_of(" \t\r\n") == std::string_view::npos) {
    const std::size_t end = first_nul == std::string_view::npos ? text.size() : first_nul + 1;
    return unexpected(JsonError{std::string(lookup(kEndOfText, "value", false)), position_at(text, end)});
  }
  std::size_t consumed = 0;
  TreeBuilder builder(text, options, &consumed);
  const char* begin = text.data();
  bool complete = false;
  try {
    complete = nlohmann::json::sax_parse(CountingIterator(begin, begin, &consumed),
                                         CountingIterator(begin, begin + text.size(), &consumed), &builder,
                                         nlohmann::json::input_format_t::json, /*strict=*/true,
                                         /*ignore_comments=*/false);
  } catch (const std::exception& fault) {
    // Only running out of memory can end up here.
    return unexpected(JsonError{std::string("JSON reader failed: ") + fault.what(), std::nullopt});
  }
  if (!complete || !builder.root()) return unexpected(builder.take_error());
  // nlohmann's lexer takes a NUL byte for the end of the input. Inside a value
  // it is an error anyway; after a complete value it would hide what follows.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return unexpected(JsonError{"trailing characters", position_at(text, nul + 1)});
  }
  return std::move(*builder.root());
}

}  // namespace palomerine::base
