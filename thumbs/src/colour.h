// colour.h: turning the sums of the box filter into the full-range 8-bit Y,
// Cb, Cr of a JFIF picture. SDR pictures take one 3 x 3 matrix; PQ, HLG and
// Dolby Vision pictures go through a 33 x 33 x 33 table built once per colour
// description (linear light, BT.2020 to BT.709 primaries, tone mapping to SDR,
// the sRGB curve, the JFIF matrix) and one trilinear lookup per pixel. Render
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "thumbs/src/dovi_reshape.h"

namespace palomerine::thumbs {

struct BoxScaler;

// FFmpeg's enumeration numbers; 0 and 2 mean unknown (0 for the range).
struct ColourDescription {
  std::int32_t matrix = 2;
  std::int32_t range = 0;
  std::int32_t transfer = 2;
  std::int32_t primaries = 2;
  friend bool operator==(const ColourDescription&, const ColourDescription&) = default;
};

enum class TransferKind { None, Pq, Hlg };

// Grid points per axis of the conversion table.
constexpr int kLutSize = 33;
constexpr std::size_t kLutEntries = std::size_t{kLutSize} * kLutSize * kLutSize;

struct ColourConverter {
  std::vector<std::uint8_t> lut;  // kLutEntries x (Y, Cb, Cr), z slowest; empty for SDR
  bool dovi = false;
  DoviNumbers dovi_numbers{};
  float kr = 0.2126f;
  float kb = 0.0722f;
  std::array<float, 9> m{};  // 255 x JFIF x (YCbCr to RGB), row-major
  bool full_range = false;
  bool bt2020 = false;  // the table converts BT.2020 primaries to BT.709
  TransferKind transfer = TransferKind::None;
};

// The picture's values where it has them, else the container's.
ColourDescription choose_colour_description(const BoxScaler& scaler, const ColourDescription& container);

// For a colour description; `pixel_height` picks BT.601 or BT.709 luma weights
// when neither the matrix nor the primaries say.
ColourConverter make_colour_converter(const ColourDescription& description, std::uint64_t pixel_height);

// Fills `converter.lut` from its other fields.
void build_lut(ColourConverter& converter);

// Luma in 0..1 and chroma centred on 0; returns Y, Cb, Cr bytes.
std::array<std::uint8_t, 3> lut_lookup(const std::vector<std::uint8_t>& lut, float a, float b, float c);

// The renderer's converter and what it was made for. Kind 0 is keyed by the
// colour description, kind 1 (Dolby Vision) by its 21 numbers.
struct ColourCache {
  std::variant<ColourDescription, DoviNumbers> key;
  ColourConverter converter;
};

// The converter for this keyframe: the cached one when its key matches, else a
// new one that replaces it. With a Dolby Vision record its numbers decide.
const ColourConverter& colour_setup(std::optional<ColourCache>& cache, const BoxScaler& scaler,
                                    const ColourDescription& container, std::uint64_t pixel_height,
                                    const DoviRecord* dovi);

// One Y, Cb, Cr triple per output pixel, row by row: out_width x out_height x 3
// bytes. A Dolby Vision record reshapes each pixel when the converter has a table.
std::vector<std::uint8_t> convert_sums(const BoxScaler& scaler, const ColourConverter& converter,
                                       const DoviRecord* dovi);

}  // namespace palomerine::thumbs
