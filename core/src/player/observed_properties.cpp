// observed_properties.cpp: the table of watched properties.
#include "core/src/player/observed_properties.h"

namespace palomerine::core::player {
namespace {

using mpv::PropertyKind;

constexpr ObservedProperty kObserved[] = {
    {0, "time-pos", PropertyKind::Double},
    {1, "duration", PropertyKind::Double},
    {2, "demuxer-cache-state", PropertyKind::Json},
    {3, "pause", PropertyKind::Flag},
    {4, "paused-for-cache", PropertyKind::Flag},
    {5, "seeking", PropertyKind::Flag},
    {6, "idle-active", PropertyKind::Flag},
    {7, "volume", PropertyKind::Double},
    {8, "volume-max", PropertyKind::Double},
    {9, "mute", PropertyKind::Flag},
    {10, "speed", PropertyKind::Double},
    {11, "aid", PropertyKind::String},
    {12, "sid", PropertyKind::String},
    {13, "track-list", PropertyKind::Json},
    {14, "chapter-list", PropertyKind::Json},
    {15, "fullscreen", PropertyKind::Flag},
    {1000, "audio-params", PropertyKind::Json},
    {kSecondaryTextReplyId, "secondary-sub-text/ass-full", PropertyKind::String},
    {1002, "video-params/gamma", PropertyKind::String},
    {1003, "video-params/primaries", PropertyKind::String},
    {1004, "video-params/aspect", PropertyKind::Double},
    {1005, "audio-spdif", PropertyKind::String},
    {1006, "sub-text", PropertyKind::String},
};
constexpr std::size_t kCoreRows = 16;

}  // namespace

std::span<const ObservedProperty> observed_properties() { return kObserved; }

std::span<const ObservedProperty> core_observed_properties() {
  return std::span<const ObservedProperty>(kObserved).first(kCoreRows);
}

}  // namespace palomerine::core::player
