// subtitle_index.h: the embedded-subtitle index of the playing file, built
// from the container's timing tables (Matroska cues, MP4 sample tables) on a
// "subtitle-index" thread, and the collector of the line ranges the page
// follows, shared by the index, the lines request and "mpv-events".
//
// player_subtitle_index and spawn_subtitle_index run on the main thread; the
// functions taking SubtitleIndexFields run on whichever thread holds the
// state's mutex.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/result.h"
#include "container/src/container_error.h"
#include "core/src/bridge/event_sink.h"
#include "core/src/bridge/outbound.h"
#include "core/src/embedded/subtitles/subtitle_index_state.h"

namespace palomerine::core::embedded {

class Player;

using IndexHeaders = std::vector<std::pair<std::string, std::string>>;
using FileSubtitleIndex = std::vector<std::vector<bridge::TimeRange>>;

// The budgets of one build: a slow or huge file costs at most this much.
inline constexpr std::uint64_t kIndexByteBudget = 25'165'824;
inline constexpr std::uint32_t kIndexRequestBudget = 16;
inline constexpr std::chrono::seconds kIndexDeadline{7};
inline constexpr std::chrono::seconds kIndexRequestTimeout{4};
inline constexpr std::chrono::seconds kIndexConnectTimeout{3};

// "player-subtitle-index": answers at once when there is nothing to build or
// the index is stored, else starts the build, which answers when it ends.
void player_subtitle_index(Player& player);

// Starts a build unless the file has an index or one is being built; the
// caller holds the state's mutex.
void spawn_subtitle_index(Player& player, SubtitleIndexState& state);
void spawn_subtitle_index(SubtitleIndexFields& fields, std::shared_ptr<SubtitleIndexState> state,
                          bridge::EventSink sink);

// The index of the file at `url`, one list per embedded subtitle track in the
// file's order; a failure is the reader's error. Blocks within the budgets.
base::Result<FileSubtitleIndex, container::ContainerError> read_subtitle_index(
    const std::string& url, const IndexHeaders& headers, std::chrono::steady_clock::time_point deadline);

// "player-subtitle-index" with the index keyed by the player's track ids, or
// tracks null when there is none or it does not match the player's tracks.
bridge::Outbound build_subtitle_index_event(const SubtitleIndexFields& fields);

// The stored ranges of the followed track, or nothing.
std::optional<std::vector<bridge::TimeRange>> lookup_subtitle_index(const SubtitleIndexFields& fields);

// "player-subtitle-lines" with the ranges not yet sent for the followed
// track, or nothing.
std::optional<bridge::Outbound> collect_subtitle_lines(SubtitleIndexFields& fields,
                                                       const std::vector<bridge::TimeRange>& ranges);

}  // namespace palomerine::core::embedded
