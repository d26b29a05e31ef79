#include "solvers/harmonic_nl/labels/eddy_nl_labels.h"

#include "data/records/label_data.h"

namespace SolverSpaceEddyNL {

void LoadEddyNLBlockLabel(AcBlockLabelRecordNL& r, const LabelData& label, int kind) {
  SolverSpaceEddy::LoadEddyBlockLabel(r, label, kind);
  r.materialCurve.clear();
  r.secondCurve.clear();
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const std::uint16_t tag = c.Tag();
    const bool curve = (tag & kTagCurve) != 0;
    switch (c.Code()) {
      case 0:
      case 1:
        if (curve && (tag & kTagTable)) {
          r.materialCurve.clear();
          ReadCurveSegments(c, r.materialCurve);
          r.material[0] = r.material[1] = 0;
        }
        break;
      case 20:
      case 21:
      case 60:
        if (curve) r.flags |= AcBlockFlagNL::kSourceCurve;
        else r.flags &= ~AcBlockFlagNL::kSourceCurve;
        break;
      default: break;
    }
  }
}

}  // namespace SolverSpaceEddyNL
