// mkv_files.h: what the Matroska tests do with whole files: the block at a
// cue, a run of every reader over a file (for damaged ones), and the views of
// ffprobe and mkvmerge on the same file as JSON.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "container/src/ebml.h"
#include "container/src/mkv_cues.h"
#include "container/src/mkv_layout.h"
#include "tests/rig/process.h"

namespace palomerine::container::test {

// The frame at a cue: the block at the cue's relative position inside the
// Cluster's body (its first child without one). Blocks near the Cluster's
// start come out of the read of its header; farther ones cost a read of
// their own.
inline base::Result<Bytes, ContainerError> read_block_at_cue(Source& source, const MkvTrack& track,
                                                             const CueEntry& cue) {
  auto buffer = source_read_at(source, cue.cluster_position, kElementFirstRead);
  if (!buffer.has_value()) return base::unexpected(std::move(buffer).error());
  const auto cluster = decode_element_header(buffer.value(), 0);
  if (!cluster) return base::unexpected(ContainerError::malformed("cluster"));
  const std::uint64_t relative = cue.relative_position.value_or(0);
  if (relative > UINT64_MAX - cluster->header_length - cue.cluster_position) {
    return base::unexpected(ContainerError::malformed("cluster"));
  }
  const std::uint64_t position = cluster->header_length + relative;
  if (position < buffer.value().size()) {
    return read_mkv_block(track, source, cue.cluster_position, std::move(buffer).value(), position);
  }
  auto near = source_read_at(source, cue.cluster_position + position, kElementFirstRead);
  if (!near.has_value()) return base::unexpected(std::move(near).error());
  return read_mkv_block(track, source, cue.cluster_position + position, std::move(near).value(), 0);
}

// Every reader over the file at `path`, as far as each one gets. What a
// damaged file must do is end in values or errors: never a crash or a hang.
// Returns how many frames were read.
inline std::size_t read_everything(const std::string& path) {
  auto source = open_source(path, {});
  if (!source.has_value()) return 0;
  auto layout = open_mkv(source.value());
  if (!layout.has_value()) return 0;
  auto cues = read_mkv_cues(layout.value(), source.value());
  if (!cues.has_value()) return 0;
  std::size_t frames = 0;
  std::size_t tried = 0;
  for (const CueEntry& cue : cues.value()) {
    for (const MkvTrack& track : layout.value().tracks) {
      if (track.number != cue.track) continue;
      if (++tried > 64) return frames;
      if (read_block_at_cue(source.value(), track, cue).has_value()) ++frames;
      break;
    }
  }
  return frames;
}

// The JSON a tool prints about `path`; null (and a test failure) when it fails.
inline nlohmann::json tool_json(std::vector<std::string> argv) {
  const rig::CommandResult run = rig::run_command(argv, std::chrono::seconds(60));
  if (!run.ok()) {
    ADD_FAILURE() << rig::describe_command(argv, run);
    return nullptr;
  }
  auto json = nlohmann::json::parse(run.out, nullptr, false);
  if (json.is_discarded()) {
    ADD_FAILURE() << "not JSON: " << argv[0];
    return nullptr;
  }
  return json;
}

inline nlohmann::json ffprobe_streams(const std::string& path) {
  return tool_json({"ffprobe", "-v", "error", "-of", "json", "-show_format", "-show_streams", path});
}

inline nlohmann::json ffprobe_packets(const std::string& path) {
  return tool_json({"ffprobe", "-v", "error", "-of", "json", "-show_entries",
                    "packet=stream_index,pts,size,flags", path});
}

inline nlohmann::json mkvmerge_identify(const std::string& path) { return tool_json({"mkvmerge", "-J", path}); }

// ffprobe writes some numbers as text.
inline std::uint64_t json_u64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, value.get<std::int64_t>()));
  }
  std::uint64_t number = 0;
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::from_chars(text.data(), text.data() + text.size(), number);
  }
  return number;
}

}  // namespace palomerine::container::test
