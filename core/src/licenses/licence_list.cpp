// licence_list.cpp: collecting and merging the licence files.
#include "core/src/licenses/licence_list.h"

#include <map>
#include <utility>

#include "base/src/unicode_space.h"
#include "base/src/utf8.h"
#include "base/src/whole_file.h"
#include "core/src/licenses/licence_files.h"

namespace palomerine::core::licenses {
namespace {

namespace fs = std::filesystem;

// Bounds on what one request reads: the two lists and each licence text are
// small files (the longest common licence texts are tens of KiB); a file
// beyond these, or a pipe or device in its place, is not one of ours.
constexpr std::size_t kMaxListBytes = 16 << 20;
constexpr std::size_t kMaxTextBytes = 1 << 20;

// A name the index uses as a path part must stay inside its folder.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::string> read_text(const fs::path& path) {
  std::optional<std::string> text = base::read_small_file(path, kMaxTextBytes);
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  return std::string(base::trim_unicode_space(*text));
}

// The version of an index entry: its own pin, else the first pin by key.
std::optional<std::string> entry_version(const IndexEntry& entry) {
  std::string key = "v_" + entry.name;
  for (char& c : key) {
    if (c == '-') c = '_';
  }
  if (const auto found = entry.pins.find(key); found != entry.pins.end()) return found->second;
  if (!entry.pins.empty()) return entry.pins.begin()->second;
  return std::nullopt;
}

std::optional<LicenceList> index_batch(const fs::path& folder) {
  const fs::path root = folder / "licenses";
  std::optional<std::string> bytes = base::read_small_file(root / "index.json", kMaxListBytes);
  if (!bytes) return std::nullopt;
  std::optional<Index> index = parse_index(*bytes);
  if (!index) return std::nullopt;
  LicenceList batch;
  for (const IndexEntry& entry : index->libraries) {
    bridge::LicenceLibrary library{entry.name, entry_version(entry), std::nullopt, std::nullopt, {}};
    // An entry whose name or file names would lead out of its folder reads
    // nothing; it still shows.
    for (const std::string& file : entry.files) {
      if (!is_plain_name(entry.name) || !is_plain_name(file)) continue;
      std::optional<std::string> text = read_text(root / entry.name / file);
      if (!text) continue;
      library.texts.push_back(batch.texts.size());
      batch.texts.push_back(std::move(*text));
    }
    batch.libraries.push_back(std::move(library));
  }
  return batch;
}

std::optional<LicenceList> package_batch(const fs::path& folder, std::string_view registry) {
  std::optional<std::string> bytes = base::read_small_file(folder / "third-party-licenses.json", kMaxListBytes);
  if (!bytes) return std::nullopt;
  std::optional<About> about = parse_about(*bytes);
  if (!about) return std::nullopt;
  LicenceList batch;
  std::map<std::pair<std::string, std::string>, std::size_t> seen;
  for (AboutLicence& licence : about->licenses) {
    const std::uint64_t position = batch.texts.size();
    batch.texts.emplace_back(base::trim_unicode_space(licence.text));
    for (UsedBy& use : licence.used_by) {
      Crate& crate = use.crate;
      auto [found, added] = seen.try_emplace({crate.name, crate.version}, batch.libraries.size());
      if (added) {
        std::string url = crate.repository ? *crate.repository : std::string(registry) + "/crates/" + crate.name;
        batch.libraries.push_back({crate.name, crate.version, crate.license, std::move(url), {}});
      }
      batch.libraries[found->second].texts.push_back(position);
    }
  }
  return batch;
}

// Moves `batch` to the end of `list`, its text positions moved up by the
// texts `list` held before.
void append_licences(LicenceList& list, LicenceList batch) {
  const std::uint64_t offset = list.texts.size();
  for (std::string& text : batch.texts) list.texts.push_back(std::move(text));
  for (bridge::LicenceLibrary& library : batch.libraries) {
    for (std::uint64_t& position : library.texts) position += offset;
    list.libraries.push_back(std::move(library));
  }
}

}  // namespace

std::vector<fs::path> licence_folders(const std::optional<fs::path>& executable_folder,
                                      const std::vector<fs::path>& libmpv_candidates) {
  std::vector<fs::path> bases;
  if (executable_folder) bases.push_back(*executable_folder);
  for (const fs::path& candidate : libmpv_candidates) {
    if (candidate.empty() || candidate == candidate.root_path()) continue;
    bases.push_back(candidate.parent_path());
  }
  std::vector<fs::path> folders;
  for (const fs::path& base : bases) {
    folders.push_back(base / "../Resources");
    folders.push_back(base);
  }
  return folders;
}

LicenceList collect_licences(const std::vector<fs::path>& folders, std::string_view registry) {
  LicenceList list;
  for (const fs::path& folder : folders) {
    if (std::optional<LicenceList> batch = index_batch(folder)) {
      append_licences(list, std::move(*batch));
      break;
    }
  }
  for (const fs::path& folder : folders) {
    if (std::optional<LicenceList> batch = package_batch(folder, registry)) {
      append_licences(list, std::move(*batch));
      break;
    }
  }
  return list;
}

}  // namespace palomerine::core::licenses
