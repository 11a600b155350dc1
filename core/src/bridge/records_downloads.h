// records_downloads.h: a download job as the page sends it ("download-add"):
// `DownloadJob` with its `DownloadFile`s and `DownloadText`s, and their JSON
// rows. Read by the bridge; read and written from the same rows by the
// downloads service for the job part of its stored list. Plain values; any
// thread.
#pragma once

#include <string>
#include <vector>

#include "base/src/enum_names.h"
#include "base/src/result.h"
#include "core/src/bridge/records_playback.h"
#include "core/src/bridge/row_words.h"

namespace palomerine::base {
struct JsonValue;
}

namespace palomerine::core::bridge {

enum class DownloadKind { Video, Subtitle, Image };
constexpr auto enum_names(base::EnumOf<DownloadKind>) {
  return base::enum_rows<DownloadKind>(
      {{DownloadKind::Video, "video"}, {DownloadKind::Subtitle, "subtitle"}, {DownloadKind::Image, "image"}});
}

struct DownloadFile {
  std::string url;
  std::string path;  // relative to the job's folder, "/" separated; checked by the service
  DownloadKind kind = DownloadKind::Video;
  HeaderMap headers;

  bool operator==(const DownloadFile&) const = default;
};

constexpr auto json_rows(base::JsonOf<DownloadFile>) {
  return json_table<DownloadFile>("struct DownloadFile", kObjectOrArray,
                                  json_field<&DownloadFile::url>("url", kRequired),
                                  json_field<&DownloadFile::path>("path", kRequired),
                                  json_field<&DownloadFile::kind>("kind", kRequired),
                                  json_field<&DownloadFile::headers>("headers", kDefault, base::JsonWritten::IfSet));
}

struct DownloadText {
  std::string path;
  std::string text;  // the whole contents of the file

  bool operator==(const DownloadText&) const = default;
};

constexpr auto json_rows(base::JsonOf<DownloadText>) {
  return json_table<DownloadText>("struct DownloadText", kObjectOrArray,
                                  json_field<&DownloadText::path>("path", kRequired),
                                  json_field<&DownloadText::text>("text", kRequired));
}

struct DownloadJob {
  std::string id;
  std::string title;
  std::vector<DownloadFile> files;
  std::vector<DownloadText> texts;

  bool operator==(const DownloadJob&) const = default;
};

constexpr auto json_rows(base::JsonOf<DownloadJob>) {
  return json_table<DownloadJob>("struct DownloadJob", kObjectOrArray,
                                 json_field<&DownloadJob::id>("id", kRequired),
                                 json_field<&DownloadJob::title>("title", kRequired),
                                 json_field<&DownloadJob::files>("files", kRequired),
                                 // Written even when empty: the stored list has always carried it.
                                 json_field<&DownloadJob::texts>("texts", kDefault));
}

// The "jobs" value of "download-add": an array of jobs, in the page's order.
// The first fault refuses the whole list.
base::Result<std::vector<DownloadJob>, std::string> deserialize_download_job(const base::JsonValue& value);

}  // namespace palomerine::core::bridge
