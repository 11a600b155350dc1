// download_store_texts.h: `StoreTexts`, the fixed pieces of the jobs' store
// texts (download_store.h), written once per job and kept by the manager, so
// that neither a save nor the room check of an added job writes out the
// jobs already in the list again. Manager's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/src/downloads/download_job.h"
#include "core/src/downloads/download_store.h"

namespace palomerine::core::downloads {

class StoreTexts {
 public:
  // job_store_bytes of `job`, measured when it is first asked for.
  std::size_t most_bytes(const Job& job);
  // The most the whole list may come to take in the store, its frame included.
  std::size_t most_list_bytes(std::span<const Job> jobs);
  // The list as a save writes it; none when the folder or a job's folder is
  // not valid UTF-8 (no save can write such a path).
  std::optional<StoreSnapshot> snapshot(const std::filesystem::path& folder, std::uint32_t concurrent,
                                        std::span<const Job> jobs);
  // The job with this id has left the list; a job added later under the
  // same id is measured afresh.
  void forget(const std::string& id);

 private:
  struct Kept {
    std::shared_ptr<const std::string> fixed;
    std::size_t most_bytes = 0;
    bool folder_is_text = true;  // its folder is valid UTF-8
  };
  static Kept measure(const Job& job);
  const Kept& kept(const Job& job);
  // The kept pieces of a job of a list, `seen` holding the ids before it.
  Kept in_list(const Job& job, std::set<std::string_view>& seen);

  std::map<std::string, Kept> kept_;  // by job id
};

}  // namespace palomerine::core::downloads
