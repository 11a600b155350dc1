#include "app/src/shell/gtk_shell.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/src/logging/log_targets.h"
#include "app/src/placement/placement.h"
#include "app/src/placement/placement_handlers.h"
#include "app/src/platform/linux/xdg_open.h"
#include "app/src/platform/linux/fatal_exit.h"
#include "app/src/platform/linux/video_surface.h"
#include "app/src/platform/linux/web_engine_folders.h"
#include "app/src/platform/linux/application_id.h"
#include "app/src/shell/gtk_start.h"
#include "app/src/shell/keep_awake.h"
#include "app/src/shell/main_slots.h"
#include "app/src/shell/main_task.h"
#include "app/src/shell/script_messages.h"
#include "app/src/shell/shell.h"
#include "app/src/shell/shell_commands.h"
#include "app/src/shell/style_sheet.h"
#include "app/src/shell/video_area.h"
#include "app/src/shell/video_gesture.h"
#include "app/src/shell/video_redraw.h"
#include "app/src/shell/web_engine.h"
#include "app/src/shell/web_view_handlers.h"
#include "app/src/shell/web_view_press.h"
#include "base/src/log.h"
#include "core/src/render/render_context.h"

namespace palomerine::app::shell {

struct ShellRun {
  ShellConfig config;
  GRef<GtkWindow> window;
  GRef<GtkWidget> title_bar;
  WebEngine engine;
  std::shared_ptr<Shell> shell;  // also in `SHELL` while the run lasts
};

namespace {

constexpr const char* kWindowTitle = "Palomerine";
constexpr unsigned kStylePriority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION;  // 600

// Rounds the window and its overlay by 8 px while the window is neither
// maximized, nor fullscreen, nor tiled on any side.
constexpr std::string_view kWindowStyle =
    "\nwindow.csd:not(.maximized):not(.fullscreen):not(.tiled):not(.tiled-top):not(.tiled-bottom):not(.tiled-left)"
    ":not(.tiled-right),\nwindow.csd:not(.maximized):not(.fullscreen):not(.tiled):not(.tiled-top):not(.tiled-bottom)"
    ":not(.tiled-left):not(.tiled-right) > overlay {\n    border-radius: 8px;\n}";
static_assert(kWindowStyle.size() == 291);

// The overlay's backdrop while the video area waits for the player.
constexpr const char* kWaitingClass = "waiting-for-player";
constexpr const char* kWaitingStyle = "overlay.waiting-for-player { background-color: black; }";

template <class T>
GRef<T> sink_ref(gpointer object) {
  return GRef<T>(static_cast<T*>(g_object_ref_sink(object)));
}

GRef<GtkCssProvider> add_style(GtkWidget* widget, const std::string& text) {
  GRef<GtkCssProvider> provider(gtk_css_provider_new());
  if (!text.empty()) load_style_text(provider.get(), text);
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(widget), GTK_STYLE_PROVIDER(provider.get()),
                                             kStylePriority);
  return provider;
}

// The application object exists only for the idle inhibit; it is registered
// but never run, and keeping one running copy is the instance lock's business.
void register_keep_awake(GtkWindow* window) {
  GRef<GtkApplication> application(gtk_application_new(platform::kApplicationId, G_APPLICATION_NON_UNIQUE));
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application.get()), nullptr, &error)) {
    LOG_WARN(kPlatformLogTarget, std::string("keep awake: ") + (error ? error->message : "registration failed"));
    if (error) g_error_free(error);
    return;
  }
  gtk_window_set_application(window, application.get());
  install_keep_awake(application.get(), window);
}

void build_window(ShellRun& run, const placement::OpeningWindow& opening) {
  GtkWidget* window = gtk_window_new();
  // GTK keeps toplevels itself; the run holds a reference of its own.
  run.window.reset(GTK_WINDOW(g_object_ref(window)));
  g_object_set(window, "title", kWindowTitle, "default-width", opening.width, "default-height", opening.height,
               "maximized", opening.maximized ? TRUE : FALSE, nullptr);
  gtk_widget_set_size_request(window, placement::kMinWidth, placement::kMinHeight);
  // An invisible title bar: client-side decorations, and the page draws its own.
  run.title_bar = sink_ref<GtkWidget>(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_set_visible(run.title_bar.get(), FALSE);
  gtk_window_set_titlebar(run.window.get(), run.title_bar.get());
  add_style(window, std::string(kWindowStyle));  // the display keeps the provider
}

void build_video_layers(ShellRun& run, Shell& shell) {
  shell.overlay = sink_ref<GtkOverlay>(gtk_overlay_new());
  shell.video_area = sink_ref<GtkGLArea>(make_video_area());
  // Shown once the player is in its slot: its GL context is made then, not
  // in the window's first frame. Until then the overlay is black, as the
  // area is without video.
  gtk_widget_set_visible(GTK_WIDGET(shell.video_area.get()), FALSE);
  add_style(GTK_WIDGET(shell.overlay.get()), kWaitingStyle);
  gtk_widget_add_css_class(GTK_WIDGET(shell.overlay.get()), kWaitingClass);
  gtk_overlay_add_overlay(shell.overlay.get(), GTK_WIDGET(shell.video_area.get()));
  set_video_area_slot(shell.video_area.get());
  shell.render_slot = std::make_shared<core::render::RenderSlot>();
  set_render_slot(shell.render_slot);
  connect_video_render(shell.video_area.get(), shell.render_slot);
  shell.video_css = add_style(GTK_WIDGET(shell.video_area.get()), "");
  shell.frame_state = std::make_shared<VideoFrameState>();
  connect_video_position(shell.overlay.get(), shell.frame_state);
  shell.gesture_sink = connect_video_drag(shell.video_area.get(), shell.overlay.get(), shell.frame_state,
                                          shell.video_css.get());
  shell.animating = std::make_shared<bool>(false);
  gtk_widget_set_overflow(GTK_WIDGET(shell.overlay.get()), GTK_OVERFLOW_HIDDEN);
  gtk_window_set_child(run.window.get(), GTK_WIDGET(shell.overlay.get()));
}

void place_web_view(Shell& shell, WebKitWebView* web_view) {
  gtk_overlay_set_child(shell.overlay.get(), GTK_WIDGET(web_view));
  // The area stays an overlay child but moves before the page in the child
  // list, so the page is drawn over it.
  gtk_widget_insert_before(GTK_WIDGET(shell.video_area.get()), GTK_WIDGET(shell.overlay.get()),
                           GTK_WIDGET(web_view));
}

// The web engine, the web view in the overlay with its handlers and the
// script messages (which go to the delegate), then the start page's load.
void start_page_load(ShellRun& run, Shell& shell) {
  const ShellConfig& cfg = run.config;
  run.engine = make_web_engine({cfg.data_dir, cfg.init_script, cfg.devtools, cfg.web_root});
  WebKitWebView* web_view = run.engine.web_view.get();
  shell.web_view.reset(WEBKIT_WEB_VIEW(g_object_ref(web_view)));
  place_web_view(shell, web_view);

  connect_script_messages(run.engine.content_manager.get(), web_view, shell.delegate.page_message);
  // A new page stops what the old one was playing.
  connect_web_view_handlers(web_view, {.start_origin = cfg.start_origin,
                                       .open_outside = platform::open_with_xdg_open,
                                       .stop_players = shell.delegate.stop_playing,
                                       .hold_navigations = true});
  connect_web_view_press(web_view);
  webkit_web_view_load_uri(web_view, cfg.start_uri.c_str());
}

}  // namespace

ShellRunPtr start_gtk_shell(ShellConfig config, ShellDelegate delegate) {
  ShellRunPtr run(new ShellRun);
  run->config = std::move(config);
  const ShellConfig& cfg = run->config;
  start_gtk();
  build_window(*run, placement::read_opening_window(cfg.data_dir));
  register_keep_awake(run->window.get());

  auto shell = std::make_shared<Shell>();
  shell->delegate = std::move(delegate);
  shell->window.reset(GTK_WINDOW(g_object_ref(run->window.get())));
  build_video_layers(*run, *shell);

  // Checked before anything starts: the web engine would end the program
  // without a word when its folders cannot be made.
  if (auto failure = platform::make_web_engine_folders(cfg.data_dir)) platform::exit_with_fatal_log(*failure);

  // The web process takes longest of all to start, and starts with the
  // page's load; so the load is begun first, and the player is made while
  // the web process starts. The page's navigation waits until the player is
  // in its slot and the services run (let_page_run): no page runs, and so
  // no request reaches the delegate, before then.
  start_page_load(*run, *shell);

  // The window's handlers only post to the main loop or reach the delegate,
  // which finds the services still empty, as after the close path.
  connect_window_notifications(run->window.get());
  placement::connect_placement_handlers(run->window.get(), cfg.data_dir);
  connect_close_request(run->window.get());
  gtk_window_present(run->window.get());
  shell->gesture_sink->sink = core::bridge::EventSink(post_event);

  shell->main_loop.reset(g_main_loop_new(g_main_context_default(), FALSE));
  run->shell = shell;
  install_shell(std::move(shell));
  // Runs on the loop's first turns; the shell keeps it until the page is ready.
  if (cfg.start_link) post_shell_command(ShellCommand::Link{*cfg.start_link});
  return run;
}

void attach_player(ShellRun& run, std::shared_ptr<const core::mpv::MpvApi> api) {
  assert_main_thread();
  Shell& shell = *run.shell;
  platform::connect_video_surface(shell.video_area.get(), std::move(api), shell.render_slot, request_video_redraw);
  gtk_widget_remove_css_class(GTK_WIDGET(shell.overlay.get()), kWaitingClass);
  gtk_widget_set_visible(GTK_WIDGET(shell.video_area.get()), TRUE);
}

void let_page_run(ShellRun& run, FileDialogReceivers receivers) {
  assert_main_thread();
  run.shell->dialog_receivers = std::move(receivers);
  let_navigations_through(run.shell->web_view.get());
}

void run_shell_loop(ShellRun& run) { g_main_loop_run(run.shell->main_loop.get()); }

void ShellRunDelete::operator()(ShellRun* run) const { delete run; }

void end_gtk_shell(ShellRunPtr run) {
  assert_main_thread();
  run->shell.reset();
  take_shell().reset();
  // A window still open (the page asked to close) goes with the run.
  GtkWindow* window = run->window.get();
  if (gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_destroy(window);
  run.reset();
}

}  // namespace palomerine::app::shell
