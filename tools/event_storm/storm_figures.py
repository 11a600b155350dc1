#!/usr/bin/env python3
"""storm_figures.py: what a storm of property changes from an external player
does to the app and its page. The stand-in mpv (core's hostile_mpv) changes one
observed property as fast as its socket takes it; a page served from here opens
it, counts the stormed property's events per second, sends "app-info" every
second and times the answer. Each second this prints the events the page got,
the answer's delay and the resident memory of the app and of its web process
(WebKitWebProcess).

Run it on a display, e.g. in a build folder:

  tests/rig/gui-session python3 tools/event_storm/storm_figures.py \
      --app build/bin/palomerine-desktop --mpv build/core/hostile_mpv \
      --mode storm:track-list:65536:30s

A figure for a machine and its load, not a test.
"""

import argparse
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

PAGE = r"""<!doctype html><html><body><script>
const NAME = %(name)s;
const valueOf = (event) => {
  if (event.external !== true) return null;
  if (NAME === "track-list") return event.type === "player-tracks" && event.tracks.length > 0 ? Number(event.tracks[0].title) : null;
  if (NAME === "volume") return event.type === "player-state" && "volume" in event ? Math.round(event.volume * 100) : null;
  return null;
};
const post = (path, body) => fetch(path, { method: "POST", body: JSON.stringify(body) }).catch(() => {});
let second = { events: 0, stormed: 0, last: -1, backwards: 0, answers: [] };
let asked = null;
window.palomerineApp.subscribe((event) => {
  second.events += 1;
  if (event.type === "app-info" && asked !== null) { second.answers.push(performance.now() - asked); asked = null; }
  const value = valueOf(event);
  if (value === null) return;
  second.stormed += 1;
  if (value <= second.last) second.backwards += 1;
  second.last = value;
});
setInterval(() => {
  const done = second;
  second = { events: 0, stormed: 0, last: done.last, backwards: 0, answers: [] };
  if (asked !== null) done.answers.push("pending " + Math.round(performance.now() - asked));
  post("/second", done);
  if (asked === null) { asked = performance.now(); window.palomerineApp.send({ type: "app-info" }); }
}, 1000);
window.palomerineApp.send({ type: "external-open", player: "mpv", title: "storm" });
fetch("/end").then(() => window.palomerineApp.send({ type: "close" }));
</script></body></html>"""


class Figures:
    def __init__(self):
        self.lock = threading.Lock()
        self.seconds = []
        self.end = threading.Event()


def serve(figures, page):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path == "/end":
                figures.end.wait()
            body = page.encode() if self.path == "/" else b"ok"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            data = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            if self.path == "/second":
                with figures.lock:
                    figures.seconds.append(json.loads(data))
            self.send_response(204)
            self.end_headers()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def web_process(app_pid):
    """The app's WebKitWebProcess: a descendant (it may start under a launcher)."""
    parents, names = {}, {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as stat:
                parents[int(name)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/comm" % name) as comm:
                names[int(name)] = comm.read().strip()
        except OSError:
            continue
    for pid, command in names.items():
        if not command.startswith("WebKitWebProces"):
            continue
        ancestor = parents.get(pid)
        while ancestor and ancestor != app_pid:
            ancestor = parents.get(ancestor)
        if ancestor == app_pid:
            return pid
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--mpv", required=True, help="the hostile_mpv stand-in")
    parser.add_argument("--mode", required=True, help="e.g. storm:volume:0:30s")
    parser.add_argument("--tail", type=int, default=10, help="seconds watched after the storm ended")
    args = parser.parse_args()
    name = args.mode.split(":")[1]

    work = tempfile.mkdtemp(prefix="storm-figures-")
    try:
        home, bin_dir = os.path.join(work, "home"), os.path.join(work, "bin")
        os.makedirs(home)
        os.makedirs(bin_dir)
        notes = os.path.join(work, "notes")
        with open(os.path.join(bin_dir, "mpv"), "w") as mpv:
            mpv.write("#!/bin/sh\nHOSTILE_MPV_MODE='%s' HOSTILE_MPV_NOTES='%s' exec '%s' \"$@\"\n"
                      % (args.mode, notes, os.path.abspath(args.mpv)))
        with open(os.path.join(bin_dir, "bwrap"), "w") as bwrap:
            bwrap.write("#!/bin/sh\nexit 0\n")
        for script in ("mpv", "bwrap"):
            os.chmod(os.path.join(bin_dir, script), 0o755)

        figures = Figures()
        server = serve(figures, PAGE % {"name": json.dumps(name)})
        env = dict(os.environ, HOME=home, PATH=bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
        env.pop("XDG_DATA_HOME", None)
        env.pop("XDG_CONFIG_HOME", None)
        url = "http://127.0.0.1:%d/" % server.server_address[1]
        app = subprocess.Popen([os.path.abspath(args.app), "--web", url], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        print("second  page-events/s  %s/s  last-value  app-info-ms  app-rss-MB  web-rss-MB" % name)
        stormed_at = None
        web = None
        shown = 0
        start = time.monotonic()
        while app.poll() is None:
            time.sleep(1)
            web = web or web_process(app.pid)
            app_mb, web_mb = rss_kb(app.pid) / 1024, (rss_kb(web) / 1024 if web else 0)
            with figures.lock:
                seconds = figures.seconds[shown:]
                shown = len(figures.seconds)
            page = seconds[-1] if seconds else {"events": "-", "stormed": "-", "last": "-", "answers": []}
            answers = ",".join(str(round(a)) if not isinstance(a, str) else a for a in page["answers"]) or "-"
            print("%6d  %13s  %*s  %10s  %11s  %10.0f  %10.0f" % (time.monotonic() - start, page["events"],
                  len(name) + 2, page["stormed"], page["last"], answers, app_mb, web_mb), flush=True)
            for extra in seconds:
                if extra.get("backwards"):
                    print("  values went backwards %d times" % extra["backwards"])
            if stormed_at is None and os.path.exists(notes) and "stormed" in open(notes).read():
                stormed_at = time.monotonic()
                print("  the storm ended: %s" % open(notes).read().split("stormed")[1].strip(), flush=True)
            if stormed_at is not None and time.monotonic() - stormed_at >= args.tail:
                figures.end.set()
            # A page far behind may take its close request late.
            if stormed_at is not None and time.monotonic() - stormed_at >= args.tail + 60:
                print("  the app did not end 60 s after the page was told to close it; killed")
                app.kill()
        server.shutdown()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
