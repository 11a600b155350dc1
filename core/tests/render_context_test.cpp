// render_context_test.cpp: the render context against the stand-in libmpv:
// which entry points it needs, what it asks libmpv to create, the order of
// its release, and what it asks about and draws for each frame. Drawing with
// real OpenGL is the video surface's window test.
#include "core/src/render/render_context.h"

#include <gtest/gtest.h>

#include <mpv/render.h>

#include <string>
#include <vector>

#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_instance.h"
#include "core/tests/mpv_test_support.h"

namespace palomerine::core::render {
namespace {

using Entries = std::vector<std::string>;
using testing::FakeMpv;
using testing::Journal;

void* no_loader(void*, const char*) { return nullptr; }

mpv::SharedMpvApi start(FakeMpv& fake) {
  base::Result<mpv::SharedMpvApi, std::string> started = mpv::start_mpv(fake.path(), {});
  EXPECT_TRUE(started.has_value()) << started.error();
  Journal::get().take();
  return started.has_value() ? std::move(started).value() : nullptr;
}

TEST(RenderEntryPoints, EachMissingEntryPointIsNamedAndTheClockFallsBack) {
  struct Case {
    const char* library;
    std::string error;  // "" when the lookup succeeds
    ClockUnit unit = ClockUnit::Microseconds;
  };
  const Case cases[] = {
      {"fake_mpv", "", ClockUnit::Microseconds},
      {"fake_mpv_time_ns", "", ClockUnit::Nanoseconds},
      {"fake_mpv_no_mpv_render_context_create", "libmpv is missing mpv_render_context_create: dlsym failed"},
      {"fake_mpv_no_mpv_render_context_render", "libmpv is missing mpv_render_context_render: dlsym failed"},
      {"fake_mpv_no_mpv_render_context_set_update_callback",
       "libmpv is missing mpv_render_context_set_update_callback: dlsym failed"},
      {"fake_mpv_no_mpv_render_context_update", "libmpv is missing mpv_render_context_update: dlsym failed"},
      {"fake_mpv_no_mpv_render_context_get_info", "libmpv is missing mpv_render_context_get_info: dlsym failed"},
      // Neither clock: the microsecond lookup's text.
      {"fake_mpv_no_mpv_get_time_us", "libmpv is missing mpv_get_time_us: dlsym failed"},
      {"fake_mpv_no_mpv_render_context_free", "libmpv is missing mpv_render_context_free: dlsym failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    FakeMpv fake(c.library);
    void* library = dlopen(fake.path().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    base::Result<RenderEntryPoints, std::string> fn = resolve_render_entry_points(library);
    dlclose(library);
    if (c.error.empty()) {
      ASSERT_TRUE(fn.has_value()) << fn.error();
      EXPECT_EQ(fn.value().clock_unit, c.unit);
    } else {
      ASSERT_FALSE(fn.has_value());
      EXPECT_EQ(fn.error(), c.error);
    }
  }
}

TEST(RenderContext, TheParametersFollowTheDisplayAndTheRenderNode) {
  int x11_display = 0;
  const DisplayHandle x11{DisplayHandle::Kind::X11, &x11_display};
  const DisplayHandle wayland{DisplayHandle::Kind::Wayland, &x11_display};
  char pointer[32];
  std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(&x11_display));
  struct Case {
    const char* name;
    RenderTarget target;
    std::string created;
  };
  const Case cases[] = {
      {"no display, no render node", {std::nullopt, -1, no_loader},
       "render_create params=1,2,10 api=opengl loader=set advanced=1"},
      {"X11 with a render node", {x11, 7, no_loader},
       std::string("render_create params=1,2,10,8,16 api=opengl loader=set advanced=1 display=") + pointer +
           " drm=-1,-1,-1,null,7"},
      {"Wayland without one", {wayland, -1, no_loader},
       std::string("render_create params=1,2,10,9 api=opengl loader=set advanced=1 display=") + pointer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMpv fake;
    mpv::SharedMpvApi api = start(fake);
    auto context = RenderContext::create(api, c.target, [] {});
    ASSERT_TRUE(context.has_value()) << context.error();
    EXPECT_EQ(Journal::get().take({"render_"}), (Entries{c.created, "render_update_callback set"}));
  }
}

TEST(RenderContext, UpdatesReachTheClosureUntilTheDropWhichUnsetsTheCallbackFirst) {
  FakeMpv fake;
  mpv::SharedMpvApi api = start(fake);
  int updates = 0;
  auto created = RenderContext::create(api, {std::nullopt, -1, no_loader}, [&updates] { ++updates; });
  ASSERT_TRUE(created.has_value()) << created.error();
  EXPECT_EQ(api.use_count(), 2) << "the context holds the instance";
  RenderSlot slot{std::move(created).value()};
  Journal::get().take();

  EXPECT_TRUE(fake.fire_update());
  EXPECT_EQ(updates, 1);

  render_context_drop(slot);
  EXPECT_EQ(slot.context, nullptr);
  EXPECT_EQ(Journal::get().take({"render_"}), (Entries{"render_update_callback null", "render_free"}));
  EXPECT_EQ(api.use_count(), 1);
  EXPECT_FALSE(fake.fire_update()) << "no callback is left behind";
  render_context_drop(slot);  // an empty slot stays empty
  EXPECT_EQ(Journal::get().take({"render_"}), Entries{});
}

TEST(RenderContext, AFailedCreationNamesMpvsErrorAndKeepsNothing) {
  FakeMpv fake;
  mpv::SharedMpvApi api = start(fake);
  fake.set_render_create_status(MPV_ERROR_INVALID_PARAMETER);
  auto context = RenderContext::create(api, {std::nullopt, -1, no_loader}, [] {});
  ASSERT_FALSE(context.has_value());
  EXPECT_EQ(context.error(), "mpv render context: invalid parameter");
  EXPECT_EQ(api.use_count(), 1);
  EXPECT_EQ(Journal::get().take({"render_update", "render_free"}), Entries{});
}

TEST(RenderContext, EachUpdateIsPlannedAndEachDrawAsksNotToWait) {
  auto* log = testing::CapturedLog::install();
  for (const char* library : {"fake_mpv", "fake_mpv_time_ns"}) {
    SCOPED_TRACE(library);
    FakeMpv fake(library);
    mpv::SharedMpvApi api = start(fake);
    auto created = RenderContext::create(api, {std::nullopt, -1, no_loader}, [] {});
    ASSERT_TRUE(created.has_value()) << created.error();
    RenderContext& context = *created.value();
    const std::int64_t unit = std::string(library) == "fake_mpv" ? 1'000 : 1'000'000;  // per millisecond

    fake.set_next_frame(0, 0, MPV_RENDER_FRAME_INFO_PRESENT, 140 * unit, 100 * unit);
    EXPECT_EQ(context.next_redraw(16'667), RedrawPlan{}) << "no new frame: nothing to draw";
    fake.set_next_frame(MPV_RENDER_UPDATE_FRAME, 0, MPV_RENDER_FRAME_INFO_PRESENT, 140 * unit, 100 * unit);
    EXPECT_EQ(context.next_redraw(16'667), (RedrawPlan{RedrawPlan::When::Later, 21}));
    EXPECT_EQ(context.next_redraw(0), (RedrawPlan{RedrawPlan::When::Later, 21}));
    fake.set_next_frame(MPV_RENDER_UPDATE_FRAME, -1, MPV_RENDER_FRAME_INFO_PRESENT, 140 * unit, 100 * unit);
    EXPECT_EQ(context.next_redraw(16'667), (RedrawPlan{RedrawPlan::When::Now, 0}));

    Journal::get().take();
    context.draw(3, 1280, 720);
    // FLIP_Y (4) 1, DEPTH (5) 8, BLOCK_FOR_TARGET_TIME (12) 0.
    EXPECT_EQ(Journal::get().take({"render_draw"}), Entries{"render_draw fbo=3 1280x720 format=0 4=1 5=8 12=0"});
  }

  if (!log) return;
  FakeMpv fake;
  mpv::SharedMpvApi api = start(fake);
  auto created = RenderContext::create(api, {std::nullopt, -1, no_loader}, [] {});
  ASSERT_TRUE(created.has_value());
  fake.set_render_draw_status(MPV_ERROR_INVALID_PARAMETER);
  log->take();
  created.value()->draw(0, 10, 10);
  EXPECT_EQ(log->take(base::LogLevel::Warn, "palomerine_desktop_core::render"),
            Entries{"mpv render: invalid parameter"});
}

TEST(DisplayHandle, ItsTextIsTheKindAndTheBarePointer) {
  EXPECT_EQ(display_handle_text({DisplayHandle::Kind::Wayland, reinterpret_cast<void*>(0x5a5a0)}), "Wayland(0x5a5a0)");
  EXPECT_EQ(display_handle_text({DisplayHandle::Kind::X11, reinterpret_cast<void*>(0xABCDEF12)}), "X11(0xabcdef12)");
  EXPECT_EQ(display_handle_text({DisplayHandle::Kind::X11, nullptr}), "X11(0x0)");
}

}  // namespace
}  // namespace palomerine::core::render
