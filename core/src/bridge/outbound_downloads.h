// outbound_downloads.h: the events of the downloads, the whole list and one
// job's progress, and the record of one job. Listed in `Outbound`
// (outbound.h); written by their rows (outbound_rows.h). Plain records; any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/src/bridge/outbound_rows.h"

namespace palomerine::core::bridge {

struct DownloadSummary {
  std::string id{};
  std::string state{};  // "queued", "downloading", "paused", "failed", "done"
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> total{};
  std::optional<std::string> error{};
  std::optional<std::string> video{};
  std::vector<std::string> subtitles{};
  friend constexpr auto json_rows(base::JsonOf<DownloadSummary>) {
    return record_rows<DownloadSummary>(
        json_out<&DownloadSummary::id>("id", kData), json_out<&DownloadSummary::state>("state", kData),
        json_out<&DownloadSummary::bytes>("bytes"), json_out<&DownloadSummary::total>("total"),
        json_out<&DownloadSummary::error>("error", kAlways, kMessage),
        json_out<&DownloadSummary::video>("video", kData),
        json_out<&DownloadSummary::subtitles>("subtitles", kData));
  }
};

// The events, each named in `Outbound` as Outbound::<name>.
namespace events {

struct DownloadState {
  std::string folder{};
  std::vector<DownloadSummary> jobs{};
  friend constexpr auto json_rows(base::JsonOf<DownloadState>) {
    return state_event_rows<DownloadState>("download-state", json_out<&DownloadState::folder>("folder", kData),
                                           json_out<&DownloadState::jobs>("jobs"));
  }
};

// Replaced by a newer one of the same job.
struct DownloadProgress {
  std::string id{};
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> total{};
  std::uint64_t speed = 0;
  friend constexpr auto json_rows(base::JsonOf<DownloadProgress>) {
    return state_event_rows<DownloadProgress>(
        "download-progress", json_out<&DownloadProgress::id>("id", kAlways, kKey | kData),
        json_out<&DownloadProgress::bytes>("bytes"), json_out<&DownloadProgress::total>("total"),
        json_out<&DownloadProgress::speed>("speed"));
  }
};

}  // namespace events

}  // namespace palomerine::core::bridge
