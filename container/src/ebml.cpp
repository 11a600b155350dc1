// ebml.cpp: variable-length integers, element headers, the child scan, leaf
// values and read_element.
#include "container/src/ebml.h"

#include <bit>
#include <cstring>
#include <limits>

#include "base/src/number_text.h"

namespace palomerine::container {
namespace {

using base::Result;
using base::unexpected;

// The big-endian number of `length` bytes at `pos`, marker bits included.
std::uint64_t big_endian(ByteView bytes, std::uint64_t pos, std::uint64_t length) {
  std::uint64_t value = 0;
  for (std::uint64_t i = 0; i < length; ++i) value = (value << 8) | bytes[pos + i];
  return value;
}

// The length of a variable-length integer from its first byte: the number of
// leading zero bits plus one, 1 to 8; 0 for a first byte of 0.
int vint_length(std::uint8_t first) { return first == 0 ? 0 : std::countl_zero(first) + 1; }

}  // namespace

std::optional<Vint> decode_vint(ByteView bytes, std::uint64_t pos) {
  if (pos >= bytes.size()) return std::nullopt;
  const auto length = static_cast<std::uint64_t>(vint_length(bytes[pos]));
  if (length == 0 || length > bytes.size() - pos) return std::nullopt;
  const std::uint64_t value_bits = 7 * length;  // 8 bits per byte less one marker bit
  const std::uint64_t mask = (std::uint64_t{1} << value_bits) - 1;
  const std::uint64_t value = big_endian(bytes, pos, length) & mask;
  return Vint{value == mask ? kUnknownSize : value, length};
}

std::optional<ElementHeader> decode_element_header(ByteView bytes, std::uint64_t pos) {
  if (pos >= bytes.size()) return std::nullopt;
  const auto id_length = static_cast<std::uint64_t>(vint_length(bytes[pos]));
  if (id_length == 0 || id_length > bytes.size() - pos) return std::nullopt;
  // Longer IDs than 4 bytes are not Matroska's; keeping the last four bytes
  // still lets the scan step over them.
  const auto id = static_cast<std::uint32_t>(big_endian(bytes, pos, id_length));
  const auto size = decode_vint(bytes, pos + id_length);
  if (!size) return std::nullopt;
  return ElementHeader{id, size->value, id_length + size->length};
}

std::optional<EbmlChild> ChildScan::next() {
  if (pos_ >= body_.size()) return std::nullopt;
  const auto header = decode_element_header(body_, pos_);
  if (!header || header->size == kUnknownSize) {
    pos_ = body_.size();
    return std::nullopt;
  }
  const std::uint64_t start = pos_ + header->header_length;
  if (header->size > body_.size() - start) {
    pos_ = body_.size();
    return std::nullopt;
  }
  EbmlChild child{header->id, body_.subspan(start, header->size), pos_};
  pos_ = start + header->size;
  return child;
}

std::optional<ByteView> find_child_element(ByteView body, std::uint32_t id) {
  ChildScan scan(body);
  while (auto child = scan.next()) {
    if (child->id == id) return child->body;
  }
  return std::nullopt;
}

std::uint64_t element_unsigned(ByteView body) {
  const std::uint64_t length = std::min<std::uint64_t>(body.size(), 8);
  return big_endian(body, body.size() - length, length);
}

double element_float(ByteView body) {
  if (body.size() == 4) {
    return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(big_endian(body, 0, 4))));
  }
  if (body.size() == 8) return std::bit_cast<double>(big_endian(body, 0, 8));
  return 0.0;
}

std::optional<std::uint64_t> find_child_unsigned(ByteView body, std::uint32_t id) {
  const auto child = find_child_element(body, id);
  if (!child) return std::nullopt;
  return element_unsigned(*child);
}

ContainerError oversized_element(std::uint64_t max_size) {
  return ContainerError::unsupported("element larger than " + base::integer_text(max_size >> 20) + " MiB");
}

Result<EbmlElement, ContainerError> read_element(Source& source, std::uint64_t offset,
                                                 std::uint64_t max_size) {
  auto first = source_read_at(source, offset, kElementFirstRead);
  if (!first.has_value()) return unexpected(std::move(first).error());
  const Bytes& got = first.value();
  const auto header = decode_element_header(got, 0);
  if (!header) return unexpected(ContainerError::malformed("element header"));
  if (header->size == kUnknownSize) return unexpected(ContainerError::unsupported("unknown-size element"));
  if (header->size > max_size) return unexpected(oversized_element(max_size));

  const std::uint64_t start = header->header_length;
  const std::uint64_t held = got.size() - start;
  if (header->size <= held) {
    return EbmlElement{header->id, Bytes(got.begin() + static_cast<std::ptrdiff_t>(start),
                                         got.begin() + static_cast<std::ptrdiff_t>(start + header->size))};
  }
  EbmlElement element{header->id, Bytes(got.begin() + static_cast<std::ptrdiff_t>(start), got.end())};
  // A read that ends at the last offset a file can have leaves nothing after it.
  if (got.size() > std::numeric_limits<std::uint64_t>::max() - offset) return element;
  auto rest = source_read_at(source, offset + got.size(), header->size - held);
  if (!rest.has_value()) return unexpected(std::move(rest).error());
  element.body.insert(element.body.end(), rest.value().begin(), rest.value().end());
  return element;
}

}  // namespace palomerine::container
