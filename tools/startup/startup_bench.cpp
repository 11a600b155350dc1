// palomerine-startup-bench: how long the application takes from its start to
// the first answer its page receives, against a bare GTK and WebKit program
// that does no more than load a page from its own URI scheme and answer one
// script message (palomerine-bare-webview). The two are run alternately, each
// on its own page, after one warm-up run of each; every run's time and the
// medians' ratio are printed. With --memory, each is instead left idle and
// the proportional set size of its whole process tree (the web engine's
// processes included) is read 10 s after its start; the bare program then
// runs libmpv too, as the application does.
//
//   palomerine-startup-bench [--runs N] [--memory]
//
// Needs a display and a session bus of its own: started without a display,
// it runs itself again under tests/rig/gui-session. A developer tool, not a
// test: its figures depend on the machine and its load.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::system_clock;

constexpr auto kRunLimit = std::chrono::seconds(60);
// Idle memory is read this long after the start; the pages stay a little longer.
constexpr auto kIdleAfter = std::chrono::seconds(10);
constexpr unsigned kIdleStayMs = 12'000;

// The application's page: asks for "app-info" at once and, once answered,
// logs the time of the answer on the page's clock, then closes the window.
std::string app_page(unsigned stay_ms) {
  return "<!doctype html><html><body><script>\n"
         "const send = (request) => window.ipc.postMessage(JSON.stringify(request));\n"
         "const stop = window.palomerineApp.subscribe((event) => {\n"
         "  if (event.type !== 'app-info') return;\n"
         "  const at = Date.now();\n"
         "  stop();\n"
         "  send({ type: 'log', level: 'info', message: 'first-answer ' + at });\n"
         "  setTimeout(() => send({ type: 'close' }), " +
         std::to_string(stay_ms) +
         ");\n"
         "});\n"
         "send({ type: 'app-info' });\n"
         "</script></body></html>\n";
}

// The bare program's page: the same exchange over its own message handler.
std::string bare_page() {
  return "<!doctype html><html><body><script>\n"
         "window.__answer = () => window.webkit.messageHandlers.ipc.postMessage('answered ' + Date.now());\n"
         "window.webkit.messageHandlers.ipc.postMessage('hello');\n"
         "</script></body></html>\n";
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

long long epoch_ms(Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// The number after `marker` in `text`, if any.
std::optional<long long> number_after(const std::string& text, const std::string& marker) {
  const std::size_t at = text.rfind(marker);
  if (at == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str() + at + marker.size(), &end, 10);
  if (end == text.c_str() + at + marker.size()) return std::nullopt;
  return value;
}

// Kilobytes of proportional set size of `root` and all its descendants.
long long tree_pss_kb(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path() / "stat");
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &parent) == 2) {
      children.emplace(parent, std::stoi(name));
    }
  }
  long long total = 0;
  std::vector<pid_t> pending = {root};
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    const std::string rollup = read_file(fs::path("/proc") / std::to_string(pid) / "smaps_rollup");
    if (auto pss = number_after(rollup, "\nPss:")) total += *pss;
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) pending.push_back(it->second);
  }
  return total;
}

struct Started {
  pid_t pid = -1;
  int out = -1;  // the child's standard output
  Clock::time_point at;
};

Started start(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  Started started;
  started.at = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    for (const std::string& change : env_changes) {
      const std::size_t eq = change.find('=');
      if (eq == std::string::npos) {
        unsetenv(change.c_str());
      } else {
        setenv(change.substr(0, eq).c_str(), change.substr(eq + 1).c_str(), 1);
      }
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  started.pid = pid;
  started.out = pipe_fds[0];
  return started;
}

// Waits for the end of the run, reading its output; kills it past the limit.
std::string finish(Started& started, std::optional<long long>* pss_kb) {
  std::string out;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t got;
    while ((got = read(started.out, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
  });
  const auto deadline = started.at + kRunLimit;
  bool measured = false;
  int status = 0;
  while (waitpid(started.pid, &status, WNOHANG) == 0) {
    const auto now = Clock::now();
    if (pss_kb && !measured && now >= started.at + kIdleAfter) {
      *pss_kb = tree_pss_kb(started.pid);
      measured = true;
    }
    if (now >= deadline) {
      kill(started.pid, SIGKILL);
      waitpid(started.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  reader.join();
  close(started.out);
  return out;
}

struct Bench {
  fs::path app;
  fs::path bare;
  std::string libmpv = "libmpv.so.2";
  fs::path work;
};

struct Outcome {
  std::optional<long long> answer_ms;  // from the start to the page's first answer
  std::optional<long long> pss_kb;
};

Outcome run_app(const Bench& bench, bool memory) {
  const fs::path home = bench.work / "home";
  const fs::path data = home / ".local/share/Palomerine Desktop";
  std::error_code ignored;
  fs::remove_all(data / "logs", ignored);
  write_file(bench.work / "app-web" / "index.html", app_page(memory ? kIdleStayMs : 0));
  Started started = start({bench.app.string(), "--web-dir", (bench.work / "app-web").string()},
                          {"HOME=" + home.string(), "XDG_DATA_HOME", "XDG_CONFIG_HOME", "PALOMERINE_WEB_DIR",
                           "PALOMERINE_LOG=info"});
  Outcome outcome;
  finish(started, memory ? &outcome.pss_kb : nullptr);
  std::string log;
  for (const auto& entry : fs::directory_iterator(data / "logs", ignored)) log += read_file(entry.path());
  if (auto at = number_after(log, "first-answer ")) outcome.answer_ms = *at - epoch_ms(started.at);
  return outcome;
}

Outcome run_bare(const Bench& bench, bool memory) {
  write_file(bench.work / "bare-web" / "index.html", bare_page());
  std::vector<std::string> argv = {bench.bare.string(), (bench.work / "bare-web").string()};
  if (memory) argv.insert(argv.end(), {"--stay", std::to_string(kIdleStayMs), "--mpv", bench.libmpv});
  Started started = start(argv, {});
  Outcome outcome;
  const std::string out = finish(started, memory ? &outcome.pss_kb : nullptr);
  if (auto at = number_after(out, "answered ")) outcome.answer_ms = *at - epoch_ms(started.at);
  return outcome;
}

std::string shown(const std::optional<long long>& value, const char* unit) {
  return value ? std::to_string(*value) + " " + unit : std::string("failed");
}

std::optional<double> median(std::vector<long long> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? static_cast<double>(values[mid]) : (values[mid - 1] + values[mid]) / 2.0;
}

int bench_main(const Bench& bench, int runs, bool memory) {
  const char* what = memory ? "idle memory (PSS of the process tree, 10 s after the start)"
                            : "time from the start to the page's first answer";
  std::printf("%s; %d runs each, alternated, after one warm-up run of each\n", what, runs);
  run_bare(bench, memory);
  run_app(bench, memory);
  std::vector<long long> apps;
  std::vector<long long> bares;
  for (int i = 1; i <= runs; ++i) {
    const Outcome bare = run_bare(bench, memory);
    const Outcome app = run_app(bench, memory);
    const auto& bare_value = memory ? bare.pss_kb : bare.answer_ms;
    const auto& app_value = memory ? app.pss_kb : app.answer_ms;
    const char* unit = memory ? "kB" : "ms";
    std::printf("run %d: app %s, bare %s\n", i, shown(app_value, unit).c_str(), shown(bare_value, unit).c_str());
    std::fflush(stdout);
    if (app_value) apps.push_back(*app_value);
    if (bare_value) bares.push_back(*bare_value);
  }
  const auto app_median = median(apps);
  const auto bare_median = median(bares);
  if (!app_median || !bare_median || *bare_median <= 0) {
    std::printf("no ratio: a program gave no figure\n");
    return 1;
  }
  std::printf("median: app %.0f, bare %.0f, ratio %.2f\n", *app_median, *bare_median, *app_median / *bare_median);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  bool memory = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--memory") == 0) {
      memory = true;
    } else {
      std::fprintf(stderr, "usage: palomerine-startup-bench [--runs N] [--memory]\n");
      return 2;
    }
  }
  if (!std::getenv("DISPLAY")) {
    // A private display and session bus, shared by every run.
    std::vector<char*> args = {const_cast<char*>(PALOMERINE_GUI_SESSION)};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::perror(PALOMERINE_GUI_SESSION);
    return 1;
  }
  Bench bench;
  bench.app = PALOMERINE_APP;
  bench.bare = PALOMERINE_BARE;
  char work[] = "/tmp/palomerine-startup-XXXXXX";
  if (!mkdtemp(work)) {
    std::perror("mkdtemp");
    return 1;
  }
  bench.work = work;
  const int status = bench_main(bench, runs, memory);
  std::error_code ignored;
  fs::remove_all(bench.work, ignored);
  return status;
}
