// download_sync.h: the step the download manager runs after every command
// and every finished report: start queued jobs while slots are free, save
// downloads.json, publish the snapshot for the main thread, and send the page
// "download-state". Also the deletion of a removed job's files. Manager's
// thread only.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/src/bridge/outbound.h"
#include "core/src/downloads/download_job.h"
#include "core/src/downloads/downloads_shared.h"

namespace palomerine::core::downloads {

struct DownloadManager;

void sync_downloads(DownloadManager& manager);

// Hands the list as it is now to the store's writer.
void save_list(DownloadManager& manager);

// Deletes, of the paths of `removed` that no job of `jobs` uses, the part
// files and the files the job wrote itself, then the folders that the files
// it wrote leave empty below the job's folder. A file the job is not known to
// have written stays, and so does a folder that held only a part file of
// such a path; the log names each, the folder when the deletion left it
// empty. "download files deleted" is logged only when something was.
void delete_job_files(std::span<const Job> jobs, const Job& removed);

// The "download-state" event of the list.
bridge::Outbound download_state_event(const std::filesystem::path& folder, std::span<const Job> jobs);

}  // namespace palomerine::core::downloads
