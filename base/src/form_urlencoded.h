// form_urlencoded.h: the application/x-www-form-urlencoded format of the
// WHATWG URL Standard, as used in URL queries. Pure functions; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace palomerine::base {

// One decoded pair. Bytes are kept as they decode; they need not be UTF-8.
struct FormPair {
  std::string key;
  std::string value;
  bool operator==(const FormPair&) const = default;
};

// Splits at "&" (empty pieces skipped), then at the first "=" (none: the value
// is empty); in both sides "+" reads as a space and percent escapes are
// decoded, a "%" without two hex digits after it staying as it is.
std::vector<FormPair> form_urlencoded_parse(std::string_view text);

// key "=" value, pairs joined by "&"; a space is written "+", and every byte
// but ASCII letters, digits and "*-._" as "%" with two upper-case hex digits.
std::string form_urlencoded_serialize(std::span<const FormPair> pairs);

}  // namespace palomerine::base
