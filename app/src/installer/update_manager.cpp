// update_manager.cpp: the feed check, the download and the hand-over to the updater.
#include "app/src/installer/update_manager.h"

#include <arpa/inet.h>
#include <unistd.h>

#include "app/src/installer/package_file.h"
#include "app/src/installer/semantic_version.h"
#include "app/src/installer/updater.h"
#include "app/src/platform/linux/executable.h"
#include "base/src/http_client.h"
#include "base/src/http_redirect.h"
#include "base/src/number_text.h"
#include "base/src/url.h"

namespace palomerine::app::installer {

// Finds the newest release in a channel's feed, fetches its package and hands it to a separate
// updater process. Opening settles the installation, the feed address, the updater program and two
// HTTP clients, and the later calls share them through the manager. A check yields the update that
// the caller passes on to download, discard or apply. Between those calls the state lies on disk,
// as the package and its pending record in the packages folder, and not in the manager.
struct UpdateManager {
  Installation installation;
  std::string feed_address;
  UpdateOptions options;
  std::filesystem::path updater_program;
  base::HttpClientPtr feed_http;
  base::HttpClientPtr package_http;
};

namespace {

bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  in_addr address{};
  // Only the four-number form: libcurl and the standard both write IPv4 hosts so.
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// Every request of the manager is checked at each hop, and plain http,
// allowed only to this machine, goes there itself: a proxy would answer in
// its place, the package's checksum included.
base::HttpRequest feed_request(std::string url) {
  base::HttpRequest request;
  request.url = std::move(url);
  request.check_address = check_feed_url;
  request.plain_http_direct = true;
  return request;
}

// The feed file of a channel: the address as a folder (trailing slashes
// dropped, one added) and "releases.<channel>.json".
std::string feed_file_url(std::string_view feed_address, std::string_view file_name) {
  while (!feed_address.empty() && feed_address.back() == '/') feed_address.remove_suffix(1);
  return std::string(feed_address) + "/" + std::string(file_name);
}

std::string file_url(const UpdateManager& manager, std::string_view file) {
  return feed_file_url(manager.feed_address, file);
}

}  // namespace

// An empty result means the address is accepted; a text is the reason for refusal. Requests call
// this again for each hop, so it must depend on nothing but the address.
base::Failure check_feed_url(std::string_view url) {
  auto standard = base::Url::parse(url);
  if (!standard.has_value()) return standard.error();
  // The client's own reading decides where the request goes; the standard's
  // must agree with it, or one of them is being fooled.
  const std::optional<base::HttpAuthority> read = base::http_authority(url);
  const base::Url& other = standard.value();
  const auto port = other.port() ? other.port() : base::special_scheme_default_port(other.scheme());
  if (!read || read->scheme != other.scheme() || read->host != other.host() || !port ||
      read->port != base::integer_text(*port)) {
    return std::string("an address read two ways");
  }
  if (read->scheme == "https" || (read->scheme == "http" && is_loopback_host(read->host))) return {};
  return std::string("only https, or http on this machine");
}

base::Result<UpdateManagerPtr, std::string> open_update_manager(const std::string& feed_address, UpdateOptions options,
                                                          const UpdateHost& host) {
  auto installation = host.installation_root ? read_installation(*host.installation_root) : locate_installation({});
  if (!installation.has_value()) return base::unexpected(installation.error());
  // The address is checked before any client is made, so an unusable feed fails here and not at
  // the first request.
  const std::string folder = feed_file_url(feed_address, "");
  if (auto failure = check_feed_url(folder)) return base::unexpected("update feed " + folder + ": " + *failure);
  const auto program = host.updater_program ? host.updater_program : platform::executable_path();
  if (!program) return base::unexpected(std::string("the program's own path is unknown"));
  base::HttpClientOptions feed_options;
  feed_options.trusted_pem = host.trusted_pem;
  feed_options.timeout = host.feed_timeout;
  // This copy carries the trusted roots over, and it has to be made before feed_options is moved
  // into its client.
  base::HttpClientOptions package_options = feed_options;
  // The total time is left unbounded because a large package on a slow link may take long; the
  // stall limit ends a dead transfer.
  package_options.timeout = std::chrono::nanoseconds::max();
  package_options.stall_timeout = host.stall_timeout;
  auto feed_http = base::make_http_client(std::move(feed_options));
  if (!feed_http.has_value()) return base::unexpected(feed_http.error());
  auto package_http = base::make_http_client(std::move(package_options));
  if (!package_http.has_value()) return base::unexpected(package_http.error());
  return std::make_shared<UpdateManager>(UpdateManager{std::move(installation).value(), feed_address,
                                                       std::move(options), *program, std::move(feed_http).value(),
                                                       std::move(package_http).value()});
}

base::Result<CheckResult, std::string> check_for_updates(UpdateManager& manager) {
  const std::string url = file_url(manager, "releases." + manager.options.channel_name + ".json");
  auto response = base::http_fetch(*manager.feed_http, feed_request(url), kMaxRecordFileBytes);
  if (!response.has_value()) return base::unexpected("update feed: " + base::http_error_text(response.error()));
  if (response.value().head.status != 200) {
    return base::unexpected("update feed: HTTP status " + base::integer_text(response.value().head.status));
  }
  auto releases = read_release_feed(response.value().body);
  if (!releases.has_value()) return base::unexpected("update feed: " + releases.error());
  // An empty list is a valid answer, not an error, and returning here keeps newest from staying
  // null below.
  if (releases.value().empty()) return CheckResult{NoRelease{}};

  const Release* newest = nullptr;
  for (const Release& release : releases.value()) {
    // Only a strictly newer version replaces the choice, so of releases that tie, such as "0.29.0"
    // and "0.29.0+b", the first listed wins.
    if (!newest || version_is_newer(release.version, newest->version)) newest = &release;
  }
  const auto installed = parse_semantic_version(manager.installation.manifest.version);
  const auto offered = parse_semantic_version(newest->version);
  // Both values are used without a test: this relies on the manifest and feed readers rejecting a
  // file whose version does not parse.
  const int order = compare_versions(*offered, *installed);
  // With 0.28.0 installed, 0.29.0 is offered, 0.27.0 only when downgrades are allowed, and
  // 0.28.0+b never, as build identifiers tie.
  if (order > 0 || (order < 0 && manager.options.allow_downgrade)) {
    return CheckResult{UpdateInfo{*newest, manager.options.channel_name}};
  }
  return CheckResult{NoUpdate{}};
}

// The old record goes first and the new one is written last, so a failed download leaves no record
// and the next start finds nothing to apply.
base::Failure download_update(UpdateManager& manager, const UpdateInfo& update) {
  const std::filesystem::path folder = packages_folder(manager.installation);
  // An older waiting package is replaced by this one.
  discard_pending_update(manager.installation);
  if (auto failure = download_package(*manager.package_http, feed_request(file_url(manager, update.target.file)),
                                      folder, update.target)) {
    return failure;
  }
  return record_pending_update(manager.installation, {update.target, update.channel_name});
}

void discard_update(UpdateManager& manager, const UpdateInfo& update) {
  const auto pending = find_pending_update(manager.installation);
  // Another package may have become the waiting one since; its record stays unless the file names
  // match.
  if (pending && pending->release.file == update.target.file) discard_pending_update(manager.installation);
}

base::Failure apply_update_and_restart(UpdateManager& manager, const UpdateInfo& update) {
  const Installation& installation = manager.installation;
  // The file may have changed on disk since the download, so it is checked again before the
  // updater is started.
  if (auto failure = verify_package(packages_folder(installation) / update.target.file, update.target)) {
    return failure;
  }
  // The updater waits for this process id, so the caller must end the program soon after success;
  // otherwise the updater gives up and reports a failure. The empty last field restarts the
  // program without arguments.
  UpdaterJob job{::getpid(), installation.root, {update.target, update.channel_name}, {}};
  if (auto failure = start_updater(manager.updater_program, job)) return "updater: " + *failure;
  return {};
}

}  // namespace palomerine::app::installer
