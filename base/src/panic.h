// panic.h: the process's panic facility. A panic is an unrecoverable internal
// failure, such as a broken invariant, raised on any thread. It calls the one
// panic hook with the failure's location and message, then aborts the process.
//
// The standard hook writes the report to standard error. Start-up installs a
// hook that logs the failure first and then calls the hook it replaced. Once a
// hook is installed, std::terminate (an uncaught exception, a throwing
// noexcept function) is a panic too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace palomerine::base {

struct PanicInfo {
  std::string_view file;
  std::uint_least32_t line = 0;
  std::uint_least32_t column = 0;
  std::optional<std::string_view> message;  // none when the failure carries no text
};

using PanicHook = std::function<void(const PanicInfo&)>;

// "panicked at FILE:LINE:COLUMN", then ":\n" and the message when there is one.
std::string panic_description(const PanicInfo& info);

// Writes panic_description and a line break to standard error.
void standard_panic_hook(const PanicInfo& info);

// The hook in place now; the standard one when none was set.
PanicHook current_panic_hook();

// Installs `hook` (the standard one when empty) and returns the one it
// replaces, which the new hook may keep and call. Also routes std::terminate
// through the panic path. Any thread.
PanicHook set_panic_hook(PanicHook hook);

// Calls the hook with the caller's location and `message`, then aborts.
// A panic raised while this thread is already panicking (a failing hook) skips
// the hooks and writes the standard report at once.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current()) noexcept;

}  // namespace palomerine::base

// Panics with the failed condition's text when `cond` is false.
#define PALOMERINE_INVARIANT(cond) \
  do {                             \
    if (!(cond)) ::palomerine::base::panic("invariant failed: " #cond); \
  } while (0)
