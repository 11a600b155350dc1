// mpv_library_test.cpp: opening libmpv and finding its entry points, with the
// stand-in libraries that lack some of them.
#include "core/src/mpv/mpv_api.h"

#include <gtest/gtest.h>

#include "core/tests/mpv_test_support.h"
#include "tests/rig/sanitizer.h"

namespace palomerine::core::mpv {
namespace {

using namespace std::string_literals;
using testing::fake_mpv_path;

TEST(MpvLibrary, AMissingFileGivesTheLoadersText) {
  // The path appears twice in the expected text: once from our own message and once from the
  // loader's reason, which is quoted in full.
  const std::string path = "/nonexistent/libmpv.so.2";
  base::Result<LoadedMpv, std::string> loaded = load_mpv(path);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), "could not load " + path + ": dlopen failed: " + path +
                                ": cannot open shared object file: No such file or directory");
}

TEST(MpvLibrary, EachMissingEntryPointIsNamed) {
  for (const std::string_view name : kClientEntryPointNames) {
    SCOPED_TRACE(name);
    const std::string path = fake_mpv_path("fake_mpv_no_" + std::string(name));
    base::Result<LoadedMpv, std::string> loaded = load_mpv(path);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), path + " is missing " + std::string(name) + ": dlsym failed");
  }
}

// Two names are absent from this library, but the lookup stops at the first. The order is that of
// the lookup and not alphabetical, or mpv_free would be reported.
TEST(MpvLibrary, TheFirstMissingNameInLookupOrderIsReported) {
  const std::string path = fake_mpv_path("fake_mpv_no_mpv_wakeup_mpv_free");
  base::Result<LoadedMpv, std::string> loaded = load_mpv(path);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), path + " is missing mpv_wakeup: dlsym failed");
}

// Whether the library at `path` is loaded in this process now.
bool is_loaded(const std::string& path) {
  // RTLD_NOLOAD gives a handle only when the library is already loaded, so asking never loads it.
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  // A successful dlopen adds a reference even with RTLD_NOLOAD. Without giving it back, the
  // question itself would keep the library loaded and spoil later checks.
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(MpvLibrary, AFailedLookupClosesTheLibrary) {
  if (rig::kLibrariesStayMapped) GTEST_SKIP() << "closing unmaps nothing in sanitizer builds";
  const std::string path = fake_mpv_path("fake_mpv_no_mpv_error_string");
  // Had something else already loaded the library, the last check could not tell whether load_mpv
  // closed it.
  ASSERT_FALSE(is_loaded(path));
  ASSERT_FALSE(load_mpv(path).has_value());
  EXPECT_FALSE(is_loaded(path));
}

TEST(MpvLibrary, AnEntryPointWithANullAddressCountsAsMissing) {
  const std::string path = fake_mpv_path("fake_mpv_null_mpv_wakeup");
  // The loader itself finds the symbol and reports no error...
  {
    // The block ends the life of this handle before load_mpv opens the same file below.
    base::Result<Library, LoaderFailure> library = open_library(path);
    ASSERT_TRUE(library.has_value());
    // A symbol may legitimately have the address null, so load_mpv_symbol reports success here;
    // refusing null is left to load_mpv.
    base::Result<void*, LoaderFailure> address = load_mpv_symbol(library.value().get(), "mpv_wakeup");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address.value(), nullptr);
  }
  // ...but an entry point that cannot be called is no entry point.
  base::Result<LoadedMpv, std::string> loaded = load_mpv(path);
  ASSERT_FALSE(loaded.has_value());
  // The text is the same as for a symbol that does not exist.
  EXPECT_EQ(loaded.error(), path + " is missing mpv_wakeup: dlsym failed");
}

TEST(MpvLibrary, APathWithANulByteIsNeverOpened) {
  // The part before the NUL byte names a library that would load.
  const std::string loadable = fake_mpv_path("fake_mpv_no_mpv_create");
  // The suffix keeps the NUL byte and ".junk" in the path. A C string made from it would end at
  // the NUL byte and name the loadable library.
  const std::string path = loadable + "\0.junk"s;
  ASSERT_FALSE(is_loaded(loadable));
  base::Result<LoadedMpv, std::string> loaded = load_mpv(path);
  ASSERT_FALSE(loaded.has_value());
  // The path stands in this message with its NUL byte as it is, not escaped.
  EXPECT_EQ(loaded.error(), "could not load " + path + ": interior zero element in parameter");
  // Together with the check before the load, this shows that the shortened path was not opened
  // either.
  EXPECT_FALSE(is_loaded(loadable));

  // A terminator at the very end is the C string's own.
  EXPECT_TRUE(load_mpv(fake_mpv_path() + "\0"s).has_value());
}

TEST(MpvLibrary, LookupFailuresOfTheVideoSurfaceNameLibmpv) {
  base::Result<Library, LoaderFailure> library = open_library(fake_mpv_path("fake_mpv_no_mpv_render_context_create"));
  ASSERT_TRUE(library.has_value());
  base::Result<void*, LoaderFailure> address = load_mpv_symbol(library.value().get(), "mpv_render_context_create");
  ASSERT_FALSE(address.has_value());
  EXPECT_EQ(address.error().kind, LoaderFailure::Kind::LookupFailed);
  // The loader's own text is kept in the failure, although the message checked next leaves it out.
  EXPECT_NE(address.error().detail.find("mpv_render_context_create"), std::string::npos);
  EXPECT_EQ(render_symbol_error("mpv_render_context_create", address.error()),
            "libmpv is missing mpv_render_context_create: dlsym failed");
  // Cut at its NUL byte the name would be "mpv"; it is refused with a kind of its own, distinct
  // from a failed lookup.
  EXPECT_EQ(load_mpv_symbol(library.value().get(), "mpv\0x"s).error().kind, LoaderFailure::Kind::NulInName);
}

TEST(MpvLibrary, EveryFailureReadsAsItsReason) {
  // The failures here are built by hand, so the wording is checked without loading a library.
  EXPECT_EQ(open_failure_text("x.so", {LoaderFailure::Kind::OpenFailedNoReason, {}}),
            "could not load x.so: dlopen failed, but system did not report the error");
  // A path need not be UTF-8: the byte FF is shown as U+FFFD, so that the message is valid text.
  EXPECT_EQ(open_failure_text("x\xff.so", {LoaderFailure::Kind::OpenFailed, "gone"}),
            "could not load x\xef\xbf\xbd.so: dlopen failed: gone");
  // The detail is dropped for a missing symbol, whereas a failed open quotes it.
  EXPECT_EQ(missing_symbol_error("x.so", "mpv_free", {LoaderFailure::Kind::LookupFailed, "x.so: undefined symbol"}),
            "x.so is missing mpv_free: dlsym failed");
}

}  // namespace
}  // namespace palomerine::core::mpv
