// serve_downloads.cpp: the download manager's requests.
#include "app/src/main/serve.h"
#include "base/src/log.h"

namespace palomerine::app {
namespace {

constexpr std::string_view kNoDownloads = "downloads are not available yet";

}  // namespace

void serve(const Call& call, Inbound::DownloadAdd&) { report_unavailable(call, kNoDownloads); }

void serve(const Call& call, Inbound::DownloadControl& request) {
  const std::string& action = request.action;
  if (action != "pause" && action != "resume" && action != "retry") {
    LOG_WARN(kDispatchTarget, "download-control: unknown action " + action);
    return;
  }
  report_unavailable(call, kNoDownloads);
}

void serve(const Call& call, Inbound::DownloadRemove&) { report_unavailable(call, kNoDownloads); }
void serve(const Call& call, Inbound::DownloadList&) { report_unavailable(call, kNoDownloads); }
void serve(const Call& call, Inbound::DownloadFolder&) { report_unavailable(call, kNoDownloads); }
void serve(const Call& call, Inbound::DownloadOpen&) { report_unavailable(call, kNoDownloads); }
void serve(const Call& call, Inbound::DownloadConfig&) { report_unavailable(call, kNoDownloads); }

}  // namespace palomerine::app
