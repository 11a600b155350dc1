#include "container/src/mp4_keyframes.h"

#include <algorithm>
#include <string>

#include "base/src/number_text.h"

namespace palomerine::container {
namespace {

ContainerError bad_tables() { return ContainerError::malformed("sample tables"); }

// The running state of one walk; samples are numbered from 0 in decode order.
class SampleWalker {
 public:
  explicit SampleWalker(const SampleTables& tables)
      : tables_(tables), stts_(tables.stts), ctts_(tables.ctts.value_or(ByteView{})) {}

  base::Result<SampleWalk, ContainerError> run() {
    std::size_t stsc_at = 0;
    for (std::size_t i = 0; i < tables_.chunk_offsets.size(); ++i) {
      if (tables_.stsc.empty()) return base::unexpected(bad_tables());
      const std::uint64_t chunk_number = i + 1;
      // Each stsc entry holds from its first chunk until the next entry's.
      while (stsc_at + 1 < tables_.stsc.size() && tables_.stsc[stsc_at + 1].first_chunk <= chunk_number) {
        ++stsc_at;
      }
      const std::uint64_t in_chunk =
          std::min<std::uint64_t>(tables_.stsc[stsc_at].samples_per_chunk, tables_.sample_count - sample_);
      std::uint64_t position = tables_.chunk_offsets[i];
      for (std::uint64_t k = 0; k < in_chunk; ++k) {
        if (auto failure = step(position)) return base::unexpected(std::move(*failure));
      }
    }
    return SampleWalk{std::move(keyframes_), decode_};
  }

 private:
  // One sample at `position`, which moves past it.
  std::optional<ContainerError> step(std::uint64_t& position) {
    if (sample_ == kMaxSamples) {
      return ContainerError::unsupported("more than " + base::integer_text(kMaxSamples) + " samples");
    }
    if (stts_left_ == 0) {
      const auto run = stts_.next();
      if (!run) return bad_tables();
      stts_left_ = run->count;
      delta_ = run->value;
    }
    std::int64_t composition = 0;
    if (tables_.ctts) {
      if (ctts_left_ == 0) {
        const auto run = ctts_.next();
        if (!run) return bad_tables();
        ctts_left_ = run->count;
        ctts_offset_ = static_cast<std::int32_t>(run->value);
      }
      --ctts_left_;
      composition = ctts_offset_;
    }
    std::uint64_t size = tables_.sample_size;
    if (size == 0) {
      const std::uint64_t at = 12 + 4 * sample_;
      if (!fits(tables_.stsz, at, 4)) return bad_tables();
      size = be_u32(tables_.stsz, at);
    }
    if (is_sync()) {
      if (keyframes_.size() == kMaxKeyframes) {
        return ContainerError::unsupported("more than " + base::integer_text(kMaxKeyframes) + " keyframes");
      }
      // decode_ stays below 2^54 (kMaxSamples runs of at most 2^32), so the sum is exact.
      const __int128 time = static_cast<__int128>(decode_) + composition - tables_.shift;
      const std::uint64_t units = time < 0 ? 0 : static_cast<std::uint64_t>(time);
      keyframes_.push_back({std::nullopt, size, units_to_ms(units, tables_.timescale), position});
    }
    if (size > UINT64_MAX - position) return bad_tables();
    position += size;
    decode_ += delta_;
    --stts_left_;
    ++sample_;
    return std::nullopt;
  }

  // Sync numbers are consumed in order. Numbers below the current sample (a
  // repeat, or one out of order) are passed over: left waiting, they would
  // block every sync number after them.
  bool is_sync() {
    if (!tables_.sync) return true;
    const auto& sync = *tables_.sync;
    while (sync_at_ < sync.size() && sync[sync_at_] < sample_) ++sync_at_;
    if (sync_at_ == sync.size() || sync[sync_at_] != sample_) return false;
    ++sync_at_;
    return true;
  }

  const SampleTables& tables_;
  SampleRuns stts_;
  SampleRuns ctts_;
  std::uint64_t sample_ = 0;
  std::uint64_t decode_ = 0;  // sum of the stts deltas of the samples before
  std::uint32_t stts_left_ = 0;
  std::uint32_t delta_ = 0;
  std::uint32_t ctts_left_ = 0;
  std::int32_t ctts_offset_ = 0;
  std::size_t sync_at_ = 0;
  std::vector<KeyframeEntry> keyframes_;
};

}  // namespace

std::uint64_t units_to_ms(std::uint64_t units, std::uint64_t timescale) {
  const unsigned __int128 ms = static_cast<unsigned __int128>(units) * 1000 / timescale;
  return ms > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(ms);
}

base::Result<SampleWalk, ContainerError> walk_samples(const SampleTables& tables) {
  return SampleWalker(tables).run();
}

void sort_keyframes(std::vector<KeyframeEntry>& keyframes) {
  const auto by_time = [](const KeyframeEntry& a, const KeyframeEntry& b) { return a.time_ms < b.time_ms; };
  std::stable_sort(keyframes.begin(), keyframes.end(), by_time);
  const auto same_time = [](const KeyframeEntry& a, const KeyframeEntry& b) { return a.time_ms == b.time_ms; };
  keyframes.erase(std::unique(keyframes.begin(), keyframes.end(), same_time), keyframes.end());
}

}  // namespace palomerine::container
