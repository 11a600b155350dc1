// update_manager.cpp: the feed check, the download and the hand-over to the updater.
#include "app/src/installer/update_manager.h"

#include <unistd.h>

#include "app/src/installer/package_file.h"
#include "app/src/installer/semantic_version.h"
#include "app/src/installer/updater.h"
#include "app/src/platform/linux/executable.h"
#include "base/src/http_client.h"
#include "base/src/number_text.h"
#include "base/src/url.h"

namespace palomerine::app::installer {

struct UpdateManager {
  Installation installation;
  std::string feed_address;
  UpdateOptions options;
  std::filesystem::path updater_program;
  base::HttpClientPtr http;
};

namespace {

// Packages from the feed are run, so it is reached over TLS, except on this
// machine itself, where a feed is tried out.
base::Failure check_feed_address(const std::string& address) {
  auto url = base::Url::parse(address);
  if (!url.has_value()) return "update feed " + address + ": " + url.error();
  const std::string& scheme = url.value().scheme();
  const std::string host = url.value().host();
  const bool loopback = host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
  if (scheme == "https" || (scheme == "http" && loopback)) return {};
  return "update feed " + address + ": only https, or http on this machine";
}

std::string file_url(const UpdateManager& manager, std::string_view file) {
  return feed_file_url(manager.feed_address, file);
}

}  // namespace

std::string feed_file_url(std::string_view feed_address, std::string_view file_name) {
  while (!feed_address.empty() && feed_address.back() == '/') feed_address.remove_suffix(1);
  return std::string(feed_address) + "/" + std::string(file_name);
}

base::Result<UpdateManagerPtr, std::string> open_update_manager(const std::string& feed_address, UpdateOptions options,
                                                          const UpdateHost& host) {
  auto installation = host.installation_root ? read_installation(*host.installation_root) : locate_installation({});
  if (!installation.has_value()) return base::unexpected(installation.error());
  if (auto failure = check_feed_address(feed_file_url(feed_address, ""))) return base::unexpected(*failure);
  const auto program = host.updater_program ? host.updater_program : platform::executable_path();
  if (!program) return base::unexpected(std::string("the program's own path is unknown"));
  base::HttpClientOptions http_options;
  http_options.trusted_pem = host.trusted_pem;
  auto http = base::make_http_client(std::move(http_options));
  if (!http.has_value()) return base::unexpected(http.error());
  return std::make_shared<UpdateManager>(UpdateManager{std::move(installation).value(), feed_address,
                                                       std::move(options), *program, std::move(http).value()});
}

base::Result<CheckResult, std::string> check_for_updates(UpdateManager& manager) {
  const std::string url = file_url(manager, "releases." + manager.options.channel_name + ".json");
  base::HttpRequest request;
  request.url = url;
  auto response = base::http_fetch(*manager.http, request, kMaxRecordFileBytes);
  if (!response.has_value()) return base::unexpected("update feed: " + base::http_error_text(response.error()));
  if (response.value().head.status != 200) {
    return base::unexpected("update feed: HTTP status " + base::integer_text(response.value().head.status));
  }
  auto releases = read_release_feed(response.value().body);
  if (!releases.has_value()) return base::unexpected("update feed: " + releases.error());
  if (releases.value().empty()) return CheckResult{NoRelease{}};

  const Release* newest = nullptr;
  for (const Release& release : releases.value()) {
    if (!newest || version_is_newer(release.version, newest->version)) newest = &release;
  }
  const auto installed = parse_semantic_version(manager.installation.manifest.version);
  const auto offered = parse_semantic_version(newest->version);
  const int order = compare_versions(*offered, *installed);
  if (order > 0 || (order < 0 && manager.options.allow_downgrade)) {
    return CheckResult{UpdateInfo{*newest, manager.options.channel_name}};
  }
  return CheckResult{NoUpdate{}};
}

base::Failure download_update(UpdateManager& manager, const UpdateInfo& update) {
  const std::filesystem::path folder = packages_folder(manager.installation);
  // An older waiting package is replaced by this one.
  discard_pending_update(manager.installation);
  if (auto failure = download_package(*manager.http, file_url(manager, update.target.file), folder, update.target)) {
    return failure;
  }
  return record_pending_update(manager.installation, {update.target, update.channel_name});
}

void discard_update(UpdateManager& manager, const UpdateInfo& update) {
  const auto pending = find_pending_update(manager.installation);
  if (pending && pending->release.file == update.target.file) discard_pending_update(manager.installation);
}

base::Failure apply_update_and_restart(UpdateManager& manager, const UpdateInfo& update) {
  const Installation& installation = manager.installation;
  if (auto failure = verify_package(packages_folder(installation) / update.target.file, update.target)) {
    return failure;
  }
  UpdaterJob job{::getpid(), installation.root, {update.target, update.channel_name}};
  if (auto failure = start_updater(manager.updater_program, job)) return "updater: " + *failure;
  return {};
}

}  // namespace palomerine::app::installer
