// DXF import: the entity forms other drawing programs write (R12 and later, LF and CR LF line
// ends, right-aligned codes), nested and transformed block inserts, and files that cannot be
// imported, which must leave the model as it was.

#include "model/exchange/dxf_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/progress/exception.h"
#include "model/exchange/dxf_groups.h"
#include "model/tests/topology_fixture.h"
#include "platform/base/services/prompt.h"

namespace model_test {
namespace {

using namespace ModelSpace;

/// Writes DXF groups in one of the forms found in the wild.
struct DxfText {
  std::string eol = "\n";
  bool alignCodes = false;  ///< codes right-aligned in three characters, as R12 writers do
  std::string text;

  DxfText& G(int code, const std::string& value) {
    std::string c = std::to_string(code);
    if (alignCodes && c.size() < 3) c.insert(0, 3 - c.size(), ' ');
    text += c + eol + value + eol;
    return *this;
  }
  DxfText& G(int code, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.12g", value);
    return G(code, std::string(buffer));
  }
  DxfText& Header(double x0, double y0, double x1, double y1) {
    G(0, "SECTION").G(2, "HEADER").G(9, "$ACADVER").G(1, "AC1009");
    G(9, "$EXTMIN").G(10, x0).G(20, y0).G(30, 0.0).G(9, "$EXTMAX").G(10, x1).G(20, y1).G(30, 0.0);
    return G(0, "ENDSEC");
  }
  DxfText& Line(double x1, double y1, double x2, double y2) {
    return G(0, "LINE").G(8, "0").G(62, std::string("7")).G(10, x1).G(20, y1).G(30, 0.0).G(11, x2).G(21, y2).G(31, 0.0);
  }
  DxfText& Arc(double cx, double cy, double r, double a0, double a1) {
    return G(0, "ARC").G(8, "0").G(10, cx).G(20, cy).G(30, 0.0).G(40, r).G(50, a0).G(51, a1);
  }
  DxfText& Insert(const std::string& block, double x, double y, double sx = 1, double sy = 1, double rot = 0) {
    return G(0, "INSERT").G(8, "0").G(2, block).G(10, x).G(20, y).G(30, 0.0).G(41, sx).G(42, sy).G(50, rot);
  }
};

using P = V2D<double>;
/// One insert's placement: scaled, rotated (degrees), moved to the insertion point.
std::function<P(P)> Placement(P base, P at, double sx, double sy, double degrees) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  return [=](P p) {
    const double x = (p.x - base.x) * sx, y = (p.y - base.y) * sy;
    return P{c * x - s * y + at.x, s * x + c * y + at.y};
  };
}

class DxfImportTest : public TopologyTest {
protected:
  DxfImportResult Import(const std::string& text, DxfImportSettings settings = {}) {
    return ImportDxfText(*doc, text, "drawing.dxf", AutomationContext(), settings);
  }
  maEdge* EdgeNear(P a, P b) {
    return EdgeBetween(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                       static_cast<float>(b.y));
  }
  void ExpectArc(P a, P b, double radius, P centre) {
    maEdge* e = EdgeNear(a, b);
    ASSERT_NE(e, nullptr) << a.x << "," << a.y << " - " << b.x << "," << b.y;
    EXPECT_NEAR(e->radius, radius, 1e-4);
    EXPECT_NEAR(e->cx, centre.x, 1e-4);
    EXPECT_NEAR(e->cy, centre.y, 1e-4);
  }
  void ExpectLine(P a, P b) {
    maEdge* e = EdgeNear(a, b);
    ASSERT_NE(e, nullptr) << a.x << "," << a.y << " - " << b.x << "," << b.y;
    EXPECT_EQ(e->radius, 0);
  }
};

struct Form {
  const char* name;
  const char* eol;
  bool alignCodes;
};
const Form kForms[] = {{"LF", "\n", false}, {"CR LF, aligned codes", "\r\n", true}};

TEST_F(DxfImportTest, PlainEntitiesOfEveryFormBecomeNodesAndEdges) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    Release();
    MakeDocument();
    outer = doc->GetAreaPool().Alloc();
    outer->label = -1;
    DxfText d{form.eol, form.alignCodes, {}};
    d.Header(0, 0, 100, 100).G(0, "SECTION").G(2, "TABLES").G(0, "TABLE").G(2, "LTYPE").G(0, "ENDTAB").G(0, "ENDSEC");
    d.G(0, "SECTION").G(2, "ENTITIES");
    d.Line(0, 0, 10, 0);
    d.G(0, "LINE").G(8, "0").G(6, "DASHED").G(10, 0.0).G(20, 50.0).G(11, 10.0).G(21, 50.0);  // not geometry
    d.Arc(0, 0, 10, 0, 90);             // (10, 0) to (0, 10) counter-clockwise
    d.Arc(50, 0, 5, 350, 10);           // through 0 degrees, 20 degrees of sweep
    d.G(0, "CIRCLE").G(8, "0").G(10, 30.0).G(20, 30.0).G(40, 2.0);
    d.G(0, "POINT").G(8, "0").G(10, 70.0).G(20, 70.0);
    d.G(0, "3DFACE").G(8, "0").G(10, 1.0).G(20, 1.0);  // unknown: skipped
    // A closed R12 polyline V1 V2 V3 with a half circle from V2 to V3.
    d.G(0, "POLYLINE").G(8, "0").G(66, std::string("1")).G(70, std::string("1"));
    d.G(0, "VERTEX").G(8, "0").G(10, 60.0).G(20, 40.0);
    d.G(0, "VERTEX").G(8, "0").G(10, 70.0).G(20, 40.0).G(42, 1.0);
    d.G(0, "VERTEX").G(8, "0").G(10, 70.0).G(20, 50.0);
    d.G(0, "SEQEND").G(8, "0");
    // A later lightweight polyline, open, with a quarter arc on its first segment.
    d.G(0, "LWPOLYLINE").G(100, "AcDbPolyline").G(90, std::string("3")).G(70, std::string("0"));
    d.G(10, 80.0).G(20, 80.0).G(42, std::tan(std::numbers::pi / 8)).G(10, 90.0).G(20, 90.0).G(10, 95.0).G(20, 90.0);
    d.G(0, "ENDSEC").G(0, "EOF");

    const DxfImportResult r = Import(d.text);
    EXPECT_TRUE(r.message.empty()) << r.message;
    ExpectLine({0, 0}, {10, 0});
    EXPECT_EQ(NodeAt(0, 50), nullptr);
    ExpectArc({10, 0}, {0, 10}, 10, {0, 0});
    const double c10 = std::cos(10 * std::numbers::pi / 180) * 5, s10 = std::sin(10 * std::numbers::pi / 180) * 5;
    ExpectArc({50 + c10, -s10}, {50 + c10, s10}, 5, {50, 0});
    EXPECT_NEAR(EdgeNear({50 + c10, -s10}, {50 + c10, s10})->ArcAngleBetween(), 20 * std::numbers::pi / 180, 1e-5);
    ExpectArc({32, 30}, {28, 30}, 2, {30, 30});
    EXPECT_NE(NodeAt(70, 70), nullptr);
    ExpectLine({60, 40}, {70, 40});
    ExpectArc({70, 40}, {70, 50}, 5, {70, 45});
    ExpectLine({70, 50}, {60, 40});
    // Bulge tan(pi/8): a quarter circle from (80, 80) to (90, 90), centred at (80, 90).
    ExpectArc({80, 80}, {90, 90}, 10, {80, 90});
    ExpectLine({90, 90}, {95, 90});
    EXPECT_EQ(NodeAt(1, 1), nullptr);
    // One undo step takes the whole import back.
    doc->OnEditUndo();
    EXPECT_EQ(Nodes(), 0);
  }
}

TEST_F(DxfImportTest, NestedScaledRotatedAndMirroredInsertsPlaceTheirBlocks) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    Release();
    MakeDocument();
    outer = doc->GetAreaPool().Alloc();
    outer->label = -1;
    DxfText d{form.eol, form.alignCodes, {}};
    d.Header(0, 0, 100, 100);
    d.G(0, "SECTION").G(2, "BLOCKS");
    // LEAF: a line and a quarter arc about (1, 0).
    d.G(0, "BLOCK").G(8, "0").G(2, "LEAF").G(70, std::string("0")).G(10, 0.0).G(20, 0.0);
    d.Line(0, 0, 1, 0).Arc(1, 0, 1, 0, 90);
    d.G(0, "ENDBLK").G(8, "0");
    // MID (base (1, 1)): LEAF turned a quarter, and LEAF mirrored in x.
    d.G(0, "BLOCK").G(8, "0").G(2, "mid").G(70, std::string("0")).G(10, 1.0).G(20, 1.0);
    d.Insert("LEAF", 3, 1, 1, 1, 90);
    d.Insert("LEAF", 1, 1, -1, 1, 0);
    d.G(0, "ENDBLK").G(8, "0");
    d.G(0, "ENDSEC");
    d.G(0, "SECTION").G(2, "ENTITIES");
    d.Insert("MID", 20, 20, 2, 2, 30);
    d.Insert("LEAF", 60, 60, 2, 1, 0);  // not uniform: the line stays, the arc is dropped
    d.Insert("NOWHERE", 0, 0);           // missing block: nothing, the rest is read
    d.Line(80, 80, 90, 80);
    d.G(0, "ENDSEC").G(0, "EOF");

    const DxfImportResult r = Import(d.text);
    ASSERT_TRUE(r.message.empty()) << r.message;

    const auto top = Placement({1, 1}, {20, 20}, 2, 2, 30);
    const auto turned = Placement({0, 0}, {3, 1}, 1, 1, 90);
    const auto mirrored = Placement({0, 0}, {1, 1}, -1, 1, 0);
    for (const auto& leaf : {turned, mirrored}) {
      auto map = [&](P p) { return top(leaf(p)); };
      ExpectLine(map({0, 0}), map({1, 0}));
      ExpectArc(map({2, 0}), map({1, 1}), 2, map({1, 0}));
    }
    // The mirrored arc runs the other way round: counter-clockwise from the image of (1, 1).
    maEdge* m = EdgeNear(top(mirrored({2, 0})), top(mirrored({1, 1})));
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->FirstNode()->x, top(mirrored({1, 1})).x, 1e-4);
    maEdge* t = EdgeNear(top(turned({2, 0})), top(turned({1, 1})));
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->FirstNode()->x, top(turned({2, 0})).x, 1e-4);

    ExpectLine({60, 60}, {62, 60});
    EXPECT_EQ(NodeAt(62, 61), nullptr);
    ExpectLine({80, 80}, {90, 80});
    EXPECT_EQ(Edges(), 2 * 2 + 1 + 1);
  }
}

// Without the header's extents (none given, or CAD programs' "unset" min 1e+20 / max -1e+20)
// the block inserts are expanded all the same, and the merge tolerance follows the entities.
TEST_F(DxfImportTest, WithoutExtentsInsertsExpandAndTheToleranceFollowsTheEntities) {
  const std::string unset = "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n1e+20\n20\n1e+20\n9\n$EXTMAX\n10\n-1e+20\n20\n-1e+20\n0\nENDSEC\n";
  const std::string none = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n";
  for (const std::string& header : {unset, none, std::string()}) {
    for (bool ignore : {false, true}) {
      SCOPED_TRACE(header.substr(0, 40) + (ignore ? " ignored" : ""));
      Release();
      MakeDocument();
      outer = doc->GetAreaPool().Alloc();
      outer->label = -1;
      DxfText d;
      d.text = header;
      d.G(0, "SECTION").G(2, "BLOCKS").G(0, "BLOCK").G(2, "B").G(10, 0.0).G(20, 0.0).Line(0, 0, 1, 0).G(0, "ENDBLK");
      d.G(0, "ENDSEC").G(0, "SECTION").G(2, "ENTITIES");
      // 100 wide: points 0.005 apart are one node at 1e-4 of that.
      d.Line(0, 0, 50, 0).Line(50.005, 0, 100, 0).Insert("B", 10, 10).Line(7, 7, 8, 7);
      d.G(0, "ENDSEC").G(0, "EOF");
      DxfImportSettings settings;
      settings.ignoreExtents = ignore;
      const DxfImportResult r = Import(d.text, settings);
      EXPECT_TRUE(r.message.empty()) << r.message;
      EXPECT_NE(EdgeBetween(10, 10, 11, 10), nullptr);
      EXPECT_NE(EdgeBetween(7, 7, 8, 7), nullptr);
      EXPECT_EQ(Nodes(), 3 + 2 + 2);
    }
  }
}

TEST_F(DxfImportTest, FilesThatCannotBeImportedLeaveTheModelAsItWas) {
  Edge(0, 0, 1, 0);
  DxfText good;
  good.Header(0, 0, 10, 10).G(0, "SECTION").G(2, "ENTITIES").Line(2, 2, 3, 2).Arc(5, 5, 1, 0, 180);
  good.G(0, "ENDSEC").G(0, "EOF");

  DxfText selfInsert;
  selfInsert.Header(0, 0, 10, 10).G(0, "SECTION").G(2, "BLOCKS");
  selfInsert.G(0, "BLOCK").G(2, "LOOP").G(10, 0.0).G(20, 0.0).Line(0, 0, 1, 1).Insert("LOOP", 0.5, 0.5);
  selfInsert.G(0, "ENDBLK").G(0, "ENDSEC").G(0, "SECTION").G(2, "ENTITIES").Insert("LOOP", 0, 0);
  selfInsert.G(0, "ENDSEC").G(0, "EOF");

  struct Case {
    const char* what;
    std::string text;
  };
  std::vector<Case> cases = {
      {"cut in the middle of an entity", good.text.substr(0, good.text.find("ARC") + 12)},
      {"cut after a code line", good.text.substr(0, good.text.find(" 40") + 4)},
      {"no end of the entities", good.text.substr(0, good.text.rfind("ENDSEC"))},
      {"a code that is no number", good.text.substr(0, good.text.find("LINE")) + "LINE\nxx\n0\n"},
      {"a number that is no number", good.text.substr(0, good.text.find("LINE")) + "LINE\n10\n1.5.3\n 0\nEOF\n"},
      {"a coordinate out of range", good.text.substr(0, good.text.find("LINE")) + "LINE\n10\n1e300\n 0\nEOF\n"},
      {"a coordinate not finite", good.text.substr(0, good.text.find("LINE")) + "LINE\n10\nnan\n 0\nEOF\n"},
      {"an integer out of range", good.text.substr(0, good.text.find("LINE")) + "POLYLINE\n70\n99999999999\n 0\nEOF\n"},
      {"a code out of range", good.text.substr(0, good.text.find("LINE")) + "LINE\n4294967296\n0\n 0\nEOF\n"},
      {"a block that inserts itself", selfInsert.text},
      {"an empty file", ""},
  };
  const std::string before = Dump();
  const int entries = doc->History().total;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kv::base::ScopedScriptedPrompts prompts;
    const DxfImportResult r = ImportDxfText(*doc, c.text, "drawing.dxf", viewContext, {});
    EXPECT_FALSE(r.imported);
    EXPECT_NE(r.message.find("drawing.dxf"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("line"), std::string::npos) << r.message;
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, r.message);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(doc->History().total, entries);
  }
  EXPECT_NE(ImportDxfText(*doc, selfInsert.text, "d", AutomationContext(), {}).message.find("nest deeper"),
            std::string::npos);
  // The intact file imports.
  EXPECT_TRUE(Import(good.text).message.empty());
  EXPECT_NE(EdgeBetween(2, 2, 3, 2), nullptr);
}

/// The text of a file of the source tree.
std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Drawings written by another program (ezdxf, from make_fixtures.py beside them), R12 and
// R2010, with extents given, unset and absent: every line, arc and circle ezdxf itself finds in
// them (block inserts exploded by ezdxf) is an edge of the model, no other edge is, and the
// kinds not imported are named.
TEST_F(DxfImportTest, DrawingsOfAnotherProgramImportWholeOrNameWhatIsLeft) {
  for (const char* fixture : {"shapes-r12", "shapes-r2010", "extents-r12", "extents-r2010", "no-extents-r12",
                              "no-extents-r2010"}) {
    SCOPED_TRACE(fixture);
    Release();
    MakeDocument();
    outer = doc->GetAreaPool().Alloc();
    outer->label = -1;
    const std::string dir = std::string("model/tests/dxf_fixtures/") + fixture;
    const std::string text = SourceFile(dir + ".dxf");
    ASSERT_FALSE(text.empty());
    const DxfImportResult r = Import(text);
    ASSERT_TRUE(r.message.empty()) << r.message;
    ASSERT_TRUE(r.imported);
    std::istringstream expected(SourceFile(dir + ".txt"));
    std::string kind;
    std::vector<std::string> skipped;
    int edges = -1;
    while (expected >> kind) {
      if (kind == "L") {
        P a, b;
        expected >> a.x >> a.y >> b.x >> b.y;
        ExpectLine(a, b);
      } else if (kind == "A") {
        P a, b, c;
        double radius;
        expected >> a.x >> a.y >> b.x >> b.y >> radius >> c.x >> c.y;
        ExpectArc(a, b, radius, c);
      } else if (kind == "C") {
        P c;
        double radius;
        expected >> c.x >> c.y >> radius;
        ExpectArc({c.x + radius, c.y}, {c.x - radius, c.y}, radius, c);
      } else if (kind == "S") {
        std::string name;
        int count;
        expected >> name >> count;
        skipped.push_back(std::to_string(count) + " " + name);
      } else if (kind == "E") {
        expected >> edges;
      }
    }
    EXPECT_EQ(Edges(), edges);
    // The kinds by name: "1 ELLIPSE, 1 SPLINE and 2 TEXT entities were not imported from ...".
    std::sort(skipped.begin(), skipped.end(), [](const std::string& a, const std::string& b) {
      return a.substr(a.find(' ')) < b.substr(b.find(' '));
    });
    ASSERT_FALSE(skipped.empty());
    std::string list = skipped.front();
    for (std::size_t i = 1; i < skipped.size(); ++i) list += (i + 1 < skipped.size() ? ", " : " and ") + skipped[i];
    EXPECT_EQ(r.notice, list + " entities were not imported from drawing.dxf.");
  }
}

// Values of groups the import does not use are skipped whatever they hold, and handles are
// texts; a bad value in a group it uses refuses the drawing.
TEST_F(DxfImportTest, GroupsNotUsedMayHoldAnything) {
  DxfText d;
  d.G(0, "SECTION").G(2, "HEADER").G(9, "$PEXTMIN").G(10, "1e+20").G(20, "1e+300").G(9, "$TDCREATE").G(40, "2.5e40");
  d.G(9, "$HANDSEED").G(5, "2F1").G(0, "ENDSEC");
  d.G(0, "SECTION").G(2, "ENTITIES");
  d.G(0, "LINE").G(5, "1A").G(330, "1F").G(100, "AcDbEntity").G(8, "0").G(370, "-3").G(39, "not a number");
  d.G(1001, "APP").G(1005, "2B").G(1040, "1e+400").G(1071, "xyz");
  d.G(10, 0.0).G(20, 0.0).G(11, 10.0).G(21, 0.0);
  d.G(0, "POLYLINE").G(360, "3C").G(70, "1").G(40, "huge").G(0, "VERTEX").G(10, 0.0).G(20, 5.0).G(0, "VERTEX");
  d.G(10, 10.0).G(20, 5.0).G(0, "VERTEX").G(10, 5.0).G(20, 9.0).G(0, "SEQEND");
  d.G(0, "ENDSEC").G(0, "EOF");
  const DxfImportResult r = Import(d.text);
  EXPECT_TRUE(r.message.empty()) << r.message;
  EXPECT_TRUE(r.notice.empty()) << r.notice;
  ExpectLine({0, 0}, {10, 0});
  ExpectLine({0, 5}, {10, 5});
  ExpectLine({10, 5}, {5, 9});
  ExpectLine({5, 9}, {0, 5});

  DxfText used;
  used.G(0, "SECTION").G(2, "ENTITIES").G(0, "LINE").G(10, 0.0).G(20, 0.0).G(11, "1A").G(21, 0.0);
  used.G(0, "ENDSEC").G(0, "EOF");
  const std::string before = Dump();
  EXPECT_NE(Import(used.text).message.find("(line 12)"), std::string::npos);
  EXPECT_EQ(Dump(), before);
}

// Coordinates the model file cannot hold refuse the drawing, and the model stays as it was
// (a save would write a model that no longer opens). Arcs so flat that their centres lie
// beyond that range come in as their chords.
TEST_F(DxfImportTest, CoordinatesBeyondTheModelsRangeRefuseTheDrawing) {
  Edge(0, 0, 1, 0);
  auto entities = [](const std::string& groups, const std::string& blocks = "") {
    return (blocks.empty() ? std::string() : "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n") +
           "0\nSECTION\n2\nENTITIES\n" + groups + "0\nENDSEC\n0\nEOF\n";
  };
  // Each block inserts the next scaled by 1e200: the third level's numbers are no longer finite.
  const std::string scaled = "0\nBLOCK\n2\nA\n10\n0\n20\n0\n0\nINSERT\n2\nB\n41\n1e200\n42\n1e200\n0\nENDBLK\n"
                             "0\nBLOCK\n2\nB\n10\n0\n20\n0\n0\nINSERT\n2\nC\n41\n1e200\n42\n1e200\n0\nENDBLK\n"
                             "0\nBLOCK\n2\nC\n10\n0\n20\n0\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDBLK\n";
  struct Case {
    const char* what;
    std::string text;
    int unit;  // length-unit index of the model
    const char* why;
  };
  const Case cases[] = {
      {"a line at x = 2e9 m", entities("0\nLINE\n10\n2e9\n20\n0\n11\n0\n21\n0\n"), 0, "outside the model's range"},
      {"a line at x = 2e12 mm", entities("0\nLINE\n10\n0\n20\n0\n11\n2e12\n21\n0\n"), 1, "outside the model's range"},
      {"a circle of radius 1e12", entities("0\nCIRCLE\n10\n0\n20\n0\n40\n1e12\n"), 0, "outside the model's range"},
      {"a point at 1e300", entities("0\nPOINT\n10\n1\n20\n1e300\n"), 0, "outside the model's range"},
      {"a block moved out of range", entities("0\nINSERT\n2\nC\n10\n5e9\n20\n0\n", scaled), 0,
       "outside the model's range"},
      {"nested scales beyond any number", entities("0\nINSERT\n2\nA\n10\n0\n20\n0\n", scaled), 0, "beyond any number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc->ChangeLengthUnit(c.unit);
    const std::string before = Dump();
    const int entries = doc->History().total;
    const DxfImportResult r = Import(c.text);
    EXPECT_FALSE(r.imported);
    EXPECT_NE(r.message.find(c.why), std::string::npos) << r.message;
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(doc->History().total, entries);
  }
  doc->ChangeLengthUnit(0);
  // A bulge of 1e-20 over 10 m: its centre would lie 1e20 m away.
  const DxfImportResult flat = Import(entities("0\nLWPOLYLINE\n70\n0\n10\n0\n20\n5\n42\n1e-20\n10\n10\n20\n5\n"));
  EXPECT_TRUE(flat.message.empty()) << flat.message;
  ExpectLine({0, 5}, {10, 5});
}

// Every import is bounded: block inserts that expand beyond the bound of lines and arcs, lines
// whose crossings split them into more nodes and edges than the model may gain, and an import
// past its time are refused (the refusal names the bound), and the model stays as it was.
TEST_F(DxfImportTest, ExpansionBeyondItsBoundIsRefused) {
  // Each level inserts the one below four times: 2 * 4^10 lines, from a few hundred bytes.
  std::string blocks = "0\nBLOCK\n2\nL0\n10\n0\n20\n0\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n"
                       "0\nLINE\n10\n0\n20\n1\n11\n1\n21\n1\n0\nENDBLK\n";
  for (int k = 1; k <= 10; ++k) {
    blocks += "0\nBLOCK\n2\nL" + std::to_string(k) + "\n10\n0\n20\n0\n";
    for (int i = 0; i < 4; ++i)
      blocks += "0\nINSERT\n2\nL" + std::to_string(k - 1) + "\n10\n" + std::to_string(i * 2) + "\n20\n0\n";
    blocks += "0\nENDBLK\n";
  }
  const std::string text = "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
                           "0\nINSERT\n2\nL10\n10\n0\n20\n0\n0\nENDSEC\n0\nEOF\n";
  const std::string before = Dump();
  const DxfImportResult r = Import(text);
  EXPECT_FALSE(r.imported);
  EXPECT_NE(r.message.find("expands to more than " + std::to_string(kMaxDxfPrimitives)), std::string::npos)
      << r.message;
  EXPECT_EQ(Dump(), before);

  // 30 by 30 crossing lines: 60 lines, 900 crossings, some 3000 nodes and edges.
  DxfText grid;
  grid.G(0, "SECTION").G(2, "ENTITIES");
  for (int i = 0; i < 30; ++i) grid.Line(i + 0.5, -1, i + 0.5, 31).Line(-1, i + 0.5, 31, i + 0.5);
  grid.G(0, "ENDSEC").G(0, "EOF");
  DxfImportSettings small;
  small.maxModelGrowth = 1000;
  const int entries = doc->History().total;
  const DxfImportResult crossing = Import(grid.text, small);
  EXPECT_FALSE(crossing.imported);
  EXPECT_NE(crossing.message.find("split into more than 1000 nodes and edges"), std::string::npos) << crossing.message;
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(doc->History().total, entries);
  // And the time: none at all refuses at the first check.
  DxfImportSettings hurried;
  hurried.maxSeconds = 0;
  const DxfImportResult late = Import(grid.text, hurried);
  EXPECT_NE(late.message.find("takes longer than 0 s"), std::string::npos) << late.message;
  EXPECT_EQ(Dump(), before);
  small.maxModelGrowth = 4000;
  EXPECT_TRUE(Import(grid.text, small).imported);
}

// In a user context the kinds left out are shown once the import is done.
TEST_F(DxfImportTest, TheUserIsToldWhatWasNotImported) {
  DxfText d;
  d.G(0, "SECTION").G(2, "ENTITIES").Line(0, 0, 1, 0);
  d.G(0, "SPLINE").G(10, 0.0).G(20, 0.0).G(0, "TEXT").G(1, "a").G(0, "spline").G(0, "SEQEND");
  d.G(0, "ENDSEC").G(0, "EOF");
  kv::base::ScopedScriptedPrompts prompts;
  const DxfImportResult r = ImportDxfText(*doc, d.text, "drawing.dxf", viewContext, {});
  EXPECT_TRUE(r.imported);
  EXPECT_EQ(r.notice, "2 SPLINE and 1 TEXT entities were not imported from drawing.dxf.");
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].text, r.notice);
  EXPECT_EQ(prompts.Asked()[0].icon, kv::base::Icon::Information);
  EXPECT_NE(EdgeBetween(0, 0, 1, 0), nullptr);
}

/// A progress window whose user cancels at the n-th report.
class CancellingProgress : public kv::lib::Progressor {
public:
  explicit CancellingProgress(int cancelAt) : cancelAt_(cancelAt) {}
  void SetStepCount(std::uint64_t) override {}
  void Step() override {}
  void SetFraction(double fraction) override {
    fractions.push_back(fraction);
    if (static_cast<int>(fractions.size()) == cancelAt_) throw kv::lib::Exception::Cancelled();
  }
  void SetText(const std::string& text) override { this->text = text; }
  std::vector<double> fractions;
  std::string text;

private:
  int cancelAt_;
};

TEST_F(DxfImportTest, ACancelledImportLeavesTheModelAsItWas) {
  Edge(0, 0, 1, 0);
  // Enough lines for reports while the file is read and while its edges go in.
  DxfText many;
  many.Header(0, 0, 100, 100).G(0, "SECTION").G(2, "ENTITIES");
  for (int k = 0; k < 2000; ++k) many.Line(2 + k % 40, 2 + k / 40, 2.5 + k % 40, 2 + k / 40);
  many.G(0, "ENDSEC").G(0, "EOF");

  CancellingProgress counting(0);  // never cancels: counts the reports
  {
    const std::string before = Dump();
    const int entries = doc->History().total;
    ASSERT_TRUE(ImportDxfText(*doc, many.text, "drawing.dxf", viewContext, {}, &counting).imported);
    ASSERT_EQ(doc->History().total, entries + 1);
    doc->OnEditUndo();
    doc->DiscardUndoneEntries();
    ASSERT_EQ(Dump(), before);
  }
  EXPECT_NE(counting.text.find("drawing.dxf"), std::string::npos);
  int reading = 0, inserting = 0;
  for (double f : counting.fractions) {
    EXPECT_GE(f, 0);
    EXPECT_LE(f, 1);
    ++(f <= 0.5 ? reading : inserting);
  }
  ASSERT_GT(reading, 0);
  ASSERT_GT(inserting, 1);

  const bool modified = doc->IsModified();
  for (int at : {1, reading + 1, reading + inserting}) {
    SCOPED_TRACE(at);
    const std::string before = Dump();
    const int total = doc->History().total, current = doc->History().current;
    CancellingProgress user(at);
    const DxfImportResult r = ImportDxfText(*doc, many.text, "drawing.dxf", viewContext, {}, &user);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.imported);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(doc->History().total, total);  // nothing to redo either
    EXPECT_EQ(doc->History().current, current);
    EXPECT_EQ(doc->IsModified(), modified);
    EXPECT_EQ(doc->CountMarkedRecords(), 0);
  }
  // Automation imports are never stopped.
  CancellingProgress ignored(1);
  EXPECT_TRUE(ImportDxfText(*doc, many.text, "drawing.dxf", AutomationContext(), {}, &ignored).imported);
  EXPECT_TRUE(ignored.fractions.empty());
}

TEST_F(DxfImportTest, HeaderExtentsSetTheModelRectangleAndTheMergeTolerance) {
  doc->ChangeLengthUnit(1);  // millimetres
  DxfText d;
  d.Header(0, 0, 100, 50).G(0, "SECTION").G(2, "ENTITIES");
  // 5e-3 mm apart: merged at 1e-4 of the drawing's size (0.01 mm), kept apart at 1e-6.
  d.Line(10, 10, 20, 10).Line(20.005, 10, 30, 10).G(0, "ENDSEC").G(0, "EOF");
  EXPECT_TRUE(Import(d.text).message.empty());
  const RectF r = doc->GetModelRect();
  EXPECT_NEAR(r.left, 0.010f, 1e-6);
  EXPECT_EQ(Nodes(), 3);

  Release();
  MakeDocument();
  outer = doc->GetAreaPool().Alloc();
  outer->label = -1;
  doc->ChangeLengthUnit(1);
  DxfImportSettings fine;
  fine.relativeTolerance = 1e-6;
  EXPECT_TRUE(Import(d.text, fine).message.empty());
  EXPECT_EQ(Nodes(), 4);

  // Ignoring the extents: the header is not read and the model rectangle follows the drawing.
  Release();
  MakeDocument();
  outer = doc->GetAreaPool().Alloc();
  outer->label = -1;
  DxfImportSettings ignore;
  ignore.ignoreExtents = true;
  EXPECT_TRUE(Import(d.text, ignore).message.empty());
  EXPECT_GT(doc->GetModelRect().left, 1.0f);
}

TEST(DxfGroupsTest, ValueKindFollowsTheCodesLastTwoDigits) {
  using dxf::KindOf;
  using dxf::ValueKind;
  const std::pair<int, ValueKind> table[] = {
      {0, ValueKind::kText},       {9, ValueKind::kText},     {10, ValueKind::kReal},   {59, ValueKind::kReal},
      {60, ValueKind::kInteger},   {99, ValueKind::kInteger}, {105, ValueKind::kText},  {230, ValueKind::kReal},
      {1071, ValueKind::kInteger}, {-1, ValueKind::kInteger}, {1005, ValueKind::kText},
      // Handles and references to them are hexadecimal texts.
      {320, ValueKind::kText},     {330, ValueKind::kText},   {369, ValueKind::kText},  {370, ValueKind::kInteger},
      {390, ValueKind::kText},     {399, ValueKind::kText},   {480, ValueKind::kText},  {481, ValueKind::kText},
      {482, ValueKind::kInteger},  {1010, ValueKind::kReal},
  };
  for (auto [code, kind] : table) EXPECT_EQ(KindOf(code), kind) << code;
  EXPECT_EQ(dxf::LookupName("polyline"), dxf::Name::kPolyline);
  EXPECT_EQ(dxf::LookupName("$EXTMIN"), dxf::Name::kExtMin);
  EXPECT_EQ(dxf::LookupName("LWPOLYLINE"), dxf::Name::kNone);
  for (int i = 0; i < 22; ++i) EXPECT_EQ(dxf::LookupName(dxf::NameText(static_cast<dxf::Name>(i))), static_cast<dxf::Name>(i));
}

}  // namespace
}  // namespace model_test
