// inbound_downloads.cpp: the readers of a download job as the page sends it,
// the records of "download-add" that the downloads service also reads back
// from its stored list (the rows are in records_downloads_rows.h).
#include "base/src/json_decode.h"
#include "core/src/bridge/records_downloads_rows.h"

namespace palomerine::core::bridge {

using base::Failure;
using base::JsonValue;

Failure decode_json_value(const JsonValue& value, DownloadFile& out) { return base::decode_json_table(value, out); }
Failure decode_json_value(const JsonValue& value, DownloadText& out) { return base::decode_json_table(value, out); }
Failure decode_json_value(const JsonValue& value, DownloadJob& out) { return base::decode_json_table(value, out); }

base::Result<std::vector<DownloadJob>, std::string> deserialize_download_job(const JsonValue& value) {
  std::vector<DownloadJob> jobs;
  if (Failure failure = base::decode_json(value, jobs)) return base::unexpected(std::move(*failure));
  return jobs;
}

}  // namespace palomerine::core::bridge
