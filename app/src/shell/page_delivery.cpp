// page_delivery.cpp: the page's queue on the main loop.
#include "app/src/shell/page_delivery.h"

#include <glib.h>
#include <webkit/webkit.h>

#include <mutex>
#include <string>
#include <utility>

#include "app/src/logging/log_targets.h"
#include "app/src/shell/event_script.h"
#include "app/src/shell/main_slots.h"
#include "app/src/shell/shell.h"
#include "base/src/log.h"

namespace palomerine::app::shell {
namespace {

using Clock = PageQueue::Clock;

// Made on first use and never destroyed: threads may post until the end of
// the process, and the web view's callback may come after the run ended.
struct PageDelivery {
  std::mutex lock;  // guards `queue`
  PageQueue queue;
};

PageDelivery& page_delivery() {
  static auto& delivery = *new PageDelivery;
  return delivery;
}

gboolean take_step(gpointer);

void wake_after(std::optional<Clock::duration> wait) {
  if (!wait) return;
  // Rounded up: a step taken early would only find it must wait again.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), take_step, nullptr, nullptr);
}

// The page has caught up with a storm that lost events: the log says so, and
// so does an "error" event for the page, so that it knows to ask again for
// what it may have missed. The script of that event, when there is one.
std::optional<std::string> dropped_report(std::uint64_t dropped) {
  if (dropped == 0) return std::nullopt;
  const std::string text = std::to_string(dropped) +
                           " events for the page were dropped: they came faster than the page took them";
  LOG_WARN(kShellLogTarget, text);
  return event_script(core::bridge::Outbound::Error{text});
}

void queue_dropped_report(std::uint64_t dropped) {
  if (std::optional<std::string> report = dropped_report(dropped)) {
    deliver_to_page(PageScript{std::move(*report), std::nullopt});
  }
}

void evaluated() {
  PageDelivery& delivery = page_delivery();
  std::optional<Clock::duration> wait;
  std::uint64_t dropped = 0;
  {
    std::lock_guard held(delivery.lock);
    wait = delivery.queue.evaluated(Clock::now());
    dropped = delivery.queue.take_dropped_report();
  }
  wake_after(wait);
  queue_dropped_report(dropped);
}

// Script errors belong to the page; the result and any error are dropped.
// `tracked` is set for the last script of the hand-over in flight, whose end
// lets the next go.
void on_evaluated(GObject* source, GAsyncResult* result, gpointer tracked) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  if (tracked) evaluated();
}

void evaluate(Shell& shell, const std::string& script, bool tracked) {
  webkit_web_view_evaluate_javascript(shell.web_view.get(), script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, on_evaluated, tracked ? &page_delivery() : nullptr);
}

gboolean take_step(gpointer) {
  assert_main_thread();
  PageDelivery& delivery = page_delivery();
  PageQueue::Step step;
  {
    std::lock_guard held(delivery.lock);
    step = delivery.queue.take(Clock::now());
  }
  wake_after(step.wake);
  if (step.scripts.empty()) return G_SOURCE_REMOVE;
  std::shared_ptr<Shell> shell = current_shell();
  if (!shell) {
    evaluated();  // dropped unrun, as any task that finds no shell
    return G_SOURCE_REMOVE;
  }
  // The page runs them in order, so the last one's end is the hand-over's.
  for (std::size_t i = 0; i < step.scripts.size(); ++i) evaluate(*shell, step.scripts[i], i + 1 == step.scripts.size());
  return G_SOURCE_REMOVE;
}

}  // namespace

void evaluate_in_page(Shell& shell, const std::string& script) { evaluate(shell, script, false); }

void deliver_to_page(PageScript script) {
  PageDelivery& delivery = page_delivery();
  std::optional<Clock::duration> wait;
  {
    std::lock_guard held(delivery.lock);
    wait = delivery.queue.push(std::move(script), Clock::now());
  }
  wake_after(wait);
}

PageMark hold_page_place() {
  PageDelivery& delivery = page_delivery();
  std::lock_guard held(delivery.lock);
  return delivery.queue.hold();
}

void release_page_place(Shell* shell, PageMark mark) {
  if (shell) assert_main_thread();
  PageDelivery& delivery = page_delivery();
  PageQueue::Step before;
  std::uint64_t dropped = 0;
  {
    std::lock_guard held(delivery.lock);
    before = delivery.queue.release(mark, Clock::now());
    dropped = delivery.queue.take_dropped_report();
  }
  if (shell) {
    for (const std::string& script : before.scripts) evaluate(*shell, script, false);
  }
  wake_after(before.wake);
  queue_dropped_report(dropped);
}

void deliver_rest_to_page(Shell& shell) {
  assert_main_thread();
  PageDelivery& delivery = page_delivery();
  std::vector<std::string> rest;
  std::optional<std::string> report;
  {
    std::lock_guard held(delivery.lock);
    rest = delivery.queue.take_rest();
    report = dropped_report(delivery.queue.take_dropped_report());
  }
  for (const std::string& script : rest) evaluate(shell, script, false);
  if (report) evaluate(shell, *report, false);
}

}  // namespace palomerine::app::shell
