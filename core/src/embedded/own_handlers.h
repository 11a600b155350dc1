// own_handlers.h: how the embedded event thread finds the handler of a row
// marked EventThread in the watched properties' table (watched_properties.h).
// Its handlers are a table by reply id; the lookup over that table does not
// build unless each row marked EventThread has exactly one handler there and
// each handler is such a row's, so a row of the embedded player's own can
// never be watched and its changes dropped. Constant tables; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "core/src/player/watched_properties.h"

namespace palomerine::core::embedded {

// One row of a table of the event thread's own handlers.
template <class Handle>
struct OwnHandler {
  std::uint64_t id;  // the reply id of a row marked EventThread
  Handle handle;
};

namespace detail {

// Whether a row of `rows` with reply id `id` is marked EventThread.
template <class Rows>
constexpr bool marked_own(const Rows& rows, std::uint64_t id) {
  return std::apply(
      [id](const auto&... row) {
        return ((row.id == id &&
                 std::is_same_v<std::remove_cvref_t<decltype(row.translation)>, player::watched::EventThread>) ||
                ...);
      },
      rows);
}

// Whether each row of `rows` marked EventThread has from `least` to `most`
// handlers in `handlers`.
template <class Rows, class Handlers>
constexpr bool own_rows_have(const Rows& rows, const Handlers& handlers, std::size_t least, std::size_t most) {
  const auto fits = [&](std::uint64_t id) {
    std::size_t count = 0;
    for (const auto& handler : handlers) count += handler.id == id ? 1 : 0;
    return !marked_own(rows, id) || (count >= least && count <= most);
  };
  return std::apply([&](const auto&... row) { return (fits(row.id) && ...); }, rows);
}

// Whether each of `handlers` is for a row of `rows` marked EventThread.
template <class Rows, class Handlers>
constexpr bool only_own_rows(const Rows& rows, const Handlers& handlers) {
  for (const auto& handler : handlers) {
    if (!marked_own(rows, handler.id)) return false;
  }
  return true;
}

}  // namespace detail

// The handler in `handlers` of the row of `rows` with reply id `id`; nullptr
// for a row not marked EventThread.
template <const auto& rows, const auto& handlers>
constexpr const auto* own_handler(std::uint64_t id) {
  static_assert(detail::own_rows_have(rows, handlers, 1, SIZE_MAX),
                "a row marked EventThread has no handler in the event thread's table");
  static_assert(detail::own_rows_have(rows, handlers, 0, 1),
                "a row marked EventThread has two handlers in the event thread's table");
  static_assert(detail::only_own_rows(rows, handlers),
                "a handler in the event thread's table is for no row marked EventThread");
  for (const auto& handler : handlers) {
    if (handler.id == id) return &handler;
  }
  return static_cast<decltype(&handlers[0])>(nullptr);
}

}  // namespace palomerine::core::embedded
