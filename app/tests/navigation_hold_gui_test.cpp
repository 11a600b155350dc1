// navigation_hold_gui_test.cpp: a web view whose navigations are held loads
// nothing, and starts no page, until the shell lets them through; then the
// held start page loads under the usual navigation rule.
#include <gtest/gtest.h>

#include <vector>

#include "app/src/shell/gtk_start.h"
#include "app/src/shell/web_engine.h"
#include "app/src/shell/web_view_handlers.h"
#include "app/tests/shell_driver.h"
#include "app/tests/temp_dir.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;

// WebKit's load-changed events, collected in order, show whether a load has begun, and the
// stop_players callback counts the navigations that went ahead. The start page is requested while
// the view is held, nothing may happen for a while, and then let_navigations_through releases that
// same request; the test doesn't ask for the page again. A navigation made by the page itself then
// has to pass without a second release.
TEST(NavigationHold, TheStartPageLoadsOnlyOnceLetThrough) {
  SKIP_WITHOUT_DISPLAY();
  shell::start_gtk();
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "web");
  testing::write_file(dir.path() / "web" / "index.html", "<!doctype html><title>let through</title>");
  testing::write_file(dir.path() / "web" / "second.html", "<!doctype html><title>second</title>");
  shell::WebEngine engine = shell::make_web_engine({dir.path() / "data", "", false, dir.path() / "web"});
  WebKitWebView* view = engine.web_view.get();

  int stops = 0;
  std::vector<std::string> opened_outside;
  // Connected before the first load is requested, as the hold can only catch navigations that come
  // after it.
  shell::connect_web_view_handlers(view, {.start_origin = "palomerine://localhost",
                                          .open_outside = [&](const std::string& uri) { opened_outside.push_back(uri); },
                                          .stop_players = [&] { ++stops; },
                                          .hold_navigations = true});
  std::vector<WebKitLoadEvent> events;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     static_cast<std::vector<WebKitLoadEvent>*>(data)->push_back(event);
                   }),
                   &events);

  webkit_web_view_load_uri(view, "palomerine://localhost/");
  // That nothing happens can't be waited for as an event, so the main loop runs for a fixed time
  // in which a load would have started.
  testing::pump_for(1500ms);
  EXPECT_TRUE(events.empty()) << "a load started while held";
  EXPECT_EQ(stops, 0);

  shell::let_navigations_through(view);
  ASSERT_TRUE(testing::pump_until([&] { return !events.empty() && events.back() == WEBKIT_LOAD_FINISHED; }, 20s));
  EXPECT_EQ(events.front(), WEBKIT_LOAD_STARTED);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(testing::page_call(view, "return document.title"), "\"let through\"");

  // Later navigations are not held.
  testing::page_call(view, "location.href = 'palomerine://localhost/second.html'; return 0");
  // Right after the script runs, the last event is still the first load's finish. The count rules
  // that out: a plain load gives three events, started, committed and finished, so more than four
  // means the second load is under way.
  ASSERT_TRUE(testing::pump_until([&] { return events.size() > 4 && events.back() == WEBKIT_LOAD_FINISHED; }, 20s));
  EXPECT_EQ(testing::page_call(view, "return document.title"), "\"second\"");
  EXPECT_EQ(stops, 2);
  EXPECT_TRUE(opened_outside.empty());
  // The vector is destroyed before the engine that owns the view, so the handler must be gone
  // before an event could write to it.
  g_signal_handlers_disconnect_by_data(view, &events);
}

}  // namespace
}  // namespace palomerine::app
