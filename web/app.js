// The test page: says whether it came through the application scheme and
// lists the events the program hands it.
"use strict";

const status = document.getElementById("status");
const viaScheme = location.protocol === "palomerine:";
status.textContent = viaScheme
  ? "Loaded through " + location.origin + (window.isSecureContext ? " (secure context)" : "")
  : "Not loaded through the application scheme: " + location.href;
status.className = viaScheme ? "ok" : "bad";

const list = document.getElementById("events");
const count = document.getElementById("count");
const show = (event) => {
  const item = document.createElement("li");
  item.textContent = JSON.stringify(event);
  list.appendChild(item);
  count.textContent = String(list.children.length);
};
// The start-up script owns the receive function; pages listen through it.
if (window.palomerineApp) {
  window.palomerineApp.subscribe(show);
} else {
  status.textContent += " (no application bridge)";
}
