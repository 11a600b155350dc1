/*
 * Connects libmpv's OpenGL renderer to the video area through entry points looked up at run time.
 * Creation resolves those functions, builds the parameter list, makes the context and registers
 * the update callback last. When the callback fires on an mpv thread it only runs the caller's
 * closure; the owner then asks next_redraw for a plan and calls draw. The destructor undoes
 * creation in reverse, and the shared `MpvApi` is held until the end because the context belongs
 * to its instance.
 */
#include "core/src/render/render_context.h"

#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/log.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_library.h"

namespace palomerine::core::render {
namespace {

constexpr std::string_view kRenderTarget = "palomerine_desktop_core::render";

template <class Fn>
void store(Fn& field, void* address) {
  field = reinterpret_cast<Fn>(address);
}

// One lookup; the failure text names the entry point.
template <class Fn>
base::Failure look_up(void* library, std::string_view name, Fn& field) {
  base::Result<void*, mpv::LoaderFailure> address = mpv::load_mpv_symbol(library, name);
  if (!address.has_value()) return mpv::render_symbol_error(name, address.error());
  // A lookup can succeed and still yield a null address. That counts as a failure too, so no null
  // function pointer gets into the table.
  if (!address.value()) return mpv::render_symbol_error(name, {mpv::LoaderFailure::Kind::LookupFailed, {}});
  store(field, address.value());
  return std::nullopt;
}

// mpv's threads call this with the boxed closure; it only posts work.
void update_render_trampoline(void* data) { (*static_cast<std::function<void()>*>(data))(); }

}  // namespace

base::Result<RenderEntryPoints, std::string> resolve_render_entry_points(void* library) {
  RenderEntryPoints fn;
  base::Failure failure = look_up(library, "mpv_render_context_create", fn.render_create);
  // Each lookup runs only while nothing has failed, so `failure` keeps the text of the first
  // missing entry point.
  if (!failure) failure = look_up(library, "mpv_render_context_render", fn.render_draw);
  if (!failure) failure = look_up(library, "mpv_render_context_set_update_callback", fn.render_set_update_callback);
  if (!failure) failure = look_up(library, "mpv_render_context_update", fn.render_update);
  if (!failure) failure = look_up(library, "mpv_render_context_get_info", fn.render_get_info);
  if (!failure) {
    // The nanosecond clock came with client API 2.2; older libmpv has only
    // the microsecond one, and frame times come in its unit.
    if (look_up(library, "mpv_get_time_ns", fn.clock)) {
      // The nanosecond clock's failure is dropped, since its absence is expected. The unit is set
      // together with the pointer because plan_redraw scales its margins by it.
      fn.clock_unit = ClockUnit::Microseconds;
      failure = look_up(library, "mpv_get_time_us", fn.clock);
    } else {
      fn.clock_unit = ClockUnit::Nanoseconds;
    }
  }
  if (!failure) failure = look_up(library, "mpv_render_context_free", fn.render_free);
  if (failure) return base::unexpected(std::move(*failure));
  return fn;
}

std::string display_handle_text(const DisplayHandle& display) {
  // Room for "0x", two hex digits per byte and the closing NUL: 19 characters with 8-byte
  // pointers.
  char pointer[2 + 2 * sizeof(void*) + 1];
  const auto address = static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(display.pointer));
  std::snprintf(pointer, sizeof pointer, "0x%jx", address);
  return std::string(display.kind == DisplayHandle::Kind::X11 ? "X11(" : "Wayland(") + pointer + ")";
}

base::Result<std::unique_ptr<RenderContext>, std::string> RenderContext::create(
    std::shared_ptr<const mpv::MpvApi> api, const RenderTarget& target, std::function<void()> on_update) {
  base::Result<RenderEntryPoints, std::string> fn = resolve_render_entry_points(api->library());
  if (!fn.has_value()) return base::unexpected(std::move(fn).error());

  char api_type[] = MPV_RENDER_API_TYPE_OPENGL;
  mpv_opengl_init_params gl{target.get_proc_address, nullptr};
  int advanced_control = 1;
  mpv_opengl_drm_params_v2 drm{-1, -1, -1, nullptr, target.render_fd};
  // The entries point at locals of this function, so those must stay in scope until render_create
  // has returned.
  std::vector<mpv_render_param> params = {
      {MPV_RENDER_PARAM_API_TYPE, api_type},
      {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
      {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced_control},
  };
  if (target.display) {
    params.push_back({target.display->kind == DisplayHandle::Kind::X11 ? MPV_RENDER_PARAM_X11_DISPLAY
                                                                       : MPV_RENDER_PARAM_WL_DISPLAY,
                      target.display->pointer});
  }
  if (target.render_fd != -1) params.push_back({MPV_RENDER_PARAM_DRM_DISPLAY_V2, &drm});
  // libmpv takes no count and reads up to this entry, so it has to come last, after the optional
  // ones.
  params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});

  mpv_render_context* context = nullptr;
  const int status = fn.value().render_create(&context, api->handle(), params.data());
  if (status < 0) return base::unexpected("mpv render context: " + mpv::mpv_error_text(api->fn().error_string, status));

  // The object is made only after creation succeeded, so the destructor can rely on a live context
  // and a filled function table.
  std::unique_ptr<RenderContext> out(new RenderContext);
  out->fn_ = fn.value();
  out->api_ = std::move(api);
  out->context_ = context;
  // libmpv gets the raw address of this boxed closure, so the box must stay allocated until the
  // callback is unset.
  out->update_callback_ = std::make_unique<std::function<void()>>(std::move(on_update));
  out->fn_.render_set_update_callback(context, update_render_trampoline, out->update_callback_.get());
  return out;
}

RenderContext::~RenderContext() {
  // No callback may run into the closure once it is gone.
  fn_.render_set_update_callback(context_, nullptr, nullptr);
  // Freeing needs the mpv instance alive, which is why `api_` is let go last.
  fn_.render_free(context_);
  update_callback_.reset();
  api_.reset();
}

RedrawPlan RenderContext::next_redraw(std::int64_t refresh_micros) {
  // The update call comes first, even if no frame results: with advanced control libmpv expects it
  // after every update callback. Without the frame bit, the default plan says Never.
  if (!(fn_.render_update(context_) & MPV_RENDER_UPDATE_FRAME)) return {};
  // Zeroed so that the fields copied below are defined even when the query fails; plan_redraw then
  // looks at the status before anything else.
  mpv_render_frame_info info{0, 0};
  NextFrame frame;
  frame.info_status = fn_.render_get_info(context_, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info});
  frame.flags = info.flags;
  frame.target_time = info.target_time;
  // libmpv's clock may be read at any time, from any thread.
  return plan_redraw(frame, refresh_micros, fn_.clock(api_->handle()), fn_.clock_unit);
}

void RenderContext::draw(int fbo, int width, int height) {
  mpv_opengl_fbo target{fbo, width, height, 0};
  int flip_y = 1;
  int depth = static_cast<int>(depth_);
  int block_for_target_time = 0;  // the main thread never waits here
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &target},
      {MPV_RENDER_PARAM_FLIP_Y, &flip_y},
      {MPV_RENDER_PARAM_DEPTH, &depth},
      {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block_for_target_time},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  const int status = fn_.render_draw(context_, params);
  if (status < 0) LOG_WARN(kRenderTarget, "mpv render: " + mpv::mpv_error_text(api_->fn().error_string, status));
}

// The move empties the slot before the context is destroyed at the end of the function. An empty
// slot makes this a no-op.
void render_context_drop(RenderSlot& slot) { std::unique_ptr<RenderContext> gone = std::move(slot.context); }

}  // namespace palomerine::core::render
