// json_rows_refused.cpp: tables of rows that the build must refuse. Each
// `#ifdef REFUSE_...` block is one case, and the text after it is the
// refusal's own words; base/CMakeLists.txt makes one test of each, which
// compiles this file with that name and REFUSE defined and expects the
// compiler to fail with those words. With none defined the file must compile
// without a warning: its tables hold every form the checks allow. Never
// linked.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/json_rows.h"
#include "base/src/json_value.h"

namespace palomerine::base {

enum class Shade { Light, Dark };

struct Seek {
  std::int64_t position_ms = 0;
};
constexpr auto json_rows(JsonOf<Seek>) {
  return json_out_table<Seek>({"action", "seek"}, JsonLatest::Each, json_out<&Seek::position_ms>("position"));
}

// Made only from a key, by a constructor that takes anything.
struct Key {
  template <class K>
  Key(K key) : value(std::move(key)) {}
  using Value = std::variant<Seek>;
  using JsonWrittenAs = Value;
  Value value;
};

struct Allowed {
  std::string id{};
  Key key;  // no default constructor, not first
  std::optional<std::string> error{};
  JsonValue devices{};
  std::filesystem::path folder{};
  std::map<std::string, std::vector<Seek>> index{};
  std::vector<Seek> seeks{};
  std::optional<Shade> shade{};
  std::vector<std::uint64_t> counts{};
  bool mine = false;
};
constexpr auto json_rows(JsonOf<Allowed>) {
  using A = Allowed;
  return json_out_table<A>({"type", "allowed"}, JsonLatest::Record,
                           json_out<&A::id>("id", JsonWritten::Always, JsonMark::Key | JsonMark::Data),
                           json_out<&A::key>("key"), json_out<&A::error>("error", JsonMark::Message),
                           json_out<&A::devices>("devices", JsonMark::Data),
                           json_out<&A::folder>("folder", JsonMark::Data),
                           json_out<&A::index>("index", JsonMark::Data), json_out<&A::seeks>("seeks"),
                           json_out<&A::shade>("shade"), json_out<&A::counts>("counts"),
                           json_out<&A::mine>("mine", JsonWritten::IfSet, JsonMark::Key));
}
static_assert(kJsonRowsOf<Allowed>.written_only);

// A record that is read, with a part flattened into it.
struct Part {
  std::string label;
};
constexpr auto json_rows(JsonOf<Part>) {
  return json_table<Part>("struct Part", JsonForm::Object, json_field<&Part::label>("label", JsonPresence::Required));
}
struct Whole {
  std::string name;
  Part part;
};
constexpr auto json_rows(JsonOf<Whole>) {
  return json_table<Whole>("struct Whole", JsonForm::Object, json_field<&Whole::name>("name", JsonPresence::Required),
                           json_flatten<&Whole::part>());
}
static_assert(!kJsonRowsOf<Whole>.written_only);

#ifdef REFUSE_UNMARKED_TEXT  // this row holds text: mark it JsonMark::Data
struct Refused {
  std::optional<std::string> title{};
};
constexpr auto json_rows(JsonOf<Refused>) {
  return json_out_table<Refused>({}, JsonLatest::Each, json_out<&Refused::title>("title", JsonWritten::IfSet));
}
#endif

#ifdef REFUSE_UNMARKED_OUTSIDE_VALUE  // this row holds text: mark it JsonMark::Data
struct Refused {
  std::vector<JsonValue> devices{};
};
constexpr auto json_rows(JsonOf<Refused>) {
  return json_out_table<Refused>({}, JsonLatest::Each, json_out<&Refused::devices>("devices"));
}
#endif

#ifdef REFUSE_UNMARKED_KEY_TEXT  // this row holds text: mark it JsonMark::Data
struct Refused {
  std::string id{};
};
constexpr auto json_rows(JsonOf<Refused>) {
  return json_out_table<Refused>({}, JsonLatest::Record, json_out<&Refused::id>("id", JsonMark::Key));
}
#endif

#ifdef REFUSE_DATA_AND_MESSAGE  // a text is data or a message, not both
struct Refused {
  std::string text{};
};
constexpr auto json_rows(JsonOf<Refused>) {
  return json_out_table<Refused>({}, JsonLatest::Each,
                                 json_out<&Refused::text>("text", JsonMark::Data | JsonMark::Message));
}
#endif

#ifdef REFUSE_MARKED_RECORD  // only a row that holds text says data or message
struct Refused {
  std::vector<Seek> seeks{};
};
constexpr auto json_rows(JsonOf<Refused>) {
  return json_out_table<Refused>({}, JsonLatest::Each, json_out<&Refused::seeks>("seeks", JsonMark::Message));
}
#endif

#ifdef REFUSE_MESSAGE_LIST  // a message is a text or an optional text
struct Refused {
  std::vector<std::string> lines{};
};
constexpr auto json_rows(JsonOf<Refused>) {
  return json_out_table<Refused>({}, JsonLatest::Each, json_out<&Refused::lines>("lines", JsonMark::Message));
}
#endif

#ifdef REFUSE_READ_RECORD_INSIDE  // declares its rows with json_out_table
struct Refused {
  std::vector<Part> parts{};
};
constexpr auto json_rows(JsonOf<Refused>) {
  return json_out_table<Refused>({}, JsonLatest::Each, json_out<&Refused::parts>("parts"));
}
#endif

#ifdef REFUSE_UNKNOWN_CLASS  // holds a class the checks cannot see into
struct Opaque {
  std::string text;
};
struct Refused {
  Opaque opaque{};
};
constexpr auto json_rows(JsonOf<Refused>) {
  return json_out_table<Refused>({}, JsonLatest::Each, json_out<&Refused::opaque>("opaque"));
}
#endif

#ifdef REFUSE_FIELD_WITHOUT_ROW  // each field of a written-only record has one row
struct Refused {
  std::string id{};
  bool done = false;
};
constexpr auto json_rows(JsonOf<Refused>) {
  return json_out_table<Refused>({"type", "refused"}, JsonLatest::Each, json_out<&Refused::id>("id", JsonMark::Data));
}
#endif

#ifdef REFUSE_TWO_ROWS_ONE_KEY  // two members of this record's object have one key
struct Refused {
  std::string id{};
  std::string name{};
};
constexpr auto json_rows(JsonOf<Refused>) {
  return json_out_table<Refused>({}, JsonLatest::Each, json_out<&Refused::id>("id", JsonMark::Data),
                                 json_out<&Refused::name>("id", JsonMark::Data));
}
#endif

#ifdef REFUSE_ROW_NAMED_AS_TAG  // two members of this record's object have one key
struct Refused {
  std::string kind{};
};
constexpr auto json_rows(JsonOf<Refused>) {
  return json_out_table<Refused>({"type", "refused"}, JsonLatest::Each,
                                 json_out<&Refused::kind>("type", JsonMark::Data));
}
#endif

#ifdef REFUSE_KEY_OF_FLATTENED_PART  // two members of this record's object have one key
struct Refused {
  std::string label;
  Whole whole;
};
constexpr auto json_rows(JsonOf<Refused>) {
  return json_table<Refused>("struct Refused", JsonForm::Object,
                             json_field<&Refused::label>("label", JsonPresence::Required),
                             json_flatten<&Refused::whole>());
}
#endif

// A case's record is checked where its table is first used. REFUSE stands
// beside each case's own name.
#ifdef REFUSE
static_assert(kJsonRowsOf<Refused>.size > 0);
#endif

}  // namespace palomerine::base
