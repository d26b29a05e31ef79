#pragma once
// What an edit of the model's properties (the property sheet or the properties pane) changes,
// and its application as one undoable property operation: the spacing of the selection's
// nodes and the labels of its nodes, edges and blocks.

#include <string>
#include <string_view>

#include "model/document/model_doc.h"

namespace ModelSpace {

/// The label name a chosen text means: empty for the "no label" entry, else the text.
std::string LabelFromChoice(std::string_view text);

/// The spacing choice of a page: state 0 off, 1 on, -2 mixed or -3 none (no button set);
/// values in the model's length unit, -1 for an emptied text.
struct SpacingChoice {
  int state = -3, initialState = -3;
  double value = 0, initialValue = 0;
  /// The state is set and differs from the initial one, or it is on with another value.
  bool Changed() const;
};

/// The label text of one kind's page as shown when filled and as it stands now.
struct LabelChoice {
  bool filled = false;
  std::string initial, current;
  bool Changed() const { return filled && current != initial; }
};

struct PropertyChanges {
  bool hasSpacing = false;  ///< an element page with the spacing choice was shown
  SpacingChoice spacing;
  LabelChoice nodes, edges, blocks;
  bool Any() const { return (hasSpacing && spacing.Changed()) || nodes.Changed() || edges.Changed() || blocks.Changed(); }
};

/// Applies the changes to the context's selection as one operation (nothing when nothing
/// changed). True when an operation ran.
bool ApplyPropertyChanges(CModelDocImpl& doc, const PropertyChanges& changes, const SelectionContext& context);

}  // namespace ModelSpace
