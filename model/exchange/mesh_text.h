#pragma once
// The mesh text file of a 2D model: its nodes, triangles, labels, boundary segments and
// labelled vertices as fixed-width text for other programs. The file is written atomically.
//
// Layout (every line ends with CR LF; integers "%8d", coordinates and factors "%14.5g"):
//   header    nodeCount triangleCount -1 labelCount segmentCount labelledVertexCount -1 -1,
//             then the unit factor (metres per model unit)
//   nodes     x y in metres, numbered from 0 in line order
//   triangles three node numbers and the block's label index (-1: none)
//   labels    one name a line; label indices are positions in this list
//   segments  two node numbers, the edge's label, the labels of the blocks on both sides
//   vertices  node number and the vertex's label
// Nodes: the visible model nodes on meshed edges, the removed nodes, the inner nodes of the
// meshed edges (from start to end), the interior nodes of the meshed blocks. The model is
// compacted first (unused labels dropped, pools squeezed) so that label indices are positions
// in the label list. Exported are the whole model or the context's selection: its blocks (an
// inner loop goes with its block), the edges and nodes selected and those that bound the
// blocks or run inside them, and the edges and nodes a chain of them passes through removed
// nodes.

#include <filesystem>
#include <string>

#include "model/document/model_doc.h"

namespace ModelSpace {

/// The mesh text of the whole model, or of the context's selection.
std::string MeshTextOf(CModelDocImpl& doc, bool allObjects = true, const SelectionContext& context = AutomationContext());

struct MeshTextResult {
  bool written = false;
  std::string message;  ///< the failure's text; empty on success
};

/// Writes the mesh text of the whole model or of the selection to path (temporary file renamed
/// over it); on failure nothing is left behind and, in a user context, the message is shown.
MeshTextResult ExportMeshText(CModelDocImpl& doc, const std::filesystem::path& path, const SelectionContext& context,
                              bool allObjects = true);

}  // namespace ModelSpace
