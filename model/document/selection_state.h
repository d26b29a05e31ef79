#pragma once
// The selection state of the 2D model: the selection lives in the records' flag bits (0x0004
// for a context with an owner view, 0x0010 for the automation); every change of a bit moves
// the document's matching counter by one, and views are told (hints 45 node, 50 edge, 55
// area) only for contexts with an owner. The editing commands build on these in
// model/edit/selection_ops.

#include <cstdint>

#include "model/document/model_doc.h"
#include "model/records/model_records.h"

namespace ModelSpace {

// ---- selection bits -----------------------------------------------------------------------

/// The flag bit a context selects with: 0x0004 with an owner, 0x0010 without.
inline std::uint16_t SelectionBit(const SelectionContext& context) {
  return context.owner ? kFlagSelected : kFlagAutoSelected;
}
/// Whether a record carries the context's selection bit.
inline bool IsSelectedIn(const PoolItemHeader& record, const SelectionContext& context) {
  return (record.flags & SelectionBit(context)) != 0;
}
/// The outer loop of an area record: its container, or the record itself.
inline maArea* OuterLoop(maArea* area) { return area && area->container ? area->container : area; }
inline const maArea* OuterLoop(const maArea* area) { return area && area->container ? area->container : area; }

// ---- one object ---------------------------------------------------------------------------

/// Selects or deselects an area through its outer loop; nothing when that loop has no start.
void SetAreaSelected(CModelDocImpl& doc, maArea* area, bool selected, const SelectionContext& context);
/// Selects or deselects an edge with the edges continuing it through hidden nodes.
void SetEdgeSelected(CModelDocImpl& doc, maEdge* edge, bool selected, const SelectionContext& context);
/// Selects or deselects a node; nothing for a hidden node.
void SetNodeSelected(CModelDocImpl& doc, maNode* node, bool selected, const SelectionContext& context);

/// Deselects everything (areas, edges, nodes); returns the last HasSelected answer.
bool DeselectAll(CModelDocImpl& doc, const SelectionContext& context);

}  // namespace ModelSpace
