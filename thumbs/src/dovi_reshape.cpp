// dovi_reshape.cpp: applying the reshaping curves to one pixel.
#include "thumbs/src/dovi_reshape.h"

#include <algorithm>
#include <cmath>

#include "thumbs/src/pixel_math.h"

namespace palomerine::thumbs {
namespace {

float eval_piece(const CurvePiece& piece, float v, const std::array<float, 21>& terms) {
  // Horner form of c0 + c1 * v + c2 * v^2; an MMR piece ignores v and works from the shared terms
  // instead.
  if (piece.kind == CurvePiece::Kind::Polynomial) return (piece.poly[2] * v + piece.poly[1]) * v + piece.poly[0];
  float value = piece.constant;
  for (std::uint32_t i = 0; i < piece.order * 7; ++i) value += piece.mmr[i] * terms[i];
  return value;
}

}  // namespace

std::array<float, 3> apply_dovi_reshaping(const ReshapingCurves& curves, float y, float cb, float cr) {
  y = clamp_unit(y);
  cb = clamp_unit(cb);
  cr = clamp_unit(cr);
  // The MMR terms and, as far as some piece needs them, their squares and cubes.
  std::array<float, 21> terms{};
  const float base[7] = {y, cb, cr, y * cb, y * cr, cb * cr, y * cb * cr};
  for (int j = 0; j < 7; ++j) {
    terms[j] = base[j];
    // Terms above max_mmr_order stay 0, so that field must be at least the order of every piece,
    // or eval_piece would drop the higher-order part. The squares come first because the cubes are
    // built from them.
    if (curves.max_mmr_order >= 2) terms[7 + j] = base[j] * base[j];
    if (curves.max_mmr_order >= 3) terms[14 + j] = terms[7 + j] * base[j];
  }
  const float values[3] = {y, cb, cr};
  std::array<float, 3> out{};
  for (int c = 0; c < 3; ++c) {
    const ComponentCurve& curve = curves.components[c];
    const float v = values[c];
    // A value equal to a pivot belongs to the piece above it: with inner pivots 0.25 and 0.5, v =
    // 0.5 selects piece 2.
    std::size_t piece = 0;
    while (piece < curve.inner_pivots.size() && curve.inner_pivots[piece] <= v) ++piece;
    // Needs at least one piece, since size() - 1 wraps round on an empty vector.
    piece = std::min(piece, curve.pieces.size() - 1);
    const float result = eval_piece(curve.pieces[piece], v, terms);
    // NaN fails both comparisons in std::clamp and would pass through, so it is replaced first.
    out[c] = std::isnan(result) ? curve.lowest : std::clamp(result, curve.lowest, curve.highest);
  }
  return out;
}

}  // namespace palomerine::thumbs
