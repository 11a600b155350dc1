// app_main.cpp: start-up in its fixed order. Every step runs even when an
// earlier one only logged a failure; only the web folder and the start page
// are fatal here.
#include "app/src/main/app_main.h"

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/src/logging/log_setup.h"
#include "app/src/logging/log_targets.h"
#include "app/src/main/app_parts.h"
#include "app/src/main/command_line.h"
#include "app/src/main/diagnostic_line.h"
#include "app/src/main/init_script.h"
#include "app/src/shell/page_script.h"
#include "app/src/shell/shell_config.h"
#include "app/src/main/web_folder.h"
#include "app/src/platform/linux/app_folders.h"
#include "app/src/platform/linux/app_paths.h"
#include "app/src/platform/linux/clock_preference.h"
#include "app/src/platform/linux/device_name.h"
#include "app/src/platform/linux/executable.h"
#include "app/src/platform/linux/fatal_exit.h"
#include "app/src/platform/linux/prepare_folders.h"
#include "app/src/platform/linux/quit_signal_catch.h"
#include "app/src/platform/linux/sandbox_probe.h"
#include "app/src/platform/linux/single_instance.h"
#include "app/src/updates/framework_startup.h"
#include "base/src/log.h"
#include "base/src/number_text.h"
#include "base/src/thread.h"
#include "base/src/url.h"
#include "base/src/path_text.h"
#include "base/src/proxy_environment.h"
#include "base/src/utf8.h"

namespace palomerine::app {
namespace {

constexpr std::string_view kSchemeStartUri = "palomerine://localhost/";
constexpr const char* kWebDirVariable = "PALOMERINE_WEB_DIR";
constexpr const char* kInspectorVariable = "WEBKIT_INSPECTOR_HTTP_SERVER";
constexpr const char* kSandboxVariable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

struct StartPage {
  std::string uri;
  std::optional<std::filesystem::path> web_root;
  std::string log_text;  // what the "paths" line names: the folder, or the --web text
};

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

using base::path_text;

StartPage choose_start_page(const CommandLine& line) {
  if (line.web) return {*line.web, std::nullopt, base::to_valid_utf8(*line.web)};
  const auto candidates = web_folder_candidates(line.web_dir, env_value(kWebDirVariable),
                                                platform::executable_folder(platform::executable_path()));
  auto root = find_web_folder(candidates);
  if (!root) platform::exit_with_fatal_log(web_folder_missing_message(candidates));
  std::string log_text = path_text(*root);
  return {std::string(kSchemeStartUri), std::move(root), std::move(log_text)};
}

// A --web text that is not UTF-8 is no address the web view could load.
std::optional<std::string> start_origin(const std::string& uri) {
  if (!base::is_valid_utf8(uri)) return std::nullopt;
  return base::url_origin_text(uri);
}

std::string env_debug_text(const char* name) {
  const char* value = std::getenv(name);
  return std::string(name) + "=" + (value ? base::to_valid_utf8(value) : std::string("(unset)"));
}

// Whether a quit signal came during start-up: the run then ends at this step
// boundary, before anything more is started, as the window's close would end
// it later.
bool quit_during_start_up() {
  const int signal = platform::caught_quit_signal();
  if (signal == 0) return false;
  LOG_INFO(kAppLogTarget, "signal " + base::integer_text(signal) + ": closing before the window");
  return true;
}

// The first lines of the log, and each proxy variable start-up refused. The
// folders follow at debug level: which of the XDG, home and portable rules
// gave them is otherwise hard to tell from a report.
void log_start(const platform::AppFolders& folders, const std::vector<std::string>& refused_proxies) {
  LOG_INFO(kAppLogTarget, "starting " + diagnostic_line());
  updates::log_updater_failure();
  for (const std::string& refusal : refused_proxies) {
    LOG_WARN(kAppLogTarget, refusal + "; the programs the app starts are given a proxy that fails in its place");
  }
  LOG_DEBUG(kAppLogTarget, "folders config=" + path_text(folders.config_dir) + " data=" + path_text(folders.data_dir) +
                               " downloads=" + path_text(folders.default_downloads_dir) +
                               " portable=" + (folders.portable ? "true" : "false"));
}

// What the shell is started with, logged at debug level.
shell::ShellConfig make_shell_config(const CommandLine& line, StartPage page, std::string origin,
                                     const std::filesystem::path& data_dir,
                                     std::shared_ptr<const platform::AppPaths> paths, const std::string& device,
                                     platform::Hours24 hours24) {
  shell::ShellConfig config;
  config.start_uri = std::move(page.uri);
  config.start_origin = std::move(origin);
  config.data_dir = data_dir;
  config.init_script = fill_init_script(shell::page_init_script_template(), device, hours24);
  config.start_link = line.start_link;
  config.devtools = line.devtools;
  config.web_root = std::move(page.web_root);
  config.paths = std::move(paths);
  LOG_DEBUG(kAppLogTarget, "shell config start_uri=" + base::to_valid_utf8(config.start_uri) +
                               " start_origin=" + config.start_origin +
                               " web_root=" + (config.web_root ? path_text(*config.web_root) : std::string("(none)")) +
                               " devtools=" + (config.devtools ? "true" : "false") +
                               " start_link=" + (config.start_link ? "given" : "(none)"));
  return config;
}

// The end of every run that got past the installer's routine: every
// thread of ours has ended by now; one that has not is named, as the
// process's end will cut it off wherever it stands. Closing the lock file
// releases the lock, when this copy holds it.
int end_run(platform::InstanceLock instance_lock) {
  if (const std::vector<std::string> running = base::running_thread_names(); !running.empty()) {
    std::string names;
    for (const std::string& name : running) names += (names.empty() ? "" : ", ") + (name.empty() ? "(unnamed)" : name);
    LOG_WARN(kAppLogTarget, "threads still running at exit: " + names);
  }
  instance_lock.file.reset();
  base::flush_log();
  return 0;
}

}  // namespace

int app_main(int argc, char** argv) {
  // First of all, while no thread runs: from here on, every program we start
  // or embed reads a proxy that fails in place of each value we refuse.
  const std::vector<std::string> refused_proxies = base::replace_refused_proxies();
  // Before anything else, so that no step of start-up can be ended where it
  // stands by a quit signal.
  platform::catch_quit_signals();
  const std::vector<std::string> args(argv, argv + (argc > 0 ? argc : 0));

  // The installer's hook starts, the updater and the hand-over to a
  // waiting package end here, before anything is created. A quit signal
  // stops the hand-over, and the run ends at the first look below.
  const updates::FrameworkStartup framework = updates::run_framework_startup(args);
  if (framework != updates::FrameworkStartup::Continue) {
    return framework == updates::FrameworkStartup::ExitProcess ? 0 : 1;
  }

  // Folders, then the log in the data folder.
  const platform::AppFolders folders = platform::compute_app_folders(platform::read_folder_environment());
  const std::filesystem::path log_file = logging::setup_logging(folders.data_dir);

  log_start(folders, refused_proxies);

  // Unknown arguments are logged only now, so they reach the log file.
  const CommandLine line = parse_command_line(args.empty() ? std::span<const std::string>()
                                                           : std::span<const std::string>(args).subspan(1));
  for (const std::string& unknown : line.unknown) LOG_WARN(kAppLogTarget, "unknown argument " + unknown);
  if (quit_during_start_up()) return end_run({});

  std::error_code ignored;
  std::filesystem::create_directories(folders.data_dir, ignored);

  // Held until the shell returns; a second start hands its link over and ends.
  platform::InstanceLock instance_lock = platform::take_instance_lock(folders.data_dir);
  if (instance_lock.another_copy_runs) {
    platform::hand_over_to_running_copy(folders.data_dir, line.start_link);
    return end_run(std::move(instance_lock));
  }

  // WebKit reads both variables when the shell makes the web view.
  // A quit signal cuts the probe short.
  platform::probe_web_sandbox(platform::kFlatpakInfoFile, platform::quit_signal_wake_fd());
  if (quit_during_start_up()) return end_run(std::move(instance_lock));
  if (line.remote_debugging_port) {
    const std::string address = "127.0.0.1:" + base::integer_text(*line.remote_debugging_port);
    ::setenv(kInspectorVariable, address.c_str(), 1);
  }
  LOG_DEBUG(kAppLogTarget, "webkit environment " + env_debug_text(kSandboxVariable) + " " +
                               env_debug_text(kInspectorVariable));

  StartPage page = choose_start_page(line);
  LOG_INFO(kAppLogTarget, "paths web=" + page.log_text + " data=" + path_text(folders.data_dir));
  std::optional<std::string> origin = start_origin(page.uri);
  if (!origin) platform::exit_with_fatal_log("--web: not a valid address");

  platform::prepare_app_folders(folders);
  std::shared_ptr<const platform::AppPaths> paths = platform::make_app_paths(folders, log_file);

  const std::string device = platform::device_name();
  const platform::Hours24 hours24 = platform::clock_preference();
  LOG_DEBUG(kAppLogTarget, "page values device=" + device + " hours24=" + std::string(platform::hours24_text(hours24)));
  if (quit_during_start_up()) return end_run(std::move(instance_lock));

  AppPartsPtr parts = start_app_parts(
      make_shell_config(line, std::move(page), std::move(*origin), folders.data_dir, std::move(paths), device, hours24));
  run_app_loop(*parts);
  end_app_parts(std::move(parts));
  return end_run(std::move(instance_lock));
}

}  // namespace palomerine::app
