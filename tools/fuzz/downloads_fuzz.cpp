// downloads_fuzz.cpp: libFuzzer target for the download records: the store
// file's reader and writer, the job-list reader of "download-add" and the
// path rule. Any bytes must give records or an error text, never a crash, a
// hang, a sanitizer report or a leak; what is read must write and read back
// the same, and a path that passes must stay below its folder. Built and run
// by scripts/fuzz.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/src/json_reader.h"
#include "core/src/bridge/records_downloads.h"
#include "core/src/downloads/download_paths.h"
#include "core/src/downloads/download_store.h"

namespace downloads = palomerine::core::downloads;

namespace {

void check_paths(const palomerine::core::bridge::DownloadJob& job) {
  auto check = [](const std::string& relative) {
    auto joined = downloads::join_download_path("/base", relative);
    if (!joined.has_value()) return;
    const std::filesystem::path& path = joined.value();
    if (!path.native().starts_with("/base/")) __builtin_trap();
    for (const auto& part : path) {
      if (part == ".." || part == ".") __builtin_trap();
    }
  };
  for (const auto& file : job.files) check(file.path);
  for (const auto& text : job.texts) check(text.path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto saved = downloads::read_download_store(text); saved.has_value()) {
    const auto& value = saved.value();
    const auto written = downloads::download_store_text(value.folder.value_or(""), value.concurrent.value_or(2),
                                                        value.jobs);
    if (!written) __builtin_trap();  // read from JSON, so valid UTF-8
    auto again = downloads::read_download_store(*written);
    if (!again.has_value() || again.value().jobs != value.jobs) __builtin_trap();
    for (const auto& job : value.jobs) check_paths(job.job);
  }
  if (auto json = palomerine::base::read_json(text); json.has_value()) {
    if (auto jobs = palomerine::core::bridge::deserialize_download_job(json.value()); jobs.has_value()) {
      for (const auto& job : jobs.value()) check_paths(job);
    }
  }
  return 0;
}
