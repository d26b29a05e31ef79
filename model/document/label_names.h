#pragma once
// The label records of the 2D model document by ordinal, and the label names the node, edge
// and area records carry.

#include "model/document/model_doc.h"

namespace ModelSpace {

/// The live label record of an ordinal, or null.
maLabel* LabelAt(const CModelDocImpl& doc, int ordinal);

/// The label name a record carries (pointing into the label record); null for a null record,
/// no label, or an ordinal that names no live record.
const char* GetAreaLabelName(const CModelDocImpl& doc, const maArea* area);
const char* GetEdgeLabelName(const CModelDocImpl& doc, const maEdge* edge);
const char* GetNodeLabelName(const CModelDocImpl& doc, const maNode* node);

}  // namespace ModelSpace
