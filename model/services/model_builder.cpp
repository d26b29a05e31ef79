/*
 * Owns one model document and changes it through the insertion, selection and meshing functions,
 * with the changes enclosed between DoOperation and EndOperation. Edges come first, because the
 * labelling calls look up areas, edges and nodes that must already be drawn. Labels come before
 * the mesh, because Mesh takes up only areas whose label is zero or more. Labelling goes through
 * the document's selection: clear it, select the target, label what is selected, clear it again.
 * Labelling, meshing and saving report failure as text, and an empty string means success.
 */
#include "model/services/model_builder.h"

#include "core/progress/exception.h"

#include <exception>
#include <numbers>
#include <vector>

#include "model/document/model_doc.h"
#include "model/services/model_services.h"
#include "model/edit/insert.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/edit/statistics_model.h"
#include "model/mesh/area_mesh.h"
#include "model/mesh/cut_areas.h"
#include "model/mesh/mesh_commands.h"
#include "model/document/edit_operations.h"

namespace ModelSpace {

ModelBuilder::ModelBuilder(bool axisymmetric) {
  InstallModelServices();
  doc_ = std::make_unique<CModelDocImpl>(StandardModelServices());
  // The unique_ptr is the owner; a document that also deleted itself would be freed twice.
  doc_->autoDelete = false;
  InstallDocumentServices(*doc_);
  maArea* outside = doc_->GetAreaPool().Alloc();  // the unbounded area every model has
  // A label below zero counts as unlabelled, so Mesh passes over this area.
  outside->label = -1;
  if (axisymmetric) {
    // The settings are copied, changed in one field and handed back whole, so the other fields
    // keep their values.
    CoordinateFormat format = *doc_->GetModelSettings();
    format.coordinateSystem = 1;
    doc_->SetModelSettings(format);
  }
}

// Defined here because the header only forward-declares CModelDocImpl, and unique_ptr needs the
// complete type to delete it.
ModelBuilder::~ModelBuilder() = default;

void ModelBuilder::AddEdge(Point a, Point b, double angle, float spacing) {
  const SelectionContext& context = AutomationContext();
  doc_->DoOperation(std::make_unique<AddEdgeOperation>(), context);
  ModelInsertion insertion(*doc_);
  const double tolerance = doc_->StoredTolerance();
  // An end within the stored tolerance of an existing node takes that node, which is how edges
  // drawn one after another join into closed outlines.
  maNode* first = insertion.FindOrAddNode(a, tolerance, context);
  maNode* second = insertion.FindOrAddNode(b, tolerance, context);
  insertion.InsertEdge(first, second, angle, tolerance);
  for (maNode* n : {first, second}) {  // the user's own spacing: automatic spacing keeps it
    // The value is set, not merged, so the last edge drawn to a shared node decides its spacing.
    // With a scale of 0.5, a spacing of 2 is stored as 1.
    n->SetSpacing(spacing * spacingScale_);
    n->SetFlags(n->flags | kNodeOwnSpacing);
  }
  doc_->EndOperation();
}

void ModelBuilder::AddPolygon(const std::vector<Point>& p, float spacing) {
  // The modulo closes the ring: with four points the last edge runs from p[3] back to p[0].
  for (std::size_t i = 0; i < p.size(); ++i) AddEdge(p[i], p[(i + 1) % p.size()], 0.0, spacing);
}

void ModelBuilder::AddRectangle(float x0, float y0, float x1, float y1, float spacing) {
  AddPolygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, spacing);
}

void ModelBuilder::AddCircle(float radius, float spacing) {
  // Both arcs turn counter-clockwise, so swapping the ends puts the second on the other side: the
  // first passes over the upper half, the second returns through the lower.
  AddEdge({radius, 0.0f}, {-radius, 0.0f}, std::numbers::pi, spacing);
  AddEdge({-radius, 0.0f}, {radius, 0.0f}, std::numbers::pi, spacing);
}

void ModelBuilder::AddCircleThrough(Point a, Point b, float spacing) {
  AddEdge(a, b, std::numbers::pi, spacing);
  AddEdge(b, a, std::numbers::pi, spacing);
}

std::string ModelBuilder::LabelAreaAt(Point point, const std::string& name) {
  const SelectionContext& context = AutomationContext();
  ModelInsertion insertion(*doc_);
  // The lookup comes before DoOperation, so a miss returns without having opened an operation.
  maArea* area = insertion.AreaAt(point);
  if (area == nullptr) return "no area at the point of label " + name;
  doc_->DoOperation(std::make_unique<SetPropertiesOperation>(), context);
  DeselectAll(*doc_, context);
  SetAreaSelected(*doc_, area, true, context);
  // The area isn't passed: the label goes to whatever is selected, hence the clearing before the
  // selection.
  SetAreaLabel(*doc_, name.c_str(), context);
  DeselectAll(*doc_, context);
  doc_->EndOperation();
  return {};
}

// The test gets the ends in the edge's stored order, first node then second. A test that should
// not depend on the drawing direction must treat both points alike.
std::string ModelBuilder::LabelEdges(const std::function<bool(Point, Point)>& test,
                                     const std::string& name) {
  const SelectionContext& context = AutomationContext();
  doc_->DoOperation(std::make_unique<SetPropertiesOperation>(), context);
  DeselectAll(*doc_, context);
  int selected = 0;
  CMaEdgePool::Cursor cursor;
  for (maEdge* e = cursor.First(doc_->GetEdgePool()); e; e = cursor.Next()) {
    if (e->flags & kFlagHidden) continue;
    const Point a{e->FirstNode()->x, e->FirstNode()->y};
    const Point b{e->SecondNode()->x, e->SecondNode()->y};
    if (test(a, b)) {
      SetEdgeSelected(*doc_, e, true, context);
      ++selected;
    }
  }
  if (selected > 0) SetEdgeLabel(*doc_, name.c_str(), context);
  DeselectAll(*doc_, context);
  doc_->EndOperation();
  // A match count of zero is reported only here, after the selection is cleared and the operation
  // closed.
  return selected > 0 ? std::string() : "no edge takes the label " + name;
}

std::string ModelBuilder::LabelNodeAt(Point point, const std::string& name) {
  const SelectionContext& context = AutomationContext();
  ModelInsertion insertion(*doc_);
  // This is the same tolerance AddEdge uses, so the point given to AddEdge finds its node again.
  maNode* node = insertion.FindNode(point, doc_->StoredTolerance());
  if (node == nullptr) return "no node at the point of label " + name;
  doc_->DoOperation(std::make_unique<SetPropertiesOperation>(), context);
  DeselectAll(*doc_, context);
  SetNodeSelected(*doc_, node, true, context);
  SetNodeLabel(*doc_, name.c_str(), context);
  DeselectAll(*doc_, context);
  doc_->EndOperation();
  return {};
}

std::string ModelBuilder::Mesh() {
  // A meshed area is meshed anew from its model: every mesh goes first, as a whole, so that
  // no area is meshed against the bridges and cuts its neighbours still have.
  std::vector<maArea*> labelled;
  bool meshed = false;
  CMaAreaPool::Cursor cursor;
  for (maArea* a = cursor.First(doc_->GetAreaPool()); a; a = cursor.Next()) {
    // The areas are gathered in a list first, so the cursor has finished before the operations
    // below change the model.
    if (a->label >= 0 && a->container == nullptr) labelled.push_back(a);
    meshed = meshed || (a->IsMeshed() && a->container == nullptr && a->start);
  }
  if (meshed) {
    doc_->DoOperation(std::make_unique<RemoveMeshOperation>(), AutomationContext());
    RemoveMesh(*doc_, kCmdRemoveAllMeshes, AutomationContext());
    doc_->EndOperation();
  }
  // Each area has an operation of its own. If the third of five fails, the first two keep their
  // meshes and the last two are not tried.
  for (maArea* area : labelled) {
    doc_->DoOperation(std::make_unique<BuildMeshOperation>(), AutomationContext());
    try {
      ConnectInnerLoops(*doc_, area);
      std::vector<maArea*> pieces{area};
      CutAreas(*doc_, pieces);
      MeshAreasInDocument(*doc_, pieces);
    } catch (const kv::lib::Exception& e) {
      // A MeshFailure carries its message number as code; a cancel has code 0.
      doc_->EndOperation();
      // Code 12 with the place "loop" reads "meshing failed with message 12 (loop)"; without a
      // place the brackets are dropped. Exceptions of other types pass on to the caller, with the
      // operation still open.
      return "meshing failed with message " + std::to_string(e.code) + (e.place.empty() ? "" : " (" + e.place + ")");
    }
    doc_->EndOperation();
  }
  return {};
}

std::string ModelBuilder::Save(const std::filesystem::path& path) {
  try {
    // Saving can fail by a false return or by an exception; both become text for the caller.
    if (!doc_->OnSaveDocument(path)) return "saving " + path.string() + " failed";
  } catch (const std::exception& e) {
    return "saving " + path.string() + " failed: " + e.what();
  }
  return {};
}

// The whole statistics are computed anew at each call, so the count follows later changes, but a
// caller should keep the result rather than ask repeatedly.
int ModelBuilder::MeshNodeCount() {
  ModelStatistics statistics;
  ComputeModelStatistics(*doc_, statistics, AutomationContext());
  return statistics.areas.meshNodes;
}

}  // namespace ModelSpace
