#pragma once
// Counts of a 2D model document for the whole model and for the selection of a context:
// objects, labelled objects, mesh nodes, the total area, and the label and node spacing common
// to the selected objects. Only reads the model.

#include <cstdint>

#include "model/document/model_doc.h"

namespace ModelSpace {

/// A common value: no object took part.
inline constexpr std::int32_t kCommonNone = -3;
/// A common value: the objects that took part differ.
inline constexpr std::int32_t kCommonMixed = -2;

struct ModelStatistics {
  struct Areas {
    std::int32_t count = 0;      ///< announced outer loops
    std::int32_t labelled = 0;
    std::int32_t meshNodes = 0;  ///< mesh nodes: areas' interior nodes, fixed edges' inner nodes, meshed model nodes
    std::int32_t meshed = 0;
    double area = 0;             ///< square metres
  };
  struct Edges {
    std::int32_t count = 0;  ///< visible edges
    std::int32_t labelled = 0;
  };
  struct Nodes {
    std::int32_t count = 0;  ///< visible nodes
    std::int32_t labelled = 0;
    std::int32_t ownSpacing = 0;
    std::int32_t isolated = 0;  ///< on no edge, inside a block (not in the space around the model)
  };

  Areas areas, selectedAreas;
  Edges edges, selectedEdges;
  Nodes nodes, selectedNodes;
  /// Common spacing of the nodes with the processing mark, metres; -1 when they differ;
  /// meaningless while ownSpacingState is -3.
  float spacing = 0;
  std::int32_t ownSpacingState = kCommonNone;  ///< 0 or 1 for all, -2 mixed, -3 none
  std::int32_t areaLabel = kCommonNone;        ///< common label ordinal of the selected objects
  std::int32_t edgeLabel = kCommonNone;
  std::int32_t nodeLabel = kCommonNone;
};

/// Fills the record (reset first) and returns it.
ModelStatistics& ComputeModelStatistics(const CModelDocImpl& doc, ModelStatistics& out, const SelectionContext& context);
/// The mesh-node count of the whole model (which 0) or of the selection (1); 0 otherwise.
std::int32_t GetModelStatistic(const CModelDocImpl& doc, int which, const SelectionContext& context);

}  // namespace ModelSpace
