// licence_files.h: the two licence files that ship beside the program. The
// library index, "licenses/index.json", lists libraries with the names of
// their licence text files (kept in "licenses/<name>/"); the package list,
// "third-party-licenses.json", lists licence texts with the packages that use
// them. Each file is read whole and strictly: a record is a JSON object (or
// an array of its field values in declared order), unknown keys are skipped,
// a repeated or missing required key, a value of another type, trailing text
// or a byte-order mark rejects the whole file. Each record's keys are its
// rows (base/src/json_rows.h). Pure functions; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json_rows.h"
#include "core/src/bridge/row_words.h"

namespace palomerine::core::licenses {

using namespace bridge::row_words;

struct IndexEntry {
  std::string name;                          // the library, and its folder under "licenses"
  std::map<std::string, std::string> pins;   // version pins; a repeated key keeps the last
  std::vector<std::string> files;            // its licence text files, in display order
};

constexpr auto json_rows(base::JsonOf<IndexEntry>) {
  return base::json_table<IndexEntry>("struct IndexEntry", kObjectOrArray,
                                      json_field<&IndexEntry::name>("name", kRequired),
                                      json_field<&IndexEntry::pins>("pins", kOptional),
                                      json_field<&IndexEntry::files>("files", kRequired));
}

struct Index {
  std::vector<IndexEntry> libraries;
};

constexpr auto json_rows(base::JsonOf<Index>) {
  return base::json_table<Index>("struct Index", kObjectOrArray, json_field<&Index::libraries>("libraries", kRequired));
}

struct Crate {
  std::string name;
  std::string version;
  std::optional<std::string> license;
  std::optional<std::string> repository;
};

constexpr auto json_rows(base::JsonOf<Crate>) {
  return base::json_table<Crate>("struct Crate", kObjectOrArray, json_field<&Crate::name>("name", kRequired),
                                 json_field<&Crate::version>("version", kRequired),
                                 json_field<&Crate::license>("license", kOptional),
                                 json_field<&Crate::repository>("repository", kOptional));
}

struct UsedBy {
  Crate crate;
};

constexpr auto json_rows(base::JsonOf<UsedBy>) {
  return base::json_table<UsedBy>("struct UsedBy", kObjectOrArray, json_field<&UsedBy::crate>("crate", kRequired));
}

struct AboutLicence {
  std::string text;
  std::vector<UsedBy> used_by;
};

constexpr auto json_rows(base::JsonOf<AboutLicence>) {
  return base::json_table<AboutLicence>("struct AboutLicence", kObjectOrArray,
                                        json_field<&AboutLicence::text>("text", kRequired),
                                        json_field<&AboutLicence::used_by>("used_by", kRequired));
}

struct About {
  std::vector<AboutLicence> licenses;
};

constexpr auto json_rows(base::JsonOf<About>) {
  return base::json_table<About>("struct About", kObjectOrArray, json_field<&About::licenses>("licenses", kRequired));
}

// The file's record, or none when the text breaks any rule.
std::optional<Index> parse_index(std::string_view text);
std::optional<About> parse_about(std::string_view text);

}  // namespace palomerine::core::licenses
