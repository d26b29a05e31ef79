#pragma once
// The actors of the 3D model window: one per vertex, edge, face and drawn body, one per edge
// mesh and a spacing glyph per vertex with its own spacing, their looks read from the
// "Sketch3d." presentation styles and kept in step with each entity's display state. It owns
// the window's clipper and splices its filters into every actor while clipping is on.

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include <vtkActor.h>
#include <vtkProperty.h>
#include <vtkSmartPointer.h>

#include "view3d/sketch3d/clipper.h"
#include "view3d/sketch3d/rules.h"
#include "view3d/visual/pipeline.h"

class vtkGlyph3D;
class vtkProp;
class vtkSphereSource;

namespace kv::visual {
class DebugPlotter;
class VtkCanvas;
class StyleSettings;
}

namespace kv::sketch3d {

class SketchModel;

/// Actor groups; the first five are searched by findActor with these numbers.
enum ActorGroupId { kVertexGroup = 0, kEdgeGroup = 1, kFaceGroup = 2, kBodyGroup = 3, kEdgeMeshGroup = 4, kSpacingGroup = 5, kGroupCount = 6 };

class Plotter : public ClipperHost {
public:
  /// StyleError when a "Sketch3d." style or key is missing.
  Plotter(SketchModel& model, kv::visual::VtkCanvas& canvas);
  ~Plotter() override;

  void reloadStyles();
  void setShowSpacing(bool on) { showSpacing_ = on; }
  bool showSpacing() const { return showSpacing_; }
  void setMeshLevel(int level) { meshLevel_ = level; }
  int meshLevel() const { return meshLevel_; }

  void buildAll();
  void buildBodies();
  void buildFaces();
  void buildEdges();
  void buildEdgeMeshes();
  void buildVertices();
  void buildSpacing();

  void restyleAll();
  void restyleEntity(EntityId id);

  /// (group, index), or (-1, -1) when the prop is in none of the searched groups.
  std::pair<int, int> findActor(vtkProp* prop) const;
  vtkActor* actorOf(EntityId id) const;
  const std::vector<vtkSmartPointer<vtkActor>>& actors(int group) const { return groups_.at(static_cast<std::size_t>(group)).actors; }
  vtkProperty* property(int kind, int state) const;

  // ---- clipping ----
  Clipper* clipper() const { return clipper_.get(); }
  bool isClipping() const { return clipper_ && clipper_->isOn(); }
  void createClipper(unsigned menuId);
  /// Whether a model entity lies at the display point (y from the bottom) in front of the
  /// world point: the clipping plane's widget leaves presses there to the model.
  bool modelInFrontOf(int x, int y, const double* at) const;
  void dropClipper() { clipper_.reset(); }
  void setClipPlane(vtkPlane* plane, bool keepInside, bool widgetShown);
  void switchClipping(bool on, unsigned menuId);
  void unclipAll() override;
  void rebuildActors() override { buildAll(); }
  void render() override;
  /// The window's debug drawing, made on first use; rebuilding the actors leaves it alone.
  kv::visual::DebugPlotter& debugPlotter();

  /// The glyph filter of one spacing actor: the source scaled by size.
  static vtkSmartPointer<vtkGlyph3D> spacingGlyph(vtkSphereSource* source, const kv::visual::StyleSettings& styles, double size);

private:
  struct Group {
    std::vector<vtkSmartPointer<vtkActor>> actors;
    kv::visual::PipelinePlace clipPlace;
  };
  Group& group(int g) { return groups_[static_cast<std::size_t>(g)]; }
  void clear(int g, std::size_t size);
  void finish(vtkActor* actor, int g, bool dataSet, bool wholeCells);
  void restyleVertex(int i);
  void restyleEdge(int i);
  void restyleEdgeMesh(int i);
  void restyleSpacing(int i);
  void restyleFace(int i);
  void restyleBody(int i);
  void applyLook(vtkActor* actor, const Look& look);

  SketchModel& model_;
  kv::visual::VtkCanvas& canvas_;
  std::array<std::array<vtkSmartPointer<vtkProperty>, 4>, kStyleKindCount> properties_;
  std::array<Group, kGroupCount> groups_;
  bool showSpacing_ = false;
  int meshLevel_ = 0;
  std::unique_ptr<Clipper> clipper_;
  std::unique_ptr<kv::visual::DebugPlotter> debug_;
};

}  // namespace kv::sketch3d
