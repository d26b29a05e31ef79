// The sketch import into a model through the automation objects, driven by a fake CAD
// program: lines, arcs (clockwise ones swapped) and full circles become vertices and edges
// with their tags, one import is one undo entry, the model is marked with the sketch's path,
// and the command's refusals and cancellations change nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "addins/sketch/engine/import_command.h"
#include "addins/sketch/testing/fake_cad.h"
#include "automation/objects/document_thunk.h"
#include "automation/objects/value_objects.h"
#include "model/document/model_doc.h"
#include "model/document/model_state.h"
#include "model/services/model_builder.h"
#include "platform/base/services/prompt.h"
#include "platform/com/core/com_ptr.h"

namespace sketchport {
namespace {

using kv::com::BString;
using kv::com::ComPtr;
using kv::com::S_FALSE;
using kv::com::S_OK;
using fake::Point;

// Gives an empty pointer for a null object and for one that lacks the interface. QueryInterface
// adds a reference, and the returned ComPtr releases it.
template <class I>
ComPtr<I> As(kv::com::IUnknown* object) {
  ComPtr<I> out;
  if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(out.Put()));
  return out;
}

// The two numbers of the identifier end up in the vertex tag: P(4, 0, -5, 3) gives "0:-5:3".
std::shared_ptr<Point> P(double x, double y, std::int32_t a, std::int32_t b) {
  return std::make_shared<Point>(x, y, std::vector<std::int32_t>{a, b});
}

// Joins a real model, reached through its automation interfaces, to the fake CAD program. Each
// test fills in document or cad, calls Import and reads the result back with Model and ModelMark.
class SketchImport : public ::testing::Test {
protected:
  SketchImport() {
    EXPECT_EQ(Autoplex::QueryThunkInterface(&builder.Document(), Autoplex::IModel::iid,
                                            reinterpret_cast<void**>(model.Put())),
              S_OK);
    EXPECT_EQ(model->get_Shapes(shapes.Put()), S_OK);
    target.shapes = shapes.Get();
    // The import creates its points through this function, so the test supplies the automation's
    // own point objects.
    target.makePoint = [](double x, double y) {
      ComPtr<Autoplex::Point> p;
      Autoplex::CoPoint::Make(x, y, p.Put());
      return p;
    };
    cad->active = document;
    // The lambda reads cad and started at the time of each connection, so a test may change them
    // between two imports.
    cad::SetCadConnector([this] { return cad::Connection{cad, started}; });
  }
  // The connector is global and holds this, so it has to be removed before the fixture is gone.
  ~SketchImport() override { cad::SetCadConnector(nullptr); }

  /// Runs the import and gives the texts of the messages it showed.
  std::vector<std::string> Import(kv::com::HRESULT expected, const ImportUi& ui = {}) {
    // Limited to one call, so the texts returned belong to this import alone.
    kv::base::ScopedScriptedPrompts prompts;
    EXPECT_EQ(ImportIntoModel(model.Get(), target, ui), expected);
    std::vector<std::string> texts;
    for (const kv::base::Prompt& p : prompts.Asked()) texts.push_back(p.text);
    return texts;
  }

  /// "x,y" of every vertex, and of every edge "x0,y0>x1,y1 radius tag", in model order.
  struct Drawn {
    std::vector<std::string> vertices, edges;
  };
  static std::string TagOf(Autoplex::Shape* shape) {
    ComPtr<Autoplex::Attribute> tag;
    // A shape without the attribute gives "-", whether the call fails or succeeds with a null
    // pointer.
    if (shape->get_Attribute(BString::FromUtf8(kImportAttribute), tag.Put()) != S_OK || !tag) return "-";
    kv::com::Variant v;
    tag->get_Value(&v);
    return v.String().ToUtf8();
  }
  static std::string XY(Autoplex::Vertex* v) {
    ComPtr<Autoplex::Point> p;
    v->get_Position(p.Put());
    double x = 0, y = 0;
    p->get_X(&x);
    p->get_Y(&y);
    char text[64];
    // %g drops trailing zeros and rounds to six significant digits, so 4.0 reads "4" and small
    // rounding errors in computed coordinates do not break a comparison.
    std::snprintf(text, sizeof text, "%g,%g", x, y);
    return text;
  }
  Drawn Model() {
    Drawn d;
    ComPtr<Autoplex::ShapeRange> vertices, edges;
    shapes->get_Vertices(vertices.Put());
    shapes->get_Edges(edges.Put());
    std::int32_t n = 0;
    vertices->get_Count(&n);
    // Automation collections count from 1, and the last index is n itself.
    for (std::int32_t i = 1; i <= n; ++i) {
      ComPtr<kv::com::IDispatch> item;
      vertices->get_Item(kv::com::Variant::FromI4(i), item.Put());
      ComPtr<Autoplex::Vertex> v = As<Autoplex::Vertex>(item.Get());
      d.vertices.push_back(XY(v.Get()) + " " + TagOf(As<Autoplex::Shape>(item.Get()).Get()));
    }
    edges->get_Count(&n);
    for (std::int32_t i = 1; i <= n; ++i) {
      ComPtr<kv::com::IDispatch> item;
      edges->get_Item(kv::com::Variant::FromI4(i), item.Put());
      ComPtr<Autoplex::Edge> e = As<Autoplex::Edge>(item.Get());
      ComPtr<Autoplex::Vertex> a, b;
      e->get_StartVertex(a.Put());
      e->get_EndVertex(b.Put());
      double radius = 0;
      // Straight edges show as "r0". The radius does not tell the direction of an arc; that shows
      // in the order of its two vertices.
      e->get_ArcRadius(&radius);
      char r[32];
      std::snprintf(r, sizeof r, "%g", radius);
      d.edges.push_back(XY(a.Get()) + ">" + XY(b.Get()) + " r" + r + " " + TagOf(As<Autoplex::Shape>(item.Get()).Get()));
    }
    return d;
  }
  // The mark sits on the model itself, under the same attribute name as the tags on the shapes.
  std::string ModelMark() {
    ComPtr<Autoplex::Attribute> mark;
    if (model->get_Attribute(BString::FromUtf8(kImportAttribute), mark.Put()) != S_OK || !mark) return "-";
    kv::com::Variant v;
    mark->get_Value(&v);
    return v.String().ToUtf8();
  }

  // Declared first and therefore destroyed last: the interface pointers below are released while
  // the document still exists.
  ModelSpace::ModelBuilder builder;
  ComPtr<Autoplex::IModel> model;
  ComPtr<Autoplex::Shapes> shapes;
  DrawTarget target;
  std::shared_ptr<fake::Application> cad = std::make_shared<fake::Application>();
  std::shared_ptr<fake::Document> document = std::make_shared<fake::Document>();
  // True stands for a CAD program that the import itself had to start, and may have to close
  // again.
  bool started = false;
};

TEST_F(SketchImport, LinesArcsAndCirclesBecomeTaggedVerticesAndEdgesInOneUndoEntry) {
  auto sketch = std::make_shared<fake::Sketch>();
  sketch->segments = {
      fake::Line(P(0, 0, 1, 2), P(4, 0, -5, 3), {12, 7}),
      // Clockwise from (4,0) to (0,4) about (4,4): drawn from (0,4) to (4,0).
      fake::Arc(P(4, 0, -5, 3), P(0, 4, 8, 9), P(4, 4, 0, 0), -1, {13, 1}),
      fake::Circle(10, 0, 2, {14, 2}),
  };
  // Has valid points and the kind of a line, so only the skipped flag can keep it out of the
  // model.
  auto construction = fake::Line(P(0, 0, 1, 2), P(0, -3, 5, 5), {15, 3});
  construction->skipped = true;
  sketch->segments.push_back(construction);
  // Not skipped but of kind 2, so it offers neither a line nor an arc and must be passed over
  // without an error.
  auto point = fake::Line(P(0, 0, 1, 2), P(0, -3, 5, 5), {16, 4});
  point->kind = 2;  // not a line or an arc
  sketch->segments.push_back(point);
  document->edited = sketch;
  // Taken before the import, since the history may already hold entries.
  const int entries = builder.Document().History().total;

  EXPECT_TRUE(Import(S_OK).empty());
  const Drawn d = Model();
  // The end of the line and the start of the arc share (4,0), which gives one vertex and not two.
  // The circle adds (12,0) and (8,0), the two ends of its diameter, and these carry no tag.
  EXPECT_EQ(d.vertices, (std::vector<std::string>{"0,0 0:1:2", "4,0 0:-5:3", "0,4 0:8:9", "12,0 -", "8,0 -"}));
  // A tag begins with 1 for a line and 2 for an arc, followed by the segment's two numbers. The
  // circle with centre (10,0) and radius 2 becomes two half circles, there and back, with the same
  // tag 2:14:2.
  EXPECT_EQ(d.edges, (std::vector<std::string>{"0,0>4,0 r0 1:12:7", "0,4>4,0 r4 2:13:1", "12,0>8,0 r2 2:14:2",
                                               "8,0>12,0 r2 2:14:2"}));
  EXPECT_EQ(ModelMark(), "C:\\Parts\\Part1.SLDPRT");  // the edited sketch is in no feature
  // Four edges, five vertices and the mark together add one entry, so the single undo below has to
  // empty the model.
  EXPECT_EQ(builder.Document().History().total, entries + 1);
  builder.Document().OnEditUndo();
  EXPECT_TRUE(Model().vertices.empty());
  EXPECT_TRUE(Model().edges.empty());
}

// Arcs are stored counter-clockwise, so a clockwise one has its ends swapped. The second and third
// case have the same points and differ in direction only: -1 gives "1,0>0,1" and 1 gives
// "0,1>1,0".
TEST_F(SketchImport, ArcSweepsAndReusedVertices) {
  struct Case {
    const char* what;
    std::shared_ptr<fake::Segment> arc;
    std::string edge;
  } cases[] = {
      {"counter-clockwise quarter", fake::Arc(P(1, 0, 1, 1), P(0, 1, 2, 2), P(0, 0, 0, 0), 1, {1, 1}), "1,0>0,1 r1 2:1:1"},
      {"clockwise three quarters", fake::Arc(P(0, 1, 2, 2), P(1, 0, 1, 1), P(0, 0, 0, 0), -1, {2, 2}), "1,0>0,1 r1 2:2:2"},
      {"counter-clockwise three quarters", fake::Arc(P(0, 1, 2, 2), P(1, 0, 1, 1), P(0, 0, 0, 0), 1, {3, 3}),
       "0,1>1,0 r1 2:3:3"},
  };
  for (const Case& c : cases) {
    builder.Document().OnEditUndo();
    Model();
    // A new sketch for each case, because a fake sketch hands out its segments only once.
    auto sketch = std::make_shared<fake::Sketch>();
    sketch->segments = {c.arc};
    document->edited = sketch;
    EXPECT_TRUE(Import(S_OK).empty()) << c.what;
    const Drawn d = Model();
    // Asserted before edges[0] is read; one arc must give one edge, whichever way it runs.
    ASSERT_EQ(d.edges.size(), 1u) << c.what;
    EXPECT_EQ(d.edges[0], c.edge) << c.what;
    // Takes the arc out again, so the next case and the two imports after the loop start without
    // it.
    builder.Document().OnEditUndo();
  }
  // A line ending on a vertex of the first import: the vertex keeps its first tag, and the
  // second import's mark replaces the first's everywhere.
  auto first = std::make_shared<fake::Sketch>();
  first->segments = {fake::Line(P(0, 0, 1, 1), P(2, 0, 2, 2), {1, 1})};
  document->edited = first;
  Import(S_OK);
  auto second = std::make_shared<fake::Sketch>();
  // Starts at (2,0), where the first line ended, but with another identifier: the vertex has to be
  // found by its position.
  second->segments = {fake::Line(P(2, 0, 3, 3), P(2, 2, 4, 4), {2, 2})};
  document->edited = second;
  Import(S_OK);
  const Drawn d = Model();
  // Three vertices for two lines, as (2,0) is used by both. The point (0,0) belongs to the first
  // import alone and has lost its tag, while (2,0) now shows the numbers of the second import.
  EXPECT_EQ(d.vertices, (std::vector<std::string>{"0,0 -", "2,0 0:3:3", "2,2 0:4:4"}));
  EXPECT_EQ(d.edges, (std::vector<std::string>{"0,0>2,0 r0 -", "2,0>2,2 r0 1:2:2"}));
  ComPtr<Autoplex::Attributes> all;
  // Asks the model for the attributes of that name, which takes in those on its shapes as well.
  model->get_Attributes(BString::FromUtf8(kImportAttribute), all.Put());
  std::int32_t count = 0;
  all->get_Count(&count);
  EXPECT_EQ(count, 4);  // the mark and three tags of the second import
}

// The steps follow the import from its beginning: connection, collection, selection, then the file
// dialog. Each refusal is checked for its result and its message.
TEST_F(SketchImport, RefusalsAndCancellationsChangeNothing) {
  const std::string noSketches = "No sketches found in the model.";
  // Nothing answers for the CAD program.
  cad::SetCadConnector(nullptr);
  EXPECT_EQ(Import(S_FALSE), std::vector<std::string>{"SolidWorks is not running."});
  // Puts the fixture's connector back; the steps below would otherwise stop at the missing program
  // too.
  cad::SetCadConnector([this] { return cad::Connection{cad, started}; });

  // A document whose only sketch is not offered.
  auto hidden = std::make_shared<fake::Sketch>();
  hidden->offered = false;
  document->first = fake::SketchFeature("Sketch1", hidden);
  // A sketch that is not offered counts as none, so the import ends before a selection is asked
  // for.
  EXPECT_EQ(Import(S_FALSE), std::vector<std::string>{noSketches});

  // The selection dialog cancelled, or closed with nothing chosen.
  auto offered = std::make_shared<fake::Sketch>();
  offered->segments = {fake::Line(P(0, 0, 1, 1), P(1, 0, 2, 2), {1, 1})};
  document->first = fake::SketchFeature("Sketch2", offered);
  ImportUi ui;
  std::string captionSeen;
  ui.chooseSketch = [&](const SketchMap& map, const std::string& caption) -> std::optional<cad::Sketch*> {
    captionSeen = caption;
    EXPECT_EQ(map.Size(), 1u);
    // No answer at all means cancelled, and that ends the import without a message.
    return std::nullopt;
  };
  EXPECT_TRUE(Import(S_FALSE, ui).empty());
  EXPECT_EQ(captionSeen, "Part1");
  // The null pointer converts to an optional that holds a value, so this is a dialog accepted with
  // nothing chosen, and it does get a message.
  ui.chooseSketch = [](const SketchMap&, const std::string&) -> std::optional<cad::Sketch*> { return nullptr; };
  EXPECT_EQ(Import(S_FALSE, ui), std::vector<std::string>{"Please activate a sketch in SolidWorks and try again."});
  // Checked after all refusals so far: none of them may have left a mark or an edge.
  EXPECT_EQ(ModelMark(), "-");
  EXPECT_TRUE(Model().edges.empty());

  // Chosen: imported, and the mark names the sketch's path.
  ui.chooseSketch = [](const SketchMap& map, const std::string&) -> std::optional<cad::Sketch*> {
    // The map holds one sketch here, so front() is valid; the map keeps ownership of the pointer.
    return map.Entries().front()->sketch.get();
  };
  EXPECT_TRUE(Import(S_OK, ui).empty());
  // The document's path followed directly by the sketch's path in the map, which begins with the
  // bar.
  EXPECT_EQ(ModelMark(), "C:\\Parts\\Part1.SLDPRT|Sketch2");
  EXPECT_EQ(Model().edges.size(), 1u);

  // No document: the file dialog cancelled; a file that opens as nothing; a started program
  // that the user does not control is closed on every way out.
  cad->active = nullptr;
  started = true;
  // No callbacks are given here, and the missing file dialog counts as a cancelled one. The
  // program was started for the import and the user does not control it, so it is closed.
  EXPECT_TRUE(Import(S_FALSE).empty());
  EXPECT_EQ(cad->calls, (std::vector<std::string>{"user control", "exit"}));
  // The log goes on growing between imports, so it is emptied before each new sequence.
  cad->calls.clear();
  ui.chooseFile = [] { return std::optional<std::string>("/parts/a.sldasm"); };
  EXPECT_EQ(Import(S_FALSE, ui), std::vector<std::string>{"No active model in SolidWorks."});
  // The file is tried with kind 1, then with kind 2, then loaded as a foreign file. As there is
  // still no active document the import gives up, but it closes the program all the same.
  EXPECT_EQ(cad->calls, (std::vector<std::string>{"open /parts/a.sldasm 1", "open /parts/a.sldasm 2",
                                                  "load /parts/a.sldasm", "user control", "exit"}));
  cad->calls.clear();
  // Opens with kind 2 only, so the first attempt still fails and LoadFile is no longer reached.
  cad->files["/parts/a.sldasm#2"] = document;
  // The user has control now, so the program is asked but must not be closed.
  cad->userControl = true;
  EXPECT_TRUE(Import(S_OK, ui).empty());
  EXPECT_EQ(cad->calls, (std::vector<std::string>{"open /parts/a.sldasm 1", "open /parts/a.sldasm 2", "user control"}));
}

// The second of three segments throws. The first is already drawn and stays, and the third is not
// reached, so one edge is left.
TEST_F(SketchImport, AFailingCadCallEndsTheImportKeepingWhatWasDrawn) {
  auto sketch = std::make_shared<fake::Sketch>();
  auto broken = fake::Line(P(1, 0, 3, 3), P(1, 1, 4, 4), {2, 2});
  // AsLine and AsArc throw on this segment, although its points and identifier are valid.
  broken->failing = true;
  sketch->segments = {fake::Line(P(0, 0, 1, 1), P(1, 0, 2, 2), {1, 1}), broken,
                      fake::Line(P(5, 5, 1, 1), P(6, 5, 2, 2), {3, 3})};
  document->edited = sketch;
  // The exception does not reach the caller: it becomes a message and S_FALSE.
  EXPECT_EQ(Import(S_FALSE), std::vector<std::string>{"Unknown error."});
  EXPECT_EQ(Model().edges, std::vector<std::string>{"0,0>1,0 r0 1:1:1"});
}

TEST(SketchTags, TextsOfIdentifiers) {
  // Only the first two numbers are used; the 99 is dropped.
  EXPECT_EQ(TagText(1, {12, 7, 99}), "1:12:7");
  EXPECT_EQ(TagText(0, {-5, 3}), "0:-5:3");
  // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an int;
  // both limits must come out whole and with their sign.
  EXPECT_EQ(TagText(2, {-2147483647 - 1, 2147483647}), "2:-2147483648:2147483647");
  // Missing numbers are written as 0, so a tag always has three parts.
  EXPECT_EQ(TagText(2, {}), "2:0:0");
}

}  // namespace
}  // namespace sketchport
