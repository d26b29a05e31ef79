/*
 * Carries out the automation edits on the model. The typical edit opens an EditStep, clears the
 * automation selection, marks the given shapes in it, runs a model command that works on that
 * selection, and clears it again, so the user's visible selection is not used as scratch space.
 * EditSelect and EditSelectAll change the visible selection instead, and export and import open no
 * step here. Edits that produce shapes hand back a condition describing them, and mesh failures
 * come back as a message.
 */
#include "automation/shapes/model_edits.h"

#include "model/document/edit_operations.h"
#include "model/document/selection_state.h"
#include "model/edit/copy_operator.h"
#include "model/edit/delete_selection.h"
#include "model/edit/extent_spacing.h"
#include "model/edit/insert.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/exchange/dxf_import.h"
#include "model/exchange/export_model.h"
#include "model/exchange/transform_executor.h"
#include "model/mesh/mesh_commands.h"
#include "common/resource_texts.h"

namespace Autoplex {

using namespace ModelSpace;

namespace {

// One recorded step: the operation is handed to the model with the automation context, so it
// joins the open automation batch; the step is closed however the edit ends.
class EditStep {
public:
  // Keeps a reference for the destructor, so the model must outlive the step. Each edit creates
  // the step before it changes anything, so that the changes fall between DoOperation and
  // EndOperation.
  EditStep(CModelDocImpl& model, std::unique_ptr<UndoableOperation> operation) : model_(model) {
    model.DoOperation(std::move(operation), AutomationContext());
  }
  ~EditStep() { model_.EndOperation(); }
  EditStep(const EditStep&) = delete;
  EditStep& operator=(const EditStep&) = delete;

private:
  CModelDocImpl& model_;
};

void ClearAutomation(CModelDocImpl& model) { DeselectAll(model, AutomationContext()); }
// Declared early because edits above the definition call it. The unnamed namespace further down is
// the same one as this, so both name one function.
bool MarkBlocksByLabelState(const CoShapePool& shapes, bool labelled, bool unlabelled);

// Marks the shapes in the automation selection (a shape listed twice stays marked).
void MarkShapes(const CoShapePool& shapes) {
  const SelectionContext& automation = AutomationContext();
  for (std::size_t i = 0; i < shapes.Size(); ++i) {
    CoShape& s = shapes.At(i);
    // ToggleSelection flips the state, so the check before it makes this step only ever set marks.
    // Earlier marks are kept, which is why callers clear the selection first. Detached shapes are
    // skipped.
    if (s.IsAttached() && !s.IsSelectedIn(automation)) s.ToggleSelection(automation);
  }
}

bool HasKind(const CoShapePool& shapes, int kind) {
  for (std::size_t i = 0; i < shapes.Size(); ++i)
    if (shapes.At(i).IsAttached() && shapes.At(i).GetType() == kind) return true;
  return false;
}

}  // namespace

std::unique_ptr<CoVertex> EditAddVertex(CModelDocImpl& model, float x, float y) {
  auto vertex = std::make_unique<CoVertex>();
  EditStep step(model, std::make_unique<AddNodeOperation>());
  // If no node comes back, the vertex is still returned, but detached; the caller gets no null
  // pointer.
  if (maNode* node = ModelInsertion(model).AddNode({x, y}, AutomationContext())) vertex->Attach(&model, node);
  return vertex;
}

ConditionPtr EditAddEdge(CModelDocImpl& model, float x1, float y1, float x2, float y2, double angle) {
  EditStep step(model, std::make_unique<AddEdgeOperation>());
  V2D<float> start{x1, y1}, end{x2, y2};
  if (!ModelInsertion(model).AddEdge(start, end, angle, AutomationContext())) return nullptr;
  // Describes the new edge by its line instead of by a record, so the condition searches along it
  // at every evaluation. A null result above means that AddEdge reported failure; the step is
  // closed in that case too.
  return MakeLineCondition(start.x, start.y, end.x, end.y, angle);
}

void EditDelete(CModelDocImpl& model, const CoShapePool& shapes) {
  EditStep step(model, std::make_unique<DeleteSelectionOperation>(&model, kEditDelete));
  // Without this, shapes still marked from earlier work would be deleted along with the given
  // ones.
  ClearAutomation(model);
  MarkShapes(shapes);
  DeleteSelection(model, AutomationContext());
  ClearAutomation(model);
}

void EditDeleteAll(CModelDocImpl& model) {
  EditStep step(model, std::make_unique<DeleteSelectionOperation>(&model, kEditDelete));
  // Marks everything, so no clearing is needed beforehand.
  SelectAll(model, AutomationContext());
  DeleteSelection(model, AutomationContext());
  ClearAutomation(model);
}

void EditSetLabel(CModelDocImpl& model, const CoShapePool& shapes, const std::string& name) {
  EditStep step(model, std::make_unique<SetPropertiesOperation>());
  ClearAutomation(model);
  MarkShapes(shapes);
  const SelectionContext& automation = AutomationContext();
  // Each setter runs only if the range has an attached shape of its kind; an empty range therefore
  // opens and closes a step without setting a label.
  if (HasKind(shapes, kShapeVertex)) SetNodeLabel(model, name.c_str(), automation);
  if (HasKind(shapes, kShapeEdge)) SetEdgeLabel(model, name.c_str(), automation);
  if (HasKind(shapes, kShapeBlock)) SetAreaLabel(model, name.c_str(), automation);
  ClearAutomation(model);
}

void EditSetSpacing(CModelDocImpl& model, const CoShapePool& shapes, double spacing) {
  EditStep step(model, std::make_unique<SetPropertiesOperation>());
  ClearAutomation(model);
  MarkShapes(shapes);
  SetSelectionSpacing(model, spacing, AutomationContext());
  ClearAutomation(model);
}

void EditSelect(CModelDocImpl& model, const CoShapePool& shapes) {
  EditStep step(model, std::make_unique<SelectOperation>(kEditSelect));
  const SelectionContext& visible = model.GetSelectionContext();
  // Flips each shape in the visible selection: one that was selected there becomes deselected, and
  // shapes outside the range keep their state.
  for (std::size_t i = 0; i < shapes.Size(); ++i) shapes.At(i).ToggleSelection(visible);
}

void EditSelectAll(CModelDocImpl& model, bool select) {
  EditStep step(model, std::make_unique<SelectOperation>(select ? kEditSelectAll : kEditDeselectAll));
  if (select) SelectAll(model, model.GetSelectionContext());
  else DeselectAll(model, model.GetSelectionContext());
}

std::optional<MeshMessage> EditBuildMesh(CModelDocImpl& model, bool labelledOnly, bool keepExisting) {
  // Relies on four consecutive command numbers ending at kCmdMeshLabelled. Labelled only with
  // existing meshes kept gives that number itself; all blocks with meshes kept gives it minus 1;
  // labelled only without keeping, minus 2; neither, minus 3. Renumbering the commands would break
  // this.
  const unsigned command = kCmdMeshLabelled - (labelledOnly ? 0 : 1) - (keepExisting ? 0 : 2);
  std::optional<MeshMessage> failure;
  {
    EditStep step(model, std::make_unique<BuildMeshOperation>());
    try {
      BuildMesh(model, command, AutomationContext());
    } catch (const ThrownMessage& message) {
      // Catching inside the step turns the failure into a return value, so the selection is still
      // cleared and the step closed before the caller sees it.
      failure = MeshMessage{message.id, message.argument};
    }
    ClearAutomation(model);
  }
  return failure;
}

void EditRemoveMesh(CModelDocImpl& model, bool unlabelledOnly) {
  EditStep step(model, std::make_unique<RemoveMeshOperation>());
  RemoveMesh(model, unlabelledOnly ? kCmdRemoveUnlabelledMeshes : kCmdRemoveAllMeshes, AutomationContext());
  ClearAutomation(model);
}

}  // namespace Autoplex

namespace Autoplex {

std::optional<MeshMessage> EditRemeshBlocks(CModelDocImpl& model, const CoShapePool& shapes) {
  std::optional<MeshMessage> failure;
  {
    EditStep step(model, std::make_unique<BuildMeshOperation>());
    ClearAutomation(model);
    // Takes the attached blocks of the range whether labelled or not. If none is marked the
    // command is skipped, since it would otherwise remesh the whole model.
    if (MarkBlocksByLabelState(shapes, true, true)) {
      try {
        BuildMesh(model, kCmdRemeshSelected, AutomationContext());
      } catch (const ThrownMessage& message) {
        failure = MeshMessage{message.id, message.argument};
      }
    }
    ClearAutomation(model);
  }
  return failure;
}

void EditRemoveMeshOfBlocks(CModelDocImpl& model, const CoShapePool& shapes) {
  EditStep step(model, std::make_unique<RemoveMeshOperation>());
  ClearAutomation(model);
  if (MarkBlocksByLabelState(shapes, true, true)) RemoveMesh(model, kCmdRemoveSelectedMeshes, AutomationContext());
  ClearAutomation(model);
}

std::string MeshMessageText(const MeshMessage& message) {
  std::string text = kv::common::LoadResString(static_cast<unsigned>(message.id));
  // Fills in one number field, the first of this list that occurs in the text: "Block %d" with
  // argument 7 becomes "Block 7". A text without such a field is returned unchanged.
  for (const char* field : {"%d", "%i", "%u", "%ld"}) {
    const std::size_t at = text.find(field);
    if (at != std::string::npos) {
      text.replace(at, std::char_traits<char>::length(field), std::to_string(message.argument));
      break;
    }
  }
  return text;
}

}  // namespace Autoplex

namespace Autoplex {

namespace {

// Marks the member blocks that are labelled (when asked) or unlabelled (when asked).
// True when any block is marked: the model's commands for selected blocks act on every block
// when none is selected.
bool MarkBlocksByLabelState(const CoShapePool& shapes, bool labelled, bool unlabelled) {
  const SelectionContext& automation = AutomationContext();
  bool any = false;
  for (std::size_t i = 0; i < shapes.Size(); ++i) {
    CoShape& s = shapes.At(i);
    if (!s.GetBlockRecord()) continue;
    const bool hasLabel = s.GetLabelIndex() >= 0;
    // Counts only blocks this call marks itself. A block already selected does not make the result
    // true, so callers clear the selection first.
    if (((hasLabel && labelled) || (!hasLabel && unlabelled)) && !s.IsSelectedIn(automation)) {
      s.ToggleSelection(automation);
      any = true;
    }
  }
  return any;
}

}  // namespace

// Works in two passes: unless existing meshes are kept, it first removes those of the chosen
// blocks, then it marks the blocks to be meshed and builds. Both passes choose by label in the
// same way.
std::optional<MeshMessage> EditBuildMeshOfRange(CModelDocImpl& model, const CoShapePool& shapes, bool labelledOnly,
                                                bool keepExisting) {
  std::optional<MeshMessage> failure;
  {
    EditStep step(model, std::make_unique<BuildMeshOperation>());
    const SelectionContext& automation = AutomationContext();
    if (!keepExisting) {
      ClearAutomation(model);
      if (MarkBlocksByLabelState(shapes, true, !labelledOnly)) RemoveMesh(model, kCmdRemoveSelectedMeshes, automation);
    }
    // Separates the passes. Blocks still marked from the removal would fail the IsSelectedIn test
    // below, any would stay false, and nothing would be meshed.
    ClearAutomation(model);
    bool any = false;
    for (std::size_t i = 0; i < shapes.Size(); ++i) {
      auto* block = dynamic_cast<CoBlock*>(&shapes.At(i));
      if (!block || !block->IsAttached()) continue;
      // With labelledOnly false and keepExisting true, an unlabelled block without a mesh is taken
      // and a meshed one is passed over. With keepExisting false, having a mesh does not matter.
      if ((block->GetLabelIndex() >= 0 || !labelledOnly) && (!block->IsMeshed() || !keepExisting) &&
          !block->IsSelectedIn(automation)) {
        block->ToggleSelection(automation);
        any = true;
      }
    }
    // Without a selected block the model's command would mesh every block.
    if (any) {
      try {
        BuildMesh(model, kCmdRemeshSelected, automation);
      } catch (const ThrownMessage& message) {
        failure = MeshMessage{message.id, message.argument};
      }
    }
    ClearAutomation(model);
  }
  return failure;
}

void EditRemoveMeshOfRange(CModelDocImpl& model, const CoShapePool& shapes, bool unlabelledOnly) {
  EditStep step(model, std::make_unique<RemoveMeshOperation>());
  ClearAutomation(model);
  // Unlabelled blocks are always included; labelled ones join them only when unlabelledOnly is
  // false.
  if (MarkBlocksByLabelState(shapes, !unlabelledOnly, true))
    RemoveMesh(model, kCmdRemoveSelectedMeshes, AutomationContext());
  ClearAutomation(model);
}

}  // namespace Autoplex

namespace Autoplex {

ConditionPtr EditMove(CModelDocImpl& model, const CoShapePool& shapes, int mode, float x, float y, double value) {
  EditStep step(model, std::make_unique<MoveOperation>());
  ClearAutomation(model);
  MarkShapes(shapes);
  TransformSelection(model, MakeTransformSpec(model, mode, {x, y}, value), AutomationContext());
  // Must come before the clearing below: the condition records what is marked now, and afterwards
  // it would record an empty set.
  ConditionPtr moved = MakeSpecifiedCondition(&model, false);
  ClearAutomation(model);
  return moved;
}

ConditionPtr EditCopy(CModelDocImpl& model, const CoShapePool& shapes, int mode, double x, double y, double value,
                      int count) {
  EditStep step(model, std::make_unique<CopyOperation>());
  ClearAutomation(model);
  MarkShapes(shapes);
  CopySelection(model, mode, {x, y}, value, count, AutomationContext());
  // Returns whatever CopySelection leaves marked in the automation selection, recorded before it
  // is cleared.
  ConditionPtr copies = MakeSpecifiedCondition(&model, false);
  ClearAutomation(model);
  return copies;
}

std::string EditExport(CModelDocImpl& model, const CoShapePool& shapes, const std::string& path, std::int32_t format) {
  ExportRequest request;
  request.path = path;
  // Every format value other than the mesh text one is exported as DXF; an unknown value is not
  // rejected.
  request.format = format == kAutomationExportMeshText ? kExportMeshText : kExportDxf;
  request.allObjects = false;
  ClearAutomation(model);
  MarkShapes(shapes);
  ExportResult result = ExportModel(model, request, AutomationContext());
  ClearAutomation(model);
  // An empty string means success. On failure the text is never empty, because a fixed sentence
  // stands in when the exporter gives no message.
  if (result.written) return {};
  return result.message.empty() ? std::string("The model was not written.") : result.message;
}

std::string EditImportDxf(CModelDocImpl& model, const std::string& path) {
  DxfImportResult result = ImportDxfFile(model, path, AutomationContext());
  // A drawing that was imported with a message returns that message, so a text here does not prove
  // that nothing was imported.
  if (result.imported && result.message.empty()) return {};
  return result.message.empty() ? std::string("The drawing was not imported.") : result.message;
}

}  // namespace Autoplex
