// inbound_downloads.cpp: the keys of a download job as the page sends it, the
// records of "download-add" that the downloads service also reads back from
// its stored list.
#include "base/src/json_decode.h"
#include "core/src/bridge/records_downloads.h"

namespace palomerine::core::bridge {
namespace {

using base::Failure;
using base::json_field;
using base::JsonField;
using base::JsonValue;
constexpr auto kRequired = base::JsonPresence::Required;
constexpr auto kDefault = base::JsonPresence::Default;

constexpr JsonField<DownloadFile> kDownloadFile[] = {
    json_field<&DownloadFile::url>("url", kRequired),
    json_field<&DownloadFile::path>("path", kRequired),
    json_field<&DownloadFile::kind>("kind", kRequired),
    json_field<&DownloadFile::headers>("headers", kDefault),
};

constexpr JsonField<DownloadText> kDownloadText[] = {
    json_field<&DownloadText::path>("path", kRequired),
    json_field<&DownloadText::text>("text", kRequired),
};

constexpr JsonField<DownloadJob> kDownloadJob[] = {
    json_field<&DownloadJob::id>("id", kRequired),
    json_field<&DownloadJob::title>("title", kRequired),
    json_field<&DownloadJob::files>("files", kRequired),
    json_field<&DownloadJob::texts>("texts", kDefault),
};

}  // namespace

Failure decode_json_value(const JsonValue& value, DownloadFile& out) {
  return base::decode_json_record(value, out, {"struct DownloadFile", kDownloadFile});
}

Failure decode_json_value(const JsonValue& value, DownloadText& out) {
  return base::decode_json_record(value, out, {"struct DownloadText", kDownloadText});
}

Failure decode_json_value(const JsonValue& value, DownloadJob& out) {
  return base::decode_json_record(value, out, {"struct DownloadJob", kDownloadJob});
}

base::Result<std::vector<DownloadJob>, std::string> deserialize_download_job(const JsonValue& value) {
  std::vector<DownloadJob> jobs;
  if (Failure failure = base::decode_json(value, jobs)) return base::unexpected(std::move(*failure));
  return jobs;
}

}  // namespace palomerine::core::bridge
