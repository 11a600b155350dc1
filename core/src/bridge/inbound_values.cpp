// inbound_values.cpp: the reader of a track choice, which has no rows of its
// own, and of a list of download jobs, which the downloads' fuzz tool reads
// apart from a request.
#include "base/src/json_decode.h"
#include "core/src/bridge/records_downloads.h"
#include "core/src/bridge/records_playback.h"

namespace palomerine::core::bridge {
namespace {

template <class T>
base::Result<T, std::string> read_value(const base::JsonValue& value) {
  T out{};
  if (base::Failure failure = base::decode_json(value, out)) return base::unexpected(std::move(*failure));
  return out;
}

}  // namespace

base::Failure decode_json_value(const base::JsonValue& value, TrackChoice& out) {
  if (value.is_null()) {
    out = TrackChoice{TrackChoice::Kind::Off, {}};
    return {};
  }
  const std::string* id = value.as_string();
  if (!id) return base::json_invalid_type(value, "a string");
  out = TrackChoice{TrackChoice::Kind::Track, *id};
  return {};
}

base::Result<std::vector<DownloadJob>, std::string> deserialize_download_job(const base::JsonValue& value) {
  return read_value<std::vector<DownloadJob>>(value);
}

}  // namespace palomerine::core::bridge
