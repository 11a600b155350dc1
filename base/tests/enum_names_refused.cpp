// enum_names_refused.cpp: tables of an enumeration's names that the build
// must refuse. Each `#ifdef REFUSE_...` block is one case, and the text after
// it is the refusal's own words; base/CMakeLists.txt makes one test of each,
// which compiles this file with that name and REFUSE defined and expects the
// compiler to fail with those words. With none defined the file must compile
// without a warning: its tables hold every form the checks allow. Never
// linked.
#include <cstdint>
#include <string_view>

#include "base/src/enum_names.h"

namespace palomerine::base {

// An enumeration's own names, found next to it.
enum class Tint { Red, Blue, Green };
constexpr auto enum_names(EnumOf<Tint>) {
  return enum_rows<Tint>({{Tint::Red, "red"}, {Tint::Blue, "blue"}, {Tint::Green, "green"}});
}
static_assert(enum_name(Tint::Green) == "green");
static_assert(EnumNamesOf<Tint>::find("blue") == Tint::Blue);
static_assert(!EnumNamesOf<Tint>::find("Blue"));

// A member enumeration whose values start past 0, its names given as a friend.
struct Level {
  enum class Kind : std::uint8_t { Error = 1, Warn, Info };
  friend constexpr auto enum_names(EnumOf<Kind>) {
    return enum_rows<Kind>({{Kind::Error, "ERROR"}, {Kind::Warn, "WARN"}, {Kind::Info, "INFO"}});
  }
};
static_assert(enum_name(Level::Kind::Info) == "INFO");

// Another program's words for the same enumerators, in rows that carry more.
struct TintRow {
  Tint value;
  std::string_view name;
  std::uint32_t rgb;
};
constexpr TintRow kTintColours[] = {{Tint::Red, "#f00", 0xff0000}, {Tint::Blue, "#00f", 0x0000ff},
                                    {Tint::Green, "#0f0", 0x00ff00}};
static_assert(EnumNames<kTintColours>::row(Tint::Blue)->rgb == 0x0000ff);
static_assert(EnumNames<kTintColours>::find("#0f0") == Tint::Green);

// A value no row holds has none, and no name; a lookup never reads past the
// table (which a constant expression would refuse to compile).
enum class Sparse : std::int64_t { First, Second, Far = 1000 };  // Far: past what the build looks at
constexpr auto enum_names(EnumOf<Sparse>) {
  return enum_rows<Sparse>({{Sparse::First, "first"}, {Sparse::Second, "second"}});
}
static_assert(EnumNamesOf<Sparse>::row(Sparse::Far) == nullptr && enum_name(Sparse::Far).empty());
static_assert(EnumNames<kTintColours>::row(static_cast<Tint>(3)) == nullptr);
static_assert(enum_name(static_cast<Tint>(-1)).empty() && enum_name(static_cast<Sparse>(INT64_MIN)).empty());
static_assert(enum_name(static_cast<Level::Kind>(0)).empty() && enum_name(static_cast<Level::Kind>(255)).empty());

#ifdef REFUSE_ENUMERATOR_WITHOUT_NAME  // an enumerator of this enumeration has no name: add its row
enum class Refused { Queued, Done, Cancelled };
constexpr auto enum_names(EnumOf<Refused>) {
  return enum_rows<Refused>({{Refused::Queued, "queued"}, {Refused::Done, "done"}});
}
#endif

#ifdef REFUSE_ENUMERATOR_BEFORE_THE_ROWS  // an enumerator of this enumeration has no name: add its row
enum class Refused { Unset = -1, Queued, Done };
constexpr auto enum_names(EnumOf<Refused>) {
  return enum_rows<Refused>({{Refused::Queued, "queued"}, {Refused::Done, "done"}});
}
#endif

#ifdef REFUSE_ENUMERATOR_FAR_PAST_THE_ROWS  // an enumerator of this enumeration has no name: add its row
enum class Refused { Queued, Done, Cancelled = 40 };
constexpr auto enum_names(EnumOf<Refused>) {
  return enum_rows<Refused>({{Refused::Queued, "queued"}, {Refused::Done, "done"}});
}
#endif

#ifdef REFUSE_NAME_WITHOUT_ENUMERATOR  // a row of this enumeration's names is for no enumerator: drop the row
enum class Refused { Queued, Done };
constexpr auto enum_names(EnumOf<Refused>) {
  return enum_rows<Refused>(
      {{Refused::Queued, "queued"}, {Refused::Done, "done"}, {static_cast<Refused>(2), "cancelled"}});
}
#endif

#ifdef REFUSE_ROWS_OUT_OF_ORDER  // the rows of this enumeration's names do not follow its enumerators
enum class Refused { Queued, Paused, Done };
constexpr auto enum_names(EnumOf<Refused>) {
  return enum_rows<Refused>({{Refused::Queued, "queued"}, {Refused::Done, "done"}, {Refused::Paused, "paused"}});
}
#endif

#ifdef REFUSE_ENUMERATOR_TWICE  // the rows of this enumeration's names do not follow its enumerators
enum class Refused { Queued, Done };
constexpr auto enum_names(EnumOf<Refused>) {
  return enum_rows<Refused>({{Refused::Queued, "queued"}, {Refused::Done, "done"}, {Refused::Done, "finished"}});
}
#endif

#ifdef REFUSE_GAP_BETWEEN_ENUMERATORS  // the rows of this enumeration's names do not follow its enumerators
enum class Refused { Queued, Done = 2 };
constexpr auto enum_names(EnumOf<Refused>) {
  return enum_rows<Refused>({{Refused::Queued, "queued"}, {Refused::Done, "done"}});
}
#endif

#ifdef REFUSE_ONE_NAME_TWICE  // two enumerators of this enumeration have one name: give each its own
enum class Refused { Queued, Done };
constexpr auto enum_names(EnumOf<Refused>) {
  return enum_rows<Refused>({{Refused::Queued, "queued"}, {Refused::Done, "queued"}});
}
#endif

#ifdef REFUSE_PLAIN_ENUM  // names are given to the enumerators of an enum class: declare the enumeration as one
enum Refused : int { kQueued, kDone };
constexpr auto enum_names(EnumOf<Refused>) { return enum_rows<Refused>({{kQueued, "queued"}, {kDone, "done"}}); }
#endif

#ifdef REFUSE_NO_NAMES  // this enumeration is read or written by its names: declare them beside it
enum class Refused { Queued, Done };
#endif

#ifdef REFUSE_WIDER_ROWS_WITHOUT_NAME  // an enumerator of this enumeration has no name: add its row
constexpr TintRow kRefused[] = {{Tint::Red, "#f00", 0xff0000}, {Tint::Blue, "#00f", 0x0000ff}};
static_assert(EnumNames<kRefused>::row(Tint::Red)->rgb == 0xff0000);
#endif

// A case's table is checked where it is first used. REFUSE stands beside
// each case's own name.
#if defined(REFUSE) && !defined(REFUSE_WIDER_ROWS_WITHOUT_NAME)
static_assert(!enum_name(static_cast<Refused>(0)).empty());
#endif

}  // namespace palomerine::base
