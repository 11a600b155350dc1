// Cue points to lines. The picture rule chooses, by least cost, which cue
// points show a picture and which clear it: a picture that stays between
// 250 ms and 12 s until the next cue point is the usual case and costs
// nothing; two pictures in a row cost 1, two clears in a row 3.
#include "core/src/embedded/subtitles/subtitle_cue_lines.h"

#include <algorithm>
#include <limits>

namespace palomerine::core::embedded {
namespace {

std::uint64_t add_saturated(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

constexpr std::uint64_t kTextLineMs = 4000;
constexpr std::uint64_t kShortCueMs = 100;  // a clear, when at least 30 % of the cue points are this short
constexpr std::uint64_t kPictureMinMs = 250;
constexpr std::uint64_t kPictureMaxMs = 12'000;

}  // namespace

std::vector<CuePoint> track_cue_points(std::span<const container::CueEntry> cues, std::uint64_t number,
                                       const container::MkvTimeline& timeline) {
  std::vector<CuePoint> points;
  for (const container::CueEntry& cue : cues) {
    if (cue.track != number) continue;
    CuePoint point{container::timeline_ms(timeline, cue.time), std::nullopt};
    if (cue.duration) point.duration_ms = container::ticks_to_ms(*cue.duration, timeline.timestamp_scale);
    points.push_back(point);
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const CuePoint& a, const CuePoint& b) { return a.start_ms < b.start_ms; });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const CuePoint& a, const CuePoint& b) { return a.start_ms == b.start_ms; }),
               points.end());
  return points;
}

container::SubtitleLines text_cue_lines(std::span<const CuePoint> points) {
  container::SubtitleLines lines;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::uint64_t start = points[i].start_ms;
    std::uint64_t end;
    if (points[i].duration_ms) {
      end = add_saturated(start, *points[i].duration_ms);
    } else {
      end = add_saturated(start, kTextLineMs);
      if (i + 1 < points.size()) end = std::min(end, points[i + 1].start_ms);
    }
    if (end > start) lines.push_back({start, end});
  }
  return lines;
}

container::SubtitleLines bitmap_cue_lines(std::span<const CuePoint> points) {
  const std::size_t n = points.size();
  container::SubtitleLines lines;
  if (n == 0) return lines;
  const std::size_t short_points = static_cast<std::size_t>(std::count_if(
      points.begin(), points.end(), [](const CuePoint& p) { return p.duration_ms && *p.duration_ms <= kShortCueMs; }));
  if (short_points * 10 >= n * 3) {
    // Clears carry short durations: the pictures are the cue points with long ones.
    for (const CuePoint& p : points) {
      if (p.duration_ms && *p.duration_ms > kShortCueMs) lines.push_back({p.start_ms, add_saturated(p.start_ms, *p.duration_ms)});
    }
    return lines;
  }
  if (n == 1) return lines;

  auto cost = [&](std::size_t i) -> std::uint64_t {
    if (i + 1 >= n) return 0;
    const std::uint64_t gap = points[i + 1].start_ms - points[i].start_ms;  // sorted
    return gap >= kPictureMinMs && gap <= kPictureMaxMs ? 0 : 4;
  };
  // Costs stay below 8 per cue point, and n is bounded by the cue list's cap.
  std::vector<std::uint64_t> on(n), off(n);
  std::vector<bool> on_after_on(n), off_after_on(n);  // where each minimum came from
  on[0] = cost(0);
  off[0] = 3;
  for (std::size_t i = 1; i < n; ++i) {
    on_after_on[i] = on[i - 1] + 1 < off[i - 1];
    on[i] = cost(i) + std::min(on[i - 1] + 1, off[i - 1]);
    off_after_on[i] = on[i - 1] <= off[i - 1] + 3;
    off[i] = std::min(on[i - 1], off[i - 1] + 3);
  }
  std::vector<bool> shows(n);
  bool current = on[n - 1] < off[n - 1];
  for (std::size_t i = n - 1;; --i) {
    shows[i] = current;
    if (i == 0) break;
    current = current ? on_after_on[i] : off_after_on[i];
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (shows[i]) lines.push_back({points[i].start_ms, points[i + 1].start_ms});
  }
  return lines;
}

}  // namespace palomerine::core::embedded
