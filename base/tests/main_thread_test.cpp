// main_thread_test.cpp: the main-thread mark is the marking thread's alone.
#include "base/src/main_thread.h"

#include <gtest/gtest.h>

#include <thread>

namespace palomerine::base {
namespace {

TEST(MainThread, OnlyTheMarkedThreadIsTheMainThread) {
  bool before = true, other = true;
  std::thread([&] {
    before = on_main_thread();
    mark_main_thread();
  }).join();
  std::thread([&] { other = on_main_thread(); }).join();
  EXPECT_FALSE(before);
  EXPECT_FALSE(other);

  std::thread([] {
    mark_main_thread();
    assert_main_thread();  // no panic
  }).join();
  EXPECT_DEATH(std::thread([] { assert_main_thread(); }).join(), "main-thread state used on another thread");
}

}  // namespace
}  // namespace palomerine::base
