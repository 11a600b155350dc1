// mp4_tables.h: the sample tables of an MP4 track, read from box bodies held
// in memory. Every table begins with version and flags, then an entry count
// at offset 4 and its entries at offset 8. Lists are sized by the bytes the
// body holds, never by the count alone. Used by read_moov; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/src/result.h"
#include "container/src/container_error.h"
#include "container/src/mp4_box.h"

namespace palomerine::container {

// Chunk offsets (stco 32-bit, co64 64-bit). A count that reaches past the
// body fails the whole table with "malformed sample tables".
base::Result<std::vector<std::uint64_t>, ContainerError> collect_stco(ByteView body);
base::Result<std::vector<std::uint64_t>, ContainerError> collect_co64(ByteView body);

// One run of chunks with the same number of samples, from `first_chunk`
// (1-based) on.
struct StscEntry {
  std::uint32_t first_chunk = 0;
  std::uint32_t samples_per_chunk = 0;
};
// Same failure rule; an entry fits when its first 8 of 12 bytes do.
base::Result<std::vector<StscEntry>, ContainerError> collect_stsc(ByteView body);

// The 0-based numbers of the sync samples. Entries past the body are left out,
// and so is 0, which names no sample.
std::vector<std::uint32_t> collect_stss(ByteView body);

// A stts or ctts run: `count` samples share `value` (a duration, or a
// composition offset read as signed).
struct SampleRun {
  std::uint32_t count = 0;
  std::uint32_t value = 0;
};
// Steps through the 8-byte runs of stts or ctts, skipping empty ones. Reads
// runs while they fit in the body; the entry count is not consulted.
class SampleRuns {
 public:
  explicit SampleRuns(ByteView body) : body_(body) {}
  // The next run whose count is not 0, or nothing when the body runs out.
  std::optional<SampleRun> next();

 private:
  ByteView body_;
  std::size_t offset_ = 8;
};

// One edit of an edit list (the elst body): its duration in movie units and
// the media time where it starts, -1 for an empty edit. Version 1 entries
// take 20 bytes with 64-bit fields, others 12. Nothing when entry `index`
// runs past the body.
struct EditEntry {
  std::uint64_t duration = 0;
  std::int64_t media_time = 0;
};
std::optional<EditEntry> edit_entry(ByteView elst, std::uint32_t index);

// Where the presentation of a track with an edit list of exactly one edit
// starts in its media: that edit's media time, by which players shift every
// time of the track (a B-frame video's first picture shows at 0, not after
// its decode delay). 0 without an edit list, for any other one, and for one
// that does not fit its body.
std::uint64_t single_edit_shift(std::optional<ByteView> elst);

}  // namespace palomerine::container
