#pragma once
// Model edits made through automation. Each edit is one undoable operation of the model,
// recorded with the automation selection context: the model joins consecutive automation
// operations into one batch entry, which ends when a view records an operation or the user
// undoes or redoes. Operands are marked in the automation selection, which every edit leaves
// clear; only the selection edits work on the visible selection. Coordinates are in the model's
// length unit.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "automation/shapes/conditions.h"

namespace Autoplex {

/// Operation names of the edits (resource string numbers).
inline constexpr unsigned kEditAddEdge = 32130;
inline constexpr unsigned kEditAddVertex = 32131;
inline constexpr unsigned kEditBuildMesh = 32132;
inline constexpr unsigned kEditCopy = 32133;
inline constexpr unsigned kEditDelete = 32134;
inline constexpr unsigned kEditMove = 32138;
inline constexpr unsigned kEditRemoveMesh = 32139;
inline constexpr unsigned kEditSelect = 32141;
inline constexpr unsigned kEditDeselectAll = 32142;
inline constexpr unsigned kEditSetProperties = 32146;
inline constexpr unsigned kEditSelectAll = 32147;
/// The name of an automation batch entry.
inline constexpr unsigned kEditBatch = 32120;

/// A meshing failure: the message number and its one argument.
struct MeshMessage {
  std::int32_t id = -1;
  std::int32_t argument = 0;
};

/// The vertex at the point: an existing one when the model merges the point with it, else a
/// new one. The result is detached when the model gave no vertex.
std::unique_ptr<CoVertex> EditAddVertex(ModelSpace::CModelDocImpl& model, float x, float y);

/// The edge from start to end: angle 0 straight, else an arc of |angle| radians counter-
/// clockwise (clockwise when negative). The model merges the ends with vertices within its
/// tolerance and splits the edge where it meets others. Returns the line condition over the
/// end points as placed (the shapes along the new edge), or null when the model refused (the
/// two ends fall together); the operation is recorded either way.
ConditionPtr EditAddEdge(ModelSpace::CModelDocImpl& model, float x1, float y1, float x2, float y2, double angle);

/// Deletes the shapes (and what the model deletes with them).
void EditDelete(ModelSpace::CModelDocImpl& model, const CoShapePool& shapes);
/// Deletes every live object of the model.
void EditDeleteAll(ModelSpace::CModelDocImpl& model);
/// Gives the shapes the label name (the model trims it and keeps 16 characters; empty: none).
void EditSetLabel(ModelSpace::CModelDocImpl& model, const CoShapePool& shapes, const std::string& name);
/// Sets the mesh spacing of the shapes' vertices (model units; 0 removes it). Negative values
/// are the caller's to refuse.
void EditSetSpacing(ModelSpace::CModelDocImpl& model, const CoShapePool& shapes, double spacing);
/// Inverts the visible selection mark of every shape.
void EditSelect(ModelSpace::CModelDocImpl& model, const CoShapePool& shapes);
/// Selects every live object in the visible selection, or clears it.
void EditSelectAll(ModelSpace::CModelDocImpl& model, bool select);
/// Meshes the whole model (labelled blocks only; keeping existing meshes when asked). A
/// failure leaves the blocks of the run without meshes and is returned after the step closed.
std::optional<MeshMessage> EditBuildMesh(ModelSpace::CModelDocImpl& model, bool labelledOnly, bool keepExisting);
/// Removes the meshes of the model (of the unlabelled blocks only when asked).
void EditRemoveMesh(ModelSpace::CModelDocImpl& model, bool unlabelledOnly);

}  // namespace Autoplex

namespace Autoplex {

/// Meshes the blocks among the shapes anew (their meshes are removed first).
std::optional<MeshMessage> EditRemeshBlocks(ModelSpace::CModelDocImpl& model, const CoShapePool& shapes);
/// Removes the meshes of the blocks among the shapes.
void EditRemoveMeshOfBlocks(ModelSpace::CModelDocImpl& model, const CoShapePool& shapes);
/// A meshing message's text with its argument in place of the first integer field.
std::string MeshMessageText(const MeshMessage& message);

}  // namespace Autoplex

namespace Autoplex {

/// Meshes the member blocks of a range: without keepExisting their meshes (all, or the labelled
/// ones only) are removed first; then the blocks that qualify (labelled, or any when
/// labelledOnly is off; unmeshed, or any without keepExisting) are meshed.
std::optional<MeshMessage> EditBuildMeshOfRange(ModelSpace::CModelDocImpl& model, const CoShapePool& shapes,
                                                bool labelledOnly, bool keepExisting);
/// Removes the meshes of the member blocks (of the unlabelled ones only when asked).
void EditRemoveMeshOfRange(ModelSpace::CModelDocImpl& model, const CoShapePool& shapes, bool unlabelledOnly);

}  // namespace Autoplex

namespace Autoplex {

/// Moves the shapes: mode 0 shifts by (x, y), 1 rotates about (x, y) by value radians, 2 scales
/// about (x, y) by the factor value. Returns the snapshot of the shapes selected after the move
/// (nothing when the move was refused and moved back). The mode is the caller's to check.
ConditionPtr EditMove(ModelSpace::CModelDocImpl& model, const CoShapePool& shapes, int mode, float x, float y,
                      double value);
/// Copies the shapes count times: mode 0 shift, 1 rotation (radians), 3 mirror in the line
/// through (x, y) at the angle value (radians). Returns the snapshot of the copies.
ConditionPtr EditCopy(ModelSpace::CModelDocImpl& model, const CoShapePool& shapes, int mode, double x, double y,
                      double value, int count);

/// Export formats of the automation settings: 1 the mesh text file, 2 a DXF drawing.
inline constexpr std::int32_t kAutomationExportMeshText = 1, kAutomationExportDxf = 2;
/// Writes the shapes to the file in the automation format (the mesh text always holds the whole
/// model). Returns the failure's text, empty when written; no operation is recorded.
std::string EditExport(ModelSpace::CModelDocImpl& model, const CoShapePool& shapes, const std::string& path,
                       std::int32_t format);
/// Imports a DXF file (the import records its own step). Returns the failure's text, empty when
/// the drawing was imported.
std::string EditImportDxf(ModelSpace::CModelDocImpl& model, const std::string& path);

}  // namespace Autoplex
