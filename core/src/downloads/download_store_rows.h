// download_store_rows.h: the keys of `downloads.json`, one row each, from
// which the store is both read and written (base/src/json_rows.h). A stored
// job is one flat object: the page's `DownloadJob` (records_downloads.h)
// and then the fields the manager keeps. Included by the store's reader and
// writer and by their tests; constant tables, any thread.
#pragma once

#include "base/src/json_rows.h"
#include "core/src/bridge/records_downloads.h"
#include "core/src/bridge/row_words.h"
#include "core/src/downloads/download_store.h"

namespace palomerine::core::downloads {

constexpr auto json_rows(base::JsonOf<Job>) {
  using namespace bridge::row_words;
  // A stored job is always an object; the array form that the page may use is not taken here.
  return base::json_table<Job>("struct Job", base::JsonForm::Object,
                               base::json_flatten<&Job::job>(),
                               json_field<&Job::folder>("folder", kRequired),
                               json_field<&Job::state>("state", kRequired),
                               json_field<&Job::bytes>("bytes", kRequired),
                               json_field<&Job::total>("total", kOptional),
                               json_field<&Job::error>("error", kOptional),
                               // Absent in older stores, and so written only when there is something.
                               json_field<&Job::written>("written", kOptional, kIfSet));
}

constexpr auto json_rows(base::JsonOf<Saved>) {
  using namespace bridge::row_words;
  return base::json_table<Saved>("struct Saved", base::JsonForm::ObjectOrArray,
                                 json_field<&Saved::folder>("folder", kOptional),
                                 json_field<&Saved::concurrent>("concurrent", kOptional),
                                 json_field<&Saved::jobs>("jobs", base::JsonPresence::Required));
}

// A job's text is written in two pieces (download_store.h): the fixed one is
// its rows up to its folder, the changing one the rows after.
inline constexpr std::size_t kJobFixedRows = base::json_row_index<&Job::folder>() + 1;

// The store's jobs are written piece by piece into its last member.
inline constexpr std::size_t kSavedJobsRow = base::json_row_index<&Saved::jobs>();
static_assert(kSavedJobsRow + 1 == base::kJsonRowsOf<Saved>.size, "the jobs close the store");

}  // namespace palomerine::core::downloads
