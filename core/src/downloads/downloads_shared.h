// downloads_shared.h: `DownloadsShared`, the snapshot of the download folder
// and of each job's local files that the download manager publishes for the
// main thread, and `is_downloaded_file`, the test through which the players
// accept a local file. The manager's thread is its only writer (it swaps in a
// whole new folder and map under the lock); the main thread's readers hold
// the lock only for a comparison or a copy. Until the manager runs, the
// snapshot is empty and no local file plays.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomerine::core::downloads {

// The local files of one job.
struct FinishedFiles {
  std::optional<std::filesystem::path> video;
  std::vector<std::filesystem::path> subtitles;
  bool finished = false;  // the job is done
};

struct DownloadsShared {
  mutable std::mutex mutex;
  // Guarded by `mutex`.
  std::filesystem::path folder;
  std::map<std::string, FinishedFiles> files;  // by job id, one entry per job
};

// True when `path` names the video or one of the subtitle files of a finished
// job. Paths are compared part by part: doubled separators, a trailing one and
// "." parts make no difference; ".." is a part like any other.
bool is_downloaded_file(const DownloadsShared& shared, std::string_view path);

// A copy of the current download folder; empty before the first publication.
std::filesystem::path downloads_folder(const DownloadsShared& shared);

// The folder that holds the video file of the job `id`, in any state; none
// when the job is unknown, has no video, or the video's path has no parent.
std::optional<std::filesystem::path> download_job_folder(const DownloadsShared& shared, std::string_view id);

}  // namespace palomerine::core::downloads
