/*
 * Turns a stored block label into the solver's record, with its curve tables. The common fill runs
 * first, and the flags and tables set afterwards build on its result. The two material tables are
 * checked last, when they are final.
 */
#include <cstring>

#include "data/curves/curve_table.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/nonlinear/skeleton/nonlinear_solver.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace SolverSpaceNL {

void LoadBlockLabel(BlockLabelRecord& r, const LabelData& label, int kindCode) {
  using namespace SolverSpace::BlockLabelFlag;
  const ProblemKind kind = KindFromCode(kindCode);
  StoredBlockLabel s;
  ReadStoredBlockLabel(s, label, kind);
  SolverSpace::FillBlockLabel(r, s, kind);
  // Emptied first, so that a record without curve tables ends with empty ones whatever it held
  // before.
  r.propertyCurve.clear();
  r.secondCurve.clear();
  if (kind != ProblemKind::DcConduction && s.LastMaterialIsCurveTable()) r.propertyCurve = s.curve;
  // The second curve: the specific heat of heat transfer, the conductivity of transient
  // electric problems.
  const bool transientElectric = kind == ProblemKind::TransientElectric;
  const bool secondGiven = transientElectric ? s.second : s.capacity;
  const std::uint16_t secondTag = transientElectric ? s.secondTag : s.capacityTag;
  if (secondGiven) {
    // Flag and table are separate: a tag with kCurve but without kTable sets the flag and leaves
    // secondCurve empty.
    if (secondTag & ItemTag::kCurve) r.flags |= kSecondCurve;
    else r.flags &= static_cast<std::uint16_t>(~kSecondCurve);
    if ((secondTag & ItemTag::kCurve) && (secondTag & ItemTag::kTable))
      r.secondCurve = transientElectric ? s.secondCurve : s.capacityCurve;
  }
  if (s.plainSource) {
    if (r.source.IsCurve()) r.flags |= kSourceCurve;
    else r.flags &= static_cast<std::uint16_t>(~kSourceCurve);
  }
  // Checks both tables; the first bad number found is reported with the label's name.
  for (const CurveTable* curve : {&r.propertyCurve, &r.secondCurve})
    if (const std::optional<float> bad = UnphysicalCurveNumber(*curve))
      SolverSpace::RaiseMessageText(SolverSpace::kMsgCurveNotPhysical, r.name, *bad);
}

}  // namespace SolverSpaceNL
