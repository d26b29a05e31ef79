#pragma once
// What a selection drags along. SelectionClosure::Mark sets two transient marks on every
// node, edge and area: 0x40 involved (touched by the selection) and 0x80 taken (belongs to the
// selection entirely). The processing marks 0x08 name the objects a per-selection command
// (spacing, properties, export) visits. All of them are set without BeforeChange and cleared
// when the operation ends (ClearMarks); the node steps never change the marks of hidden nodes.

#include "model/document/model_doc.h"

namespace ModelSpace {

/// Marks of the closure.
inline constexpr std::uint16_t kMarkInvolved = 0x0040;
inline constexpr std::uint16_t kMarkTaken = 0x0080;
/// Processing mark of nodes and edges.
inline constexpr std::uint16_t kMarkProcess = 0x0008;

class SelectionClosure {
public:
  SelectionClosure(CModelDocImpl& doc, const SelectionContext& context) : doc_(doc), context_(context) {}

  /// MarkInvolvedNodes(true), then the areas, edges and nodes.
  void Mark();
  /// 0x40 := on for the visible nodes of the selection (selected nodes, the end nodes of
  /// selected edges, the loop nodes of selected areas).
  void MarkInvolvedNodes(bool on);

private:
  void MarkAreas();
  void MarkEdges();
  void MarkNodes();
  bool Has(int kindMask) const { return doc_.HasSelected(context_, kindMask); }

  CModelDocImpl& doc_;
  SelectionContext context_;
};

/// 0x08 := on for the selected edges and the visible loop edges of selected areas.
void MarkEdgesForProcessing(CModelDocImpl& doc, const SelectionContext& context, bool on);
/// 0x08 := on for the selected nodes, the end nodes of selected edges and the loop nodes of
/// selected areas (visible ones only).
void MarkNodesForProcessing(CModelDocImpl& doc, const SelectionContext& context, bool on);

}  // namespace ModelSpace
