/*
 * Carries out window work on the main thread: `run_shell_command` picks the action by the
 * command's kind and applies it to the window, page and video records held in `Shell`. Events for
 * the page go back through the same function as script evaluations. Deep links wait in the shell
 * until the page reports itself ready, and after that go straight through. The Close command and
 * the window's own close request both end in `close_shell`, which must free the render context,
 * end the services, deliver the last scripts and quit the loop in that order.
 */
#include "app/src/shell/shell_commands.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string_view>
#include <type_traits>
#include <utility>

#include "app/src/logging/log_targets.h"
#include "app/src/shell/event_script.h"
#include "app/src/platform/linux/video_surface.h"
#include "app/src/shell/main_slots.h"
#include "app/src/shell/page_delivery.h"
#include "app/src/shell/shell.h"
#include "app/src/shell/style_sheet.h"
#include "app/src/shell/video_area.h"
#include "base/src/log.h"
#include "core/src/render/render_context.h"

namespace palomerine::app::shell {
namespace {

using core::bridge::Outbound;

constexpr const char* kChoosePlayerTitle = "Choose mpv";
constexpr const char* kChooseFolderTitle = "Choose where downloads go";

// Without a value the present state is inverted: a fullscreen window gives target false and is
// restored. With a value the request is made even if the window is already in that state.
void set_fullscreen(Shell& shell, std::optional<bool> value) {
  GtkWindow* window = shell.window.get();
  const bool target = value.value_or(!gtk_window_is_fullscreen(window));
  if (target) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
}

// Under the page when there is no frame or it is hidden; over it otherwise.
void stack_video_area(Shell& shell, bool wanted_over) {
  GtkWidget* area = GTK_WIDGET(shell.video_area.get());
  GtkWidget* page = gtk_overlay_get_child(shell.overlay.get());
  if (!page) return;
  // An overlay draws its children in sibling order, the last on top, so an area with no next
  // sibling is over the page.
  const bool over = gtk_widget_get_next_sibling(area) == nullptr;
  // Frames arrive often while the stacking seldom changes; the widgets are moved only when it
  // does.
  if (over == wanted_over) return;
  if (wanted_over) {
    gtk_widget_insert_after(area, GTK_WIDGET(shell.overlay.get()), page);
  } else {
    gtk_widget_insert_before(area, GTK_WIDGET(shell.overlay.get()), page);
  }
}

// The new frame goes into `frame_state` first, because the style below is read back from that
// state and not from `frame`. With no area left there, both radii become 0.
void place_video_frame(Shell& shell, const std::optional<core::bridge::VideoFrame>& frame) {
  const bool slide = apply_video_frame(*shell.frame_state, frame, g_get_monotonic_time());
  // The state holds the frame's radii held to their bounds.
  const auto& area = shell.frame_state->area;
  load_style_text(shell.video_css.get(), area ? video_css_text(area->radius, area->bottom_radius)
                                              : video_css_text(0.0, 0.0));
  stack_video_area(shell, frame && !frame->hidden);
  // The overlay's position handler runs during allocation, so a new allocation is what moves the
  // area; the render request then redraws the picture in it.
  gtk_widget_queue_allocate(GTK_WIDGET(shell.overlay.get()));
  gtk_gl_area_queue_render(shell.video_area.get());
  // The shared flag keeps a second tick callback from being installed while one is running. It is
  // set before the start, so a further frame already finds it true.
  if (slide && !*shell.animating) {
    *shell.animating = true;
    start_frame_slide(shell.video_area.get(), shell.overlay.get(), shell.frame_state, shell.animating);
  }
}

// A move or resize from the last press in the page; nothing without one.
void begin_window_move(Shell& shell, std::optional<WindowEdge> edge) {
  if (!shell.last_press) return;
  // The surface exists only while the window is realized, and only a toplevel surface can be moved
  // or resized by the window system.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(shell.window.get()));
  if (!surface || !GDK_IS_TOPLEVEL(surface)) return;
  const PointerPress& press = *shell.last_press;
  GdkToplevel* toplevel = GDK_TOPLEVEL(surface);
  if (!edge) {
    // The window system takes over the drag, so it needs the device, button and time of the press
    // that began it.
    gdk_toplevel_begin_move(toplevel, press.device.get(), static_cast<int>(press.button), press.x, press.y,
                            press.time);
    return;
  }
  // North is the starting value and the two corners replace it, which covers the three edges of
  // `WindowEdge`. A new edge would resize from the north until it gets a line here.
  GdkSurfaceEdge gdk_edge = GDK_SURFACE_EDGE_NORTH;
  if (*edge == WindowEdge::NorthEast) gdk_edge = GDK_SURFACE_EDGE_NORTH_EAST;
  if (*edge == WindowEdge::NorthWest) gdk_edge = GDK_SURFACE_EDGE_NORTH_WEST;
  gdk_toplevel_begin_resize(toplevel, gdk_edge, press.device.get(), static_cast<int>(press.button), press.x,
                            press.y, press.time);
}

void toggle_maximized(Shell& shell) {
  if (gtk_window_is_maximized(shell.window.get())) {
    gtk_window_unmaximize(shell.window.get());
  } else {
    gtk_window_maximize(shell.window.get());
  }
}

// The window is brought forward in either case, even when the link itself has to wait for the
// page.
void take_link(const std::shared_ptr<Shell>& shell, std::string url) {
  gtk_window_present(shell->window.get());
  if (shell->links_ready) {
    send_event_now(shell, Outbound::Link{std::move(url)});
    return;
  }
  // Room is made before the new link is added, so the list never grows past `kMaxPendingLinks`:
  // when full, it loses its first link and ends at the same size.
  if (shell->pending_links.size() >= kMaxPendingLinks) {
    LOG_WARN(kShellLogTarget, "too many deep links waiting for the page; the oldest is dropped");
    shell->pending_links.erase(shell->pending_links.begin());
  }
  shell->pending_links.push_back(std::move(url));
}

// FALSE lets GTK go on with its own handling, which destroys the window, after `close_shell` has
// done its work. Without a shell there is nothing to end first.
gboolean on_close_request(GtkWindow*, gpointer) {
  if (auto shell = current_shell()) close_shell(*shell);
  return FALSE;
}

void release_links(const std::shared_ptr<Shell>& shell) {
  shell->links_ready = true;
  // The list is emptied before anything is sent, so a repeated LinksReady sends no link twice. The
  // links go out in order of arrival.
  std::vector<std::string> links = std::exchange(shell->pending_links, {});
  for (std::string& url : links) send_event_now(shell, Outbound::Link{std::move(url)});
}

}  // namespace

// The caller's reference keeps the shell alive during the call. The command is taken by value, so
// an action may move text out of it, as Link does with its address.
void run_shell_command(const std::shared_ptr<Shell>& shell, ShellCommand command) {
  assert_main_thread();
  Shell& s = *shell;
  std::visit(
      [&](auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, ShellCommand::EvalScript>) {
          evaluate_in_page(s, c.script);
        } else if constexpr (std::is_same_v<C, ShellCommand::Fullscreen>) {
          set_fullscreen(s, c.value);
        } else if constexpr (std::is_same_v<C, ShellCommand::Pip> || std::is_same_v<C, ShellCommand::WindowButtons>) {
          // This platform has no picture-in-picture window and no window buttons of its own.
        } else if constexpr (std::is_same_v<C, ShellCommand::Frame>) {
          place_video_frame(s, c.frame);
        } else if constexpr (std::is_same_v<C, ShellCommand::Minimize>) {
          gtk_window_minimize(s.window.get());
        } else if constexpr (std::is_same_v<C, ShellCommand::Close>) {
          close_shell(s);
        } else if constexpr (std::is_same_v<C, ShellCommand::Sync>) {
          send_event_now(shell, Outbound::Fullscreen{gtk_window_is_fullscreen(s.window.get()) != FALSE});
        } else if constexpr (std::is_same_v<C, ShellCommand::WindowDrag>) {
          begin_window_move(s, std::nullopt);
        } else if constexpr (std::is_same_v<C, ShellCommand::WindowResize>) {
          begin_window_move(s, c.edge);
        } else if constexpr (std::is_same_v<C, ShellCommand::WindowMaximize>) {
          toggle_maximized(s);
        } else if constexpr (std::is_same_v<C, ShellCommand::WindowState>) {
          send_event_now(shell, Outbound::WindowState{gtk_window_is_maximized(s.window.get()) != FALSE});
        } else if constexpr (std::is_same_v<C, ShellCommand::Link>) {
          take_link(shell, std::move(c.url));
        } else if constexpr (std::is_same_v<C, ShellCommand::LinksReady>) {
          release_links(shell);
        } else if constexpr (std::is_same_v<C, ShellCommand::ChooseExternalPlayer>) {
          run_file_dialog(s.window.get(), FileDialogKind::OpenFile, kChoosePlayerTitle,
                          s.dialog_receivers.external_player);
        } else if constexpr (std::is_same_v<C, ShellCommand::ChooseDownloadFolder>) {
          run_file_dialog(s.window.get(), FileDialogKind::SelectFolder, kChooseFolderTitle,
                          s.dialog_receivers.download_folder);
        } else {
          // The condition depends on `C`, so it is checked only when a kind reaches this branch:
          // adding a kind to the variant without an action here stops the build.
          static_assert(std::is_same_v<C, void>, "a command without an action");
        }
      },
      command.value);
}

// The script runs within this call instead of being posted, so an action such as `release_links`
// can send several events in a fixed order.
void send_event_now(const std::shared_ptr<Shell>& shell, const core::bridge::Outbound& event) {
  run_shell_command(shell, ShellCommand::EvalScript{event_script(event)});
}

void close_shell(Shell& shell) {
  assert_main_thread();
  LOG_INFO(kShellLogTarget, "closing");
  // The render context goes before the player: libmpv wants it freed before
  // the instance ends. The player and the services end while the window
  // still stands: their threads may still post to the page until they are
  // joined.
  if (shell.render_slot) platform::drop_video_render_context(shell.video_area.get(), *shell.render_slot);
  if (shell.delegate.close) shell.delegate.close();
  // What was posted for the page before the loop ends still reaches it,
  // the last events of the players and services included.
  deliver_rest_to_page(shell);
  // Quitting comes last, since the loop's owner resumes once the current dispatch returns.
  g_main_loop_quit(shell.main_loop.get());
}

// No shell is passed as handler data: the handler looks up the current one when the request comes,
// so the connection holds no reference to it.
void connect_close_request(GtkWindow* window) {
  g_signal_connect(window, "close-request", G_CALLBACK(on_close_request), nullptr);
}

}  // namespace palomerine::app::shell
