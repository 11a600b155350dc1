// shared_library_test.cpp: opening system libraries by candidates and looking
// up their entry points, against the C library and libm of this machine.
#include "base/src/shared_library.h"

#include <gtest/gtest.h>

namespace palomerine::base {
namespace {

using namespace std::string_literals;

TEST(SharedLibrary, NamesTakeATerminatorAlreadyInPlaceAndNoOtherNul) {
  EXPECT_EQ(loader_c_string("libm.so.6\0"s), "libm.so.6");
  EXPECT_EQ(loader_c_string("libm.so.6"), "libm.so.6");
  EXPECT_EQ(loader_c_string("libm\0.so.6"s), std::nullopt);
  EXPECT_EQ(loader_c_string("libm.so.6\0\0"s), std::nullopt);
  ASSERT_FALSE(open_library("libm\0.so.6"s).has_value());
  EXPECT_EQ(loader_failure_reason(open_library("libm\0.so.6"s).error()), "interior zero element in parameter");
}

TEST(SharedLibrary, AMissingSymbolIsALookupFailureNamedByItsOwner) {
  Result<SharedLibrary, LoaderFailure> libm = open_library("libm.so.6");
  ASSERT_TRUE(libm.has_value());
  Result<void*, LoaderFailure> missing = load_symbol(libm.value().get(), "av_opt_get_int");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, LoaderFailure::Kind::LookupFailed);
  EXPECT_NE(missing.error().detail.find("av_opt_get_int"), std::string::npos);
  EXPECT_EQ(missing_symbol_text("FFmpeg", "av_opt_get_int", missing.error()),
            "FFmpeg is missing av_opt_get_int: dlsym failed");
  EXPECT_EQ(missing_symbol_text("x\xff.so", "mpv_free", missing.error()),
            "x\xef\xbf\xbd.so is missing mpv_free: dlsym failed");
  EXPECT_EQ(load_symbol(libm.value().get(), "cos\0x"s).error().kind, LoaderFailure::Kind::NulInName);
}

}  // namespace
}  // namespace palomerine::base
