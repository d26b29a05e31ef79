/*
 * Judges a block label by looking for it in the model, then for its data in the problem's data
 * labels and, failing that, in its library. The tests run in a fixed order and the first that
 * fails gives the code, so their order decides which reason is shown.
 */
#include "circuit/document/circuit_block_check.h"

#include <vector>

#include "common/resource_texts.h"
#include "data/library/data_labels.h"
#include "data/records/label_records.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/problem_doc.h"

namespace {

LabelData* FindBlockLabel(const std::shared_ptr<ProblemLabelLibrary>& library, const std::string& name) {
  if (!library) return nullptr;
  const std::shared_ptr<DataLabels> labels = UnwrapDataLabels(library.get());
  return labels ? labels->FindLabel(name.c_str(), 0) : nullptr;
}

// A formula or curve does not count as zero here, even if IsZero() holds for it.
template <class Item>
bool IsPlainZero(const Item& item) {
  return !item.IsFormula() && !item.IsCurve() && item.IsZero();
}

}  // namespace

int CheckCircuitBlockLabel(CProblemDoc& problem, const std::string& fullName, bool checkModel) {
  // Names are compared by their first 16 characters, so the longer name is cut before both
  // searches.
  const std::string name = fullName.substr(0, 16);
  bool inModel = true;
  if (checkModel) {
    std::vector<LabelNameRecord> names;
    problem.CollectModelLabelNames(names, 0);
    inModel = false;
    for (const LabelNameRecord& r : names) inModel |= r.Name() == name;
  }
  problem.LoadDataLabels();
  LabelData* label = FindBlockLabel(problem.GetDataLabels(), name);
  if (label == nullptr) {
    problem.LoadLibraryLabels();
    label = FindBlockLabel(problem.GetLibraryLabels(), name);
  }
  // Absence from the model is settled first, so codes 3 to 5 are given only for labels taken to be
  // in it.
  if (!inModel) return label != nullptr ? 2 : 1;
  if (label == nullptr) return 3;
  if (problem.GetProps().kind == KindCode(ProblemKind::AcMagnetics)) {
    BlockDataHE data;
    data.LoadFromLabel(*label);
    // Both components must be 0 and the curve empty: 0 and 1 would pass.
    if (!data.nonlinear && data.permeability.x == 0 && data.permeability.y == 0 && data.bhCurve.Empty()) return 4;
    return IsPlainZero(data.conductivity) ? 5 : 0;
  }
  BlockDataMS data;
  data.LoadFromLabel(*label);
  if (!data.nonlinear && data.permeability.x == 0 && data.permeability.y == 0 && data.bhCurve.Empty()) return 4;
  return IsPlainZero(data.conductivity) ? 5 : 0;
}

std::string GetBlockLabelReason(int reason) {
  switch (reason) {
    case 1: return kv::common::LoadResString(5115);
    case 2: return kv::common::LoadResString(5116);
    case 3: return kv::common::LoadResString(5117);
    // Both faults of the data share one text.
    case 4:
    case 5: return kv::common::LoadResString(5118);
    default: return {};
  }
}
