// enum_names.h: an enumeration and its names, declared together as one table
// of rows, each an enumerator and its name, in the order of the enumerators'
// values. The build checks a table where it is first used: its rows name
// each enumerator once, in order, and nothing else, and no two rows share a
// name, and no enumerator stands within 64 values before or after the table
// without a row. An enumerator added without its row, a row left behind by
// its enumerator, two rows swapped or one name given twice each stop the
// build in words that name the fix. The build looks no further than those 64
// values, and a value may be cast from any number, so a lookup checks that
// a row holds the value before it reads one: a value that none holds has no
// row and an empty name.
//
// An enumeration read or written by its names (JSON through json_decode.h and
// json_encode.h, a stored file, the log) declares them beside itself, for
// argument-dependent lookup (a class member enumeration inside its class, as
// a friend):
//   enum class Tint { Red, Blue };
//   constexpr auto enum_names(base::EnumOf<Tint>) {
//     return base::enum_rows<Tint>({{Tint::Red, "red"}, {Tint::Blue, "blue"}});
//   }
// and is named by enum_name(tint); EnumNamesOf<Tint> holds the rest.
//
// Another program's words for the same enumerators, or rows that carry more
// than the name, are a table of their own, checked the same way when it is
// first looked in through EnumNames:
//   constexpr auto kTintColours = base::enum_rows<Tint>({{Tint::Red, "#f00"}, {Tint::Blue, "#00f"}});
//   EnumNames<kTintColours>::name(tint)
// A row of a wider table is a struct with the members `value` (the
// enumerator) and `name`; its other members ride along (EnumNames::row).
//
// The enumeration is an enum class whose enumerators run without gaps from
// the first row's. Constant tables; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace palomerine::base {

// A row of a table of names.
template <class E>
struct EnumName {
  E value;
  std::string_view name;
};

// The rows of E's names as an array, N counted from the list:
//   enum_rows<Tint>({{Tint::Red, "red"}, {Tint::Blue, "blue"}})
template <class E, std::size_t N>
constexpr std::array<EnumName<E>, N> enum_rows(const EnumName<E> (&rows)[N]) {
  return std::to_array(rows);
}

namespace enum_detail {

// Whether V is one of its enumeration's enumerators. The language has no
// way to ask; the compilers write an enumerator in the name of a function
// template specialised on it by the enumerator's own name ("V = Tint::Blue",
// "V = (anonymous namespace)::Tint::Blue") and any other value as a cast to
// the enumeration ("V = (Tint)2", "V = (Tint)-1"), and that is what this
// reads: a value that ends in a number right after a parenthesis is a cast.
template <auto V>
consteval bool is_enumerator() {
  const std::string_view text = __PRETTY_FUNCTION__;
  constexpr std::string_view kMark = "V = ";
  const std::size_t from = text.find(kMark);
  if (from == std::string_view::npos) return false;
  std::string_view value = text.substr(from + kMark.size());
  value = value.substr(0, value.find_first_of(";]"));
  const std::size_t close = value.rfind(')');
  if (close == std::string_view::npos) return !value.empty();
  std::string_view number = value.substr(close + 1);
  if (number.starts_with('-')) number.remove_prefix(1);
  return number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos;
}

// The reading above, checked once against a compiler that writes either
// form differently: the checks would otherwise see every value as an
// enumerator (and refuse every table) or none (and refuse none).
enum class Known { Named };
static_assert(is_enumerator<Known::Named>() && !is_enumerator<static_cast<Known>(1)>() &&
                  !is_enumerator<static_cast<Known>(-1)>(),
              "this compiler writes an enumerator in a template's name in a form enum_detail::is_enumerator "
              "does not read: teach it that form");

// How far past either end of a table the checks look for an enumerator
// without a row. An enumerator added at the end has the value just past the
// last row's; one given a value of its own is seldom further off.
constexpr std::intmax_t kProbed = 64;

// Whether the value V of E (when E's underlying type holds it) is an enumerator.
template <class E, std::intmax_t V>
consteval bool names_enumerator() {
  using U = std::underlying_type_t<E>;
  if constexpr (std::cmp_less(V, std::numeric_limits<U>::min()) ||
                std::cmp_greater(V, std::numeric_limits<U>::max())) {
    return false;
  } else {
    return is_enumerator<static_cast<E>(static_cast<U>(V))>();
  }
}

// Whether any value of E in [From, From + sizeof...(I)) is an enumerator.
template <class E, std::intmax_t From, std::size_t... I>
consteval bool any_enumerator(std::index_sequence<I...>) {
  return (names_enumerator<E, From + static_cast<std::intmax_t>(I)>() || ...);
}

// Whether every value of E in [From, From + sizeof...(I)) is an enumerator.
template <class E, std::intmax_t From, std::size_t... I>
consteval bool all_enumerators(std::index_sequence<I...>) {
  return (names_enumerator<E, From + static_cast<std::intmax_t>(I)>() && ...);
}

template <class E>
constexpr std::intmax_t value_of(E value) {
  return static_cast<std::intmax_t>(static_cast<std::underlying_type_t<E>>(value));
}

// Whether row i of `rows` holds the value of the first row's plus i.
template <const auto& Rows>
consteval bool rows_in_order() {
  for (std::size_t i = 0; i < std::size(Rows); ++i) {
    if (value_of(Rows[i].value) != value_of(Rows[0].value) + static_cast<std::intmax_t>(i)) return false;
  }
  return true;
}

template <const auto& Rows>
consteval bool names_differ() {
  for (std::size_t i = 0; i < std::size(Rows); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (Rows[i].name == Rows[j].name) return false;
    }
  }
  return true;
}

}  // namespace enum_detail

// The names in `Rows` (an array of rows, each with an enumerator `value` and
// its `name`), once the checks hold: looked up by the enumerator's value.
template <const auto& Rows>
struct EnumNames {
  using Row = std::remove_cvref_t<decltype(Rows[0])>;
  using Enum = decltype(Row::value);
  static constexpr std::size_t size = std::size(Rows);

  static_assert(std::is_enum_v<Enum> && !std::is_convertible_v<Enum, int>,
                "names are given to the enumerators of an enum class: declare the enumeration as one");
  static_assert(std::is_same_v<decltype(Row::name), std::string_view>, "a row's name is a std::string_view");

 private:
  static constexpr std::intmax_t kFirst = enum_detail::value_of(Rows[0].value);
  // Each check after the first holds when an earlier one fails, so that a
  // fault is reported once, by the first check it breaks.
  static constexpr bool kInOrder = enum_detail::rows_in_order<Rows>();
  static constexpr bool kEnumerators =
      !kInOrder || enum_detail::all_enumerators<Enum, kFirst>(std::make_index_sequence<size>{});
  static constexpr bool kNoneMissing =
      !(kInOrder && kEnumerators) ||
      !(enum_detail::any_enumerator<Enum, kFirst - enum_detail::kProbed>(
            std::make_index_sequence<enum_detail::kProbed>{}) ||
        enum_detail::any_enumerator<Enum, kFirst + static_cast<std::intmax_t>(size)>(
            std::make_index_sequence<enum_detail::kProbed>{}));

 public:
  static_assert(kInOrder,
                "the rows of this enumeration's names do not follow its enumerators: list each enumerator once, "
                "in the order of their values");
  static_assert(kEnumerators,
                "a row of this enumeration's names is for no enumerator: drop the row, or declare its enumerator");
  static_assert(kNoneMissing, "an enumerator of this enumeration has no name: add its row to the enumeration's names");
  static_assert(enum_detail::names_differ<Rows>(),
                "two enumerators of this enumeration have one name: give each its own");

  static constexpr const auto& rows = Rows;

  // The row of `value`; none for a value no row holds (cast from a number,
  // or an enumerator further from the table than the build's check looks).
  static constexpr const Row* row(Enum value) {
    // Unsigned, the distance wraps past `size` for a value below the first.
    const std::uintmax_t index =
        static_cast<std::uintmax_t>(enum_detail::value_of(value)) - static_cast<std::uintmax_t>(kFirst);
    return index < size ? &Rows[index] : nullptr;
  }
  // The name of `value`; empty for a value no row holds.
  static constexpr std::string_view name(Enum value) {
    const Row* found = row(value);
    return found ? found->name : std::string_view();
  }

  // The enumerator named `name`; none when no row has that name.
  static constexpr std::optional<Enum> find(std::string_view name) {
    for (const Row& each : Rows) {
      if (each.name == name) return each.value;
    }
    return std::nullopt;
  }

  // The names in the order of the enumerators.
  static constexpr std::array<std::string_view, size> names = [] {
    std::array<std::string_view, size> all{};
    for (std::size_t i = 0; i < size; ++i) all[i] = Rows[i].name;
    return all;
  }();
};

// Picks an enumeration's own names: enum_names(EnumOf<E>{}).
template <class E>
struct EnumOf {};

template <class E>
concept EnumNamed = std::is_enum_v<E> && requires { enum_names(EnumOf<E>{}); };

template <EnumNamed E>
inline constexpr auto kEnumRowsOf = enum_names(EnumOf<E>{});

namespace enum_detail {

template <class E>
struct OwnNames {
  static_assert(EnumNamed<E>,
                "this enumeration is read or written by its names: declare them beside it, "
                "constexpr auto enum_names(base::EnumOf<E>) { return base::enum_rows<E>({...}); }");
};
template <EnumNamed E>
struct OwnNames<E> {
  using Type = EnumNames<kEnumRowsOf<E>>;
};

}  // namespace enum_detail

// E's own names, found next to E and checked.
template <class E>
using EnumNamesOf = typename enum_detail::OwnNames<E>::Type;

template <class E>
  requires std::is_enum_v<E>
constexpr std::string_view enum_name(E value) {
  return EnumNamesOf<E>::name(value);
}

}  // namespace palomerine::base
