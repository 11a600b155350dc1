// Fuzz target of the Dolby Vision RPU reader. An input is tried twice: as a
// keyframe of its own (start codes, RPU units and all, mostly refused at the
// CRC), and as the body of one RPU unit that gets a correct CRC, trailing
// byte and emulation prevention, so the fields behind the CRC are reached.
// Whatever record comes out reshapes a few pixels. Any outcome but a crash, a
// hang or a leak is fine.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "thumbs/src/dovi_rpu.h"
#include "thumbs/src/nal_units.h"

namespace {

using namespace palomerine::thumbs;

// 00 00 00 01, the unit header, the prefix, `body`, its CRC and 80, escaped.
std::vector<std::uint8_t> rpu_keyframe(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> body(data, data + size);
  const std::uint32_t crc = crc32_mpeg2(body);
  std::vector<std::uint8_t> rpu{0x19};
  rpu.insert(rpu.end(), body.begin(), body.end());
  for (int i = 3; i >= 0; --i) rpu.push_back(std::uint8_t(crc >> (8 * i)));
  rpu.push_back(0x80);
  std::vector<std::uint8_t> out{0, 0, 0, 1, 0x7C, 0x01};
  const std::vector<std::uint8_t> escaped = escape_nal(rpu);
  out.insert(out.end(), escaped.begin(), escaped.end());
  return out;
}

void use(const std::optional<DoviRecord>& record) {
  if (!record || !record->curves) return;
  for (float v : {0.0f, 0.25f, 0.5f, 1.0f}) (void)apply_dovi_reshaping(*record->curves, v, 1 - v, v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<DoviRecord> raw = read_rpu(std::span(data, size), nullptr);
  use(raw);
  const std::vector<std::uint8_t> keyframe = rpu_keyframe(data, size);
  const std::optional<DoviRecord> first = read_rpu(keyframe, nullptr);
  use(first);
  if (first) use(read_rpu(keyframe, &*first));
  return 0;
}
