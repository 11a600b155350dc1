// dovi_reshape.h: the reshaping curves of a Dolby Vision profile 5 video and
// `DoviRecord`, what the renderer keeps of the video's last usable RPU. Each
// component is cut at pivot values into pieces; a piece is a polynomial in the
// component's own value or a multivariate multiple regression (MMR) of all
// three components. Curves are built on the render thread when an RPU is read
// and then shared read-only between records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace palomerine::thumbs {

struct CurvePiece {
  enum class Kind { Polynomial, Mmr };
  Kind kind = Kind::Polynomial;
  std::array<float, 3> poly{};   // c0, c1, c2 of a polynomial piece
  std::uint32_t order = 0;       // 1 to 3 for an MMR piece
  std::array<float, 21> mmr{};   // 7 coefficients per order, order 1 first
  float constant = 0;            // of an MMR piece
};

struct ComponentCurve {
  std::vector<float> inner_pivots;  // between the pieces, ascending
  std::vector<CurvePiece> pieces;   // one more than inner_pivots
  float lowest = 0;                 // the component's result is clamped to these
  float highest = 1;
};

struct ReshapingCurves {
  ComponentCurve components[3];     // Y, Cb, Cr
  std::uint32_t max_mmr_order = 0;  // the highest MMR order of any piece, 0 to 3
};

// The 21 colour numbers: 0-8 the matrix from the reshaped signal to PQ-coded
// LMS (row by row), 9-11 offsets subtracted from the signal first, 12-20 the
// matrix from linear LMS to linear RGB.
using DoviNumbers = std::array<float, 21>;

struct DoviRecord {
  std::shared_ptr<const ReshapingCurves> curves;
  DoviNumbers numbers{};
};

// Reshapes one pixel: luma and chroma each the box average over 2^d - 1, so
// 0 to 1. The result's chroma is still centred on 0.5.
std::array<float, 3> apply_dovi_reshaping(const ReshapingCurves& curves, float y, float cb, float cr);

}  // namespace palomerine::thumbs
