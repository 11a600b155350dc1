// reference_packets.h: what ffmpeg and ffprobe say about a test video's
// keyframes, to compare the thumbnail engine's index and packets with: the
// key packets' times, positions and sizes, and their bytes as ffmpeg's own
// stream copy (with a bitstream filter) writes them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/rig/fixtures.h"
#include "tests/rig/process.h"

namespace palomerine::thumbs::test {

using Bytes = std::vector<std::uint8_t>;

struct KeyPacket {
  std::uint64_t time_ms = 0;  // pts × 1000 × time base, rounded down
  std::int64_t pos = -1;
  std::uint64_t size = 0;
};

inline nlohmann::json run_json(const std::vector<std::string>& argv) {
  const auto run = rig::run_command(argv, std::chrono::seconds(60));
  if (!run.ok()) {
    ADD_FAILURE() << rig::describe_command(argv, run);
    return nullptr;
  }
  return nlohmann::json::parse(run.out, nullptr, false);
}

inline std::int64_t number_of(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) return std::stoll(value.get<std::string>());
  return -1;
}

// ffprobe's key packets of the first video stream, in decode order.
inline std::vector<KeyPacket> ffprobe_key_packets(const std::string& path) {
  const auto streams = run_json({"ffprobe", "-v", "error", "-select_streams", "v:0", "-of", "json",
                                 "-show_entries", "stream=time_base", path});
  const auto packets = run_json({"ffprobe", "-v", "error", "-select_streams", "v:0", "-of", "json",
                                 "-show_entries", "packet=pts,pos,size,flags", path});
  std::vector<KeyPacket> out;
  if (streams.is_discarded() || packets.is_discarded() || streams.is_null() || packets.is_null()) return out;
  const std::string base = streams["streams"][0]["time_base"].get<std::string>();
  const auto slash = base.find('/');
  const std::int64_t num = std::stoll(base.substr(0, slash));
  const std::int64_t den = std::stoll(base.substr(slash + 1));
  for (const auto& packet : packets["packets"]) {
    if (packet["flags"].get<std::string>().find('K') == std::string::npos) continue;
    const std::int64_t pts = std::max<std::int64_t>(number_of(packet["pts"]), 0);
    out.push_back(KeyPacket{static_cast<std::uint64_t>(pts * 1000 * num / den), number_of(packet["pos"]),
                            static_cast<std::uint64_t>(number_of(packet["size"]))});
  }
  return out;
}

// The key packets of the first video stream as ffmpeg copies them through
// `bsf` ("" for none), in decode order: the bytes of the "data" muxer cut at
// the sizes the "framecrc" muxer lists.
inline std::vector<Bytes> ffmpeg_key_packet_bytes(const std::string& path, const std::string& bsf) {
  const std::string raw = ::testing::TempDir() + "palomerine-packets-" + std::to_string(::getpid()) + ".bin";
  std::vector<std::string> common = {"ffmpeg", "-v", "error", "-y", "-i", path, "-map", "0:v:0", "-c", "copy"};
  if (!bsf.empty()) common.insert(common.end(), {"-bsf:v", bsf});
  auto data = common;
  data.insert(data.end(), {"-f", "data", raw});
  auto crc = common;
  crc.insert(crc.end(), {"-f", "framecrc", "-"});
  const auto data_run = rig::run_command(data, std::chrono::seconds(60));
  const auto crc_run = rig::run_command(crc, std::chrono::seconds(60));
  std::vector<Bytes> out;
  if (!data_run.ok() || !crc_run.ok()) {
    ADD_FAILURE() << rig::describe_command(data, data_run) << rig::describe_command(crc, crc_run);
    return out;
  }
  const std::string bytes = rig::read_file(raw);
  std::filesystem::remove(raw);
  std::istringstream lines(crc_run.out);
  std::string line;
  std::size_t pos = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    // stream, dts, pts, duration, size, crc[, F=flags][, S=side data...]: a
    // key packet has no F=.
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
    if (fields.size() < 6) continue;
    const std::size_t size = std::stoull(fields[4]);
    if (size > bytes.size() - pos) break;
    const bool key = std::none_of(fields.begin() + 6, fields.end(),
                                  [](const std::string& f) { return f.find("F=") != std::string::npos; });
    if (key) out.emplace_back(bytes.begin() + pos, bytes.begin() + pos + size);
    pos += size;
  }
  return out;
}

}  // namespace palomerine::thumbs::test
