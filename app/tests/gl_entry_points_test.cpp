// gl_entry_points_test.cpp: how libmpv's OpenGL loader finds functions when
// libEGL, libGL or both are missing. No display is needed: with no EGL
// context current, the loader goes to GLX, whose lookup needs none.
#include "app/src/platform/linux/gl_entry_points.h"

#include <gtest/gtest.h>

namespace palomerine::app::platform {
namespace {

constexpr char kMissing[] = "libpalomerine-no-such-library.so.1";

TEST(GlEntryPoints, EachMissingLibraryOnlyLeavesItsOwnFunctionsOut) {
  const GlEntryPoints both = load_gl_entry_points("libEGL.so.1", "libGL.so.1");
  EXPECT_NE(both.egl_get_proc_address, nullptr);
  EXPECT_NE(both.egl_get_current_context, nullptr);
  EXPECT_NE(both.egl_get_current_display, nullptr);
  EXPECT_NE(both.glx_get_proc_address, nullptr);
  // No EGL context is current on this thread: GLX answers.
  EXPECT_NE(gl_proc_address(both, "glGetIntegerv"), nullptr);

  const GlEntryPoints glx_only = load_gl_entry_points(kMissing, "libGL.so.1");
  EXPECT_EQ(glx_only.egl_get_proc_address, nullptr);
  EXPECT_EQ(glx_only.egl_get_current_context, nullptr);
  ASSERT_NE(glx_only.glx_get_proc_address, nullptr);
  EXPECT_NE(gl_proc_address(glx_only, "glGetIntegerv"), nullptr);

  // EGL without a current context and no GLX: nothing to ask.
  const GlEntryPoints egl_only = load_gl_entry_points("libEGL.so.1", kMissing);
  EXPECT_EQ(egl_only.glx_get_proc_address, nullptr);
  EXPECT_EQ(gl_proc_address(egl_only, "glGetIntegerv"), nullptr);

  const GlEntryPoints neither = load_gl_entry_points(kMissing, kMissing);
  EXPECT_EQ(gl_proc_address(neither, "glGetIntegerv"), nullptr);
  EXPECT_EQ(gl_proc_address(neither, "glClear"), nullptr);
}

}  // namespace
}  // namespace palomerine::app::platform
