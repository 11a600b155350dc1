// inbound_downloads.h: the page's download requests. Listed in `Inbound`
// (inbound.h), which reads them by their rows (inbound_rows.h); a job's body
// is in records_downloads.h. Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/src/bridge/inbound_rows.h"
#include "core/src/bridge/records_downloads.h"

namespace palomerine::core::bridge {

// The requests, each named in `Inbound` as Inbound::<name>.
namespace requests {

struct DownloadAdd {
  std::vector<DownloadJob> jobs;
  bool operator==(const DownloadAdd&) const = default;
  friend constexpr auto json_rows(base::JsonOf<DownloadAdd>) {
    return request_rows<DownloadAdd>("download-add", json_field<&DownloadAdd::jobs>("jobs", kRequired));
  }
};

struct DownloadControl {
  std::string id;
  std::string action;  // "pause", "resume", "retry"; others are the dispatcher's to refuse
  bool operator==(const DownloadControl&) const = default;
  friend constexpr auto json_rows(base::JsonOf<DownloadControl>) {
    return request_rows<DownloadControl>("download-control", json_field<&DownloadControl::id>("id", kRequired),
                                         json_field<&DownloadControl::action>("action", kRequired));
  }
};

struct DownloadRemove {
  std::string id;
  bool files = false;  // delete the job's files too
  bool operator==(const DownloadRemove&) const = default;
  friend constexpr auto json_rows(base::JsonOf<DownloadRemove>) {
    return request_rows<DownloadRemove>("download-remove", json_field<&DownloadRemove::id>("id", kRequired),
                                        json_field<&DownloadRemove::files>("files", kRequired));
  }
};

struct DownloadList {
  bool operator==(const DownloadList&) const = default;
  friend constexpr auto json_rows(base::JsonOf<DownloadList>) { return request_rows<DownloadList>("download-list"); }
};

struct DownloadFolder {
  bool operator==(const DownloadFolder&) const = default;
  friend constexpr auto json_rows(base::JsonOf<DownloadFolder>) {
    return request_rows<DownloadFolder>("download-folder");
  }
};

struct DownloadOpen {
  std::optional<std::string> id;
  bool operator==(const DownloadOpen&) const = default;
  friend constexpr auto json_rows(base::JsonOf<DownloadOpen>) {
    return request_rows<DownloadOpen>("download-open", json_field<&DownloadOpen::id>("id", kOptional));
  }
};

struct DownloadConfig {
  std::uint32_t concurrent = 0;  // the service clamps it to 1..4
  bool operator==(const DownloadConfig&) const = default;
  friend constexpr auto json_rows(base::JsonOf<DownloadConfig>) {
    return request_rows<DownloadConfig>("download-config",
                                        json_field<&DownloadConfig::concurrent>("concurrent", kRequired));
  }
};

}  // namespace requests

}  // namespace palomerine::core::bridge
