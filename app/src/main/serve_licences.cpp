// serve_licences.cpp: the licence list of the application's parts, read
// afresh from the licence files beside the program for each request.
#include "app/src/main/serve.h"
#include "app/src/platform/linux/executable.h"
#include "app/src/platform/linux/libmpv_candidates.h"
#include "core/src/licenses/licence_list.h"

namespace palomerine::app {

void serve(const Call& call, Inbound::Licenses&) {
  const auto folders = core::licenses::licence_folders(
      platform::executable_folder(platform::executable_path()), platform::find_libmpv());
  answer(call, core::bridge::Outbound{core::licenses::collect_licences(folders)});
}

}  // namespace palomerine::app
