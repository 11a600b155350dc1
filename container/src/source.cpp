// source.cpp: open_source, source_read_at and source_clone: the window, the
// budgets, the counters and the one retry at the initial URL. The reads
// themselves are in source_file.cpp and source_http.cpp.
#include "container/src/source.h"

#include <algorithm>
#include <limits>

#include "base/src/ca_bundle.h"
#include "container/src/source_reads.h"

namespace palomerine::container {
namespace {

using base::Result;
using base::unexpected;
using Clock = std::chrono::steady_clock;

// Answers reads from the last fetched bytes when they cover the range, and otherwise from the file
// or the network. source_read_at clamps the range, tries the window, then checks cancellation and
// budgets before fetching; only a successful fetch changes the counters and the window. The HTTP
// agent that remote reads need is made in open_source or shared in source_clone. All state sits in
// the Source passed in, with no locking.
bool in_window(const Source& source, std::uint64_t offset, std::uint64_t len) {
  if (!source.window || offset < source.window_offset) return false;
  const std::uint64_t start = offset - source.window_offset;
  const std::uint64_t held = source.window->size();
  // Comparing with what is left avoids computing offset + len, which could overflow. With 100
  // bytes held from offset 1000, a read of 20 at 1090 has start 90 and only 10 left, so it is
  // fetched whole.
  return start <= held && len <= held - start;
}

// An unset budget sets no limit. With a byte budget of 1000 and 900 fetched, a read of 100 passes
// and one of 101 is refused. Testing bytes_fetched first keeps the subtraction from wrapping.
bool over_budget(const Source& source, std::uint64_t len) {
  const SourceOptions& options = source.options;
  if (options.request_budget && source.requests_made >= *options.request_budget) return true;
  // The asked length counts, not what would come back.
  if (options.byte_budget &&
      (source.bytes_fetched > *options.byte_budget ||
       len > *options.byte_budget - source.bytes_fetched)) {
    return true;
  }
  return options.deadline && Clock::now() >= *options.deadline;
}

// Any failure leads to the retry, unless the read already used the initial URL or was cancelled.
// If the retry fails too, its error is returned and the URL stays at the initial one for the next
// read.
Result<Bytes, ContainerError> read_remote(Source& source, std::uint64_t offset, std::uint64_t len) {
  auto first = fetch_range(source, offset, len);
  if (first.has_value() || source.url == source.initial_url || is_cancelled(source)) return first;
  // A redirect target may have expired (signed CDN addresses do); the initial
  // URL can lead to a fresh one.
  source.url = source.initial_url;
  return fetch_range(source, offset, len);
}

// For unsigned counters: a sum that would wrap stays at the maximum, since a counter back near
// zero would reopen a spent budget.
template <class T>
T saturating_add(T a, T b) {
  return a > std::numeric_limits<T>::max() - b ? std::numeric_limits<T>::max() : a + b;
}

}  // namespace

bool is_cancelled(const Source& source) { return source.options.cancel && source.options.cancel->load(); }

Result<Source, ContainerError> open_source(std::string_view location, SourceOptions options) {
  std::optional<std::string> trusted_pem;
  if (options.ca_bundle) {
    // Read before the location is looked at, so an unreadable bundle fails a local path as well.
    trusted_pem = base::read_ca_bundle(*options.ca_bundle);
    if (!trusted_pem) return unexpected(ContainerError::malformed("CA bundle"));
  }
  Source source;
  if (is_remote_location(location)) {
    // Must come before options is moved into the source below.
    auto agent = make_http_agent(options, std::move(trusted_pem));
    if (!agent.has_value()) return unexpected(std::move(agent).error());
    source.agent = std::move(agent).value();
  }
  source.options = std::move(options);
  source.url = std::string(location);
  source.initial_url = source.url;
  return source;
}

Result<Bytes, ContainerError> source_read_at(Source& source, std::uint64_t offset,
                                             std::uint64_t len) {
  if (source.known_size) {
    if (offset >= *source.known_size) return Bytes{};
    // The offset is below the known size here, so the subtraction cannot wrap: 200 bytes asked at
    // 900 of a 1000-byte file become 100.
    len = std::min(len, *source.known_size - offset);
  }
  // No file reaches past the last offset; keeps offset + len - 1 representable.
  len = std::min(len, std::numeric_limits<std::uint64_t>::max() - offset + (offset > 0 ? 1 : 0));
  // An empty range cannot be written in a Range header; nothing is asked.
  if (len == 0 && is_remote_location(source.url)) return Bytes{};
  // Tested ahead of cancellation and budgets, so bytes already held are still returned after
  // either would refuse a fetch.
  if (in_window(source, offset, len)) {
    const auto first = source.window->begin() + static_cast<std::ptrdiff_t>(offset - source.window_offset);
    return Bytes(first, first + static_cast<std::ptrdiff_t>(len));
  }
  if (is_cancelled(source)) return unexpected(ContainerError::http("cancelled"));
  if (over_budget(source, len)) return unexpected(ContainerError::budget_spent());

  const Clock::time_point start = Clock::now();
  Result<Bytes, ContainerError> read = is_remote_location(source.url)
                                           ? read_remote(source, offset, len)
                                           : read_local_file(source, offset, len);
  // A failed read leaves the counters and the old window as they were. A read that succeeds on its
  // retry counts as one request.
  if (!read.has_value()) return read;

  Bytes& bytes = read.value();
  source.requests_made = saturating_add<std::uint32_t>(source.requests_made, 1);
  source.bytes_fetched = saturating_add<std::uint64_t>(source.bytes_fetched, bytes.size());
  source.time_spent += std::max(Clock::now() - start, Clock::duration::zero());
  // Copied, not moved, because the same bytes are returned to the caller.
  source.window = bytes;
  source.window_offset = offset;
  return read;
}

// As the counters are not copied, the clone has the full request and byte budgets to itself, while
// the deadline is the same instant for both.
Result<Source, ContainerError> source_clone(const Source& source) {
  Source copy;
  if (source.agent) {
    auto agent = share_http_agent(*source.agent);
    if (!agent.has_value()) return unexpected(std::move(agent).error());
    copy.agent = std::move(agent).value();
  }
  copy.options = source.options;
  copy.known_size = source.known_size;
  copy.url = source.url;
  copy.initial_url = source.initial_url;
  return copy;
}

}  // namespace palomerine::container
