// download_store.h: `downloads.json`, the download manager's whole lasting
// state: the current download folder, how many jobs may download at once and
// every job. Read once at start-up on the main thread, before the manager's
// thread exists; written whole by the manager's thread at every
// synchronisation, through a temporary file and a rename (the manager hands
// its lists to a thread of their own for that, download_store_writer.h).
//
// The file holds the jobs' request headers (cookies, tokens), so it is
// written readable by its owner only, and nothing of its contents is logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.h"
#include "core/src/downloads/download_job.h"

namespace palomerine::core::downloads {

constexpr std::uint32_t kDefaultConcurrent = 2;
constexpr std::uint32_t kMaxConcurrent = 4;

// 0 becomes 1, anything above 4 becomes 4.
constexpr std::uint32_t clamp_concurrent(std::uint32_t concurrent) {
  return concurrent == 0 ? 1 : concurrent > kMaxConcurrent ? kMaxConcurrent : concurrent;
}

// The largest store the reader takes; anything larger is not one, and is
// never read into memory. The manager takes jobs only while they fit
// (job_store_bytes), so every store written can be read back.
constexpr std::size_t kMaxStoreBytes = 64u << 20;
// The most one job may take in the store, its texts and headers included.
constexpr std::size_t kMaxJobStoreBytes = 1u << 20;
// A job's error is kept to this many bytes, so that a failure cannot make a
// job outgrow what it was measured for.
constexpr std::size_t kMaxStoredErrorBytes = 512;
// What the store takes besides its jobs, at most: the keys and a folder of
// the longest path the system opens (4096 bytes), each byte escaped as six.
constexpr std::size_t kStoreFrameBytes = 32u << 10;

// The bytes `job` may come to take in the store, whatever becomes of it,
// when its fixed text (below) takes `fixed_bytes`: each row of its changing
// text at its longest (the longest state, the largest numbers, an error of
// the longest kept length, every path listed as written).
std::size_t job_store_bytes(const Job& job, std::size_t fixed_bytes);

// A job's text in the store comes in two pieces. The fixed one, from its
// opening brace to its folder, holds what never changes once the job is
// taken (id, title, files, texts, folder) and nearly all of its bytes; the
// changing one (state, progress, error, written paths, the closing brace) is
// short. The manager writes the fixed piece of a job once and keeps it, so a
// save costs it only the changing pieces, however much text the jobs hold.
std::string job_fixed_text(const Job& job);
std::string job_changing_text(const Job& job);

// One save's text in pieces: the folder and the concurrency up to the jobs'
// opening bracket, then each job's two pieces.
struct StoreSnapshot {
  struct JobPieces {
    std::shared_ptr<const std::string> fixed;  // never null
    std::string changing;
  };
  std::string head;
  std::vector<JobPieces> jobs;
};
// The head of a store; none when the folder is not valid UTF-8.
std::optional<std::string> store_head_text(const std::filesystem::path& folder, std::uint32_t concurrent);
// The pieces joined: the file's text.
std::string store_snapshot_text(const StoreSnapshot& snapshot);

// `error` cut to kMaxStoredErrorBytes, at a character's end.
std::string stored_error(std::string error);

// The file as written: every key present except where the reader allows less.
struct Saved {
  std::optional<std::filesystem::path> folder;  // none: the default download folder
  std::optional<std::uint32_t> concurrent;      // none: kDefaultConcurrent
  std::vector<Job> jobs;                        // in the order they were added

  bool operator==(const Saved&) const = default;
};

// What the manager starts with.
struct StoreContents {
  std::filesystem::path folder;
  std::uint32_t concurrent = kDefaultConcurrent;
  std::vector<Job> jobs;

  bool operator==(const StoreContents&) const = default;
};

// The file's text read strictly: one `Saved` value (an object, or an array of
// its three values), nothing after it but blanks, no key twice, numbers that
// fit their width, the job records' own rules. The error is the reader's text.
base::Result<Saved, std::string> read_download_store(std::string_view text);

// The compact one-line text of the file. None when the folder or a job's
// folder is not valid UTF-8: such a path cannot be written as JSON.
std::optional<std::string> download_store_text(const std::filesystem::path& folder, std::uint32_t concurrent,
                                               std::span<const Job> jobs);

// The file's contents as the manager starts with them: the stored folder or
// `default_folder`, the stored concurrency or 2 clamped to 1..4, the jobs
// with "downloading" turned back into "queued". A file that exists but cannot
// be read counts as empty; it is first renamed aside (downloads.json.unreadable)
// and a warning is logged, so that the first save does not destroy the jobs
// it may still hold. Never fails.
StoreContents load_download_store(const std::filesystem::path& store_path, const std::filesystem::path& default_folder);

// Writes the file: the text goes to "<store>.tmp-…" (mode 0600), is flushed
// to the disk, and is renamed over the store, so a crash at any moment leaves
// the old or the new file. A failure (a full disk, say) leaves the old file
// whole and no temporary file; its text is the system's ("No space left on
// device"). The store's writer keeps the list and tries again.
base::Failure write_download_store(const std::filesystem::path& store_path, std::string_view text);
// The same for a whole list; nothing is written, and that is the failure,
// when `download_store_text` gives none.
base::Failure save_download_store(const std::filesystem::path& store_path, const std::filesystem::path& folder,
                                  std::uint32_t concurrent, std::span<const Job> jobs);

}  // namespace palomerine::core::downloads
