// download_store.cpp: writing `downloads.json`, and loading it at start-up.
#include "core/src/downloads/download_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/src/json_encode.h"
#include "base/src/log.h"
#include "base/src/number_text.h"
#include "base/src/os_error.h"
#include "base/src/owned.h"
#include "base/src/utf8.h"
#include "base/src/whole_file.h"
#include "core/src/downloads/download_store_rows.h"
#include "core/src/downloads/downloads_log.h"

namespace palomerine::core::downloads {

std::string job_fixed_text(const Job& job) {
  std::string text;
  base::JsonWriter w(text);
  w.begin_object();
  base::encode_json_members(w, job, 0, kJobFixedRows);
  return text;
}

std::string job_changing_text(const Job& job) {
  // It goes on the object the fixed piece leaves open, after its folder.
  std::string text = ",";
  base::JsonWriter w(text);
  base::encode_json_members(w, job, kJobFixedRows);
  w.end_object();
  return text;
}

namespace {

// Copies of unreadable stores kept beside the store, numbered after the first.
constexpr int kMaxAsideCopies = 10;

// The bytes of `path`, or the errno of the failure; EFBIG for a file larger
// than a store can be.
base::Result<std::string, int> read_store_bytes(const std::filesystem::path& path) {
  auto opened = base::open_regular_file(path, O_RDONLY);
  if (!opened.has_value()) return base::unexpected(opened.error());
  const base::UniqueFd fd = std::move(opened).value();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::unexpected(errno);
    if (n == 0) return bytes;
    if (static_cast<std::size_t>(n) > kMaxStoreBytes - bytes.size()) return base::unexpected(EFBIG);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// What made a store unreadable, for the log: the kind of fault without the
// value that caused it, since a found value may be a stored cookie.
std::string fault_without_values(const std::string& error) {
  for (std::string_view kind : {"invalid type", "invalid value", "unknown variant"}) {
    if (error.starts_with(kind)) return std::string(kind);
  }
  return error;
}

// Renames an unreadable store to "<store>.unreadable" (or "-2", "-3" ... when
// an older copy is there), never replacing a file. The new name, or none.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& store_path) {
  for (int n = 1; n <= kMaxAsideCopies; ++n) {
    std::filesystem::path aside = store_path;
    aside += ".unreadable";
    if (n > 1) aside += "-" + base::integer_text(n);
    if (::renameat2(AT_FDCWD, store_path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

void set_aside(const std::filesystem::path& store_path, const std::string& reason) {
  const std::optional<std::filesystem::path> aside = move_aside(store_path);
  LOG_WARN(kDownloadsLogTarget, "download list " + store_path.string() + " could not be read (" + reason + "); " +
                                    (aside ? "kept as " + aside->string() : std::string("it will be replaced")));
}

// Sets the member of a changing row of `longest` to the longest value it may
// come to hold in `job`. A changing row whose longest value is not said here
// stops the build.
template <auto Member>
void make_longest(Job& longest, const Job& job) {
  using Value = base::JsonValueOf<Member>;
  auto& value = longest.*Member;
  if constexpr (std::is_same_v<base::JsonRow<Member>, base::JsonRow<&Job::error>>) {
    value = std::string(kMaxStoredErrorBytes, '\x01');  // each written as \u0001
  } else if constexpr (std::is_same_v<base::JsonRow<Member>, base::JsonRow<&Job::written>>) {
    for (const DownloadFile& file : job.job.files) value.push_back(file.path);
    for (const DownloadText& text : job.job.texts) value.push_back(text.path);
  } else if constexpr (std::is_enum_v<Value>) {
    const auto& rows = base::EnumNamesOf<Value>::rows;
    value = std::max_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
              return a.name.size() < b.name.size();
            })->value;
  } else if constexpr (std::is_same_v<Value, std::uint64_t> || std::is_same_v<Value, std::optional<std::uint64_t>>) {
    value = UINT64_MAX;
  } else {
    static_assert(std::is_void_v<Value>, "say the longest value of this changing row of a stored job");
  }
}

}  // namespace

std::size_t job_store_bytes(const Job& job, std::size_t fixed_bytes) {
  using Rows = std::remove_cvref_t<decltype(base::kJsonRowsOf<Job>.rows)>;
  Job longest;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (make_longest<std::tuple_element_t<kJobFixedRows + I, Rows>::member>(longest, job), ...);
  }(std::make_index_sequence<std::tuple_size_v<Rows> - kJobFixedRows>{});
  return fixed_bytes + job_changing_text(longest).size() + 1;  // and the comma before the next job
}

std::string stored_error(std::string error) {
  error.resize(base::utf8_floor_boundary(error, kMaxStoredErrorBytes));
  return error;
}

std::optional<std::string> store_head_text(const std::filesystem::path& folder, std::uint32_t concurrent) {
  if (!base::is_valid_utf8(folder.native())) return std::nullopt;
  const Saved head{folder, concurrent, {}};
  std::string text;
  base::JsonWriter w(text);
  w.begin_object();
  base::encode_json_members(w, head, 0, kSavedJobsRow);
  w.key(base::json_row<&Saved::jobs>().key);
  w.begin_array();
  return text;
}

std::string store_snapshot_text(const StoreSnapshot& snapshot) {
  std::size_t size = snapshot.head.size() + 2;
  for (const auto& job : snapshot.jobs) size += job.fixed->size() + job.changing.size() + 1;
  std::string text;
  text.reserve(size);
  text += snapshot.head;
  for (std::size_t i = 0; i < snapshot.jobs.size(); ++i) {
    if (i > 0) text += ',';
    text += *snapshot.jobs[i].fixed;
    text += snapshot.jobs[i].changing;
  }
  text += "]}";
  return text;
}

StoreContents load_download_store(const std::filesystem::path& store_path,
                                  const std::filesystem::path& default_folder) {
  Saved saved;
  auto bytes = read_store_bytes(store_path);
  if (!bytes.has_value()) {
    if (bytes.error() != ENOENT && bytes.error() != ENOTDIR) set_aside(store_path, base::os_error_text(bytes.error()));
  } else if (!base::is_valid_utf8(bytes.value())) {
    set_aside(store_path, "not UTF-8");
  } else if (auto read = read_download_store(bytes.value()); !read.has_value()) {
    set_aside(store_path, fault_without_values(read.error()));
  } else {
    saved = std::move(read).value();
  }
  StoreContents contents;
  contents.folder = saved.folder ? std::move(*saved.folder) : default_folder;
  contents.concurrent = clamp_concurrent(saved.concurrent.value_or(kDefaultConcurrent));
  contents.jobs = std::move(saved.jobs);
  for (Job& job : contents.jobs) {
    if (job.state == DownloadState::Downloading) job.state = DownloadState::Queued;
  }
  return contents;
}

base::Failure write_download_store(const std::filesystem::path& store_path, std::string_view text) {
  // The jobs' request headers are for the owner only.
  return base::write_file_atomically(store_path, text, base::kPrivateFileMode);
}

base::Failure save_download_store(const std::filesystem::path& store_path, const std::filesystem::path& folder,
                                  std::uint32_t concurrent, std::span<const Job> jobs) {
  const std::optional<std::string> text = download_store_text(folder, concurrent, jobs);
  if (!text) return "a folder's name is not UTF-8";
  return write_download_store(store_path, *text);
}

}  // namespace palomerine::core::downloads
