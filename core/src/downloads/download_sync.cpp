// download_sync.cpp: scheduling, saving, publication and the state event.
#include "core/src/downloads/download_sync.h"

#include <algorithm>
#include <atomic>

#include "base/src/log.h"
#include "base/src/path_text.h"
#include "core/src/downloads/download_files.h"
#include "core/src/downloads/download_manager.h"
#include "core/src/downloads/download_paths.h"
#include "core/src/downloads/download_store.h"
#include "core/src/downloads/downloads_log.h"

namespace palomerine::core::downloads {
namespace {

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

// Every path a job writes: its files, then its texts.
std::vector<std::filesystem::path> job_targets(const Job& job) {
  std::vector<std::filesystem::path> targets;
  for (const DownloadFile& file : job.job.files) {
    if (auto path = join_download_path(job.folder, file.path); path.has_value()) targets.push_back(path.value());
  }
  for (const DownloadText& text : job.job.texts) {
    if (auto path = join_download_path(job.folder, text.path); path.has_value()) targets.push_back(path.value());
  }
  return targets;
}

bool shares_a_target(const std::vector<std::filesystem::path>& busy, const Job& job) {
  for (const std::filesystem::path& target : job_targets(job)) {
    for (const std::filesystem::path& other : busy) {
      if (same_path(target, other)) return true;
    }
  }
  return false;
}

// The positions in `manager.jobs` of the queued jobs to start now, in list
// order: as many as there are free slots, passing over jobs whose id still
// has a worker and jobs that would write a file a running job writes.
std::vector<std::size_t> queued_jobs_to_start_next(const DownloadManager& manager) {
  const std::size_t busy_slots = manager.running.size();
  std::size_t free = manager.concurrent > busy_slots ? manager.concurrent - busy_slots : 0;
  std::vector<std::filesystem::path> busy;
  for (const Job& job : manager.jobs) {
    const auto worker = manager.running.find(job.job.id);
    if (worker != manager.running.end() && !worker->second.removed) {
      for (auto& target : job_targets(job)) busy.push_back(std::move(target));
    }
  }
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < manager.jobs.size() && free > 0; ++i) {
    const Job& job = manager.jobs[i];
    if (job.state != DownloadState::Queued || manager.running.contains(job.job.id)) continue;
    // Two workers on one file would write the same part file.
    if (shares_a_target(busy, job)) continue;
    for (auto& target : job_targets(job)) busy.push_back(std::move(target));
    picked.push_back(i);
    --free;
  }
  return picked;
}

void start_workers(DownloadManager& manager) {
  if (manager.closing) return;
  for (const std::size_t index : queued_jobs_to_start_next(manager)) {
    Job& job = manager.jobs[index];
    job.state = DownloadState::Downloading;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    manager.running[job.job.id] = RunningWorker{stop, false};
    DownloadSender sender = manager.worker_sender ? manager.worker_sender() : DownloadSender();
    WorkerStart start{clone_download_job(job), job.folder, std::move(sender), manager.http, stop, manager.retry_clock};
    if (manager.start_worker(std::move(start))) continue;
    // No thread, no report: free the slot and say so rather than keep the
    // job "downloading" for the rest of the run.
    manager.running.erase(job.job.id);
    job.state = DownloadState::Failed;
    job.error = "could not start a download thread";
    LOG_WARN(kDownloadsLogTarget, "download failed id=" + job.job.id + ": " + *job.error);
  }
}

// The job's video (the first video file whose path passes the rule) and
// subtitle files under its folder, and whether it is done.
FinishedFiles finished_job_files(const Job& job) {
  FinishedFiles files;
  for (const DownloadFile& file : job.job.files) {
    if (file.kind == DownloadKind::Video && !files.video) {
      if (auto path = join_download_path(job.folder, file.path); path.has_value()) files.video = path.value();
    } else if (file.kind == DownloadKind::Subtitle) {
      if (auto path = join_download_path(job.folder, file.path); path.has_value()) {
        files.subtitles.push_back(path.value());
      }
    }
  }
  files.finished = job.state == DownloadState::Done;
  return files;
}

void publish(DownloadManager& manager) {
  std::map<std::string, FinishedFiles> files;
  for (const Job& job : manager.jobs) files[job.job.id] = finished_job_files(job);
  if (!manager.shared) return;
  std::lock_guard lock(manager.shared->mutex);
  manager.shared->folder = manager.folder;
  manager.shared->files.swap(files);
}

// A file of a removed job that was deleted, or whose part file was.
struct ClearedFile {
  std::vector<std::string> names;  // its path's names below the job's folder
  std::filesystem::path target;
};

// Once every file of a removed job has gone, so that the order of its files
// decides nothing: the folders of the files it wrote go as they empty. A part
// file alone does not say that the job made the folders that held it (they
// may be the user's, made before the job came), so those stay, and the one
// the deletion left empty joins `kept`.
void clear_folders(const std::filesystem::path& folder, std::span<const ClearedFile> wrote_files,
                   std::span<const ClearedFile> part_files, std::vector<std::filesystem::path>& kept) {
  for (const ClearedFile& file : wrote_files) {
    if (auto spot = FileSpot::open(folder, file.names, false); spot.has_value()) remove_empty_folders(spot.value());
  }
  for (const ClearedFile& file : part_files) {
    auto spot = FileSpot::open(folder, file.names, false);
    if (!spot.has_value() || !spot.value().folder_is_empty()) continue;
    const std::filesystem::path emptied = file.target.parent_path();
    if (std::none_of(kept.begin(), kept.end(), [&](const auto& other) { return same_path(other, emptied); })) {
      kept.push_back(emptied);
    }
  }
}

using base::path_text;

}  // namespace

bridge::Outbound download_state_event(const std::filesystem::path& folder, std::span<const Job> jobs) {
  bridge::Outbound::DownloadState event;
  event.folder = path_text(folder);
  for (const Job& job : jobs) {
    bridge::DownloadSummary summary;
    summary.id = job.job.id;
    summary.state = std::string(base::enum_name(job.state));
    summary.bytes = job.bytes;
    summary.total = job.total;
    summary.error = job.error;
    if (job.state == DownloadState::Done) {
      const FinishedFiles files = finished_job_files(job);
      if (files.video) summary.video = path_text(*files.video);
      for (const auto& subtitle : files.subtitles) summary.subtitles.push_back(path_text(subtitle));
    }
    event.jobs.push_back(std::move(summary));
  }
  return bridge::Outbound{std::move(event)};
}

void save_list(DownloadManager& manager) {
  if (!manager.store) return;
  auto snapshot = manager.store_texts.snapshot(manager.folder, manager.concurrent, manager.jobs);
  if (snapshot) manager.store->save(std::move(*snapshot));
}

void sync_downloads(DownloadManager& manager) {
  start_workers(manager);
  save_list(manager);
  publish(manager);
  bridge::send_to_sink(manager.events, download_state_event(manager.folder, manager.jobs));
}

void delete_job_files(std::span<const Job> jobs, const Job& removed) {
  std::vector<std::filesystem::path> protected_paths;
  for (const Job& job : jobs) {
    for (auto& target : job_targets(job)) protected_paths.push_back(std::move(target));
  }
  std::vector<std::string> relatives;
  for (const DownloadFile& file : removed.job.files) relatives.push_back(file.path);
  for (const DownloadText& text : removed.job.texts) relatives.push_back(text.path);
  bool deleted = false;
  std::vector<std::filesystem::path> kept;
  std::vector<ClearedFile> wrote_files;
  std::vector<ClearedFile> part_files;
  for (const std::string& relative : relatives) {
    auto names = download_path_names(relative);
    if (!names.has_value()) continue;
    const std::filesystem::path target = join_download_path(removed.folder, relative).value();
    if (std::any_of(protected_paths.begin(), protected_paths.end(),
                    [&](const std::filesystem::path& other) { return same_path(other, target); })) {
      continue;
    }
    auto spot = FileSpot::open(removed.folder, names.value(), false);
    if (!spot.has_value()) continue;  // a folder on the way is gone, or is a link
    // The worker takes a part file under its name as its own and resumes it,
    // so it is the job's. The file under its final name is the job's only
    // when the job recorded writing it: one that was in place before the job
    // (the worker skipped it) is the user's, and a store from before jobs
    // recorded what they wrote knows of no file at all.
    const bool wrote = std::find(removed.written.begin(), removed.written.end(), relative) != removed.written.end();
    const bool part_deleted = spot.value().remove_part();
    deleted = deleted || part_deleted;
    if (wrote) {
      deleted = spot.value().remove_target() || deleted;
    } else if (spot.value().target_exists()) {
      kept.push_back(target);
    }
    if (wrote || part_deleted) (wrote ? wrote_files : part_files).push_back({std::move(names).value(), target});
  }
  clear_folders(removed.folder, wrote_files, part_files, kept);
  if (deleted) LOG_INFO(kDownloadsLogTarget, "download files deleted id=" + removed.job.id);
  for (const std::filesystem::path& path : kept) {
    LOG_INFO(kDownloadsLogTarget,
             "download " + removed.job.id + ": kept " + path.string() + ", not known to be the job's");
  }
}

}  // namespace palomerine::core::downloads
