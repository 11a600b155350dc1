// download_store_read.cpp: the strict reader of `downloads.json`, a table per
// record over the JSON record reader the page's requests use.
#include "base/src/json_decode.h"
#include "base/src/json_reader.h"
#include "core/src/downloads/download_store.h"

namespace palomerine::core::downloads {
namespace {

using base::Failure;
using base::json_field;
using base::JsonField;
using base::JsonValue;
constexpr auto kRequired = base::JsonPresence::Required;
constexpr auto kOptional = base::JsonPresence::Optional;

// The stored folders are paths; JSON holds them as strings.
Failure read_job_folder(const JsonValue& value, Job& job) {
  std::string text;
  if (Failure failure = base::decode_json(value, text)) return failure;
  job.folder = std::move(text);
  return {};
}

Failure read_saved_folder(const JsonValue& value, Saved& saved) {
  std::optional<std::string> text;
  if (Failure failure = base::decode_json(value, text)) return failure;
  saved.folder.reset();
  if (text) saved.folder = std::move(*text);
  return {};
}

// The job's own fields; the `DownloadJob` part ("id", "title", "files",
// "texts") stands in the same object and is read by its own table.
constexpr JsonField<Job> kJob[] = {
    base::json_flatten<&Job::job>(),
    {"folder", kRequired, &read_job_folder},
    json_field<&Job::state>("state", kRequired),
    json_field<&Job::bytes>("bytes", kRequired),
    json_field<&Job::total>("total", kOptional),
    json_field<&Job::error>("error", kOptional),
    json_field<&Job::written>("written", kOptional),  // absent in older stores
};

constexpr JsonField<Saved> kSaved[] = {
    {"folder", kOptional, &read_saved_folder},
    json_field<&Saved::concurrent>("concurrent", kOptional),
    json_field<&Saved::jobs>("jobs", kRequired),
};

}  // namespace

// Found by the record reader for each element of "jobs". A stored job is
// always an object; the array form that the page may use is not taken here.
Failure decode_json_value(const JsonValue& value, Job& out) {
  constexpr std::string_view kExpected = "struct Job";
  if (!value.as_object()) return base::json_invalid_type(value, kExpected);
  return base::decode_json_record(value, out, {kExpected, kJob});
}

base::Result<Saved, std::string> read_download_store(std::string_view text) {
  auto value = base::read_json(text);
  if (!value.has_value()) return base::unexpected(base::json_error_text(value.error()));
  Saved saved;
  if (Failure failure = base::decode_json_record(value.value(), saved, {"struct Saved", kSaved})) {
    return base::unexpected(std::move(*failure));
  }
  return saved;
}

}  // namespace palomerine::core::downloads
