#pragma once
// Test support: models built in code through the model document's own editing and meshing
// routines and saved as model files, for the fixtures of the results-file tests.

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/document/model_doc.h"
#include "model/services/model_services.h"
#include "model/edit/insert.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/mesh/area_mesh.h"
#include "model/mesh/cut_areas.h"
#include "model/document/edit_operations.h"

namespace post_test {

class ModelBuilder {
public:
  explicit ModelBuilder(bool axisymmetric = false) {
    using namespace ModelSpace;
    InstallModelServices();
    doc = std::make_unique<CModelDocImpl>();
    doc->autoDelete = false;
    InstallDocumentServices(*doc);
    maArea* outside = doc->GetAreaPool().Alloc();
    outside->label = -1;
    if (axisymmetric) {
      CoordinateFormat format = *doc->GetModelSettings();
      format.coordinateSystem = 1;
      doc->SetModelSettings(format);
    }
  }

  /// A straight edge (angle 0) or an arc of the angle (radians) between two points; both end
  /// nodes get the spacing as their own.
  void Edge(ModelSpace::V2D<float> a, ModelSpace::V2D<float> b, float spacing, double angle = 0) {
    using namespace ModelSpace;
    const SelectionContext& context = AutomationContext();
    doc->DoOperation(std::make_unique<AddEdgeOperation>(), context);
    ModelInsertion insertion(*doc);
    const double tolerance = doc->StoredTolerance();
    maNode* p = insertion.FindOrAddNode(a, tolerance, context);
    maNode* q = insertion.FindOrAddNode(b, tolerance, context);
    insertion.InsertEdge(p, q, angle, tolerance);
    for (maNode* n : {p, q}) {
      n->SetSpacing(spacing);
      n->SetFlags(n->flags | kNodeOwnSpacing);
    }
    doc->EndOperation();
  }
  /// A closed polygon of straight edges.
  void Polygon(const std::vector<ModelSpace::V2D<float>>& points, float spacing) {
    for (std::size_t i = 0; i < points.size(); ++i) Edge(points[i], points[(i + 1) % points.size()], spacing);
  }
  /// Labels the area that contains the point.
  void LabelAreaAt(ModelSpace::V2D<float> p, const char* name) {
    using namespace ModelSpace;
    const SelectionContext& context = AutomationContext();
    ModelInsertion insertion(*doc);
    maArea* area = insertion.AreaAt(p);
    if (!area) throw std::runtime_error("no area at the point");
    doc->DoOperation(std::make_unique<SetPropertiesOperation>(), context);
    DeselectAll(*doc, context);
    SetAreaSelected(*doc, area, true, context);
    SetAreaLabel(*doc, name, context);
    doc->EndOperation();
    DeselectAll(*doc, context);
  }
  /// Labels every edge for which the test (on the two end points) holds.
  void LabelEdges(const std::function<bool(ModelSpace::V2D<float>, ModelSpace::V2D<float>)>& test, const char* name) {
    using namespace ModelSpace;
    const SelectionContext& context = AutomationContext();
    doc->DoOperation(std::make_unique<SetPropertiesOperation>(), context);
    DeselectAll(*doc, context);
    CMaEdgePool::Cursor cursor;
    for (maEdge* e = cursor.First(doc->GetEdgePool()); e; e = cursor.Next())
      if (!(e->flags & kFlagHidden) &&
          test({e->FirstNode()->x, e->FirstNode()->y}, {e->SecondNode()->x, e->SecondNode()->y}))
        SetEdgeSelected(*doc, e, true, context);
    SetEdgeLabel(*doc, name, context);
    doc->EndOperation();
    DeselectAll(*doc, context);
  }
  /// Meshes every labelled outer area as the mesh command does (bridges, cuts, pieces).
  void Mesh() {
    using namespace ModelSpace;
    std::vector<maArea*> labelled;
    CMaAreaPool::Cursor cursor;
    for (maArea* a = cursor.First(doc->GetAreaPool()); a; a = cursor.Next())
      if (a->label >= 0 && a->container == nullptr) labelled.push_back(a);
    for (maArea* area : labelled) {
      doc->DoOperation(std::make_unique<BuildMeshOperation>(), AutomationContext());
      ConnectInnerLoops(*doc, area);
      std::vector<maArea*> pieces{area};
      CutAreas(*doc, pieces);
      for (maArea* piece : pieces) MeshAreaInDocument(*doc, piece);
      doc->EndOperation();
    }
  }
  void Save(const std::filesystem::path& path) {
    if (!doc->OnSaveDocument(path)) throw std::runtime_error("saving the model failed");
  }

  std::unique_ptr<ModelSpace::CModelDocImpl> doc;
};

}  // namespace post_test
