// shell.h: `Shell`, the one record through which main-thread code reaches the
// window, the page and the shared video-area records. Built once by the shell's
// start, kept in `SHELL` (main_slots.h) and shared by reference counting with
// the commands that run against it. Main thread only.
#pragma once

#include <glib-object.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/src/platform/linux/glib_owned.h"
#include "app/src/shell/file_dialog.h"
#include "app/src/shell/shell_delegate.h"
#include "app/src/shell/video_frame.h"
#include "base/src/owned.h"

typedef struct _GdkDevice GdkDevice;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkOverlay GtkOverlay;
typedef struct _GtkGLArea GtkGLArea;
typedef struct _GtkCssProvider GtkCssProvider;
typedef struct _WebKitWebView WebKitWebView;

namespace palomerine::core::render {
struct RenderSlot;
}

namespace palomerine::app::shell {

struct GestureSink;

using platform::GRef;

// The last pointer press in the page, for window moves and resizes.
struct PointerPress {
  GRef<GdkDevice> device;
  double x = 0.0;  // in the web view's coordinates
  double y = 0.0;
  std::uint32_t button = 0;
  std::uint32_t time = 0;  // the event's time
};

struct Shell {
  // The window and its widgets; each field owns one reference.
  GRef<GtkWindow> window;
  GRef<WebKitWebView> web_view;
  GRef<GtkOverlay> overlay;
  GRef<GtkGLArea> video_area;  // the area "video"

  // Video-area records shared with the overlay's position handler and the
  // slide animation (video_area.h); none is copied.
  std::shared_ptr<VideoFrameState> frame_state;
  GRef<GtkCssProvider> video_css;  // the area's corner style, replaced whole
  std::shared_ptr<bool> animating;  // set while the slide's tick callback is installed
  // The area's render context, shared with its signal handlers and
  // `RENDER_SLOT`; freed with the area's GL context current.
  std::shared_ptr<core::render::RenderSlot> render_slot;
  std::shared_ptr<GestureSink> gesture_sink;  // where the drag gesture's events go (video_gesture.h)

  // Where the page's requests, a new page and the close go.
  ShellDelegate delegate;

  // The main loop, quit by close_shell.
  base::Owned<GMainLoop, g_main_loop_unref> main_loop;

  std::optional<PointerPress> last_press;  // none until the page is pressed
  std::vector<std::string> pending_links;  // deep links waiting for the page
  bool links_ready = false;                // the page said "links-ready"

  FileDialogReceivers dialog_receivers;  // set by start-up once the services run
};

}  // namespace palomerine::app::shell
