// render_context.h: the mpv render context of the video area, the one way
// libmpv draws into our window. `RenderContext` owns one live context with the
// render entry points found in the loaded libmpv and a reference to the
// player's `MpvApi`, so libmpv stays loaded and the instance alive while it
// exists. `RenderSlot` is the one place the context lives.
//
// The video surface (app/src/platform/linux) creates and frees contexts as the
// area is realized and unrealized; the shell's redraw code asks when to draw
// and draws. Main thread only, with the area's GL context current for every
// call here; libmpv calls the update callback on threads of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/src/result.h"
#include "core/src/render/frame_pacing.h"

struct mpv_handle;
struct mpv_render_context;
struct mpv_render_param;

namespace palomerine::core::mpv {
class MpvApi;
}

namespace palomerine::core::render {

// The render entry points, looked up in the loaded libmpv in this order.
struct RenderEntryPoints {
  int (*render_create)(mpv_render_context**, mpv_handle*, mpv_render_param*) = nullptr;
  int (*render_draw)(mpv_render_context*, mpv_render_param*) = nullptr;
  void (*render_set_update_callback)(mpv_render_context*, void (*)(void*), void*) = nullptr;
  std::uint64_t (*render_update)(mpv_render_context*) = nullptr;
  int (*render_get_info)(mpv_render_context*, mpv_render_param) = nullptr;
  // mpv_get_time_ns where libmpv has it (client API 2.2), else mpv_get_time_us.
  std::int64_t (*clock)(mpv_handle*) = nullptr;
  ClockUnit clock_unit = ClockUnit::Microseconds;
  void (*render_free)(mpv_render_context*) = nullptr;
};

// Looks the entry points up in `library`. The first one missing gives
// "libmpv is missing <name>: <reason>" (with neither clock, the text of the
// microsecond clock's lookup).
base::Result<RenderEntryPoints, std::string> resolve_render_entry_points(void* library);

// The native display handed to mpv.
struct DisplayHandle {
  enum class Kind { X11, Wayland };
  Kind kind;
  void* pointer;
};

// "X11(0x1a2b)" or "Wayland(0x5a5a0)": the kind and the pointer in lowercase
// hexadecimal without leading zeros.
std::string display_handle_text(const DisplayHandle& display);

// What the context is created for.
struct RenderTarget {
  std::optional<DisplayHandle> display;  // none: no display parameter
  int render_fd = -1;                    // the DRM render node; -1: none
  void* (*get_proc_address)(void* ctx, const char* name) = nullptr;  // the OpenGL loader
};

class RenderContext {
 public:
  // Resolves the entry points and creates an OpenGL context with advanced
  // control, then registers `on_update` (called on mpv's threads; it may only
  // post work elsewhere). Errors: the missing entry point's text, or
  // "mpv render context: <mpv's error text>".
  static base::Result<std::unique_ptr<RenderContext>, std::string> create(std::shared_ptr<const mpv::MpvApi> api,
                                                                          const RenderTarget& target,
                                                                          std::function<void()> on_update);
  // Unsets the update callback, frees the context, then lets go of the
  // update closure and of the `MpvApi` (the last holder ends the instance).
  ~RenderContext();
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  const RenderEntryPoints& fn() const { return fn_; }

  // After an update callback: Never when libmpv has no new frame, else when
  // to draw it (plan_redraw). `refresh_micros` is the display's refresh
  // interval, 0 when unknown.
  RedrawPlan next_redraw(std::int64_t refresh_micros);

  // Draws the current frame into framebuffer `fbo` of `width` x `height`
  // device pixels, flipped for GL, never waiting for the frame's time. A
  // failure is logged as a warning "mpv render: <text>".
  void draw(int fbo, int width, int height);

 private:
  RenderContext() = default;

  RenderEntryPoints fn_;
  std::shared_ptr<const mpv::MpvApi> api_;
  mpv_render_context* context_ = nullptr;
  std::unique_ptr<std::function<void()>> update_callback_;
  std::uint32_t depth_ = 8;  // bits per colour channel, on every render
};

// The one cell that holds the video area's context; at most one at a time.
struct RenderSlot {
  std::unique_ptr<RenderContext> context;
};

// Takes the context out of the slot, if any, and frees it. The area's GL
// context must be current.
void render_context_drop(RenderSlot& slot);

}  // namespace palomerine::core::render
