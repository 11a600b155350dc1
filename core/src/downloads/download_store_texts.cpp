// download_store_texts.cpp: the jobs' kept store texts, and the store's
// text of a list made from them.
#include "core/src/downloads/download_store_texts.h"

#include "base/src/utf8.h"

namespace palomerine::core::downloads {

StoreTexts::Kept StoreTexts::measure(const Job& job) {
  Kept piece;
  piece.fixed = std::make_shared<const std::string>(job_fixed_text(job));
  piece.most_bytes = job_store_bytes(job, piece.fixed->size());
  piece.folder_is_text = base::is_valid_utf8(job.folder.native());
  return piece;
}

const StoreTexts::Kept& StoreTexts::kept(const Job& job) {
  auto [it, fresh] = kept_.try_emplace(job.job.id);
  if (fresh) it->second = measure(job);
  return it->second;
}

StoreTexts::Kept StoreTexts::in_list(const Job& job, std::set<std::string_view>& seen) {
  // Ids are unique in a list the manager made; a stored list may repeat one,
  // and then each job after the first is measured on its own.
  if (!seen.insert(job.job.id).second) return measure(job);
  return kept(job);
}

std::size_t StoreTexts::most_bytes(const Job& job) { return kept(job).most_bytes; }

std::size_t StoreTexts::most_list_bytes(std::span<const Job> jobs) {
  std::size_t bytes = kStoreFrameBytes;
  std::set<std::string_view> seen;
  for (const Job& job : jobs) bytes += in_list(job, seen).most_bytes;
  return bytes;
}

std::optional<StoreSnapshot> StoreTexts::snapshot(const std::filesystem::path& folder, std::uint32_t concurrent,
                                                  std::span<const Job> jobs) {
  std::optional<std::string> head = store_head_text(folder, concurrent);
  if (!head) return std::nullopt;
  StoreSnapshot snapshot{std::move(*head), {}};
  snapshot.jobs.reserve(jobs.size());
  std::set<std::string_view> seen;
  for (const Job& job : jobs) {
    Kept piece = in_list(job, seen);
    if (!piece.folder_is_text) return std::nullopt;
    snapshot.jobs.push_back({std::move(piece.fixed), job_changing_text(job)});
  }
  return snapshot;
}

void StoreTexts::forget(const std::string& id) { kept_.erase(id); }

std::optional<std::string> download_store_text(const std::filesystem::path& folder, std::uint32_t concurrent,
                                               std::span<const Job> jobs) {
  StoreTexts texts;
  std::optional<StoreSnapshot> snapshot = texts.snapshot(folder, concurrent, jobs);
  if (!snapshot) return std::nullopt;
  return store_snapshot_text(*snapshot);
}

}  // namespace palomerine::core::downloads
