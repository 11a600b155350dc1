// download_worker.h: the thread "download" that fetches one job. It writes
// the job's text files, then its files over HTTP into the job's folder: each
// into its part file, resumed with a range request where a part file exists,
// redirects followed here (at most 10, http and https only, credentials kept
// to the origin they were given for), transient failures retried after
// growing waits (a proxy variable written so that it is not used fails the
// file at once), the video's bytes reported as they arrive. It ends with one
// `Finished` report. It shares only the channel, the HTTP client and its
// StopFlag with the rest of the program.
#pragma once

#include <array>
#include <cstddef>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/src/bridge/records_downloads.h"
#include "base/src/http_client.h"
#include "core/src/downloads/download_messages.h"

namespace palomerine::core::downloads {

// Waits before the retries of one file, in seconds: before attempt 1 to 5.
constexpr std::array<int, 5> kRetryWaitSeconds = {2, 5, 15, 30, 60};
// A wait looks at the StopFlag this often, so a pause ends it quickly.
constexpr std::chrono::milliseconds kWaitSlice{200};

// The clock of the retry waits; tests give one that does not sleep.
class RetryClock {
 public:
  virtual ~RetryClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::steady_clock::duration duration) = 0;
};

// The client the workers share: the program's user agent, 20 s to connect,
// 90 s for a whole request, the body in pieces of at most 256 KiB.
base::HttpClientOptions download_http_options();

// Everything a worker is given; all of it is its own.
struct WorkerStart {
  bridge::DownloadJob job;
  std::filesystem::path folder;  // the job's folder; every path of the job is joined under it
  DownloadSender sender;
  // Each worker makes its own from it (share_http_client), sharing its name
  // lookups and TLS sessions. Null: the client could not be made.
  std::shared_ptr<const base::HttpClient> http;
  StopFlag stop;
  std::shared_ptr<RetryClock> clock;  // null: the real one
};

// Fetches the job: `Done` (files that are not the video may have been
// skipped after a failure), `Stopped`, or `Failed` with the text. `written`
// gains the path of each file and text once the job has opened or created
// its part file itself; one found in place already, or one whose part file
// could not be opened (a named pipe or a link stands there), is left alone
// and not listed.
JobOutcome run_download_job(const WorkerStart& start, std::vector<std::string>& written);

// The body of the thread: run_download_job, then the `Finished` report.
void download_thread_entry(WorkerStart start);

}  // namespace palomerine::core::downloads
