#pragma once
// What the 2D model window shows of the document: one display entity per visible node, edge
// and block, following the document's update hints, with hovering, picking and the status
// text; and the transactions of drawing and selecting, each one undoable operation of the
// document opened and closed on the same path.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "model/records/model_records.h"
#include "model/sketch/sketch_rules.h"

class vtkActor;
class vtkPolyData;

namespace kv::sketch2d {

class View2d;

class SketchModel {
public:
  class Entity {
  public:
    explicit Entity(SketchModel& model) : model_(model) {}
    virtual ~Entity() = default;
    /// -1: the record's own state (selected or normal); a hovered selected record stays selected.
    virtual void setState(int state) = 0;
    virtual void updateGeometry() = 0;
    virtual void updateDetail() = 0;
    int state() const { return state_; }

  protected:
    int Resolve(int state, std::uint16_t flags);
    SketchModel& model_;
    int state_ = 0;
  };

  explicit SketchModel(View2d& view);
  ~SketchModel();

  void addVertex(ModelSpace::maNode* node);
  void addEdge(ModelSpace::maEdge* edge);
  void addFace(ModelSpace::maArea* block);
  void removeVertex(ModelSpace::maNode* node);
  void removeEdge(ModelSpace::maEdge* edge);
  void removeFace(ModelSpace::maArea* block);
  /// Hints 42 to 56 of the document.
  void onHint(long hint, void* record);
  /// Follows the pools after an edit that announced only the refresh: entities for new
  /// records, none for records gone, geometry, details and states anew.
  void synchronise();

  void hover(Pt p);
  void clearHover();
  Entity* hovered() const { return hovered_; }
  bool isSelectedAt(Pt p);
  std::string statusTextAt(Pt p);
  /// xmin, ymin, xmax, ymax of the model; (-1, -1, 1, 1) in the model's unit without geometry.
  std::array<double, 4> modelBounds() const;
  std::optional<Pt> nearestNode(Pt p) const;

  // -- transactions --
  void addEdgeBetween(Pt a, Pt b);
  void addNodeOrSelect(Pt p);
  void clickSelect(Pt p, bool additive);
  void rectSelect(Pt p, Pt q, bool additive);

  std::size_t vertexCount() const { return vertices_.size(); }
  std::size_t edgeCount() const { return edges_.size(); }
  std::size_t faceCount() const { return faces_.size(); }
  Entity* entityOf(const void* record) const;
  View2d& view() const { return view_; }

private:
  struct Pick {
    int kind = 3;  ///< 0 block, 1 edge, 2 node, 3 nothing
    void* record = nullptr;
  };
  Pick pick(Pt p);
  View2d& view_;
  std::map<const ModelSpace::maNode*, std::unique_ptr<Entity>> vertices_;
  std::map<const ModelSpace::maEdge*, std::unique_ptr<Entity>> edges_;
  std::map<const ModelSpace::maArea*, std::unique_ptr<Entity>> faces_;
  Entity* hovered_ = nullptr;
};

/// Poly data of points with one polyline through them (lines), or one vertex cell over them.
vtkSmartPointer<vtkPolyData> PolylineData(const std::vector<ModelSpace::V2D<float>>& points, bool asVertices = false);

}  // namespace kv::sketch2d
