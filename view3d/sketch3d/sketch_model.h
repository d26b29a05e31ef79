#pragma once
// The display-side mirror of one 3D model inside one 3D model window: a display entity per
// user vertex, edge, face and body (at the model entity's index), the incidences between them,
// the VTK data of the edge, face and volume meshes, the sphere of the spacing glyphs, and the
// window's label plumbing (an observable of label events the document listens to, and the
// observer through which the document's label events reach the window).

#include <array>
#include <string>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include "kit/observers/observable.h"
#include "model/document/model_events.h"
#include "view3d/sketch3d/sketch_entity.h"


namespace kv::geom3d {
class Model;
}

namespace kv::sketch3d {

using ModelSpace::TypedLabelEvent;

/// Label event actions.
inline constexpr int kLabelSelect = 1, kLabelAssigned = 2, kLabelRename = 3;

class SketchModel {
public:
  explicit SketchModel(geom3d::Model& model);
  ~SketchModel();
  SketchModel(const SketchModel&) = delete;
  SketchModel& operator=(const SketchModel&) = delete;

  geom3d::Model& model() const { return model_; }

  /// Makes every entity anew from the model and its kernel tessellation (kernel millimetres
  /// to metres); the enclosing box's body is marked as an enclosure.
  void rebuildEntities();

  // ---- entities ----
  std::size_t count(int dimension) const;
  bool isValidIndex(int dimension, int index) const;
  /// Null for an id that names no entity.
  SketchEntity* entity(EntityId id);
  SketchEntity& at(int dimension, std::size_t index);
  std::vector<SketchEntityN<0>>& vertices() { return vertices_; }
  std::vector<SketchEntityN<1>>& edges() { return edges_; }
  std::vector<SketchEntityN<2>>& faces() { return faces_; }
  std::vector<SketchEntityN<3>>& bodies() { return bodies_; }
  /// The bodies next to an entity of dimension 0 to 2, in walking order.
  const std::vector<int>& bodiesAround(int dimension, int index) const;
  /// The faces, edges or vertices of a body, each once.
  const std::vector<int>& partsOfBody(int body, int dimension) const;

  // ---- selection ----
  std::vector<int> selected(int dimension) const;
  std::vector<int> selectedVertices() const { return selected(0); }
  std::vector<int> selectedEdges() const { return selected(1); }
  std::vector<int> selectedFaces() const { return selected(2); }
  std::vector<int> selectedBodies() const { return selected(3); }
  void clearSelection();
  /// The model's inserted vertices seen as points: whether the vertex of inserted vertex i is
  /// selected, and selecting or deselecting it (false for an index out of range).
  bool isPointSelected(std::size_t i) const;
  bool selectPoint(std::size_t i, bool on);
  /// Clears the selection, then selects the entities of dimension 3 - kind with that label.
  void selectByLabel(const std::string& name, int kind);

  // ---- bodies ----
  void showBody(int body, bool shown);
  void showAllBodies(bool shown);
  void isolateBody(int body);
  void showOnlySelection();
  bool hideSelection(bool apply);
  bool revealBehindFaces(bool apply);
  std::vector<int> bodiesBehindFaces(const std::vector<int>& faces);
  void setBodyTank(int body, int value);
  void setSelectionTank(int value);
  bool selectionTankIs(int value);
  /// The enclosing box's body; null without a box.
  SketchEntity* tankBody();

  // ---- labels ----
  Observable<const TypedLabelEvent&>& labelObservable() { return labelEvents_; }
  Observer<const TypedLabelEvent&>* labelObserverRef() { return &labelObserver_; }
  void publishLabel(const std::string& name, int dimension, int action);
  void publishReset(int action);
  /// Gives the selected entities of the dimension the name, then publishes "assigned" and
  /// "select what carries it".
  void labelSelected(int dimension, const std::string& name);
  void labelSelectedVertices(const std::string& n) { labelSelected(0, n); }
  void labelSelectedEdges(const std::string& n) { labelSelected(1, n); }
  void labelSelectedFaces(const std::string& n) { labelSelected(2, n); }
  void labelSelectedBodies(const std::string& n) { labelSelected(3, n); }
  /// What the label observer does with a document's event.
  void onLabelEvent(const TypedLabelEvent& event);
  const std::string& pendingRename() const { return pendingName_; }

  // ---- mesh display data ----
  void clearMesh();
  void buildEdgeMesh();
  void buildFaceMesh();
  void buildVolumeMesh();
  bool hasEdgeMesh() const { return !edgeMeshes_.empty(); }
  bool hasFaceMesh() const { return !faceMeshes_.empty(); }
  bool hasVolumeMesh() const;
  bool faceHasMesh(int face) const;
  vtkPolyData* faceMesh(int face) const;
  vtkPolyData* edgeMesh(int edge) const;
  std::size_t edgeMeshCount() const { return edgeMeshes_.size(); }
  /// When some but not all faces have a mesh: only the faces without one become selected.
  void selectUnmeshedFaces();

  vtkSphereSource* glyphSource() const { return glyphSource_; }

private:
  class LabelObserver : public Observer<const TypedLabelEvent&> {
  public:
    explicit LabelObserver(SketchModel& owner) : owner_(owner) {}
    void Notify(const TypedLabelEvent& event) override {
      if (enabled) owner_.onLabelEvent(event);
    }
    int enabled = 1;

  private:
    SketchModel& owner_;
  };
  void publish(const TypedLabelEvent& event);
  void updateAll(int dimension);
  void selectLabelled(int dimension, const std::string& name);

  geom3d::Model& model_;
  std::vector<SketchEntityN<0>> vertices_;
  std::vector<SketchEntityN<1>> edges_;
  std::vector<SketchEntityN<2>> faces_;
  std::vector<SketchEntityN<3>> bodies_;
  std::array<std::vector<std::vector<int>>, 3> bodiesAround_;
  std::array<std::vector<std::vector<int>>, 3> partsOfBody_;
  std::vector<vtkSmartPointer<vtkPolyData>> faceMeshes_;
  std::vector<vtkSmartPointer<vtkPolyData>> edgeMeshes_;
  Observable<const TypedLabelEvent&> labelEvents_;
  LabelObserver labelObserver_;
  std::string pendingName_;
  vtkSmartPointer<vtkSphereSource> glyphSource_;
};

}  // namespace kv::sketch3d
