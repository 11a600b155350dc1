// main_thread.cpp: a thread-local mark, so other threads find it unset.
#include "base/src/main_thread.h"

#include "base/src/panic.h"

namespace palomerine::base {
namespace {

thread_local bool tls_main_thread = false;

}  // namespace

void mark_main_thread() { tls_main_thread = true; }

bool on_main_thread() { return tls_main_thread; }

void assert_main_thread() {
  if (!tls_main_thread) panic("main-thread state used on another thread");
}

}  // namespace palomerine::base
