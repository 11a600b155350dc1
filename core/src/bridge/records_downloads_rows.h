// records_downloads_rows.h: the JSON form of a download job, one row per key:
// how the page sends it ("download-add") and how the downloads service keeps
// it in its stored list, read and written from these rows
// (base/src/json_rows.h). Included by the files that read or write these
// records; constant tables, any thread.
#pragma once

#include "base/src/json_rows.h"
#include "core/src/bridge/records_downloads.h"

namespace palomerine::core::bridge {

constexpr auto json_rows(base::JsonOf<DownloadFile>) {
  using base::json_field;
  constexpr auto kRequired = base::JsonPresence::Required;
  constexpr auto kDefault = base::JsonPresence::Default;
  return base::json_table<DownloadFile>(
      "struct DownloadFile", base::JsonForm::ObjectOrArray,
      json_field<&DownloadFile::url>("url", kRequired),
      json_field<&DownloadFile::path>("path", kRequired),
      json_field<&DownloadFile::kind>("kind", kRequired),
      json_field<&DownloadFile::headers>("headers", kDefault, base::JsonWritten::IfSet));
}

constexpr auto json_rows(base::JsonOf<DownloadText>) {
  using base::json_field;
  constexpr auto kRequired = base::JsonPresence::Required;
  return base::json_table<DownloadText>(
      "struct DownloadText", base::JsonForm::ObjectOrArray,
      json_field<&DownloadText::path>("path", kRequired),
      json_field<&DownloadText::text>("text", kRequired));
}

constexpr auto json_rows(base::JsonOf<DownloadJob>) {
  using base::json_field;
  constexpr auto kRequired = base::JsonPresence::Required;
  constexpr auto kDefault = base::JsonPresence::Default;
  return base::json_table<DownloadJob>(
      "struct DownloadJob", base::JsonForm::ObjectOrArray,
      json_field<&DownloadJob::id>("id", kRequired),
      json_field<&DownloadJob::title>("title", kRequired),
      json_field<&DownloadJob::files>("files", kRequired),
      // Written even when empty: the stored list has always carried it.
      json_field<&DownloadJob::texts>("texts", kDefault));
}

}  // namespace palomerine::core::bridge
