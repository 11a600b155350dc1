// licence_files.h: the two licence files that ship beside the program. The
// library index, "licenses/index.json", lists libraries with the names of
// their licence text files (kept in "licenses/<name>/"); the package list,
// "third-party-licenses.json", lists licence texts with the packages that use
// them. Each file is read whole and strictly: a record is a JSON object (or
// an array of its field values in declared order), unknown keys are skipped,
// a repeated or missing required key, a value of another type, trailing text
// or a byte-order mark rejects the whole file. Pure functions; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomerine::core::licenses {

struct IndexEntry {
  std::string name;                          // the library, and its folder under "licenses"
  std::map<std::string, std::string> pins;   // version pins; a repeated key keeps the last
  std::vector<std::string> files;            // its licence text files, in display order
};

struct Index {
  std::vector<IndexEntry> libraries;
};

struct Crate {
  std::string name;
  std::string version;
  std::optional<std::string> license;
  std::optional<std::string> repository;
};

struct UsedBy {
  Crate crate;
};

struct AboutLicence {
  std::string text;
  std::vector<UsedBy> used_by;
};

struct About {
  std::vector<AboutLicence> licenses;
};

// The file's record, or none when the text breaks any rule.
std::optional<Index> parse_index(std::string_view text);
std::optional<About> parse_about(std::string_view text);

}  // namespace palomerine::core::licenses
