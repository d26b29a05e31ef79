#pragma once
// The AC block label record of the nonlinear AC solver: the linear solver's record with the
// material curve kept (a B-H curve of AC magnetics, H as a function of B) and the flag of a
// source given as a curve.

#include <cstdint>

#include "data/curves/curve_table.h"
#include "solvers/harmonic/labels/eddy_labels.h"

namespace SolverSpaceEddyNL {

namespace AcBlockFlagNL {
/// The last source item without mode field is a curve; the items with one keep the flag.
inline constexpr std::uint16_t kSourceCurve = 0x0010;
}  // namespace AcBlockFlagNL

struct AcBlockLabelRecordNL : SolverSpaceEddy::AcBlockLabelRecord {
  CurveTable materialCurve;  ///< the material item with the curve and table bits
  CurveTable secondCurve;    ///< never filled by the AC kinds
  bool HasCurve() const { return (flags & SolverSpaceEddy::AcBlockFlag::kCurve) != 0 && !materialCurve.empty(); }
};

void LoadEddyNLBlockLabel(AcBlockLabelRecordNL& record, const LabelData& label, int kind);

}  // namespace SolverSpaceEddyNL
