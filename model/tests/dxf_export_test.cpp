// DXF export: the groups as written, the model's unit, arcs' angles, the selection, the atomic
// file, and the round trip through the import.

#include "model/exchange/dxf_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "model/document/selection_state.h"
#include "model/edit/selection_ops.h"
#include "model/exchange/dxf_import.h"
#include "model/tests/topology_fixture.h"
#include "platform/base/services/prompt.h"
#include "testing/temp_folder.h"

namespace model_test {
namespace {

using namespace ModelSpace;

// Each test builds a small model with the inherited Edge and Node helpers, turns it into DXF text
// and compares that text or searches it. The flag passed to DxfTextOf chooses between the whole
// model and the current selection. Two tests go further: one writes the text to disk and reads it
// back, the other imports it into a second document and compares the geometry.
class DxfExportTest : public TopologyTest {
protected:
  // Cuts the text after the ENTITIES heading, so header values cannot satisfy a search. The
  // closing ENDSEC and EOF groups stay in, and without the heading the whole text comes back and
  // shows up in the failure.
  std::string Entities(bool all = true) {
    const std::string text = DxfTextOf(*doc, all, viewContext);
    const std::string start = "ENTITIES\r\n";
    const std::size_t at = text.find(start);
    return at == std::string::npos ? text : text.substr(at + start.size());
  }
};

TEST_F(DxfExportTest, AStraightEdgeIsOneLineAndTwoPoints) {
  Edge(0, 0, 1, 0);
  EXPECT_EQ(Entities(),
            "    0\r\nLINE\r\n    8\r\n0\r\n"
            "   10\r\n0.000000\r\n   20\r\n0.000000\r\n   30\r\n0.000000\r\n"
            "   11\r\n1.000000\r\n   21\r\n0.000000\r\n   31\r\n0.000000\r\n"
            "    0\r\nPOINT\r\n    8\r\n0\r\n   10\r\n0.000000\r\n   20\r\n0.000000\r\n"
            "    0\r\nPOINT\r\n    8\r\n0\r\n   10\r\n1.000000\r\n   20\r\n0.000000\r\n"
            "    0\r\nENDSEC\r\n    0\r\nEOF\r\n");
  const std::string text = DxfTextOf(*doc, true, viewContext);
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(text.rfind("    0\r\nSECTION\r\n    2\r\nHEADER\r\n    9\r\n$ANGBASE\r\n   50\r\n0.000000\r\n", 0), 0u);
}

TEST_F(DxfExportTest, CoordinatesAreInTheModelsUnitAndArcsGoFromStartToEnd) {
  doc->ChangeLengthUnit(1);  // millimetres
  // A quarter turn about the origin, given in metres: the radius 0.0125 must come out as 12.5, and
  // the angles as 0 and 90 degrees.
  Edge(0.0125f, 0, 0, 0.0125f, std::numbers::pi / 2);
  const std::string text = Entities();
  EXPECT_NE(text.find("ARC\r\n    8\r\n0\r\n   10\r\n0.000000\r\n   20\r\n0.000000\r\n   30\r\n0.000000\r\n"
                      "   40\r\n12.500000\r\n   50\r\n0.000000\r\n   51\r\n90.000000\r\n"),
            std::string::npos)
      << text;
}

TEST_F(DxfExportTest, TheSelectionWritesItsEdgesAndTheirEnds) {
  Edge(0, 0, 1, 0);
  Edge(5, 5, 6, 5);
  Node(9, 9);
  SetEdgeSelected(*doc, EdgeBetween(5, 5, 6, 5), true, viewContext);
  const std::string text = Entities(false);
  // First and last match coincide only if there is no second LINE.
  EXPECT_EQ(text.find("LINE"), text.rfind("LINE"));
  EXPECT_NE(text.find("   10\r\n5.000000"), std::string::npos);
  EXPECT_EQ(text.find("9.000000"), std::string::npos);
  int points = 0;
  for (std::size_t at = text.find("POINT"); at != std::string::npos; at = text.find("POINT", at + 1)) ++points;
  EXPECT_EQ(points, 2);
  DeselectAll(*doc, viewContext);
  // An empty selection gives an empty section; it does not fall back to the whole model.
  EXPECT_EQ(Entities(false), "    0\r\nENDSEC\r\n    0\r\nEOF\r\n");
}

TEST_F(DxfExportTest, ASelectedAreaWritesItsBorder) {
  Edge(0, 0, 2, 0);
  Edge(2, 0, 2, 2);
  Edge(2, 2, 0, 0);
  Edge(5, 5, 6, 5);
  CMaAreaPool::Cursor c;
  // The flag goes on the area alone and no edge is selected, so the three lines expected below
  // must come from the triangle's border.
  for (maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next())
    if (a->IsOuter() && a != outer && !a->IsPoint() && a->start) a->flags |= kFlagSelected;
  const std::string text = Entities(false);
  int lines = 0;
  for (std::size_t at = text.find("LINE"); at != std::string::npos; at = text.find("LINE", at + 1)) ++lines;
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(text.find("5.000000"), std::string::npos);
}

TEST_F(DxfExportTest, TheFileIsReplacedWholeOrNotAtAll) {
  Edge(0, 0, 1, 0);
  kv::test::TempFolder folder;
  const auto path = folder / "out.dxf";
  { std::ofstream(path) << "old"; }
  EXPECT_TRUE(ExportDxfFile(*doc, path, true, AutomationContext()).written);
  std::stringstream read;
  // Binary mode keeps the CR LF pairs, which text mode would turn into LF on Windows and so break
  // the comparison.
  read << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_EQ(read.str(), DxfTextOf(*doc, true, AutomationContext()));

  kv::base::ScopedScriptedPrompts prompts;
  // The parent folder is never created, so the file cannot be written there.
  const auto nowhere = folder / "missing" / "out.dxf";
  const DxfExportResult r = ExportDxfFile(*doc, nowhere, true, viewContext);
  EXPECT_FALSE(r.written);
  EXPECT_NE(r.message.find("out.dxf"), std::string::npos) << r.message;
  ASSERT_EQ(prompts.Asked().size(), 1u);
  std::size_t entries = 0;
  // Counts whatever lies beside the first export, including a "missing" folder if the export had
  // made one.
  for (const auto& e : std::filesystem::directory_iterator(folder.path())) entries += e.path() != path;
  EXPECT_EQ(entries, 0u) << "no temporary file stays behind";
}

TEST_F(DxfExportTest, ExportedGeometryImportsAgainAsItWas) {
  Edge(0, 0, 4, 0);
  Edge(4, 0, 4, 3);
  Edge(4, 3, 0, 0, 1.0);
  Edge(1, 1, 2, 1, -std::numbers::pi);  // a half circle the other way round
  Node(3.5f, 0.5f);
  const std::string text = DxfTextOf(*doc, true, viewContext);

  auto copy = std::make_unique<CModelDocImpl>(MeshServices());
  copy->autoDelete = false;
  copy->GetAreaPool().Alloc()->label = -1;
  ASSERT_TRUE(ImportDxfText(*copy, text, "copy.dxf", AutomationContext(), {}).message.empty());
  // The drawing is 4 wide, which gives 0.0004; rounding to six decimals shifts a coordinate by at
  // most 0.0000005.
  const double tol = 1e-4 * 4;  // merge tolerance of the drawing's size
  CMaEdgePool::Cursor c;
  int edges = 0;
  for (maEdge* e = c.First(doc->GetEdgePool()); e; e = c.Next()) {
    ++edges;
    bool found = false;
    CMaEdgePool::Cursor d;
    // The ends are compared in order, so an arc that came back with its nodes swapped would not
    // match. Centres count only for arcs, where the radius is not 0.
    for (maEdge* f = d.First(copy->GetEdgePool()); f && !found; f = d.Next())
      found = std::abs(f->FirstNode()->x - e->FirstNode()->x) < tol &&
              std::abs(f->FirstNode()->y - e->FirstNode()->y) < tol &&
              std::abs(f->SecondNode()->x - e->SecondNode()->x) < tol &&
              std::abs(f->SecondNode()->y - e->SecondNode()->y) < tol && std::abs(f->radius - e->radius) < tol &&
              (e->radius == 0 || (std::abs(f->cx - e->cx) < tol && std::abs(f->cy - e->cy) < tol));
    EXPECT_TRUE(found) << e->FirstNode()->x << "," << e->FirstNode()->y;
  }
  // The loop shows that no edge was lost; equal counts also rule out extra ones. The free node is
  // covered by the node count alone.
  EXPECT_EQ(Count<maEdge>(copy->GetEdgePool()), edges);
  EXPECT_EQ(Count<maNode>(copy->GetNodePool()), Nodes());
}

}  // namespace
}  // namespace model_test
