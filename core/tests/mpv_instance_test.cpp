// mpv_instance_test.cpp: bringing an instance up and letting it go, on the
// stand-in libmpv whose journal shows every call in order.
#include "core/src/mpv/mpv_instance.h"

#include <gtest/gtest.h>

#include "core/tests/mpv_test_support.h"
#include "tests/rig/sanitizer.h"

// Every dlclose of this test program passes here, so that the journal shows
// when the stand-in library is closed.
extern "C" int dlclose(void* handle) noexcept {
  using Close = int (*)(void*);
  static const Close real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
  if (handle == palomerine::core::testing::watched_library.load()) {
    palomerine::core::testing::Journal::record("dlclose");
  }
  return real(handle);
}

namespace palomerine::core::mpv {
namespace {

using namespace std::string_literals;
using testing::CapturedLog;
using testing::FakeMpv;
using testing::Journal;

using Entries = std::vector<std::string>;

TEST(MpvInstance, TheLastHolderDestroysTheInstanceOnceAndThenClosesTheLibrary) {
  FakeMpv fake;
  const MpvAssignment options[] = {{"vo", "null"}};
  base::Result<SharedMpvApi, std::string> started = start_mpv(fake.path(), options);
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_EQ(Journal::get().take({"create", "option", "initialize", "terminate", "dlclose"}),
            (Entries{"create", "option vo=null", "initialize"}));
  fake.release();
  Journal::get().take();

  SharedMpvApi first = std::move(started).value();
  SharedMpvApi second = first;
  first.reset();
  EXPECT_EQ(Journal::get().take(), Entries{});
  second.reset();
  // Closed, but not unmapped: libmpv's core thread may still be finishing.
  EXPECT_EQ(Journal::get().take({"terminate", "dlclose", "unload"}), (Entries{"terminate_destroy", "dlclose"}));
}

TEST(MpvInstance, AFailedStepDestroysTheInstanceAndClosesTheLibrary) {
  const struct {
    const char* name;
    void (*set_up)(FakeMpv&);
    std::vector<MpvAssignment> options;
    std::string error;
    Entries calls;
    Entries at_our_release;  // "unload": nothing kept the library mapped
  } kCases[] = {
      // A library of its own, so that no other test can have kept it mapped.
      {"no instance", nullptr, {{"vo", "null"}}, "mpv_create failed", {"create", "dlclose"}, {"dlclose", "unload"}},
      {"initialization refused", [](FakeMpv& f) { f.set_initialize_status(MPV_ERROR_INVALID_PARAMETER); },
       {{"vo", "null"}}, "invalid parameter",
       {"create", "option vo=null", "initialize", "terminate_destroy", "dlclose"}, {"dlclose"}},
      {"no text for the status", [](FakeMpv& f) {
         f.set_initialize_status(-1);
         f.set_null_errors(true);
       },
       {}, "", {"create", "initialize", "terminate_destroy", "dlclose"}, {"dlclose"}},
      {"NUL byte in a value", [](FakeMpv&) {}, {{"vo", "null"}, {"ao", "null\0"s}, {"hwdec", "no"}},
       R"("null\0" contains a NUL byte)", {"create", "option vo=null", "terminate_destroy", "dlclose"}, {"dlclose"}},
      {"NUL byte in a name", [](FakeMpv&) {}, {{"a\nb\0"s, "1"}}, R"("a\nb\0" contains a NUL byte)",
       {"create", "terminate_destroy", "dlclose"}, {"dlclose"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeMpv fake(c.set_up ? "fake_mpv" : "fake_mpv_no_instance");
    if (c.set_up) c.set_up(fake);
    base::Result<SharedMpvApi, std::string> started = start_mpv(fake.path(), c.options);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), c.error);
    const std::initializer_list<std::string_view> calls = {"create", "option", "initialize", "terminate", "dlclose",
                                                          "unload"};
    EXPECT_EQ(Journal::get().take(calls), c.calls);
    fake.release();
    Entries at_release = c.at_our_release;
    if (rig::kLibrariesStayMapped) std::erase(at_release, "unload");
    EXPECT_EQ(Journal::get().take(calls), at_release);
  }
}

TEST(MpvInstance, ARefusedOptionIsLoggedAndSkipped) {
  CapturedLog* log = CapturedLog::install();
  if (!log) GTEST_SKIP() << "another logger is installed in this process";
  FakeMpv fake;
  const MpvAssignment options[] = {{"no-such-option", "1"}, {"vo", "null"}};
  base::Result<SharedMpvApi, std::string> started = start_mpv(fake.path(), options);
  ASSERT_TRUE(started.has_value());
  EXPECT_EQ(log->take(base::LogLevel::Warn, kMpvLogTarget),
            Entries{"mpv option no-such-option=1: option not found"});
  EXPECT_EQ(Journal::get().take({"option", "initialize"}),
            (Entries{"option no-such-option=1", "option vo=null", "initialize"}));
}

TEST(MpvInstance, WithoutAnswersTheProbeKeepsOurOwnNames) {
  // The stand-in knows no properties and no client API version: nothing
  // suggests an older libmpv.
  FakeMpv fake;
  base::Result<SharedMpvApi, std::string> started = start_mpv(fake.path(), {});
  ASSERT_TRUE(started.has_value());
  MpvCompat current;
  current.get_time_ns = false;  // the stand-in has no such entry point
  EXPECT_EQ(started.value()->compat(), current);
}

}  // namespace
}  // namespace palomerine::core::mpv
