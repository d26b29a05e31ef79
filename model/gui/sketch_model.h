#pragma once
// What the 2D model window shows of the document: one display entity per visible node, edge
// and block, following the document's update hints, with hovering, picking and the status
// text. The entities are drawn in batches, one poly data per layer for all of them and small
// ones over it for the items in another state, so a large model costs a few actors only; and the transactions of drawing and selecting, each one undoable operation of the
// document opened and closed on the same path.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "model/edit/pick_index.h"
#include "model/records/model_records.h"
#include "model/sketch/block_fill.h"
#include "model/sketch/sketch_rules.h"

class vtkActor;
class vtkImageData;
class vtkPolyData;

namespace kv::sketch2d {

class View2d;
/// Detail levels of the breaking points, one per octave, centred on distances of about a metre.
inline constexpr int kDetailLevels = 128;
/// Detail levels of the meshes, a quarter of an octave each (so that a mesh is drawn solid once
/// its mean segment is shorter than a pixel, and at the latest at 0.84 of one), centred on
/// segments of about a metre.
inline constexpr int kMeshDetailSteps = 4;
inline constexpr int kMeshDetailLevels = 256;
/// The model's box is drawn in kSketchTileSide x kSketchTileSide tiles.
inline constexpr int kSketchTileSide = 4;
inline constexpr int kSketchTiles = kSketchTileSide * kSketchTileSide;
/// From how many cells in the window a layer of many lines, points or discs (the meshes, the
/// edges, the nodes' markers, the spacing discs) is drawn by the program, on all cores, into one picture the GL shows (a
/// software GL sets up each line and point on one thread).
inline constexpr std::size_t kPictureFrom = 50000;
/// The layers that may be drawn so.
inline constexpr std::array<int, 5> kPictureLayers = {kLayerInteriorMesh, kLayerBoundaryMesh, kLayerEdge, kLayerVertex,
                                                      kLayerSpacing};
/// The points and cells gathered for one layer's poly data.
struct CellBuffer;

class SketchModel {
public:
  /// What the window keeps of one shown node, edge or block: its display state and a digest
  /// of what it draws, so that a refresh rebuilds the layers only when something drawn changed.
  class Entity {
  public:
    int state() const { return state_; }

  private:
    friend class SketchModel;
    int kind_ = 0;  ///< 0 block, 1 edge, 2 node
    void* record_ = nullptr;
    int state_ = 0;
    std::uint64_t digest_ = 0;
    BlockFill fill_;  ///< blocks: the fill's triangles, kept until the block changes
  };

  explicit SketchModel(View2d& view);
  ~SketchModel();
  SketchModel(const SketchModel&) = delete;
  SketchModel& operator=(const SketchModel&) = delete;

  /// Hints 42 to 56 of the document (restyle and removal at once; additions wait for
  /// synchronise).
  void onHint(long hint, void* record);
  /// Follows the pools after an edit that announced only the refresh: entities for new
  /// records, none for records gone, digests and states anew.
  void synchronise();
  /// Forgets the last pick and the lookup grid at once: an edit may have freed their records.
  void modelChanged() {
    lastPick_.valid = false;
    index_.Invalidate();
  }
  /// The refresh after an edit that changed selection flags only: each changed record took its
  /// state from its own announcement, so only the hovered entity is read anew.
  void refreshStates();
  /// While one lives, the sketch's edits change selection flags only (the window's own
  /// selection commands say so), and the refresh they announce reads the states alone.
  class SelectionOnly {
  public:
    explicit SelectionOnly(SketchModel& m) : m_(m), was_(m.selectionOnly_) { m.selectionOnly_ = true; }
    ~SelectionOnly() { m_.selectionOnly_ = was_; }
    SelectionOnly(const SelectionOnly&) = delete;
    SelectionOnly& operator=(const SelectionOnly&) = delete;

  private:
    SketchModel& m_;
    bool was_;
  };
  bool selectionOnly() const { return selectionOnly_; }
  /// Brings the layers' poly data up to date (before a render): a layer of a kind whose
  /// records changed is rebuilt whole, the state overlays only when a state changed. True
  /// when something below the hover group changed.
  bool flush();
  /// Off: every tile is drawn, in the window or not (a scene export writes the whole model).
  void setCulling(bool on) {
    culling_ = on;
    detailPixel_ = -1;
  }
  /// The number of cells in the window from which a layer shows as a picture (only with
  /// culling on, and for opaque looks of plain lines and square points, and the discs).
  void setPictureFrom(std::size_t cells) {
    pictureFrom_ = cells;
    detailPixel_ = -1;
  }
  /// Whether the layer shows as a picture now.
  bool showsPicture(int layer) const;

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

  std::size_t vertexCount() const { return entities_[2].size(); }
  std::size_t edgeCount() const { return entities_[1].size(); }
  std::size_t faceCount() const { return entities_[0].size(); }
  Entity* entityOf(const void* record) const;
  View2d& view() const { return view_; }

private:
  struct Pick {
    int kind = 3;  ///< 0 block, 1 edge, 2 node, 3 nothing
    void* record = nullptr;
  };
  /// The poly data of one layer: every item in its normal look, in one part per tile of the
  /// model's box (parts wholly outside the window are not drawn).
  struct LayerActors {
    std::array<vtkSmartPointer<vtkActor>, kSketchTiles> base;
  };
  Pick pick(Pt p);
  Entity* find(int kind, const void* record) const;
  void add(int kind, void* record);
  void remove(int kind, const void* record);
  void setState(Entity& e, int state);
  void rebuildBase(int kind);
  void rebuildOverlays();
  /// Shows each detail level of the meshes in lines or solid for the pixel size; true when a
  /// look changed.
  bool updateDetail();
  void rebuildPointDetail(int tile, std::map<int, std::array<CellBuffer, 5>>& detail);
  void rebuildHover();
  /// The item into the buffers of its state, and what lies above it (in the normal look) into
  /// those of state 0.
  void appendWithAbove(std::array<CellBuffer, kLayerCount>* buffers, const Entity& item) const;
  void setParts(std::span<const std::pair<int, int>> parts, std::span<const vtkSmartPointer<vtkActor>> actors,
                const std::array<CellBuffer, kLayerCount>* buffers);
  std::uint64_t digestOf(const Entity& e) const;

  View2d& view_;
  std::array<std::map<const void*, std::unique_ptr<Entity>>, 3> entities_;
  std::array<LayerActors, kLayerCount> layers_{};
  // The meshes of the blocks, grouped by detail level (the quarter-octave a block's mean segment
  // length lies in): per level the interior lines, and the blocks' fills in the mesh's colour
  // shown instead once the segments are shorter than a pixel; likewise the boundary mesh's
  // ring of segments, and the boundary edges' own polylines instead; and the blocks' fill in
  // the face layer, hidden while the solid look covers it.
  struct DetailParts {
    vtkSmartPointer<vtkActor> lines, solid, ring, outline, face;
  };
  std::array<std::array<DetailParts, kMeshDetailLevels>, kSketchTiles> meshDetail_{};
  // The edges' breaking points likewise (by the binary exponent of their mean distance): the
  // points, and the edges' polylines as wide as the points shown instead once the points are
  // at most a pixel apart.
  struct PointDetail {
    vtkSmartPointer<vtkActor> points, line;
  };
  std::array<std::array<PointDetail, kDetailLevels>, kSketchTiles> pointDetail_{};
  // The layers drawn by the program (as kPictureLayers): one square over the window textured
  // with the picture, pixel for pixel.
  struct LayerPicture {
    vtkSmartPointer<vtkActor> actor;
    vtkSmartPointer<vtkPolyData> square;
    vtkSmartPointer<vtkImageData> image;
    std::vector<std::uint32_t> pixels;
    std::vector<float> cover;  ///< the discs: the light they take from each pixel
  };
  void drawPicture(LayerPicture& picture, int layer, std::span<vtkActor* const> parts);
  std::array<LayerPicture, kPictureLayers.size()> pictures_{};
  std::size_t pictureFrom_ = kPictureFrom;
  double detailPixel_ = -1;
  bool detailCovering_ = false;
  std::array<double, 4> detailView_{};
  bool culling_ = true;
  std::array<vtkSmartPointer<vtkActor>, 10> selectedParts_{};
  std::array<vtkSmartPointer<vtkActor>, 13> hoverParts_{};
  // The records of the entities in the selected look, by kind, in the maps' order: the
  // selected overlays are drawn from these alone.
  std::array<std::set<const void*>, 3> selected_;
  std::array<bool, 3> baseDirty_{true, true, true};
  bool overlaysDirty_ = true;
  bool hoverDirty_ = true;
  Entity* hovered_ = nullptr;
  bool selectionOnly_ = false;
  // The last pick, kept while the model and the zoom stay as they are: the hover and the
  // status text of one mouse move ask for the same point.
  struct {
    bool valid = false;
    Pt at{};
    double pixel = 0;
    Pick hit;
  } lastPick_;
  // The lookup grid of the document's records, built anew after any edit but a selection's.
  ModelSpace::PickIndex index_;
};

/// Poly data of points with one polyline through them (lines), or one vertex cell over them.
vtkSmartPointer<vtkPolyData> PolylineData(const std::vector<ModelSpace::V2D<float>>& points, bool asVertices = false);

}  // namespace kv::sketch2d
