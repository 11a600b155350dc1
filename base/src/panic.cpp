// panic.cpp: the panic hook cell, the standard report and the terminate handler.
#include "base/src/panic.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "base/src/write_all.h"

namespace palomerine::base {
namespace {

constexpr std::string_view kLeadIn = "panicked at ";

// The hook is shared so that a panic copies a pointer, not a std::function:
// a panic may come from an allocation failure.
struct HookCell {
  std::mutex mutex;
  std::shared_ptr<const PanicHook> hook;  // null: the standard hook
};

HookCell& hook_cell() {
  // Made on first use and never destroyed: detached threads may panic at exit.
  static auto& cell = *new HookCell;
  return cell;
}

// How deep this thread is in the panic path; above zero a second failure
// must not run the hooks again, or a failing hook would loop.
thread_local int t_panic_depth = 0;
thread_local int t_terminate_depth = 0;

// A report that cannot be written has nowhere else to go.
void write_stderr(std::string_view text) noexcept { write_all_status(STDERR_FILENO, text); }

// The standard report without allocating, so it works when memory is gone.
void write_report(const PanicInfo& info) noexcept {
  char line[16];
  char column[16];
  auto line_end = std::to_chars(line, line + sizeof line, info.line).ptr;
  auto column_end = std::to_chars(column, column + sizeof column, info.column).ptr;
  write_stderr(kLeadIn);
  write_stderr(info.file);
  write_stderr(":");
  write_stderr({line, static_cast<size_t>(line_end - line)});
  write_stderr(":");
  write_stderr({column, static_cast<size_t>(column_end - column)});
  if (info.message) {
    write_stderr(":\n");
    write_stderr(*info.message);
  }
  write_stderr("\n");
}

std::string describe_current_exception() {
  std::exception_ptr current = std::current_exception();
  if (!current) return "terminate called without an active exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return std::string("uncaught exception: ") + e.what();
  } catch (...) {
    return "uncaught exception of an unknown type";
  }
}

[[noreturn]] void on_terminate() noexcept {
  if (t_terminate_depth++ > 0) {
    write_stderr("terminate called again while reporting a failure\n");
    std::abort();
  }
  std::string message;
  try {
    message = describe_current_exception();
  } catch (...) {
    // Out of memory while describing it: panic with what we have.
  }
  panic(message);
}

}  // namespace

std::string panic_description(const PanicInfo& info) {
  std::string text(kLeadIn);
  text += info.file;
  text += ':';
  text += std::to_string(info.line);
  text += ':';
  text += std::to_string(info.column);
  if (info.message) {
    text += ":\n";
    text += *info.message;
  }
  return text;
}

void standard_panic_hook(const PanicInfo& info) { write_report(info); }

PanicHook current_panic_hook() {
  HookCell& cell = hook_cell();
  std::lock_guard lock(cell.mutex);
  if (cell.hook) return *cell.hook;
  return standard_panic_hook;
}

PanicHook set_panic_hook(PanicHook hook) {
  auto next = hook ? std::make_shared<const PanicHook>(std::move(hook)) : nullptr;
  std::shared_ptr<const PanicHook> previous;
  {
    HookCell& cell = hook_cell();
    std::lock_guard lock(cell.mutex);
    previous = std::exchange(cell.hook, std::move(next));
  }
  std::set_terminate(on_terminate);
  if (previous) return *previous;
  return standard_panic_hook;
}

void panic(std::string_view message, std::source_location where) noexcept {
  PanicInfo info{where.file_name(), where.line(), where.column(), message};
  if (t_panic_depth++ > 0) {
    write_report(info);
    std::abort();
  }
  std::shared_ptr<const PanicHook> hook;
  {
    HookCell& cell = hook_cell();
    std::lock_guard lock(cell.mutex);
    hook = cell.hook;
  }
  if (hook) {
    (*hook)(info);
  } else {
    write_report(info);
  }
  std::abort();
}

}  // namespace palomerine::base
