#include <cstring>

#include "data/curves/curve_table.h"
#include "data/records/label_data.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/nonlinear/skeleton/nonlinear_solver.h"

namespace SolverSpaceNL {

void LoadBlockLabel(BlockLabelRecord& r, const LabelData& label, int kind) {
  using namespace SolverSpace::BlockLabelFlag;
  const float coefficientA = r.coefficientA;
  SolverSpace::LoadBlockLabel(r, label, kind);
  r.propertyCurve.clear();
  r.secondCurve.clear();
  bool aFromCurve = false;
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const std::uint16_t tag = c.Tag();
    const bool curve = (tag & kTagCurve) != 0, table = (tag & kTagTable) != 0;
    switch (c.Code()) {
      case 0:
      case 1:
        if (kind != 5 && curve && table) ReadCurveSegments(c, r.propertyCurve);
        break;
      case 32:
        if (curve) r.flags |= kSecondCurve; else r.flags &= ~kSecondCurve;
        if (curve && table) {
          ReadCurveSegments(c, r.secondCurve);
          aFromCurve = true;
        } else {
          aFromCurve = false;
        }
        break;
      case 50:
      case 51:
        if (kind == 9) {
          if (curve) r.flags |= kSecondCurve; else r.flags &= ~kSecondCurve;
          if (curve && table) {
            ReadCurveSegments(c, r.secondCurve);
            r.secondProperty[0] = r.secondProperty[1] = 0;  // the curve holds the property
          }
        }
        break;
      case 20:
      case 21:
      case 60:
        if (r.source.IsCurve()) r.flags |= kSourceCurve; else r.flags &= ~kSourceCurve;
        break;
      default: break;
    }
  }
  // A curve item's payload is no coefficient: A keeps what it had.
  if (aFromCurve) r.coefficientA = coefficientA;
  for (const CurveTable* curve : {&r.propertyCurve, &r.secondCurve})
    if (const std::optional<float> bad = UnphysicalCurveNumber(*curve))
      SolverSpace::RaiseMessageText(SolverSpace::kMsgCurveNotPhysical, r.name, *bad);
}

}  // namespace SolverSpaceNL
