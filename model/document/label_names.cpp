/*
 * Looks up live label records by ordinal and gives the names that areas, edges and nodes refer to,
 * with null wherever there is no label to name.
 */
#include "model/document/label_names.h"

#include "model/document/document_pools.h"

namespace ModelSpace {

maLabel* LabelAt(const CModelDocImpl& doc, int ordinal) {
  if (ordinal < 0) return nullptr;
  const CLabelPool& pool = doc.GetLabelPool();
  maLabel* l = pool.GetAt(ordinal);
  // A slot inside the pool can hold a dead label, so a record's stale ordinal gives null instead
  // of an old name.
  return l && !pool.IsDead(l) ? l : nullptr;
}

namespace {

const char* NameOf(const CModelDocImpl& doc, std::int16_t ordinal) {
  maLabel* l = LabelAt(doc, ordinal);
  return l ? l->name : nullptr;
}

}  // namespace

const char* GetAreaLabelName(const CModelDocImpl& doc, const maArea* area) {
  return area && area->label != -1 ? NameOf(doc, area->label) : nullptr;
}
const char* GetEdgeLabelName(const CModelDocImpl& doc, const maEdge* edge) {
  return edge && edge->label != -1 ? NameOf(doc, edge->label) : nullptr;
}
const char* GetNodeLabelName(const CModelDocImpl& doc, const maNode* node) {
  return node && node->label != -1 ? NameOf(doc, node->label) : nullptr;
}

}  // namespace ModelSpace
