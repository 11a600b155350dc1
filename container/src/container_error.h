// container_error.h: the error value of every operation of the media container
// reader, and its text. Plain data; any thread.
#pragma once

#include <string>
#include <string_view>

namespace palomerine::container {

struct ContainerError {
  enum class Kind { Http, BudgetSpent, NoIndex, Unsupported, Malformed, Proxy };
  Kind kind;
  // Http, Unsupported, Proxy: the text; Malformed: the name of the damaged
  // part; BudgetSpent, NoIndex: empty.
  std::string detail;

  // Transport, status and local file failures alike.
  static ContainerError http(std::string text) { return {Kind::Http, std::move(text)}; }
  // A request that was never sent because a proxy variable is written so
  // that it is not used; the text names the variable. Shown as an Http
  // error, but apart from it: waiting cannot mend it, so it is not retried.
  static ContainerError proxy(std::string text) { return {Kind::Proxy, std::move(text)}; }
  // A request, byte or time budget of the source is used up.
  static ContainerError budget_spent() { return {Kind::BudgetSpent, {}}; }
  // The file has no usable keyframe or cue index.
  static ContainerError no_index() { return {Kind::NoIndex, {}}; }
  static ContainerError unsupported(std::string text) { return {Kind::Unsupported, std::move(text)}; }
  // `part` is a fixed name such as "CA bundle" or "box header".
  static ContainerError malformed(std::string_view part) { return {Kind::Malformed, std::string(part)}; }
};

// "http: " + detail (Http and Proxy), "read budget spent", "no index",
// "unsupported: " + detail, "malformed " + detail.
std::string container_error_fmt(const ContainerError& error);

}  // namespace palomerine::container
