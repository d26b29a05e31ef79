#include <cstring>

#include "data/curves/curve_table.h"
#include "data/records/label_data.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/nonlinear/skeleton/nonlinear_solver.h"
#include "data/kinds/problem_kind.h"
#include "data/kinds/item_codes.h"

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
      case ItemCode::kMaterial:
      case ItemCode::kMaterialPolar:
        if (kind != ProblemKind::DcConduction && curve && table) ReadCurveSegments(c, r.propertyCurve);
        break;
      case ItemCode::kCapacity:
        if (curve) r.flags |= kSecondCurve; else r.flags &= ~kSecondCurve;
        if (curve && table) {
          ReadCurveSegments(c, r.secondCurve);
          aFromCurve = true;
        } else {
          aFromCurve = false;
        }
        break;
      case ItemCode::kSecondMaterial:
      case ItemCode::kSecondMaterialAlt:
        if (kind == ProblemKind::TransientElectric) {
          if (curve) r.flags |= kSecondCurve; else r.flags &= ~kSecondCurve;
          if (curve && table) {
            ReadCurveSegments(c, r.secondCurve);
            r.secondProperty[0] = r.secondProperty[1] = 0;  // the curve holds the property
          }
        }
        break;
      case ItemCode::kSource:
      case ItemCode::kSourceVariable:
      case ItemCode::kConductorSource:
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
