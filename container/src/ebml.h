// ebml.h: the EBML building blocks of the Matroska reader: variable-length
// integers, element headers, the scan over an element's children, leaf values,
// and read_element, which fetches one whole element through a Source.
//
// Everything but read_element is a pure function over bytes. Damage inside a
// body is never an error here: a scan stops quietly and a lookup finds
// nothing. Any thread; read_element uses its Source exclusively for the call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/src/result.h"
#include "container/src/container_error.h"
#include "container/src/source.h"

namespace palomerine::container {

using ByteView = std::span<const std::uint8_t>;

// The size of an element whose header does not say where it ends (all value
// bits of the size field set).
inline constexpr std::uint64_t kUnknownSize = UINT64_MAX;

// The first read of read_element: enough for any element the reader looks
// into in one go, small enough to cost little when it lies inside the probe.
inline constexpr std::uint64_t kElementFirstRead = 65'536;

// A variable-length number at `pos` with its length marker cleared, the way
// sizes and block track numbers are written. All value bits set reads as the
// largest value (kUnknownSize). Nothing when the first byte is 0 or the field
// runs past the end.
struct Vint {
  std::uint64_t value;
  std::uint64_t length;
};
std::optional<Vint> decode_vint(ByteView bytes, std::uint64_t pos);

struct ElementHeader {
  // All bytes of the ID, marker included; an ID of 5 to 8 bytes keeps its
  // last four.
  std::uint32_t id;
  std::uint64_t size;           // kUnknownSize for the unknown-size marker
  std::uint64_t header_length;  // the ID and size fields
};

// The header starting at `pos`. Nothing when `pos` is at or past the end, a
// first byte of the ID or of the size is 0, a field runs past the end, or no
// byte follows the ID. The body is not checked against the end.
std::optional<ElementHeader> decode_element_header(ByteView bytes, std::uint64_t pos);

// Walks the children of a body in order. The walk stops quietly at the end
// and at the first child whose header does not decode, whose size is unknown
// or which ends past the body.
struct EbmlChild {
  std::uint32_t id;
  ByteView body;
  std::uint64_t offset;  // of the child's header inside the scanned body
};
class ChildScan {
 public:
  explicit ChildScan(ByteView body) : body_(body) {}
  std::optional<EbmlChild> next();

 private:
  ByteView body_;
  std::uint64_t pos_ = 0;
};

// The body of the first child with `id`; nothing when the scan stops first.
std::optional<ByteView> find_child_element(ByteView body, std::uint32_t id);

// Big-endian value of all body bytes; empty is 0, and of a body longer than 8
// bytes only the last 8 count.
std::uint64_t element_unsigned(ByteView body);
// A 4-byte body is an IEEE 754 single, an 8-byte body a double, both
// big-endian; any other length reads as 0.0.
double element_float(ByteView body);

// The unsigned value of the first child with `id`, or nothing.
std::optional<std::uint64_t> find_child_unsigned(ByteView body, std::uint32_t id);

struct EbmlElement {
  std::uint32_t id;
  Bytes body;
};

// The element whose header starts at absolute `offset`: a read of
// kElementFirstRead bytes, then one read of exactly the missing rest. When the
// file ends early the body is shorter than its size field says, without an
// error. Errors: the source's; "malformed element header"; "unsupported:
// unknown-size element"; a size above `max_size` gives "unsupported: element
// larger than N MiB" before any of the body is fetched past the first read,
// so a size field alone never decides how much is read or held.
base::Result<EbmlElement, ContainerError> read_element(Source& source, std::uint64_t offset,
                                                       std::uint64_t max_size);

// The error for an element above a reader's cap of `max_size` bytes.
ContainerError oversized_element(std::uint64_t max_size);

}  // namespace palomerine::container
