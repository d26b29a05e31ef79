/*
 * Loads a block label through the linear solver's fill, then restores what the nonlinear solver
 * needs: the curve, with the constant material zeroed beside it, and the source curve flag.
 */
#include "solvers/harmonic_nl/labels/eddy_nl_labels.h"

#include "data/records/label_records.h"

namespace SolverSpaceEddyNL {

void LoadEddyNLBlockLabel(AcBlockLabelRecordNL& r, const LabelData& label, int kindCode) {
  const ProblemKind kind = KindFromCode(kindCode);
  StoredBlockLabel s;
  ReadStoredBlockLabel(s, label, kind);
  SolverSpaceEddy::FillEddyBlockLabel(r, s, kind);
  r.materialCurve.clear();
  r.secondCurve.clear();
  if (s.anyCurveTable) {
    r.materialCurve = s.curve;
    r.material[0] = r.material[1] = 0;
  }
  // Without a plain source the flag stays as the shared fill left it.
  if (s.plainSource) {
    if (s.plainSourceCurve) r.flags |= AcBlockFlagNL::kSourceCurve;
    else r.flags &= static_cast<std::uint16_t>(~AcBlockFlagNL::kSourceCurve);
  }
}

}  // namespace SolverSpaceEddyNL
