/*
 * Holds the script text injected into the page and joins it to the ipc shim. The init script
 * returns at once in a subframe or when `palomerineApp` already exists, so its handlers are
 * installed once per window. Shell events enter through `__palomerineAppReceive`, which first
 * updates `idle` from a player-state event and then calls a copy of the listener set. The second
 * keydown handler reads `idle`, which starts true, so no player key goes out until a state says
 * false. Error reports skip a repeat of the last text and stop after 100, plus one closing notice.
 */
#include "app/src/shell/page_script.h"

namespace palomerine::app::shell {
namespace {

// Runs once per page load in the top frame, before the page's own scripts.
// Error reports go through `post`, which swallows a failure to post: a
// report that threw would only raise the next error to report.
constexpr std::string_view kInitScript = R"js((() => {
  "use strict";
  if (window.top !== window || "palomerineApp" in window) return;

  const MAX_REPORTS = 100;
  const LAST_NOTICE = "further errors from this page are not logged";
  const EDITABLE = "input, textarea, select, [contenteditable]";
  const F_KEY = /^F[1-9][0-9]?$/;
  const KEY_NAMES = new Map([
    [" ", "SPACE"], ["#", "SHARP"], ["Enter", "ENTER"], ["Escape", "ESC"], ["Tab", "TAB"],
    ["Backspace", "BS"], ["Delete", "DEL"], ["Insert", "INS"], ["Home", "HOME"], ["End", "END"],
    ["PageUp", "PGUP"], ["PageDown", "PGDWN"], ["ArrowLeft", "LEFT"], ["ArrowRight", "RIGHT"],
    ["ArrowUp", "UP"], ["ArrowDown", "DOWN"],
  ]);

  const listeners = new Set();
  let idle = true;
  let reports = 0;
  let lastReport = "";

  const send = (message) => {
    window.ipc.postMessage(JSON.stringify(message));
  };
  const post = (message) => {
    try { send(message); } catch (_) { /* nowhere left to report it */ }
  };

  Object.defineProperty(window, "__palomerineAppReceive", {
    value: (event) => {
      if (event !== null && typeof event === "object" && event.type === "player-state" &&
          event.external !== true && Object.prototype.hasOwnProperty.call(event, "idle")) {
        idle = event.idle !== false;
      }
      for (const listener of [...listeners]) {
        try { listener(event); } catch (error) { console.error(error); }
      }
    },
  });

  const subscribe = (listener) => {
    listeners.add(listener);
    return () => listeners.delete(listener);
  };
  window.palomerineApp = Object.freeze({
    protocol: __PROTOCOL__,
    version: __VERSION__,
    platform: __PLATFORM__,
    miniPlayer: true,
    pip: __PIP__,
    hours24: __HOURS24__,
    device: __DEVICE__,
    send,
    subscribe,
  });

  // WebKit's stack text lacks the error's name and message; they lead it here.
  const describeError = (error) => {
    const head = String(error.name) + ": " + String(error.message);
    const stack = typeof error.stack === "string" ? error.stack : "";
    if (stack === "") return head;
    return stack.startsWith(head) ? stack : head + "\n" + stack;
  };
  const describe = (value) => {
    try {
      if (value instanceof Error) return describeError(value);
      if (typeof value === "string") return value;
      try {
        const json = JSON.stringify(value);
        if (typeof json === "string") return json;
      } catch (_) { /* cyclic: the plain conversion below */ }
      return String(value);
    } catch (_) {
      return Object.prototype.toString.call(value);
    }
  };
  const report = (text) => {
    if (typeof text !== "string" || text === "" || text === lastReport || reports >= MAX_REPORTS) return;
    lastReport = text;
    reports += 1;
    post({ type: "web-error", message: text });
    if (reports === MAX_REPORTS) post({ type: "web-error", message: LAST_NOTICE });
  };
  window.addEventListener("error", (event) => {
    report(event.error !== undefined && event.error !== null
      ? describe(event.error)
      : event.message + " (" + event.filename + ":" + event.lineno + ")");
  });
  window.addEventListener("unhandledrejection", (event) => {
    report("unhandled rejection: " + describe(event.reason));
  });
  const previousError = console.error;
  console.error = function (...args) {
    report(args.map(describe).join(" "));
    return previousError.apply(console, args);
  };

  window.addEventListener("keydown", (event) => {
    if (event.key !== "F11") return;
    event.preventDefault();
    send({ type: "fullscreen" });
  }, true);

  const playerKeyName = (event) => {
    const key = event.key;
    if (typeof key !== "string") return null;
    let name = KEY_NAMES.get(key);
    if (name === undefined) {
      if (key.length !== 1 && !F_KEY.test(key)) return null;
      name = key;
    }
    const parts = [];
    if (event.ctrlKey) parts.push("Ctrl");
    if (event.altKey) parts.push("Alt");
    if (event.metaKey) parts.push("Meta");
    // A shifted character is named by the character itself, which the key already is.
    if (event.shiftKey && name.length > 1) parts.push("Shift");
    parts.push(name);
    return parts.join("+");
  };
  window.addEventListener("keydown", (event) => {
    if (idle) return;
    const target = event.target;
    if (target instanceof Element && target.closest(EDITABLE) !== null) return;
    // After the page's own handlers of this key, which may claim it.
    setTimeout(() => {
      if (event.defaultPrevented) return;
      const name = playerKeyName(event);
      if (name !== null) send({ type: "player-key", key: name });
    }, 0);
  });
})();
)js";

}  // namespace

// The view points at static text, so it stays valid for the whole run. The placeholders stand as
// bare words where values belong, so each must be replaced by a complete JavaScript literal,
// quotes included for a string. One left in place would be an unknown name and stop the script at
// `palomerineApp`, before its error and key handlers are added.
std::string_view page_init_script_template() { return kInitScript; }

// The filled text is copied as it is, with no check for leftover placeholders, and its view need
// only live until the call returns. A 5000-byte script gives 98 + 1 + 5000 = 5099 bytes.
std::string page_user_script(std::string_view filled_init_script) {
  // The shim goes first so that `window.ipc` exists before the init script installs handlers that
  // post. `send` looks `window.ipc` up at each call, so a script added later may replace the
  // object and `send` then uses the new one.
  std::string script(kIpcShim);
  script += '\n';
  script += filled_init_script;
  return script;
}

}  // namespace palomerine::app::shell
