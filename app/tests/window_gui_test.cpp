// window_gui_test.cpp: the window as the shell builds it, on a real display:
// its widgets and their order, the page loaded through the application scheme
// over the video area, the size taken from "window.json", and the end of the
// run.
#include <gtest/gtest.h>

#include "app/src/shell/keep_awake.h"
#include "app/tests/shell_driver.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;
using testing::ShellFixture;

TEST(Window, TheVideoAreaLiesUnderTheTransparentPage) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  shell::Shell& shell = fixture.shell();

  EXPECT_STREQ(gtk_window_get_title(fixture.window()), "Palomerine");
  GtkWidget* title_bar = gtk_window_get_titlebar(fixture.window());
  ASSERT_NE(title_bar, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(title_bar));
  // Client-side decorations. GTK draws rounded, shadowed ones ("csd") only
  // for a compositing window manager that knows GTK's frame extents; for
  // others, openbox included, it draws square ones ("solid-csd"), which the
  // window's style leaves square.
  ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(fixture.window())); }));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(fixture.window()), "csd") ||
              gtk_widget_has_css_class(GTK_WIDGET(fixture.window()), "solid-csd"));
  int min_width = 0, min_height = 0;
  gtk_widget_get_size_request(GTK_WIDGET(fixture.window()), &min_width, &min_height);
  EXPECT_EQ(min_width, 480);
  EXPECT_EQ(min_height, 320);

  // The overlay holds the area first (drawn under) and the page as its main child.
  EXPECT_EQ(gtk_window_get_child(fixture.window()), GTK_WIDGET(shell.overlay.get()));
  GtkWidget* area = GTK_WIDGET(shell.video_area.get());
  EXPECT_STREQ(gtk_widget_get_name(area), "video");
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(shell.overlay.get())), area);
  EXPECT_EQ(gtk_widget_get_next_sibling(area), GTK_WIDGET(fixture.view()));
  EXPECT_EQ(gtk_overlay_get_child(shell.overlay.get()), GTK_WIDGET(fixture.view()));
  EXPECT_EQ(gtk_widget_get_overflow(area), GTK_OVERFLOW_HIDDEN);
  EXPECT_EQ(gtk_widget_get_overflow(GTK_WIDGET(shell.overlay.get())), GTK_OVERFLOW_HIDDEN);
  EXPECT_FALSE(gtk_gl_area_get_auto_render(shell.video_area.get()));
  EXPECT_EQ(shell::video_area_slot(), shell.video_area.get());
  GdkRGBA background;
  webkit_web_view_get_background_color(fixture.view(), &background);
  EXPECT_EQ(background.alpha, 0.0f);

  // Without a frame the area fills the overlay.
  ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_realized(area) && gtk_widget_get_width(area) > 1; }));
  EXPECT_EQ(gtk_gl_area_get_error(shell.video_area.get()), nullptr);
  EXPECT_EQ(gtk_widget_get_width(area), gtk_widget_get_width(GTK_WIDGET(shell.overlay.get())));
  EXPECT_EQ(gtk_widget_get_height(area), gtk_widget_get_height(GTK_WIDGET(shell.overlay.get())));

  // The page came through the scheme, as a secure context.
  EXPECT_EQ(fixture.call("return [location.href, window.isSecureContext]"), R"(["palomerine://localhost/",true])");
}

TEST(Window, OpensAtTheStoredSizeOrTheDefault) {
  SKIP_WITHOUT_DISPLAY();
  const struct {
    const char* name;
    const char* file;  // null: no file
    int width, height;
    bool maximized;
  } kCases[] = {
      {"no file", nullptr, 1280, 760, false},
      {"stored", R"({"width":900,"height":600,"position":[5,5],"maximized":false,"pip":null})", 900, 600, false},
      {"stored maximized", R"({"width":1000,"height":700,"maximized":true})", 1000, 700, true},
      {"out of bounds", R"({"width":479,"height":700,"maximized":true})", 1280, 760, false},
      {"garbage", "\x01\x02{{{", 1280, 760, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ShellFixture fixture;
    if (c.file) testing::write_file(fixture.data_dir() / "window.json", c.file);
    ASSERT_TRUE(fixture.start());
    int width = 0, height = 0;
    gtk_window_get_default_size(fixture.window(), &width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    if (c.maximized) {
      EXPECT_TRUE(testing::pump_until([&] { return gtk_window_is_maximized(fixture.window()); }));
    } else {
      testing::pump_for(200ms);
      EXPECT_FALSE(gtk_window_is_maximized(fixture.window()));
    }
  }
}

TEST(Window, KeepAwakeTakesAndReleasesTheInhibitCleanly) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  // GTK complains through its log when handed a cookie it never gave.
  const int complaints = testing::gtk_complaints();
  // "playing" twice keeps one inhibit at most; "not playing" leaves none. The
  // private session bus has no service that takes an inhibit, so GTK gives
  // cookie 0 here: nothing is held and nothing must be released.
  for (bool playing : {true, true, false, true, false}) {
    shell::post_keep_awake(playing);
    testing::pump_for(150ms);
    if (!playing) {
      EXPECT_FALSE(shell::keep_awake_held());
    }
  }
  EXPECT_EQ(testing::gtk_complaints(), complaints);
}

}  // namespace
}  // namespace palomerine::app
