#include <functional>

#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>

#include <vtkActor.h>
#include <vtkCell.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include "model/gui/transfer.h"
#include "sketch_fixture.h"
#include "view3d/visual/pipeline.h"
#include "view3d/visual/scene_export.h"

namespace sketch_test {
namespace {

constexpr double kMm = 1e-3;

// The examples' coaxial capacitor as the builder makes it in code: three circles of two
// half-circle arcs each.
std::multiset<std::string> CoaxInCode() {
  ModelSpace::ModelBuilder builder;
  for (double r : {1.0, 3.0, 5.0}) builder.AddCircle(static_cast<float>(r * kMm), static_cast<float>(0.1 * r * kMm));
  return Records(builder.Document());
}

class DrawingTest : public SketchWindow {
protected:
  void ShowCoaxArea() {
    view->zoomToRect({-6.5 * kMm, -6.5 * kMm}, {6.5 * kMm, 6.5 * kMm});
    Pump();
  }
  void DrawCoax() {
    ShowCoaxArea();
    Trigger(kv::sketch2d::cmd::kDrawMode);
    ASSERT_EQ(view->mode(), kv::sketch2d::kModeDraw);
    // The nodes by double clicks a little off the grid points: the grid takes them there.
    for (double r : {1.0, 3.0, 5.0}) {
      DoubleClick({r * kMm + 0.05 * kMm, 0.04 * kMm});
      DoubleClick({-r * kMm - 0.03 * kMm, -0.05 * kMm});
    }
    // Half circles with the arc-angle combo, from node to node, the ends a little off.
    QComboBox* combo = bar->angleCombo().Combo();
    combo->setCurrentIndex(2);
    Pump();
    ASSERT_DOUBLE_EQ(view->arcAngle(), 180.0);
    for (double r : {1.0, 3.0, 5.0}) {
      Drag({r * kMm + 0.06 * kMm, 0.05 * kMm}, {-r * kMm + 0.05 * kMm, -0.06 * kMm});
      Drag({-r * kMm - 0.04 * kMm, 0.03 * kMm}, {r * kMm - 0.05 * kMm, 0.0});
    }
  }
};

TEST_F(DrawingTest, CoaxialCapacitorDrawnWithTheMouseEqualsTheBuildersModel) {
  DrawCoax();
  EXPECT_EQ(Records(doc()), CoaxInCode());
  EXPECT_EQ(view->sketchModel().vertexCount(), 6u);
  EXPECT_EQ(view->sketchModel().edgeCount(), 6u);
  EXPECT_EQ(view->sketchModel().faceCount(), 3u);
  // Hovering names the object under the cursor and highlights it.
  Trigger(kv::sketch2d::cmd::kSelectMode);
  Move({3 * kMm, 0});
  EXPECT_EQ(view->statusText().toStdString(), "Node: <no label>");
  ASSERT_NE(view->sketchModel().hovered(), nullptr);
  EXPECT_EQ(view->sketchModel().hovered()->state(), 2);
  Move({2 * kMm, 0.5 * kMm});
  EXPECT_EQ(view->statusText().toStdString(), "Block: <no label>");
  // Each node, each arc: an undo entry; undoing the last arc and redoing it gives the model back.
  view->runCommand(57643);
  Pump();
  EXPECT_NE(Records(doc()), CoaxInCode());
  EXPECT_EQ(view->sketchModel().faceCount(), 2u);
  view->runCommand(57644);
  Pump();
  EXPECT_EQ(Records(doc()), CoaxInCode());
  EXPECT_EQ(view->sketchModel().faceCount(), 3u);
}

TEST_F(DrawingTest, RubberBandCopyPasteCutAndUndoRedo) {
  DrawCoax();
  const auto coax = CoaxInCode();
  Trigger(kv::sketch2d::cmd::kSelectMode);
  // A frame with the right button around the inner disc: the nodes inside it (nodes are
  // looked for first); the copy takes the arcs between them along.
  Drag({-1.5 * kMm, -1.5 * kMm}, {1.5 * kMm, 1.5 * kMm}, Qt::RightButton);
  EXPECT_EQ(doc().viewSelectionCounts[0], 2);
  EXPECT_EQ(Selected(), 2);
  view->runCommand(kv::sketch2d::cmd::kCopy);
  ASSERT_TRUE(view->transfer().hasClipboardData());
  const std::size_t nodes = Records(doc()).size();
  view->runCommand(kv::sketch2d::cmd::kPaste);
  Pump();
  ASSERT_TRUE(view->transfer().lastError().empty()) << view->transfer().lastError();
  const auto pasted = Records(doc());
  EXPECT_GT(pasted.size(), nodes);
  // The copy lies to the right of the model.
  int right = 0;
  ModelSpace::CMaNodePool::Cursor nc;
  for (ModelSpace::maNode* n = nc.First(doc().GetNodePool()); n; n = nc.Next())
    if (kv::sketch2d::ShowsNode(*n) && n->x > 5 * kMm) ++right;
  EXPECT_EQ(right, 2);
  view->runCommand(57643);  // undo the paste
  Pump();
  EXPECT_EQ(Records(doc()), coax);
  view->runCommand(57644);  // redo it
  Pump();
  EXPECT_EQ(Records(doc()), pasted);
  // Cut the pasted piece, selected by a frame around it.
  view->zoomToExtents();
  Pump();
  Drag({5.5 * kMm, -1.6 * kMm}, {9.5 * kMm, 1.6 * kMm}, Qt::RightButton);
  EXPECT_EQ(doc().viewSelectionCounts[0], 2);
  view->runCommand(kv::sketch2d::cmd::kCut);
  Pump();
  EXPECT_EQ(Records(doc()), coax);
  view->runCommand(57643);
  Pump();
  EXPECT_EQ(Records(doc()), pasted);
  // Damaged clipboard data: nothing changes and the reason is given.
  EXPECT_FALSE(view->transfer().pasteData(QByteArray("short", 5)).empty());
  QByteArray truncated = view->transfer().copyData();
  if (truncated.isEmpty()) {
    view->runCommand(kv::sketch2d::cmd::kSelectAll);
    truncated = view->transfer().copyData();
  }
  truncated.truncate(40);
  EXPECT_FALSE(view->transfer().pasteData(truncated).empty());
  EXPECT_EQ(Records(doc()), pasted);
}

// The frame is in metres whatever unit the model shows its lengths in.
TEST_F(DrawingTest, ARubberBandSelectsTheSameObjectsInEveryLengthUnit) {
  DrawCoax();
  Trigger(kv::sketch2d::cmd::kSelectMode);
  for (const std::int32_t unit : {0, 1, 2}) {
    doc().SetLengthUnit(&unit);
    Pump();
    view->runCommand(kv::sketch2d::cmd::kSelectAll);
    Pump();
    Drag({-1.5 * kMm, -1.5 * kMm}, {1.5 * kMm, 1.5 * kMm}, Qt::RightButton);
    EXPECT_EQ(doc().viewSelectionCounts[0], 2) << "unit " << unit;
    EXPECT_EQ(Selected(), 2) << "unit " << unit;
  }
}

TEST_F(DrawingTest, AltDragMovesTheSelectionAndCtrlClickTogglesIt) {
  ShowCoaxArea();
  Trigger(kv::sketch2d::cmd::kDrawMode);
  Drag({-4 * kMm, 3 * kMm}, {-2 * kMm, 3 * kMm});
  Drag({-4 * kMm, -3 * kMm}, {-2 * kMm, -3 * kMm});
  Trigger(kv::sketch2d::cmd::kSelectMode);
  Click({-3 * kMm, 3 * kMm});  // the upper edge
  EXPECT_EQ(doc().viewSelectionCounts[1], 1);
  Click({-3 * kMm, -3 * kMm}, Qt::LeftButton, Qt::ControlModifier);  // adds the lower one
  EXPECT_EQ(doc().viewSelectionCounts[1], 2);
  Click({-3 * kMm, -3 * kMm}, Qt::LeftButton, Qt::ControlModifier);  // and takes it away
  EXPECT_EQ(doc().viewSelectionCounts[1], 1);
  const auto before = Records(doc());
  Drag({-3 * kMm, 3 * kMm}, {-3 * kMm, 5 * kMm}, Qt::LeftButton, Qt::AltModifier);
  auto moved = Records(doc());
  EXPECT_TRUE(moved.count("node -40000 50000") == 1 && moved.count("node -20000 50000") == 1)
      << *moved.begin();
  EXPECT_EQ(moved.count("node -40000 -30000"), 1u);
  view->runCommand(57643);
  Pump();
  EXPECT_EQ(Records(doc()), before);
  // A click on empty space clears the selection; Esc in zoom mode returns to selecting.
  Click({5 * kMm, 5 * kMm});
  EXPECT_EQ(Selected(), 0);
  Trigger(kv::sketch2d::cmd::kZoomMode);
  EXPECT_EQ(view->mode(), kv::sketch2d::kModeZoom);
  Key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_EQ(view->mode(), kv::sketch2d::kModeSelect);
}

TEST_F(DrawingTest, ShiftKeepsALineHorizontalAndShortDragsAddNothing) {
  ShowCoaxArea();
  Trigger(kv::sketch2d::cmd::kDrawMode);
  const auto empty = Records(doc());
  Drag({0, 0}, {0.01 * kMm, 0.01 * kMm});  // under 4 pixels
  EXPECT_EQ(Records(doc()), empty);
  Key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  Drag({0, 0}, {4 * kMm, 1.2 * kMm}, Qt::LeftButton, Qt::ShiftModifier);
  Key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  const auto r = Records(doc());
  EXPECT_EQ(r.count("node 0 0"), 1u);
  EXPECT_EQ(r.count("node 40000 0"), 1u);
  // Esc during a drawing drag refuses the edge.
  const auto before = Records(doc());
  Move({1 * kMm, 2 * kMm});
  Send(QEvent::MouseButtonPress, At({1 * kMm, 2 * kMm}), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  Move({3 * kMm, 2 * kMm}, Qt::LeftButton);
  Key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  Send(QEvent::MouseButtonRelease, At({3 * kMm, 2 * kMm}), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(Records(doc()), before);
}

TEST_F(DrawingTest, MeshFromTheViewShowsInItsLayerAndTheScreenshotHasItsRegions) {
  DrawCoax();
  Trigger(kv::sketch2d::cmd::kSelectMode);
  EXPECT_FALSE(view->commandState(kv::sketch2d::cmd::kRemoveMeshFirst).first);
  EXPECT_TRUE(view->commandState(kv::sketch2d::cmd::kMeshFirst).first);
  Trigger(kv::sketch2d::cmd::kMeshFirst);
  EXPECT_GT(doc().CountMeshNodes(), 20);
  EXPECT_TRUE(view->commandState(kv::sketch2d::cmd::kRemoveMeshFirst).first);
  EXPECT_TRUE(view->isLayerVisible(kv::sketch2d::kLayerInteriorMesh));
  view->zoomToRect({-6 * kMm, -6 * kMm}, {6 * kMm, 6 * kMm});
  view->redraw();
  Pump();
  const QImage picture = kv::visual::GrabPicture(view->renderWindow());
  ASSERT_FALSE(picture.isNull());
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  picture.save(QString(KV_BINARY_DIR) + "/screenshots/model-window-coax.png");
  // The window's corner is background; inside the ring there is mesh (line colour) as well as
  // fill; outside the outer circle there is no fill.
  auto count = [&](QRect r, auto test) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += test(picture.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  const QPoint centre = At({0, 0});
  const QPoint ring = At({2 * kMm, 0.3 * kMm});
  auto meshLine = [](QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 20; };
  auto fill = [](QColor c) { return c.blue() > 230 && c.red() > 180 && c.red() < 215; };
  EXPECT_GT(count(QRect(ring.x() - 20, ring.y() - 20, 40, 40), meshLine), 5);
  EXPECT_GT(count(QRect(ring.x() - 20, ring.y() - 20, 40, 40), fill), 5);
  EXPECT_EQ(count(QRect(2, 2, 20, 20), fill), 0);
  EXPECT_GT(count(QRect(centre.x() - 3, centre.y() - 15, 6, 6), fill) + count(QRect(centre.x() - 3, centre.y() - 15, 6, 6), meshLine), 20);
  // Hiding the boundary mesh hides the interior mesh too.
  view->runCommand(kv::sketch2d::cmd::kLayerBoundary);
  EXPECT_FALSE(view->isLayerVisible(kv::sketch2d::kLayerInteriorMesh));
}

// The coaxial model with its two rings labelled and meshed, the inner disc neither: the
// rings' mesh ends at the disc's circle, and no mesh line crosses the disc.
TEST_F(DrawingTest, AnUnmeshedDiscInAMeshedRingShowsNoMeshLines) {
  DrawCoax();
  Trigger(kv::sketch2d::cmd::kSelectMode);
  drawn.LabelAreaAt({static_cast<float>(2 * kMm), static_cast<float>(0.5 * kMm)}, "air");
  drawn.LabelAreaAt({static_cast<float>(4 * kMm), static_cast<float>(0.5 * kMm)}, "air");
  view->runCommand(32813);  // labelled blocks only
  Pump(10);
  int meshed = 0;
  ModelSpace::CMaAreaPool::Cursor ac;
  for (ModelSpace::maArea* a = ac.First(doc().GetAreaPool()); a; a = ac.Next()) meshed += kv::sketch2d::ShowsBlock(*a) && a->IsMeshed();
  ASSERT_EQ(meshed, 2);
  view->zoomToRect({-1.5 * kMm, -1.5 * kMm}, {1.5 * kMm, 1.5 * kMm});
  view->redraw();
  Pump();
  const QImage picture = kv::visual::GrabPicture(view->renderWindow());
  ASSERT_FALSE(picture.isNull());
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  picture.save(QString(KV_BINARY_DIR) + "/screenshots/model-window-unmeshed-disc.png");
  auto meshLine = [](QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 20; };
  auto count = [&](Pt a, Pt b) {
    const QPoint p = At(a), q = At(b);
    int n = 0;
    for (int y = std::min(p.y(), q.y()); y <= std::max(p.y(), q.y()); ++y)
      for (int x = std::min(p.x(), q.x()); x <= std::max(p.x(), q.x()); ++x) n += meshLine(picture.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(count({-0.65 * kMm, -0.65 * kMm}, {0.65 * kMm, 0.65 * kMm}), 0);  // inside the disc
  EXPECT_GT(count({-1.5 * kMm, 1.1 * kMm}, {1.5 * kMm, 1.5 * kMm}), 20);      // the ring above it
}

// Every mesh point along an edge is a breaking point, the last before the far node too (the
// inner circle's half arcs have one each).
TEST_F(DrawingTest, EachMeshPointOfAnEdgeIsABreakingPoint) {
  DrawCoax();
  Trigger(kv::sketch2d::cmd::kSelectMode);
  Trigger(kv::sketch2d::cmd::kMeshFirst);
  view->setLayerVisible(kv::sketch2d::kLayerBreakingPoints, true);
  view->zoomToRect({-6 * kMm, -6 * kMm}, {6 * kMm, 6 * kMm});
  view->redraw();
  Pump();
  long expected = 0;
  ModelSpace::CMaEdgePool::Cursor ec;
  for (ModelSpace::maEdge* e = ec.First(doc().GetEdgePool()); e; e = ec.Next())
    if (kv::sketch2d::ShowsEdge(*e)) expected += static_cast<long>(e->MeshPoints().size());
  ASSERT_GE(expected, 20);
  kv::sketch2d::Canvas& canvas = *view;
  vtkProperty* look = canvas.property(kv::sketch2d::kLayerBreakingPoints, 0);
  long shown = 0;
  kv::visual::ForEachShownActor(canvas.renderer(kv::sketch2d::kLayerBreakingPoints), [&](vtkActor* actor) {
    auto* data = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
    if (data && actor->GetProperty() == look)
      for (vtkIdType c = 0; c < data->GetNumberOfVerts(); ++c) shown += data->GetCell(c)->GetNumberOfPoints();
  });
  EXPECT_EQ(shown, expected);
}

TEST_F(DrawingTest, SpacingDiscsAndTheHoveredAndSelectedLooksShowInTheirPixels) {
  // A square with a spacing of 1 mm at its corners, drawn in code.
  drawn.AddRectangle(static_cast<float>(-4 * kMm), static_cast<float>(-4 * kMm), static_cast<float>(4 * kMm),
                     static_cast<float>(4 * kMm), static_cast<float>(1 * kMm));
  ShowCoaxArea();
  ASSERT_TRUE(view->isLayerVisible(kv::sketch2d::kLayerSpacing));
  // What the window shows after its own render (a hover alone redraws only the hover
  // feedback over the picture of the rest).
  auto shot = [&] {
    view->redraw();
    Pump();
    return view->grab().toImage();
  };
  // Pixels of a colour in a square of 9 around a model point.
  auto count = [&](const QImage& image, Pt p, auto test) {
    const QPoint c = At(p);
    int n = 0;
    for (int y = c.y() - 4; y <= c.y() + 4; ++y)
      for (int x = c.x() - 4; x <= c.x() + 4; ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  // The disc: the spacing colour (255 200 0) laid thinly over the background (and the grid
  // lines), out to its radius and not beyond.
  auto disc = [](QColor c) { return c.red() > 240 && c.green() > 220 && c.blue() < 215 && c.blue() > 150; };
  QImage image = shot();
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  image.save(QString(KV_BINARY_DIR) + "/screenshots/model-window-spacing.png");
  EXPECT_GT(count(image, {-4.6 * kMm, -4.0 * kMm}, disc), 50);
  EXPECT_GT(count(image, {-4.0 * kMm, 4.6 * kMm}, disc), 50);
  EXPECT_EQ(count(image, {-5.5 * kMm, -4.0 * kMm}, disc), 0);
  // Even all over: no seam twice as strong along a diagonal of the square that carries it.
  auto seam = [](QColor c) { return c.red() > 200 && c.green() > 150 && c.blue() < 150; };
  for (double t : {0.25, 0.45, 0.65})
    for (double side : {-1.0, 1.0}) {
      const QPoint c = At({-4 * kMm - t * kMm, -4 * kMm + side * t * kMm});
      int n = 0;
      for (int y = c.y() - 1; y <= c.y() + 1; ++y)
        for (int x = c.x() - 1; x <= c.x() + 1; ++x) n += seam(image.pixelColor(x, y)) ? 1 : 0;
      EXPECT_EQ(n, 0) << "at " << t << " mm along the diagonal, side " << side;
    }
  // The hovered edge in its colour (0 150 255), and no longer once the mouse has left it.
  auto hovered = [](QColor c) { return c.red() < 30 && c.green() > 120 && c.green() < 180 && c.blue() > 230; };
  auto selected = [](QColor c) { return c.red() > 200 && c.green() < 40 && c.blue() < 40; };
  const Pt onEdge{1 * kMm, -4 * kMm}, inside{1 * kMm, 1 * kMm};
  EXPECT_EQ(count(image, onEdge, hovered), 0);
  Move(onEdge);
  image = shot();
  EXPECT_GT(count(image, onEdge, hovered), 5);
  EXPECT_EQ(count(image, {1 * kMm, 4 * kMm}, hovered), 0) << "only the edge under the mouse";
  Move(inside);
  image = shot();
  image.save(QString(KV_BINARY_DIR) + "/screenshots/model-window-hovered-block.png");
  EXPECT_EQ(count(image, onEdge, hovered), 0);
  // The hovered block (220 240 255) keeps its edges drawn over its fill.
  ASSERT_NE(view->sketchModel().hovered(), nullptr);
  auto hoveredFill = [](QColor c) { return c.red() > 210 && c.red() < 230 && c.green() > 232 && c.blue() > 248; };
  auto edgeLine = [](QColor c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; };
  EXPECT_GT(count(image, inside, hoveredFill), 70);
  EXPECT_GT(count(image, {1 * kMm, 4 * kMm}, edgeLine), 5);
  // A click selects the edge: its colour (230 0 0) until it is deselected.
  Click(onEdge);
  Move(inside);
  image = shot();
  EXPECT_GT(count(image, onEdge, selected), 5);
  EXPECT_EQ(count(image, {1 * kMm, 4 * kMm}, selected), 0);
  view->runCommand(kv::sketch2d::cmd::kDeselectAll);
  image = shot();
  EXPECT_EQ(count(image, onEdge, selected), 0);
  // Ctrl-click adds the opposite edge and takes it away again: each edge shows selected
  // exactly while it is.
  const Pt top{1 * kMm, 4 * kMm};
  Click(onEdge);
  Click(top, Qt::LeftButton, Qt::ControlModifier);
  Move(inside);
  image = shot();
  image.save(QString(KV_BINARY_DIR) + "/screenshots/model-window-two-selected.png");
  EXPECT_GT(count(image, onEdge, selected), 5);
  EXPECT_GT(count(image, top, selected), 5);
  Click(top, Qt::LeftButton, Qt::ControlModifier);
  Move(inside);
  image = shot();
  EXPECT_GT(count(image, onEdge, selected), 5);
  EXPECT_EQ(count(image, top, selected), 0);
  // A click on the other edge alone moves the selected look over to it.
  Click(top);
  Move(inside);
  image = shot();
  EXPECT_EQ(count(image, onEdge, selected), 0);
  EXPECT_GT(count(image, top, selected), 5);
}

TEST_F(DrawingTest, AFineMeshZoomedOutIsSolidInTheMeshColourAndZoomedInShowsItsLines) {
  // A square of 8 mm with a spacing of 0.07 mm, meshed from the view (a mean segment in the
  // lower half of its octave).
  drawn.AddRectangle(static_cast<float>(-4 * kMm), static_cast<float>(-4 * kMm), static_cast<float>(4 * kMm),
                     static_cast<float>(4 * kMm), static_cast<float>(0.07 * kMm));
  ShowCoaxArea();
  Trigger(kv::sketch2d::cmd::kSelectMode);
  Trigger(kv::sketch2d::cmd::kMeshFirst);
  ASSERT_GT(doc().CountMeshNodes(), 3000);
  auto shot = [&] {
    view->redraw();
    Pump();
    return kv::visual::GrabPicture(view->renderWindow());
  };
  auto count = [](const QImage& image, QRect r, auto test) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  auto meshLine = [](QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 20; };
  // What a layer draws in its look: segments of its lines, or its points.
  auto drawn = [&](int layer, bool points) {
    vtkProperty* look = static_cast<kv::sketch2d::Canvas&>(*view).property(layer, 0);
    long n = 0;
    kv::visual::ForEachShownActor(static_cast<kv::sketch2d::Canvas&>(*view).renderer(layer), [&](vtkActor* actor) {
      auto* data = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
      if (!data) return;
      if (points) {
        if (actor->GetProperty() == look) n += data->GetNumberOfVerts();
        return;
      }
      // Lines in the layer's look, or (for merged points) as wide as its points.
      if (actor->GetProperty() != look && actor->GetProperty()->GetLineWidth() != look->GetPointSize()) return;
      for (vtkIdType c = 0; c < data->GetNumberOfCells(); ++c) n += std::max<vtkIdType>(0, data->GetCell(c)->GetNumberOfPoints() - 1);
    });
    return n;
  };
  auto boundarySegments = [&] { return drawn(kv::sketch2d::kLayerBoundaryMesh, false); };
  auto breakingPoints = [&] { return drawn(kv::sketch2d::kLayerBreakingPoints, true); };
  auto mergedPointLines = [&] { return drawn(kv::sketch2d::kLayerBreakingPoints, false); };
  view->setLayerVisible(kv::sketch2d::kLayerBreakingPoints, true);
  auto fill = [](QColor c) { return c.blue() > 230 && c.red() > 180 && c.red() < 215; };
  auto inside = [&] { return QRect(At({-3.5 * kMm, 3.5 * kMm}), At({3.5 * kMm, -3.5 * kMm})); };
  // Zoomed out to some 0.2 mm a pixel the segments are shorter than a pixel: the square's
  // inside is the mesh's colour, none of the fill between lines.
  view->zoomToRect({-70 * kMm, -70 * kMm}, {70 * kMm, 70 * kMm});
  QImage image = shot();
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  image.save(QString(KV_BINARY_DIR) + "/screenshots/model-window-fine-mesh-far.png");
  QRect r = inside();
  ASSERT_GT(r.width() * r.height(), 200);
  EXPECT_EQ(count(image, r, fill), 0);
  // (the axes cross it on top)
  EXPECT_GT(count(image, r, meshLine), r.width() * r.height() * 9 / 10);
  // The boundary mesh is drawn as the square's four sides, not its some 320 segments.
  EXPECT_EQ(boundarySegments(), 4);
  // The breaking points along the sides, closer than a pixel, run together into the sides.
  EXPECT_EQ(breakingPoints(), 0);
  EXPECT_EQ(mergedPointLines(), 4);
  // With the interior mesh hidden, the block's fill under it shows again.
  view->setLayerVisible(kv::sketch2d::kLayerInteriorMesh, false);
  image = shot();
  EXPECT_GT(count(image, r, fill), r.width() * r.height() * 9 / 10);
  view->setLayerVisible(kv::sketch2d::kLayerInteriorMesh, true);
  image = shot();
  EXPECT_EQ(count(image, r, fill), 0);
  // Zoomed in again, the lines with the fill between them.
  ShowCoaxArea();
  image = shot();
  image.save(QString(KV_BINARY_DIR) + "/screenshots/model-window-fine-mesh-near.png");
  r = inside();
  EXPECT_GT(count(image, r, fill), r.width() * r.height() / 10);
  EXPECT_GT(count(image, r, meshLine), r.width() * r.height() / 10);
  EXPECT_GE(boundarySegments(), 4 * 70);
  EXPECT_GE(breakingPoints(), 4 * 70);
  EXPECT_EQ(mergedPointLines(), 0);
  // The boundary layer's switch still hides it at every detail level.
  view->setLayerVisible(kv::sketch2d::kLayerBoundaryMesh, false);
  EXPECT_EQ(boundarySegments(), 0);
  view->setLayerVisible(kv::sketch2d::kLayerBoundaryMesh, true);
  EXPECT_GE(boundarySegments(), 4 * 70);
  // The look turns with the pixel at the mesh's mean segment: solid once a mean segment is
  // 0.8 of a pixel, lines at 1.25 pixels, whichever part of its octave the mean lies in.
  double total = 0;
  long segments = 0;
  ModelSpace::CMaAreaPool::Cursor ac;
  for (ModelSpace::maArea* a = ac.First(doc().GetAreaPool()); a; a = ac.Next()) {
    if (!a->IsMeshed()) continue;
    const ModelSpace::PointsAndPairs mesh = a->MeshEdges();
    for (auto [i, j] : mesh.pairs) {
      const auto p = mesh.points[static_cast<std::size_t>(i)], q = mesh.points[static_cast<std::size_t>(j)];
      total += std::hypot(static_cast<double>(q.x) - p.x, static_cast<double>(q.y) - p.y);
      ++segments;
    }
  }
  ASSERT_GT(segments, 1000);
  const double mean = total / static_cast<double>(segments);
  const struct {
    double segmentInPixels;
    bool solid;
  } scales[] = {{0.8, true}, {1.25, false}, {0.6, true}, {2.0, false}};
  for (const auto& scale : scales) {
    view->zoomAt({0, 0}, mean / scale.segmentInPixels / view->grid().pixelSize());
    ASSERT_NEAR(view->grid().pixelSize(), mean / scale.segmentInPixels, 1e-3 * mean);
    image = shot();
    r = inside();
    if (scale.solid) {
      EXPECT_EQ(boundarySegments(), 4) << scale.segmentInPixels;
      EXPECT_EQ(count(image, r, fill), 0) << scale.segmentInPixels;
    } else {
      EXPECT_GE(boundarySegments(), 4 * 70) << scale.segmentInPixels;
    }
  }
}

TEST_F(DrawingTest, LayersOfManyCellsShowAsOnePictureOfTheSameLinesAndPoints) {
  // The fine square of the test above in a circle of arcs, zoomed in to some 1.5 px a segment.
  drawn.AddRectangle(static_cast<float>(-4 * kMm), static_cast<float>(-4 * kMm), static_cast<float>(4 * kMm),
                     static_cast<float>(4 * kMm), static_cast<float>(0.07 * kMm));
  drawn.AddCircle(static_cast<float>(6 * kMm), static_cast<float>(1 * kMm));
  ShowCoaxArea();
  Trigger(kv::sketch2d::cmd::kSelectMode);
  Trigger(kv::sketch2d::cmd::kMeshFirst);
  ASSERT_GT(doc().CountMeshNodes(), 3000);
  kv::sketch2d::SketchModel& model = view->sketchModel();
  auto shot = [&] {
    view->redraw();
    Pump();
    return kv::visual::GrabPicture(view->renderWindow());
  };
  auto meshLine = [](QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 20; };
  auto inside = [&] { return QRect(At({-3.5 * kMm, 3.5 * kMm}), At({3.5 * kMm, -3.5 * kMm})) & view->rect(); };
  // Pixels of the region that differ between two pictures, and that show the mesh's colour.
  auto differing = [](const QImage& a, const QImage& b, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
  };
  auto lines = [&](const QImage& image, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += meshLine(image.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  // The GL's drawing against the program's picture, in the views a user goes through:
  // zoomed to 1.5 px a segment, panned by 37 px, in a window made smaller.
  view->zoomAt({0, 0}, 0.07 * kMm / 1.5 / view->grid().pixelSize());
  const double px = view->grid().pixelSize();
  const std::function<void()> steps[] = {
      [] {},
      [&] { view->zoomCentred({-37 * px, 11 * px}, 1.0); },
      [&] {
        frame->resize(520, 430);
        Pump();
      },
  };
  int step = 0;
  for (const auto& go : steps) {
    go();
    model.setPictureFrom(static_cast<std::size_t>(-1));
    const QImage byGl = shot();
    EXPECT_FALSE(model.showsPicture(kv::sketch2d::kLayerInteriorMesh)) << step;
    model.setPictureFrom(0);
    const QImage picture = shot();
    for (int layer : kv::sketch2d::kPictureLayers) EXPECT_TRUE(model.showsPicture(layer)) << step << " " << layer;
    ASSERT_EQ(picture.size(), byGl.size());
    const QRect r = inside();
    ASSERT_GT(r.width() * r.height(), 10000) << step;
    const int area = r.width() * r.height();
    EXPECT_GT(lines(byGl, r), area / 4) << step;
    EXPECT_LT(differing(byGl, picture, r), area / 100) << step;
    EXPECT_NEAR(lines(picture, r), lines(byGl, r), area / 200) << step;
    // The whole window: the edges (straight and arcs, 2 px wide) and the nodes' markers too.
    EXPECT_LT(differing(byGl, picture, picture.rect()), picture.width() * picture.height() / 200) << step;
    if (step == 0) picture.save(QString(KV_BINARY_DIR) + "/screenshots/model-window-mesh-picture.png");
    ++step;
  }
  // The layer's switch hides the picture with it.
  view->setLayerVisible(kv::sketch2d::kLayerInteriorMesh, false);
  QImage image = shot();
  const QRect r = inside();
  EXPECT_LT(lines(image, r), r.width() * r.height() / 100);
  view->setLayerVisible(kv::sketch2d::kLayerInteriorMesh, true);
  EXPECT_GT(lines(shot(), r), r.width() * r.height() / 4);
  // A scene or picture export (culling off) has the GL draw the lines themselves.
  model.setCulling(false);
  shot();
  EXPECT_FALSE(model.showsPicture(kv::sketch2d::kLayerInteriorMesh));
  EXPECT_FALSE(model.showsPicture(kv::sketch2d::kLayerBoundaryMesh));
  model.setCulling(true);
  shot();
  EXPECT_TRUE(model.showsPicture(kv::sketch2d::kLayerInteriorMesh));
  // Zoomed out until the fine mesh is solid, the few lines and points left are the GL's.
  model.setPictureFrom(kv::sketch2d::kPictureFrom);
  view->zoomToRect({-70 * kMm, -70 * kMm}, {70 * kMm, 70 * kMm});
  shot();
  for (int layer : kv::sketch2d::kPictureLayers) EXPECT_FALSE(model.showsPicture(layer)) << layer;
}

TEST_F(DrawingTest, PartsOfTheModelOutsideTheWindowAreNotDrawn) {
  // Two squares at opposite corners of the model's box, each in its own part of it.
  drawn.AddRectangle(static_cast<float>(-40 * kMm), static_cast<float>(-40 * kMm), static_cast<float>(-30 * kMm),
                     static_cast<float>(-30 * kMm), static_cast<float>(1 * kMm));
  drawn.AddRectangle(static_cast<float>(39 * kMm), static_cast<float>(39 * kMm), static_cast<float>(40 * kMm),
                     static_cast<float>(40 * kMm), static_cast<float>(1 * kMm));
  auto shownCells = [&](int layer) {
    long n = 0;
    kv::visual::ForEachShownActor(static_cast<kv::sketch2d::Canvas&>(*view).renderer(layer), [&](vtkActor* actor) {
      if (auto* data = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput())) n += data->GetNumberOfCells();
    });
    return n;
  };
  auto shot = [&] {
    view->redraw();
    Pump();
    return kv::visual::GrabPicture(view->renderWindow());
  };
  view->zoomToExtents();
  shot();
  EXPECT_EQ(shownCells(kv::sketch2d::kLayerVertex), 8);
  EXPECT_EQ(shownCells(kv::sketch2d::kLayerEdge), 8);
  // Around the first square the second is not drawn.
  view->zoomToRect({-42 * kMm, -42 * kMm}, {-28 * kMm, -28 * kMm});
  shot();
  EXPECT_EQ(shownCells(kv::sketch2d::kLayerVertex), 4);
  EXPECT_EQ(shownCells(kv::sketch2d::kLayerEdge), 4);
  // With culling off (for a scene written to a file) the whole model is drawn, and the
  // window's picture is the same.
  const QImage culled = shot();
  view->sketchModel().setCulling(false);
  const QImage whole = shot();
  EXPECT_EQ(shownCells(kv::sketch2d::kLayerVertex), 8);
  EXPECT_EQ(culled, whole);
  view->sketchModel().setCulling(true);
  shot();
  EXPECT_EQ(shownCells(kv::sketch2d::kLayerVertex), 4);
  // The second square's left side 2 px inside the right side of the window: it is drawn, its
  // markers (7 px across) in the window's last columns.
  view->zoomToRect({30 * kMm, 35 * kMm}, {40 * kMm, 44 * kMm});
  const double px = view->grid().pixelSize();
  const int* size = view->renderWindow()->GetSize();
  const Pt right = view->grid().displayToWorld(size[0], size[1] / 2.0);
  const Pt middle = view->grid().displayToWorld(size[0] / 2.0, size[1] / 2.0);
  view->zoomCentred({middle.x + (39 * kMm + 2 * px) - right.x, middle.y}, 1.0);
  const QImage image = shot();
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  image.save(QString(KV_BINARY_DIR) + "/screenshots/model-window-marker-at-the-edge.png");
  EXPECT_EQ(shownCells(kv::sketch2d::kLayerVertex), 4);
  int marker = 0;
  for (double y : {39 * kMm, 40 * kMm}) {
    const int row = At({39 * kMm, y}).y();
    for (int r = row - 2; r <= row + 2; ++r)
      for (int x = image.width() - 4; x < image.width(); ++x) {
        // (under the spacing disc's translucent colour)
        const QColor c = image.pixelColor(x, r);
        marker += c.blue() > c.red() + 40 && c.blue() > c.green() + 40 ? 1 : 0;
      }
  }
  EXPECT_GE(marker, 6);
  // Moved 20 px further, the square lies outside and is not drawn.
  view->zoomCentred({middle.x + (39 * kMm - 18 * px) - right.x, middle.y}, 1.0);
  shot();
  EXPECT_EQ(shownCells(kv::sketch2d::kLayerVertex), 0);
  EXPECT_EQ(shownCells(kv::sketch2d::kLayerEdge), 0);
}

TEST_F(DrawingTest, ASceneFileOfTheWindowHoldsItsLayersAndTheWholeModel) {
  drawn.AddRectangle(static_cast<float>(-40 * kMm), static_cast<float>(-40 * kMm), static_cast<float>(-30 * kMm),
                     static_cast<float>(-30 * kMm), static_cast<float>(1 * kMm));
  drawn.AddRectangle(static_cast<float>(30 * kMm), static_cast<float>(30 * kMm), static_cast<float>(40 * kMm),
                     static_cast<float>(40 * kMm), static_cast<float>(1 * kMm));
  const QString dir = QString(KV_BINARY_DIR) + "/test-output/scene";
  QDir().mkpath(dir);
  // Shapes in the file, and whether a node of each square is in it.
  auto write = [&](const char* name) {
    const std::string path = (dir + "/" + name).toStdString();
    EXPECT_EQ(kv::visual::ExportScene(view->renderWindow(), path), "") << name;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromLatin1(file.readAll());
  };
  view->zoomToRect({-42 * kMm, -42 * kMm}, {-28 * kMm, -28 * kMm});
  view->redraw();
  Pump();
  for (const char* name : {"window.x3d", "window.wrl"}) {
    const QString text = write(name);
    // The grid, the axes, the fill, the edges, the markers and the spacing discs at least.
    EXPECT_GE(text.count(QString(std::string(name).ends_with("x3d") ? "<Shape" : "Shape {")), 6) << name;
  }
  // As the export command writes it: every tile, the other square too.
  view->sketchModel().setCulling(false);
  view->redraw();
  const QString whole = write("whole.x3d");
  view->sketchModel().setCulling(true);
  view->redraw();
  EXPECT_GT(whole.count("<Shape"), write("window.x3d").count("<Shape"));
}

TEST_F(DrawingTest, WheelZoomsAboutTheCursorAndTheGridStepFollows) {
  ShowCoaxArea();
  const double step = view->grid().stepX();
  const Pt p{2 * kMm, 1 * kMm};
  Move(p);
  const QPoint before = At(p);
  Wheel(p, 120);
  Wheel(p, 120);
  Wheel(p, 120);
  Wheel(p, 120);
  const QPoint after = At(p);
  EXPECT_LE(std::abs(after.x() - before.x()), 1);
  EXPECT_LE(std::abs(after.y() - before.y()), 1);
  EXPECT_LT(view->grid().stepX(), step);
  const double pixels = view->grid().stepX() / view->grid().pixelSize();
  EXPECT_GT(pixels, 10);
  EXPECT_LT(pixels, 60);
}

}  // namespace
}  // namespace sketch_test

namespace sketch_test {
namespace {

TEST_F(SketchWindow, ArcAngleComboKeepsItsValueWithinOneTurn) {
  QComboBox* combo = bar->angleCombo().Combo();
  struct Case {
    const char* typed;
    double angle;
  } cases[] = {{"450", 90}, {"-30", -30}, {"123.456789", 123.46}, {"180", 180}};
  for (const Case& c : cases) {
    combo->setEditText(c.typed);
    bar->angleCombo().NotifyCommand(4);  // the edit loses the focus: the value is taken
    Pump();
    EXPECT_NEAR(view->arcAngle(), c.angle, 1e-3) << c.typed;
  }
}

}  // namespace
}  // namespace sketch_test

namespace sketch_test {
namespace {

TEST_F(SketchWindow, DataDroppedFromAnotherWindowLandsAtTheCursorAndDamagedDataIsRefused) {
  constexpr double kMm = 1e-3;
  view->zoomToRect({-6 * kMm, -6 * kMm}, {6 * kMm, 6 * kMm});
  Pump();
  Trigger(kv::sketch2d::cmd::kDrawMode);
  Drag({-4 * kMm, -4 * kMm}, {-2 * kMm, -4 * kMm});
  Trigger(kv::sketch2d::cmd::kSelectMode);
  view->runCommand(kv::sketch2d::cmd::kSelectAll);
  const QByteArray bytes = view->transfer().copyData();
  ASSERT_FALSE(bytes.isEmpty());
  view->runCommand(kv::sketch2d::cmd::kDeselectAll);
  auto drop = [&](const QByteArray& payload, Pt at) {
    QMimeData mime;
    mime.setData(kv::sketch2d::ModelClipboardMime(), payload);
    const QPoint p = At(at);
    QDragEnterEvent enter(p, Qt::CopyAction | Qt::MoveAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QDropEvent event(QPointF(p), Qt::CopyAction | Qt::MoveAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
    Pump();
    return event.isAccepted();
  };
  // The reference point is the copy's lower left corner (a flat piece's corner lies 5 % of its
  // length below it): that corner lands on the snapped drop point.
  EXPECT_TRUE(drop(bytes, {1 * kMm, 2 * kMm}));
  const auto r = Records(doc());
  EXPECT_EQ(r.count("node 10000 21000"), 1u) << *r.rbegin();
  EXPECT_EQ(r.count("node 30000 21000"), 1u);
  EXPECT_EQ(r.count("node -40000 -40000"), 1u);
  QByteArray damaged = bytes;
  damaged.truncate(30);
  EXPECT_FALSE(drop(damaged, {3 * kMm, 3 * kMm}));
  EXPECT_FALSE(drop(QByteArray("12345678"), {3 * kMm, 3 * kMm}));
  EXPECT_EQ(Records(doc()), r);
  EXPECT_FALSE(view->statusText().isEmpty());
  // Undo takes the drop away as one step.
  view->runCommand(57643);
  Pump();
  EXPECT_EQ(Records(doc()).count("node 10000 21000"), 0u);
}

}  // namespace
}  // namespace sketch_test
