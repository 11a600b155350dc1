// placement_rows.h: the keys of "window.json", one row each, from which the
// file is both read and written (base/src/json_rows.h). Included by
// placement.cpp and its tests; constant tables, any thread.
#pragma once

#include "app/src/placement/placement.h"
#include "base/src/json_rows.h"
#include "core/src/bridge/row_words.h"

namespace palomerine::app::placement {

constexpr auto json_rows(base::JsonOf<PipPlacement>) {
  using namespace core::bridge::row_words;
  return base::json_table<PipPlacement>("struct PipPlacement", base::JsonForm::Object,
                                        json_field<&PipPlacement::width>("width", kRequired),
                                        json_field<&PipPlacement::position>("position", kRequired));
}

constexpr auto json_rows(base::JsonOf<Placement>) {
  using namespace core::bridge::row_words;
  return base::json_table<Placement>("struct Placement", base::JsonForm::Object,
                                     json_field<&Placement::width>("width", kRequired),
                                     json_field<&Placement::height>("height", kRequired),
                                     json_field<&Placement::position>("position", kDefault),
                                     json_field<&Placement::maximized>("maximized", kDefault),
                                     json_field<&Placement::pip>("pip", kDefault));
}

}  // namespace palomerine::app::placement
