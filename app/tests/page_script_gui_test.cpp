// page_script_gui_test.cpp: the page's start-up script in a real web view,
// injected as the web engine injects it (shim, line feed, filled script; top
// frame, document start), with a script message handler "ipc" of the test's
// own that records what the page posts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/src/main/init_script.h"
#include "app/src/shell/page_script.h"
#include "app/tests/shell_driver.h"
#include "base/src/json_writer.h"
#include "base/src/program_version.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;
using testing::page_call;
using testing::pump_until;

// The quotes and the backslash show whether the name is escaped on its way into the script. The
// last word has the form of a placeholder: with no hour setting given it reaches the page as
// "undefined", which AppObjectAndReceiveFunction expects.
constexpr const char* kDevice = "Bob's \"box\" \\ __HOURS24__";

// A text field, a contenteditable block with a child, and a note of what the
// page's first script saw.
constexpr const char* kPage =
    "<!doctype html><html><body>"
    "<input id='field'><div contenteditable><span id='inner'>x</span></div>"
    "<script>window.seenAtStart = typeof window.palomerineApp;</script>"
    "</body></html>";

// Shows one web view in a window of its own and collects what its page posts. The signal handler
// holds a plain pointer to the fixture, so the object must stay where it was built while the view
// lives. Build it after SKIP_WITHOUT_DISPLAY, since gtk_init ends the process when it can't open a
// display, and assert loaded() before calling into the page.
class PageFixture {
 public:
  PageFixture() {
    // The nullopt leaves the hour setting open, so the page sees hours24 as undefined.
    init_script_ = fill_init_script(shell::page_init_script_template(), kDevice, std::nullopt);
    gtk_init();
    GtkWidget* window = gtk_window_new();
    window_ = GTK_WINDOW(window);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // Connected before the handler is registered, so that no message can come in between. The
    // signal's detail must be the name registered below.
    g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler(manager, "ipc", nullptr);
    const std::string user_script = shell::page_user_script(init_script_);
    WebKitUserScript* script = webkit_user_script_new(user_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    // The manager takes its own reference to the script, so ours can go right after.
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    // The manager can be set only while the view is built, hence g_object_new. The view then holds
    // its own reference, and the one from the constructor is dropped.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    g_object_unref(manager);
    view_ = WEBKIT_WEB_VIEW(view);
    gtk_window_set_child(window_, view);
    gtk_window_present(window_);
    // The base address becomes the page's location.href, which the wait below compares to tell
    // this page from the blank one.
    webkit_web_view_load_html(view_, kPage, "http://localhost/");
    // The blank document shown before the page is complete too.
    loaded_ = pump_until(
        [this] { return call("return location.href + ' ' + document.readyState") == "\"http://localhost/ complete\""; },
        30s);
  }
  ~PageFixture() { gtk_window_destroy(window_); }

  bool loaded() const { return loaded_; }
  const std::string& init_script() const { return init_script_; }
  // Runs `body` as the body of an async function, so it may use await and return. The result comes
  // back as JSON text: a returned string still has its quotes, as in "\"ran\"".
  std::string call(const std::string& body) { return page_call(view_, body); }

  // Runs `body` in the page, lets its zero-delay timers run, and gives what
  // the page posted meanwhile, in order.
  std::vector<std::string> posted_by(const std::string& body) {
    // Drops what the page posted since the last call, so that it can't count for this one.
    messages_.clear();
    // The added timer is set after those the body set without delay, so it fires after them. The
    // marker goes straight to the handler and not through palomerineApp.send, and comes behind
    // what was posted before it.
    const std::string result = call(body +
                                    "\nawait new Promise((r) => setTimeout(r, 0));"
                                    "\nwindow.ipc.postMessage('end'); return 'ran';");
    EXPECT_EQ(result, "\"ran\"");
    // The result and the messages reach the test separately, so the return of "ran" does not mean
    // that the messages are in. Once the marker is last, they are.
    EXPECT_TRUE(pump_until([this] { return !messages_.empty() && messages_.back() == "end"; }));
    std::vector<std::string> posted = std::move(messages_);
    if (!posted.empty()) posted.pop_back();
    return posted;
  }

 private:
  // Static because GObject calls it through a C function pointer; `data` is the fixture given at
  // the connect. The text belongs to the caller and is freed here. A null text is recorded as an
  // empty message, so it still shows in a comparison.
  static void on_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    char* text = jsc_value_to_string(value);
    static_cast<PageFixture*>(data)->messages_.push_back(text ? text : "");
    g_free(text);
  }

  // The filled script without the shim, kept so that a test can run it a second time.
  std::string init_script_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Stays false when the page is not complete within the time limit.
  bool loaded_ = false;
  std::vector<std::string> messages_;
};

// Gives `text` as a JSON string with its quotes. That is also a valid JavaScript literal, so it
// serves both for expected messages and for handing a whole script to eval.
std::string js_string(std::string_view text) {
  std::string out;
  base::append_json_string(out, text);
  return out;
}

// The report as the page posts it, compared as text: web_error("a") is
// {"type":"web-error","message":"a"}, so key order and the lack of spaces are part of the check.
std::string web_error(std::string_view message) {
  return "{\"type\":\"web-error\",\"message\":" + js_string(message) + "}";
}

std::string player_key(std::string_view key) { return "{\"type\":\"player-key\",\"key\":" + js_string(key) + "}"; }

constexpr const char* kFullscreen = "{\"type\":\"fullscreen\"}";

TEST(PageScript, AppObjectAndReceiveFunction) {
  SKIP_WITHOUT_DISPLAY();
  PageFixture page;
  ASSERT_TRUE(page.loaded());
  const std::string version = "\"" + std::string(base::program_version()) + "\"";
  // The Reflect calls return false where a plain assignment could pass silently or throw, so each
  // refused change shows in the result. "object" as the first entry proves that the script ran
  // before the page's own first one.
  EXPECT_EQ(page.call(R"(
    const app = window.palomerineApp;
    const d = Object.getOwnPropertyDescriptor(window, "__palomerineAppReceive");
    // An array: the JSON of an object may come back in another key order.
    return [
      window.seenAtStart,
      Object.keys(app),
      [app.protocol, app.version, app.platform, app.miniPlayer, app.pip, app.hours24 === undefined, app.device,
       typeof app.send, typeof app.subscribe],
      Object.isFrozen(app),
      [Reflect.set(app, "version", "9"), app.version, Reflect.set(app, "extra", 1), "extra" in app],
      [typeof d.value, d.writable, d.enumerable, d.configurable],
      [Reflect.set(window, "__palomerineAppReceive", 5),
       Reflect.defineProperty(window, "__palomerineAppReceive", {value: 1}),
       Reflect.deleteProperty(window, "__palomerineAppReceive"), typeof window.__palomerineAppReceive],
    ];)"),
            "[\"object\","
            "[\"protocol\",\"version\",\"platform\",\"miniPlayer\",\"pip\",\"hours24\",\"device\","
            "\"send\",\"subscribe\"],"
            "[2," + version + ",\"linux\",true,false,true,\"Bob's \\\"box\\\" \\\\ undefined\","
            "\"function\",\"function\"],"
            "true,"
            "[false," + version + ",false,false],"
            "[\"function\",false,false,false],"
            "[false,false,false,\"function\"]]");
}

TEST(PageScript, RunAgainOrInAFrameDefinesNothing) {
  SKIP_WITHOUT_DISPLAY();
  PageFixture page;
  ASSERT_TRUE(page.loaded());
  const std::string script = js_string(page.init_script());
  // Called as (0, eval), the script runs in the global scope, as an injected one does. The empty
  // iframe has the page's origin, so its window can be reached, and its own eval runs the script
  // with the frame's window as global.
  EXPECT_EQ(page.call("const app = window.palomerineApp;"
                      "(0, eval)(" + script + ");"
                      "const frame = document.createElement('iframe');"
                      "document.body.appendChild(frame);"
                      "frame.contentWindow.eval(" + script + ");"
                      "return [window.palomerineApp === app, 'palomerineApp' in frame.contentWindow,"
                      "        '__palomerineAppReceive' in frame.contentWindow];"),
            "[true,false,false]");
  // Still one set of listeners: F11 asks once.
  EXPECT_EQ(page.posted_by("document.body.dispatchEvent(new KeyboardEvent('keydown',"
                           "  {key: 'F11', bubbles: true, cancelable: true}));"),
            std::vector<std::string>{kFullscreen});
}

TEST(PageScript, ListenersInOrderAndAThrowingOneIsReported) {
  SKIP_WITHOUT_DISPLAY();
  PageFixture page;
  ASSERT_TRUE(page.loaded());
  // The throwing listener comes first, so got = [1,2] shows that the second still runs after it.
  // Event 1 reaches both, event 2 only the second, event 3 neither, which makes one error report
  // and one result. Removing a listener twice gives true, then false.
  const auto posted = page.posted_by(R"(
    const got = [];
    const stopA = palomerineApp.subscribe(() => { throw new Error("listener broke"); });
    const stopB = palomerineApp.subscribe((e) => got.push(e.n));
    __palomerineAppReceive({type: "x", n: 1});
    const removed = [stopA(), stopA()];
    __palomerineAppReceive({type: "x", n: 2});
    stopB();
    __palomerineAppReceive({type: "x", n: 3});
    palomerineApp.send({type: "result", got, removed});)");
  ASSERT_EQ(posted.size(), 2u);
  // WebKit's stack text has no message; the report leads with it.
  EXPECT_TRUE(posted[0].starts_with(R"({"type":"web-error","message":"Error: listener broke\n)")) << posted[0];
  EXPECT_EQ(posted[1], R"({"type":"result","got":[1,2],"removed":[true,false]})");
}

TEST(PageScript, ErrorReportsAndTheirSources) {
  SKIP_WITHOUT_DISPLAY();
  PageFixture page;
  ASSERT_TRUE(page.loaded());
  // The pauses let the timer's error and each rejection be reported before the next one, which
  // fixes the order of the messages.
  const auto posted = page.posted_by(R"(
    const pause = () => new Promise((r) => setTimeout(r, 20));
    console.error("a"); console.error("a"); console.error("b"); console.error("a");
    console.error("two", {x: 1}, 3, undefined);
    const cyclic = {}; cyclic.self = cyclic; console.error(cyclic);
    console.error("");
    window.dispatchEvent(new ErrorEvent("error", {message: "m", filename: "f.js", lineno: 7}));
    setTimeout(() => { throw "thrown text"; }, 0);
    await pause();
    Promise.reject(new RangeError("far"));
    await pause();
    Promise.reject({why: 1});
    await pause();)");
  // Only a direct repeat is dropped: a, a, b, a gives a, b, a. A cyclic object has no JSON and
  // falls back to its string form, and the empty text posts nothing.
  const std::vector<std::string> expected = {
      web_error("a"),
      web_error("b"),
      web_error("a"),
      web_error("two {\"x\":1} 3 undefined"),
      web_error("[object Object]"),
      web_error("m (f.js:7)"),
      web_error("thrown text"),
  };
  // Seven exact reports and two rejections. It must be an assertion, because the lines below index
  // into the list.
  ASSERT_EQ(posted.size(), expected.size() + 2) << ::testing::PrintToString(posted);
  EXPECT_EQ(std::vector<std::string>(posted.begin(), posted.begin() + expected.size()), expected);
  // Only the start is compared, since stack text follows the message.
  EXPECT_TRUE(posted[expected.size()].starts_with(
      R"({"type":"web-error","message":"unhandled rejection: RangeError: far)"))
      << posted[expected.size()];
  EXPECT_EQ(posted.back(), web_error("unhandled rejection: {\"why\":1}"));
}

TEST(PageScript, ErrorsAreCappedAtAHundredAndOneNotice) {
  SKIP_WITHOUT_DISPLAY();
  PageFixture page;
  ASSERT_TRUE(page.loaded());
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) expected.push_back(web_error("e" + std::to_string(i)));
  expected.push_back(web_error("further errors from this page are not logged"));
  // The texts differ, so none is dropped as a repeat: e0 to e99 pass, e100 brings the notice, and
  // e101 to e119 post nothing.
  EXPECT_EQ(page.posted_by("for (let i = 0; i < 120; i++) console.error('e' + i);"), expected);
  // The cap lasts for the life of the page and covers error events as well as console.error.
  EXPECT_EQ(page.posted_by("console.error('later'); window.dispatchEvent(new ErrorEvent('error', {message: 'x'}));"),
            std::vector<std::string>{});
}

TEST(PageScript, F11AndKeyForwarding) {
  SKIP_WITHOUT_DISPLAY();
  PageFixture page;
  ASSERT_TRUE(page.loaded());
  // Put before each body, as constants of one call are gone in the next. The events must bubble to
  // get from the target to the window, and be cancelable, or preventDefault would have no effect.
  const std::string press =
      "const press = (key, more = {}, target = document.body) => target.dispatchEvent("
      "  new KeyboardEvent('keydown', Object.assign({key, bubbles: true, cancelable: true}, more)));\n"
      "const state = (event) => __palomerineAppReceive(Object.assign({type: 'player-state'}, event));\n";

  // Idle at the start: no key reaches the player, F11 still asks for fullscreen.
  EXPECT_EQ(page.posted_by(press + "press('a'); press('F11');"), std::vector<std::string>{kFullscreen});

  // The order matters: a player state holds until a later case changes it. A shifted letter is
  // sent as the character alone ("A"), while a named key gets the prefix ("Shift+F1"). For 'p' to
  // be held back, forwarding has to wait until the page's later handlers have run.
  const struct {
    const char* call;
    const char* key;  // the name sent, or none
  } kCases[] = {
      {"state({idle: false}); press('A', {shiftKey: true})", "A"},
      {"press('ArrowLeft', {ctrlKey: true, shiftKey: true})", "Ctrl+Shift+LEFT"},
      {"press('Enter', {altKey: true})", "Alt+ENTER"},
      {"press(' ')", "SPACE"},
      {"press('#')", "SHARP"},
      {"press('x', {metaKey: true, ctrlKey: true})", "Ctrl+Meta+x"},
      {"press('F12')", "F12"},
      {"press('F1', {shiftKey: true})", "Shift+F1"},
      {"press('F100')", nullptr},
      {"press('Shift', {shiftKey: true})", nullptr},
      {"press('Dead')", nullptr},
      {"press('Unidentified')", nullptr},
      {"press('\\u{1F600}')", nullptr},  // two UTF-16 code units
      {"press('k', {}, document.getElementById('field'))", nullptr},
      {"press('k', {}, document.getElementById('inner'))", nullptr},
      // A handler of the page's that runs after ours still claims the key.
      {"window.addEventListener('keydown', (e) => { if (e.key === 'p') e.preventDefault(); }); press('p')", nullptr},
      {"state({external: true, idle: true}); press('e')", "e"},
      {"state({}); press('f')", "f"},
      {"state({idle: null}); press('n')", nullptr},
      {"state({idle: false}); press('y')", "y"},
  };
  // One body for all cases keeps the player state between them. A case without a key adds nothing
  // to `expected`, so a key sent by mistake shows up as an extra entry.
  std::string body = press;
  std::vector<std::string> expected;
  for (const auto& c : kCases) {
    body += std::string(c.call) + ";\n";
    if (c.key) expected.push_back(player_key(c.key));
  }
  EXPECT_EQ(page.posted_by(body), expected);
  // While playing too, F11 is a fullscreen request and never a player key.
  EXPECT_EQ(page.posted_by(press + "press('F11');"), std::vector<std::string>{kFullscreen});
}

}  // namespace
}  // namespace palomerine::app
