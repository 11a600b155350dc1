// shell_config.h: `ShellConfig`, what start-up hands to the shell that runs
// the window; the shell owns it from then on. Main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/src/platform/linux/app_paths.h"

namespace palomerine::app::shell {

struct ShellConfig {
  std::string start_uri;     // "palomerine://localhost/" with a web folder, else the --web text
  std::string start_origin;  // the origin of start_uri; the bridge takes messages only from it
  std::filesystem::path data_dir;
  std::string init_script;                          // the page start-up script, filled
  std::optional<std::string> start_link;            // the deep link of the command line
  bool devtools = false;                            // the web view's developer extras
  std::optional<std::filesystem::path> web_root;    // what the application scheme serves; none with --web
  std::shared_ptr<const platform::AppPaths> paths;  // shared, read-only
};

}  // namespace palomerine::app::shell
