/*
 * Turns the edited spacing and label choices into one document operation on the selection,
 * touching just the properties that changed.
 */
#include "model/edit/property_changes.h"

#include <memory>

#include "common/resource_texts.h"
#include "model/document/edit_operations.h"
#include "model/edit/extent_spacing.h"
#include "model/edit/labels_ops.h"

namespace ModelSpace {

std::string LabelFromChoice(std::string_view text) {
  if (text == kv::common::LoadResString(32843)) return {};
  return std::string(text);
}

// Mixed and none states count as unchanged, and a value typed while the spacing is off is ignored.
bool SpacingChoice::Changed() const {
  if (state != 0 && state != 1) return false;
  return state != initialState || (state == 1 && value != initialValue);
}

// The early return keeps an empty operation from being opened; the setters must run between
// DoOperation and EndOperation to belong to it.
bool ApplyPropertyChanges(CModelDocImpl& doc, const PropertyChanges& changes, const SelectionContext& context) {
  if (!changes.Any()) return false;
  doc.DoOperation(std::make_unique<SetPropertiesOperation>(), context);
  if (changes.hasSpacing && changes.spacing.Changed())
    SetSelectionSpacing(doc, changes.spacing.state == 1 ? changes.spacing.value : 0, context);
  if (changes.nodes.Changed()) SetNodeLabel(doc, LabelFromChoice(changes.nodes.current).c_str(), context);
  if (changes.edges.Changed()) SetEdgeLabel(doc, LabelFromChoice(changes.edges.current).c_str(), context);
  if (changes.blocks.Changed()) SetAreaLabel(doc, LabelFromChoice(changes.blocks.current).c_str(), context);
  doc.EndOperation();
  return true;
}

}  // namespace ModelSpace
