#pragma once
// The model's bounding rectangle as views, the model properties and the model file use it,
// and the wanted mesh spacing of the selected nodes: read and set in the model's length unit.

#include "model/document/model_doc.h"
#include "kit/format/float_rect.h"

namespace ModelSpace {

/// A computation of the model's extent, built by its caller.
struct ModelExtent {
  RectF rect = EmptyRectF();  ///< the result, metres; start empty
  RectF fallback{-1, -1, 1, 1};  ///< used when the model gives no usable extent, metres
  bool withSpacing = false;   ///< widen each node by its own spacing

  /// Joins every live node and arc edge, widens a flat rectangle by 5 % of its larger side,
  /// falls back for an empty or point model; the result is also left in rect.
  RectF Compute(CModelDocImpl& doc);
};

/// The extent with the fallback of one model unit around the origin, metres.
RectF ComputeModelExtent(CModelDocImpl& doc);
/// The editing floor's services: the extent stored after copy-like edits (ComputeModelExtent),
/// the automatic spacings (UpdateAutomaticSpacing) and the replay work of undo entries
/// (ReplayEntryWork).
void AddEditingServices(ModelServices& services);

/// Common own spacing of the selected nodes in model units, or: -3 no node selected, -2 nodes
/// with and without own spacing, -1 own spacings that differ, 0 computed spacings. Reading
/// clears the context's selection.
double GetSelectionSpacing(CModelDocImpl& doc, const SelectionContext& context);
/// Value > 0 (model units): own spacing; 0: computed spacing; < 0: the present spacing becomes
/// own. Works on the nodes of the selection (end nodes of edges, loop nodes of areas too):
/// unmeshes around each changed node, then runs the document's updateAutomaticSpacing service.
void SetSelectionSpacing(CModelDocImpl& doc, double value, const SelectionContext& context);

/// The work of a replayed undo entry: the labels' usage bits, then, when they are out of date,
/// the automatic node spacings (the document's updateAutomaticSpacing service).
void ReplayEntryWork(CModelDocImpl& doc, const SelectionContext& context);

}  // namespace ModelSpace
