#include "core/src/now_playing/media_snapshot.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace palomerine::core::now_playing {
namespace {

// Never freed: player threads may publish while the process exits, or while
// the slot is emptied.
std::atomic<const MprisUpdater*> g_mpris_updater{nullptr};

struct Retired {
  std::mutex mutex;
  std::vector<const MprisUpdater*> updaters;
};

}  // namespace

bool set_mpris_updater(MprisUpdater updater) {
  auto* slot = new MprisUpdater(std::move(updater));
  const MprisUpdater* empty = nullptr;
  if (g_mpris_updater.compare_exchange_strong(empty, slot)) return true;
  delete slot;
  return false;
}

void clear_mpris_updater() {
  const MprisUpdater* old = g_mpris_updater.exchange(nullptr);
  if (!old) return;
  static auto& retired = *new Retired;
  std::lock_guard held(retired.mutex);
  retired.updaters.push_back(old);
}

const MprisUpdater* mpris_updater() { return g_mpris_updater.load(); }

std::chrono::nanoseconds media_time_from_ms(double ms) {
  using Rep = std::chrono::nanoseconds::rep;
  if (!(ms > 0)) return std::chrono::nanoseconds{0};
  const double ns = ms * 1e6;
  // The largest double below 2^63 is exactly representable; anything at or
  // above 2^63 saturates.
  if (ns >= 9223372036854775808.0) return std::chrono::nanoseconds{std::numeric_limits<Rep>::max()};
  return std::chrono::nanoseconds{static_cast<Rep>(std::llround(ns))};
}

std::int64_t media_time_whole_ms(std::chrono::nanoseconds time) { return time.count() / 1'000'000; }

std::int64_t media_time_whole_us(std::chrono::nanoseconds time) { return time.count() / 1'000; }

}  // namespace palomerine::core::now_playing
