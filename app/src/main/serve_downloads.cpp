// serve_downloads.cpp: the download manager's requests. Each becomes a
// command on the manager's channel; none is answered here: the page learns
// the result from the next "download-state". "download-folder" opens the
// shell's folder dialog, "download-open" the folder in the desktop's opener.
#include <system_error>

#include "app/src/main/serve.h"
#include "base/src/log.h"
#include "core/src/downloads/download_messages.h"
#include "core/src/downloads/downloads_handle.h"

namespace palomerine::app {
namespace {

using core::downloads::DownloadCommand;

constexpr std::string_view kNoDownloads = "downloads are not available yet";

void send(const Call& call, DownloadCommand::Value command) {
  const auto& handle = services_of(call).downloads;
  if (!handle) return report_unavailable(call, kNoDownloads);
  core::downloads::send_download_command(handle->sender, DownloadCommand{std::move(command)});
}

}  // namespace

void serve(const Call& call, Inbound::DownloadAdd& request) { send(call, DownloadCommand::Add{std::move(request.jobs)}); }

void serve(const Call& call, Inbound::DownloadControl& request) {
  const std::string& action = request.action;
  if (action == "pause") return send(call, DownloadCommand::Pause{std::move(request.id)});
  if (action == "resume") return send(call, DownloadCommand::Resume{std::move(request.id)});
  if (action == "retry") return send(call, DownloadCommand::Retry{std::move(request.id)});
  LOG_WARN(kAppLogTarget, "download-control: unknown action " + action);
}

void serve(const Call& call, Inbound::DownloadRemove& request) {
  send(call, DownloadCommand::Remove{std::move(request.id), request.files});
}

void serve(const Call& call, Inbound::DownloadList&) { send(call, DownloadCommand::List{}); }

void serve(const Call& call, Inbound::DownloadFolder&) {
  if (!services_of(call).downloads) return report_unavailable(call, kNoDownloads);
  post(call, shell::ShellCommand::ChooseDownloadFolder{});
}

void serve(const Call& call, Inbound::DownloadOpen& request) {
  const auto& handle = services_of(call).downloads;
  if (!handle) return report_unavailable(call, kNoDownloads);
  std::optional<std::filesystem::path> folder;
  if (request.id) folder = core::downloads::download_job_folder(*handle->shared, *request.id);
  if (!folder) folder = core::downloads::downloads_folder(*handle->shared);
  if (folder->empty()) return;  // before the manager's first publication
  std::error_code ignored;
  std::filesystem::create_directories(*folder, ignored);
  // The opener takes its argument as an address or a path: an absolute path
  // can never read as one of its options.
  const std::filesystem::path absolute = std::filesystem::absolute(*folder, ignored);
  if (call.context.open_outside) call.context.open_outside(path_text(absolute.empty() ? *folder : absolute));
}

void serve(const Call& call, Inbound::DownloadConfig& request) {
  send(call, DownloadCommand::Config{request.concurrent});
}

}  // namespace palomerine::app
