// The examples' models written as DXF and read back: the same drawn geometry within the
// import's merge tolerance; and the coaxial capacitor's mesh text file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>

#include "examples/generator/examples.h"
#include "model/document/model_doc.h"
#include "model/exchange/dxf_export.h"
#include "model/exchange/dxf_import.h"
#include "model/exchange/mesh_text.h"
#include "model/services/model_services.h"
#include "res/kelvane.h"
#include "testing/temp_folder.h"

namespace {

using namespace ModelSpace;

// Sends example models out through the text exports and checks the result against the source
// document. For DXF, a model is exported, imported into a second, empty document and compared as
// flat Drawn values, matched by position and not by index, so the order of the imported edges does
// not matter. For the mesh text, the counts in the first line tell where each later group of lines
// begins. Both tests register the program's resources and write the examples to a temporary folder
// before they open a document.
struct Drawn {
  float ax, ay, bx, by, radius, cx, cy;
};

/// The visible edges as the export sees them: chains through removed nodes resolved.
std::vector<Drawn> DrawnEdges(CModelDocImpl& doc) {
  std::vector<Drawn> out;
  CMaEdgePool::Cursor c;
  for (maEdge* e = c.First(doc.GetEdgePool()); e; e = c.Next()) {
    // An edge that starts at a hidden node is passed over, so a chain gives one entry, taken from
    // the edge at its visible start.
    if (e->IsHidden() || e->FirstNode()->IsHidden()) continue;
    maEdge r;
    e->ResolvedCopy(r);
    out.push_back({r.FirstNode()->x, r.FirstNode()->y, r.SecondNode()->x, r.SecondNode()->y, r.radius, r.cx, r.cy});
  }
  return out;
}

int VisibleNodes(CModelDocImpl& doc) {
  int n = 0;
  CMaNodePool::Cursor c;
  for (maNode* p = c.First(doc.GetNodePool()); p; p = c.Next()) n += !p->IsHidden();
  return n;
}

TEST(DxfRoundTrip, EveryExampleModelComesBackWithinTheMergeTolerance) {
  kv::res::kelvane::RegisterAsProgram();
  kv::test::TempFolder folder;
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), &written), "");
  ASSERT_FALSE(written.empty());
  for (const auto& w : written) {
    if (!w.example->sharedModel.empty()) continue;
    SCOPED_TRACE(w.example->name);
    auto doc = std::make_unique<CModelDocImpl>(StandardModelServices());
    // The unique_ptr owns the document, so the document must not delete itself as well.
    doc->autoDelete = false;
    ASSERT_TRUE(doc->OnOpenDocument(w.model));
    const std::string text = DxfTextOf(*doc, true, AutomationContext());

    auto copy = std::make_unique<CModelDocImpl>(StandardModelServices());
    copy->autoDelete = false;
    ASSERT_TRUE(copy->OnNewDocument());
    // The unit is set before the import, so that the coordinates compared below are on the same
    // scale in both documents.
    copy->ChangeLengthUnit(doc->GetModelSettings()->lengthUnit);
    const DxfImportSettings settings;
    ASSERT_EQ(ImportDxfText(*copy, text, "example.dxf", AutomationContext(), settings).message, "");

    const RectF r = doc->GetModelRect();
    // The tolerance grows with the drawing: a model 0.1 wide and 0.04 high, at a relative
    // tolerance of 1e-5, allows 1e-6.
    const double tol = std::max(r.right - r.left, r.bottom - r.top) * settings.relativeTolerance;
    const std::vector<Drawn> original = DrawnEdges(*doc), back = DrawnEdges(*copy);
    // The search below runs from the original to the copy and would not notice extra edges; the
    // counts do.
    EXPECT_EQ(back.size(), original.size());
    EXPECT_EQ(VisibleNodes(*copy), VisibleNodes(*doc));
    auto near = [&](float a, float b) { return std::abs(a - b) <= tol; };
    // End points are compared in order, so an edge must come back in its own direction. A radius
    // of 0 marks a straight edge, whose centre is left out of the comparison.
    for (const Drawn& e : original) {
      bool found = false;
      for (const Drawn& f : back)
        found = found || (near(e.ax, f.ax) && near(e.ay, f.ay) && near(e.bx, f.bx) && near(e.by, f.by) &&
                          near(e.radius, f.radius) && (e.radius == 0 || (near(e.cx, f.cx) && near(e.cy, f.cy))));
      EXPECT_TRUE(found) << e.ax << "," << e.ay << " - " << e.bx << "," << e.by << " r " << e.radius;
    }
  }
}

}  // namespace

namespace {

TEST(MeshTextOfExamples, TheCoaxialCapacitorsMeshTilesItsRings) {
  kv::res::kelvane::RegisterAsProgram();
  kv::test::TempFolder folder;
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), &written, "coaxial_capacitor"), "");
  ASSERT_EQ(written.size(), 1u);
  auto doc = std::make_unique<CModelDocImpl>(StandardModelServices());
  doc->autoDelete = false;
  ASSERT_TRUE(doc->OnOpenDocument(written[0].model));
  const auto path = folder / "coax.txt";
  ASSERT_TRUE(ExportMeshText(*doc, path, AutomationContext()).written);
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  std::vector<std::string> lines;
  // Only text ended by CR LF becomes a line, so a last line without it would be missing from the
  // count checked below.
  for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));

  // Header: as many nodes as the model file counts mesh nodes, and the model's unit.
  std::istringstream header(lines.at(0));
  int nodes, triangles, r1, labels, segments, vertices;
  double unit = 0;
  header >> nodes >> triangles >> r1 >> labels >> segments >> vertices >> r1 >> r1 >> unit;
  EXPECT_EQ(nodes, written[0].meshNodes);
  EXPECT_EQ(unit, doc->UnitFactor());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(1 + nodes + triangles + labels + segments + vertices));
  std::vector<std::pair<double, double>> xy;
  for (int k = 0; k < nodes; ++k)
    xy.emplace_back(std::stod(lines[1 + k].substr(0, 14)), std::stod(lines[1 + k].substr(14)));
  // The labels as the model names them, in its order.
  const std::vector<std::string> names(lines.begin() + 1 + nodes + triangles,
                                       lines.begin() + 1 + nodes + triangles + labels);
  EXPECT_EQ(names.size(), 4u);
  // The two dielectric rings, polygons inscribed in the circles: area between that of the
  // inscribed polygons and that of the rings.
  const double r1m = kv::examples::CoaxialInnerRadius(), r3m = kv::examples::CoaxialOuterRadius();
  double area = 0;
  for (int t = 0; t < triangles; ++t) {
    std::istringstream tri(lines[static_cast<std::size_t>(1 + nodes + t)]);
    int a, b, c, label;
    tri >> a >> b >> c >> label;
    // Half the cross product of two sides: corners (0,0), (2,0), (0,1) give 1. Its sign follows
    // the corner order, hence the absolute value in the sum.
    const double s = ((xy[b].first - xy[a].first) * (xy[c].second - xy[a].second) -
                      (xy[c].first - xy[a].first) * (xy[b].second - xy[a].second)) / 2;
    area += std::abs(s);
    // The label column is a zero-based index into the label lines; at() throws if it is out of
    // range.
    EXPECT_TRUE(names.at(static_cast<std::size_t>(label)) == "Polyethylene" || names.at(label) == "PTFE");
  }
  // Chords lose area at the outer circle and gain it at the inner one, so the sum may fall on
  // either side of the exact ring.
  const double ring = std::numbers::pi * (r3m * r3m - r1m * r1m);
  EXPECT_NEAR(area, ring, 0.02 * ring);
  // Every boundary segment joins two nodes on one of the three circles.
  for (int s = 0; s < segments; ++s) {
    std::istringstream seg(lines[static_cast<std::size_t>(1 + nodes + triangles + labels + s)]);
    int a, b;
    seg >> a >> b;
    for (int n : {a, b}) {
      const double r = std::hypot(xy[n].first, xy[n].second);
      const bool onCircle = std::abs(r - r1m) < 1e-7 || std::abs(r - 3e-3) < 1e-7 || std::abs(r - r3m) < 1e-7;
      EXPECT_TRUE(onCircle) << r;
    }
  }
}

}  // namespace
