// records_downloads.h: a download job as the page sends it ("download-add"):
// `DownloadJob` with its `DownloadFile`s and `DownloadText`s. Read by the
// bridge, and by the downloads service for the job part of its stored list.
// Plain values; any thread.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.h"
#include "core/src/bridge/records_playback.h"

namespace palomerine::base {
struct JsonValue;
}

namespace palomerine::core::bridge {

enum class DownloadKind { Video, Subtitle, Image };
constexpr std::array<std::string_view, 3> kDownloadKindNames = {"video", "subtitle", "image"};
inline std::span<const std::string_view> json_enum_names(DownloadKind) { return kDownloadKindNames; }

struct DownloadFile {
  std::string url;
  std::string path;  // relative to the job's folder, "/" separated; checked by the service
  DownloadKind kind = DownloadKind::Video;
  HeaderMap headers;

  bool operator==(const DownloadFile&) const = default;
};

struct DownloadText {
  std::string path;
  std::string text;  // the whole contents of the file

  bool operator==(const DownloadText&) const = default;
};

struct DownloadJob {
  std::string id;
  std::string title;
  std::vector<DownloadFile> files;
  std::vector<DownloadText> texts;

  bool operator==(const DownloadJob&) const = default;
};

// Readers for base/src/json_decode.h.
base::Failure decode_json_value(const base::JsonValue& value, DownloadFile& out);
base::Failure decode_json_value(const base::JsonValue& value, DownloadText& out);
base::Failure decode_json_value(const base::JsonValue& value, DownloadJob& out);

// The "jobs" value of "download-add": an array of jobs, in the page's order.
// The first fault refuses the whole list.
base::Result<std::vector<DownloadJob>, std::string> deserialize_download_job(const base::JsonValue& value);

}  // namespace palomerine::core::bridge
