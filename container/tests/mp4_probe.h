// mp4_probe.h: opening MP4 videos the way the thumbnail engine does, and what
// ffprobe says about the same files, for the tests on ffmpeg-made videos.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "container/src/mp4.h"
#include "tests/rig/process.h"

namespace palomerine::container::mp4_test {

// The first 256 KiB, then the moov, its video track and the track's index.
inline base::Result<Mp4VideoTrack, ContainerError> open_mp4(Source& source) {
  auto probe = source_read_at(source, 0, 262'144);
  if (!probe.has_value()) return base::unexpected(probe.error());
  auto moov = find_moov(source);
  if (!moov.has_value()) return base::unexpected(moov.error());
  auto choice = select_video_track(moov.value());
  if (!choice.has_value()) return base::unexpected(choice.error());
  return read_moov(choice.value().track_id, choice.value().mdia, choice.value().edit_list);
}

inline base::Result<Mp4VideoTrack, ContainerError> open_mp4(const std::string& location) {
  auto source = open_source(location, {});
  if (!source.has_value()) return base::unexpected(source.error());
  return open_mp4(source.value());
}

struct Key {
  std::uint64_t time_ms, offset, size;
  friend bool operator==(const Key&, const Key&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Key& k) {
    return os << "{" << k.time_ms << " ms, @" << k.offset << ", " << k.size << " B}";
  }
};

inline std::vector<Key> keys_of(const Mp4VideoTrack& track) {
  std::vector<Key> keys;
  for (const auto& k : track.keyframes) keys.push_back({k.time_ms, k.offset, k.size.value_or(~0ull)});
  return keys;
}

// ffprobe writes some numbers as text.
inline std::uint64_t json_u64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_string()) return std::stoull(value.get<std::string>());
  ADD_FAILURE() << "not a count: " << value.dump();
  return 0;
}

// The hex dump ffprobe gives for data, 16 bytes a line:
// "00000000: 8100 0c00 0a0b 0000 0004 3cff bcda f900  ..........<.....".
inline Bytes hex_dump_bytes(const std::string& dump) {
  constexpr std::size_t kHexAt = 10, kHexWidth = 40;  // after "00000000: ", before the text column
  Bytes out;
  std::size_t start = 0;
  while (start < dump.size()) {
    std::size_t end = dump.find('\n', start);
    if (end == std::string::npos) end = dump.size();
    const std::string line = dump.substr(start, end - start);
    start = end + 1;
    if (line.size() <= kHexAt || line[8] != ':') continue;
    std::string hex;
    for (char c : line.substr(kHexAt, kHexWidth)) {
      if (c != ' ') hex += c;
    }
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
  }
  return out;
}

// `edit_list`: times as players show them, shifted by the track's edit list;
// else as stored.
inline nlohmann::json ffprobe_json(std::vector<std::string> args, const std::string& path, bool edit_list = false) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error", "-ignore_editlist", edit_list ? "0" : "1",
                                   "-select_streams", "v:0"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"-of", "json", path});
  const rig::CommandResult run = rig::run_command(argv, std::chrono::seconds(60));
  if (!run.ok()) {
    ADD_FAILURE() << rig::describe_command(argv, run);
    return {};
  }
  return nlohmann::json::parse(run.out, nullptr, false);
}

// What ffprobe reads from the video stream: the stream's fields as stored, the
// key packets' times as players show them (shifted by the edit list of a
// B-frame video, whose first picture shows at 0).
struct Probed {
  std::uint64_t timescale = 0;
  std::uint64_t duration_ts = 0;
  std::uint64_t width = 0, height = 0;
  Bytes extradata;
  std::vector<Key> key_packets;  // sorted by time
};

inline Probed ffprobe_video(const std::string& path) {
  Probed probed;
  const nlohmann::json streams =
      ffprobe_json({"-show_data", "-show_entries", "stream=time_base,duration_ts,width,height,extradata"}, path);
  if (!streams.contains("streams") || streams["streams"].empty()) {
    ADD_FAILURE() << "no video stream in " << path;
    return probed;
  }
  const nlohmann::json& stream = streams["streams"][0];
  const std::string time_base = stream.value("time_base", "1/0");
  probed.timescale = std::stoull(time_base.substr(time_base.find('/') + 1));
  probed.duration_ts = json_u64(stream["duration_ts"]);
  probed.width = json_u64(stream["width"]);
  probed.height = json_u64(stream["height"]);
  probed.extradata = hex_dump_bytes(stream.value("extradata", ""));

  const nlohmann::json packets = ffprobe_json({"-show_packets", "-show_entries", "packet=pts,pos,size,flags"}, path, true);
  for (const auto& packet : packets.value("packets", nlohmann::json::array())) {
    if (packet.value("flags", "").substr(0, 1) != "K") continue;
    const std::int64_t pts = packet["pts"].get<std::int64_t>();
    const std::uint64_t ms = pts < 0 ? 0 : static_cast<std::uint64_t>(pts) * 1000 / probed.timescale;
    probed.key_packets.push_back({ms, json_u64(packet["pos"]), json_u64(packet["size"])});
  }
  std::stable_sort(probed.key_packets.begin(), probed.key_packets.end(),
                   [](const Key& a, const Key& b) { return a.time_ms < b.time_ms; });
  return probed;
}

}  // namespace palomerine::container::mp4_test
