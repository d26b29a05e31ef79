/*
 * Builds the cross-section of a coaxial cable with two dielectrics as a model document, meshes it,
 * writes it to disk and reads it back. One document goes through drawing, labelling and meshing in
 * that order: labelling looks up the areas the circles enclose, and meshing picks areas by their
 * labels. These steps put their edits between DoOperation and EndOperation. Errors travel as text,
 * empty for success, and the first one ends the run. The same report is printed for the built and
 * the reloaded document, so the two can be compared by eye.
 */
#include "app/demo/coaxial_model.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <map>
#include <numbers>
#include <vector>

#include "model/document/model_doc.h"
#include "model/services/model_services.h"
#include "model/edit/insert.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/edit/statistics_model.h"
#include "model/records/area_cache.h"
#include "model/mesh/area_mesh.h"
#include "model/mesh/cut_areas.h"
#include "model/document/edit_operations.h"

namespace demo {
namespace {

using namespace ModelSpace;

// Radii of the inner conductor, the boundary between the two dielectrics and the shield (m),
// and the mesh spacing wanted on each circle.
struct Circle {
  float radius;
  float spacing;
};
// A half circle of the inner conductor is about 3.14 mm long, so a spacing of 0.2 mm asks for some
// 16 mesh steps; the shield's 15.7 mm at 0.5 mm asks for about 31.
constexpr Circle kCircles[] = {{0.001f, 0.0002f}, {0.003f, 0.0004f}, {0.005f, 0.0005f}};

std::unique_ptr<CModelDocImpl> NewModel() {
  auto doc = std::make_unique<CModelDocImpl>();
  // The unique_ptr owns the document, so the document must not delete itself too.
  doc->autoDelete = false;
  InstallDocumentServices(*doc);
  maArea* outside = doc->GetAreaPool().Alloc();  // the unbounded area every model has
  // A negative label marks the area as unlabelled, which keeps MeshLabelledAreas away from it.
  outside->label = -1;
  return doc;
}

// Each circle is two half-circle arcs between (r, 0) and (-r, 0), with the spacing at both nodes.
void DrawCircles(CModelDocImpl& doc) {
  const SelectionContext& context = AutomationContext();
  for (const Circle& c : kCircles) {
    doc.DoOperation(std::make_unique<AddEdgeOperation>(), context);
    ModelInsertion insertion(doc);
    const double tolerance = doc.StoredTolerance();
    maNode* east = insertion.FindOrAddNode({c.radius, 0.0f}, tolerance, context);
    maNode* west = insertion.FindOrAddNode({-c.radius, 0.0f}, tolerance, context);
    // Both arcs turn by the same +pi but run in opposite directions, so they bulge to opposite
    // sides and close the circle. With -pi on the second, it would retrace the first.
    insertion.InsertEdge(east, west, std::numbers::pi, tolerance);
    insertion.InsertEdge(west, east, std::numbers::pi, tolerance);
    for (maNode* n : {east, west}) {  // the user's own spacing: automatic spacing keeps it
      n->SetSpacing(c.spacing);
      n->SetFlags(n->flags | kNodeOwnSpacing);
    }
    doc.EndOperation();
  }
}

// Labels the two dielectric rings and both arcs of the inner and the outer circle.
std::string LabelModel(CModelDocImpl& doc) {
  const SelectionContext& context = AutomationContext();
  ModelInsertion insertion(doc);
  struct AreaLabel {
    float x;
    const char* name;
  };
  for (AreaLabel l : {AreaLabel{0.002f, "Polyethylene"}, AreaLabel{0.004f, "PTFE"}}) {
    // The probe point lies off the x axis, where the circles have their nodes. For x = 2 mm its
    // distance from the centre is about 2.06 mm, between the radii 1 and 3; for x = 4 mm it is
    // about 4.03 mm, between 3 and 5.
    maArea* area = insertion.AreaAt({l.x, 0.0005f});
    // Returns before DoOperation, so no operation is left open.
    if (area == nullptr) return std::string("no area at the ") + l.name + " ring";
    doc.DoOperation(std::make_unique<SetPropertiesOperation>(), context);
    // SetAreaLabel takes no area and works on the selection, so anything still selected would get
    // this label as well.
    DeselectAll(doc, context);
    SetAreaSelected(doc, area, true, context);
    SetAreaLabel(doc, l.name, context);
    doc.EndOperation();
  }
  struct EdgeLabel {
    float radius;
    const char* name;
  };
  // The middle circle is only a boundary between dielectrics and gets no label.
  for (EdgeLabel l : {EdgeLabel{kCircles[0].radius, "Inner conductor"}, EdgeLabel{kCircles[2].radius, "Outer shield"}}) {
    doc.DoOperation(std::make_unique<SetPropertiesOperation>(), context);
    DeselectAll(doc, context);
    CMaEdgePool::Cursor cursor;
    // Both arcs of a circle end at the node (r, 0), so testing either end finds the pair. The
    // exact comparison works because the node and the label take their radius from the same
    // kCircles entry.
    for (maEdge* e = cursor.First(doc.GetEdgePool()); e; e = cursor.Next())
      if (e->FirstNode()->x == l.radius || e->SecondNode()->x == l.radius) SetEdgeSelected(doc, e, true, context);
    SetEdgeLabel(doc, l.name, context);
    doc.EndOperation();
  }
  DeselectAll(doc, context);
  return {};
}

// Meshes the labelled areas as the mesh command does: inner loops bridged, areas cut into
// simple compact pieces, every piece meshed.
std::string MeshLabelledAreas(CModelDocImpl& doc) {
  // The areas are collected before any is meshed, because cutting adds piece records to the pool
  // the cursor walks. Pieces have a container and are left out here.
  std::vector<maArea*> labelled;
  CMaAreaPool::Cursor cursor;
  for (maArea* a = cursor.First(doc.GetAreaPool()); a; a = cursor.Next())
    if (a->label >= 0 && a->container == nullptr) labelled.push_back(a);
  for (maArea* area : labelled) {
    doc.DoOperation(std::make_unique<BuildMeshOperation>(), AutomationContext());
    try {
      ConnectInnerLoops(doc, area);
      // CutAreas receives the list by reference, and the loop after it meshes whatever the list
      // then holds.
      std::vector<maArea*> pieces{area};
      CutAreas(doc, pieces);
      for (maArea* piece : pieces) MeshAreaInDocument(doc, piece);
    } catch (const kv::lib::Exception& e) {
      // A MeshFailure carries its message number as code; a cancel has code 0.
      doc.EndOperation();
      return "meshing failed with message " + std::to_string(e.code) + (e.place.empty() ? "" : " (" + e.place + ")");
    }
    doc.EndOperation();
  }
  return {};
}

void Report(CModelDocImpl& doc) {
  ModelStatistics statistics;
  ComputeModelStatistics(doc, statistics, AutomationContext());
  std::printf("  %d nodes, %d edges (%d labelled), %d areas (%d labelled, %d meshed), %d mesh nodes, %.4g mm²\n",
              statistics.nodes.count, statistics.edges.count, statistics.edges.labelled,
              statistics.areas.count, statistics.areas.labelled, statistics.areas.meshed,
              statistics.areas.meshNodes, statistics.areas.area * 1e6);
  // An area's mesh is the union of its pieces' meshes (pieces are inner records of the area).
  struct Figures {
    int pieces = 0, triangles = 0, inverted = 0, degenerate = 0;
    bool closed = true;
    // 180 and true are neutral starting values: the first piece's angle replaces the one, and a
    // single open ring clears the other.
    double minAngle = 180, area = 0;
  };
  std::map<const maArea*, Figures> figures;
  CMaAreaPool::Cursor cursor;
  for (maArea* a = cursor.First(doc.GetAreaPool()); a; a = cursor.Next()) {
    if (a->cache == nullptr || !(a->flags & kAreaMeshed)) continue;
    const AreaMeshQuality q = MeasureAreaMesh(*a->cache);
    // A piece is counted under its container, an uncut area under itself, so the figures add up
    // per labelled area.
    Figures& f = figures[a->container ? a->container : a];
    ++f.pieces;
    f.triangles += q.triangles;
    f.inverted += q.inverted;
    f.degenerate += q.degenerate;
    f.closed = f.closed && q.ringsClosed;
    f.minAngle = std::min(f.minAngle, q.minAngleDegrees);
    f.area += q.area;
  }
  // The map is ordered by pointer, so the areas may be printed in a different order for the
  // reopened document.
  for (const auto& [area, f] : figures) {
    const char* name = GetAreaLabelName(doc, area);
    // Square metres become mm² by the factor 1e6. The exact rings have pi * (9 - 1) = 25.1 mm² and
    // pi * (25 - 9) = 50.3 mm², which the meshed areas should come close to.
    std::printf("  %-13s %2d pieces, %5d triangles over %.4g mm², minimum angle %.1f°, "
                "%d inverted, %d degenerate, rings %s\n",
                name ? name : "(no label)", f.pieces, f.triangles, f.area * 1e6, f.minAngle, f.inverted,
                f.degenerate, f.closed ? "closed" : "OPEN");
  }
}

}  // namespace

std::string RunCoaxialModel(const std::filesystem::path& modelPath) {
  try {
    InstallModelServices();
    auto doc = NewModel();
    DrawCircles(*doc);
    if (std::string error = LabelModel(*doc); !error.empty()) return error;
    if (std::string error = MeshLabelledAreas(*doc); !error.empty()) return error;
    if (!doc->OnSaveDocument(modelPath)) return "saving " + modelPath.string() + " failed";
    std::printf("Coaxial model saved to %s:\n", modelPath.c_str());
    Report(*doc);

    // Created bare and not through NewModel, which would put an unbounded area into the pool
    // before the file is read.
    auto reopened = std::make_unique<CModelDocImpl>();
    reopened->autoDelete = false;
    InstallDocumentServices(*reopened);
    if (!reopened->OnOpenDocument(modelPath)) return "reopening " + modelPath.string() + " failed";
    std::printf("Reopened:\n");
    Report(*reopened);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace demo
