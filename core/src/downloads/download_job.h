// download_job.h: a job as the download manager keeps it. `Job` is the page's
// `DownloadJob` together with the folder it was added under, its state and
// its progress; `DownloadState` is that state, with the names the store file
// and the "download-state" event carry. Plain values; the manager's thread
// owns the list, workers get copies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/enum_names.h"
#include "core/src/bridge/records_downloads.h"

namespace palomerine::core::downloads {

using bridge::DownloadFile;
using bridge::DownloadJob;
using bridge::DownloadKind;
using bridge::DownloadText;

enum class DownloadState { Queued, Downloading, Paused, Failed, Done };
constexpr auto enum_names(base::EnumOf<DownloadState>) {
  return base::enum_rows<DownloadState>({{DownloadState::Queued, "queued"},
                                         {DownloadState::Downloading, "downloading"},
                                         {DownloadState::Paused, "paused"},
                                         {DownloadState::Failed, "failed"},
                                         {DownloadState::Done, "done"}});
}

struct Job {
  DownloadJob job;                    // id, title, files, texts as the page sent them
  std::filesystem::path folder;       // the download folder when the job was added; its files live below it
  DownloadState state = DownloadState::Queued;
  std::uint64_t bytes = 0;            // bytes of the video file received so far
  std::optional<std::uint64_t> total; // the video file's size, once known
  std::optional<std::string> error;   // the last failure
  // The paths (as the page gave them) of the files and texts this job wrote
  // itself: a file that was there before it is never the job's to delete.
  std::vector<std::string> written;

  bool operator==(const Job&) const = default;
};

// The `DownloadJob` part of a job, for a worker.
inline DownloadJob clone_download_job(const Job& job) { return job.job; }

}  // namespace palomerine::core::downloads
