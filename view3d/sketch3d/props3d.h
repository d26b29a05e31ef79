#pragma once
// What the properties pane shows of a 3D model and how an edit of one of its rows applies: the
// selection of the 3D window (the mesh spacing of its vertices, the label, measures and counts
// of the selected volumes, faces, edges and vertices), the enclosing box and counts of the
// whole model. Rows carry the data id the pane keys them by. Nothing is kept between calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/document/model_state.h"
#include "model/exchange/model_properties.h"

namespace kv::geom3d {
class Model;
}

namespace kv::sketch3d {

class SketchModel;

namespace props3d {
inline constexpr std::uint32_t kSelection = 33990, kBox = 148, kBoxState = 147, kBoxFactor = 151, kModel = 34051;
inline constexpr std::uint32_t kVolumes = 32977, kOneVolume = 33975, kFaces = 32995, kOneFace = 32996;
inline constexpr std::uint32_t kEdges = 32990, kOneEdge = 33992, kVertices = 32991, kOneVertex = 33991;
inline constexpr std::uint32_t kLabel = 33994, kSpacingState = 33979, kSpacing = 33995, kCount = 32978, kLabelled = 32980;
inline constexpr std::uint32_t kMeshNodes = 32982, kArea = 32993, kLength = 33985, kVolume = 33953;
/// The no-label entry, the mixed spacing text and the option lists.
inline constexpr unsigned kNoLabel = 32843, kMixed = 33978, kSpacingOptions = 33980, kBoxOptions = 45600;
/// Refusals: not one number; zero or negative.
inline constexpr unsigned kNotANumber = 32775, kNotPositive = 30024;
/// The inserted vertices: their group, the row of vertex i (kInsertedRow + i, named by the
/// same string) and its coordinate rows; a refused move of a vertex on a face, on an edge.
inline constexpr std::uint32_t kInserted = 212, kInsertedRow = 50000, kX = 33998, kY = 33999, kZ = 34048;
inline constexpr unsigned kMoveOffFace = 33076, kMoveOffEdge = 33077;
}  // namespace props3d

/// The label names of a kind (0 volumes, 1 faces, 2 edges, 3 vertices) that the data of the
/// open problems using a model file hold.
using ProblemLabelNames3d = std::function<void(int kind, std::vector<std::string>& names)>;

struct Props3dContext {
  geom3d::Model& model;
  SketchModel& sketch;
  bool model3dDocument = true;  ///< false for the 3D window of a 2D model document
  int lengthUnit = 0;           ///< index of the length unit
  ProblemLabelNames3d problemLabels = {};  ///< none: the model's own labels only
};

/// Where the 3D windows find the label names of a model's open problems (the application
/// installs it); empty for a model without problems.
using ProblemLabelSource3d = std::function<void(const std::string& modelPath, int kind, std::vector<std::string>& names)>;
void SetProblemLabelSource3d(ProblemLabelSource3d source);
ProblemLabelNames3d ProblemLabelsOf(const std::string& modelPath);

/// The model vertices of the selection: the selected vertices and the vertices of every
/// selected edge, face and volume, each once, ascending.
std::set<int> CollectSelectionVertices(SketchModel& sketch);

/// The pane's top-level groups: selection (when something is selected), enclosing box (a 3D
/// model document whose model has a volume), model.
std::vector<ModelSpace::PropertyRow> BuildModel3dRows(const Props3dContext& context);

/// What an applied edit asks of the windows: the update hint (6 after a spacing change, 4
/// after an inserted vertex moved or was refused a move, 0 when none is needed). A refused
/// edit reverts its row; it may still carry a hint. 5 after the enclosing box was switched or
/// resized (the model's mesh is then cleared).
struct Props3dOutcome {
  bool applied = false;
  unsigned messageId = 0;
  long hint = 0;
};

/// The inserted vertex of a pane row (its own row or one of its coordinate rows, named by the
/// row's and its group's data ids): index and component (0 to 2 for x, y, z, -1 for the whole
/// position); index -1 when the row belongs to no inserted vertex of the model.
std::pair<int, int> FindInsertedVertexRow(const geom3d::Model& model, std::uint32_t id, std::uint32_t groupId);
/// The row the pane makes current after a fill: the inserted vertex's row when exactly one
/// vertex is selected and it is an inserted one; 0 for none.
std::uint32_t CurrentInsertedVertexRow(const Props3dContext& context);
/// Applies an edit of a label or spacing row to the selection (labels travel to the window's
/// sketch model as an assignment); anything else, and a text that does not read, is refused.
Props3dOutcome ApplyModel3dEdit(const Props3dContext& context, const ModelSpace::PropertyEdit& edit);

/// The model entities (dimension, index) whose label or spacing an edit of a label or spacing
/// row would change; empty for every other row.
std::vector<std::pair<int, int>> EditedEntities(const Props3dContext& context, const ModelSpace::PropertyEdit& edit);

/// The labels and spacings of some entities of a 3D model as they were before an edit in the
/// 3D window of a 2D model, with the model's modified flag: an undo entry of the 2D document
/// puts them back and takes the edited ones again for redo. It acts only while the document
/// still holds the same 3D model.
class Model3dValuesChange : public ModelSpace::SideChange {
public:
  Model3dValuesChange(const std::shared_ptr<geom3d::Model>& model, std::vector<std::pair<int, int>> entities);
  /// Whether the entities now differ from the values taken.
  bool Changed() const;
  void Undo(ModelSpace::CModelDocImpl& document) override;
  void Redo(ModelSpace::CModelDocImpl& document) override;
  /// The same on the model itself (no document).
  void UndoOn(geom3d::Model& model);
  void RedoOn(geom3d::Model& model);

private:
  struct Values {
    std::string label;
    double spacing = 0;
    bool on = false;
    bool operator==(const Values&) const = default;
  };
  std::vector<Values> read(const geom3d::Model& model) const;
  void write(geom3d::Model& model, const std::vector<Values>& values, bool modified);
  bool usable(ModelSpace::CModelDocImpl& document, std::shared_ptr<geom3d::Model>& model) const;

  std::weak_ptr<geom3d::Model> model_;
  std::vector<std::pair<int, int>> entities_;
  std::vector<Values> before_, after_;
  bool modifiedBefore_ = false, modifiedAfter_ = true;
};

}  // namespace kv::sketch3d
