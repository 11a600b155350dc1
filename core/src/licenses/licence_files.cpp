// licence_files.cpp: the licence files read through their rows.
#include "core/src/licenses/licence_files.h"

#include "base/src/json_decode.h"
#include "base/src/json_reader.h"

namespace palomerine::core::licenses {
namespace {

// Syntax is checked first, then the fields against R's json_rows; failure at either step gives
// none.
template <class R>
std::optional<R> parse(std::string_view text) {
  auto value = base::read_json(text);
  if (!value.has_value()) return std::nullopt;
  R record{};
  // A true result here means decoding failed, so a partly filled record never gets out.
  if (base::decode_json(value.value(), record)) return std::nullopt;
  return record;
}

}  // namespace

// "{}" gives none, as "libraries" is required.
std::optional<Index> parse_index(std::string_view text) { return parse<Index>(text); }
std::optional<About> parse_about(std::string_view text) { return parse<About>(text); }

}  // namespace palomerine::core::licenses
