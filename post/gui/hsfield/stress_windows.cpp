/*
 * Shows stress results as a colour map over the mesh, with the model's edges and a contour drawn
 * by mouse, and surrounds the view with a legend and a values pane. The view owns the picture
 * state and the contour; its setters change the state, redraw, and then tell the frame, which
 * refreshes or closes the legend. The legend sends a dragged interval back to the view as a new
 * range, and the values pane reaches its surroundings through a set of callbacks. Panes are
 * deleted later than they are closed, so the frame clears its pointers first.
 */
#include "post/gui/hsfield/stress_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMenu>
#include <QStatusBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "common/resource_texts.h"
#include "platform/doc/application.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/painter_dc.h"
#include "post/gui/values/grid_export_dialog.h"
#include "post/gui/hsfield/hs_painting.h"
#include "post/picture/band_geometry.h"
#include "post/picture/colour_scale.h"
#include "post/stressdoc/stress_document.h"
#include "post/values/stress_defaults.h"
#include "post/valuesview/document_sources.h"
#include "problem/document/problem_doc.h"
#include "problem/steps/results_openers.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::post::gui {

namespace vv = kv::post::valuesview;
namespace SC = StressCommands;
using kv::ui::ModelRect;

namespace {

// The map and the legend both take their scheme from here, so a band and its swatch cannot differ
// in colour.
picture::ColourScheme SchemeOf(const StressPicture& p) {
  return p.monochrome ? picture::ColourScheme::Grey() : picture::ColourScheme::Colour();
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The field view

StressFieldView::StressFieldView() {
  // The commands keep a pointer to contour_ and a callback on this view, so they must not outlive
  // it. The callback tests for open results because ContourModel dereferences them without a
  // check.
  commands_ = std::make_unique<vv::StressContourCommands>(
      std::vector<values::Contour*>{&contour_}, [this](values::Contour& k, int block) {
        if (const DavuZaduzStress::ShowDoc* doc = Results(); doc != nullptr && doc->IsOpen()) k.ToggleBlock(block, ContourModel());
      });
  // Gives the commands the same follow-up that AddContourPoint calls directly.
  commands_->onContourChanged = [this] { OnContourChanged(); };
}

StressFieldView::~StressFieldView() = default;

// Null when no document is attached or when it is of another class, so callers test the result
// before using it.
DavuZaduzStress::ShowDoc* StressFieldView::Results() const {
  return dynamic_cast<DavuZaduzStress::ShowDoc*>(GetDocument());
}

// Climbs the parent chain instead of casting the direct parent, since other widgets may lie
// between. Until the view has been placed inside a frame the answer is null, and callers then skip
// the legend and the values pane.
StressFieldFrame* StressFieldView::Frame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* f = dynamic_cast<StressFieldFrame*>(w)) return f;
  return nullptr;
}

// The two y bounds are accepted in either order. A model without width or height is widened by one
// unit, so that a zoom has a size to divide by: bounds 0, 5, 10, 5 give a rectangle from y = 5 to
// y = 6.
ModelRect StressFieldView::GetExtents() const {
  const DavuZaduzStress::ShowDoc* doc = Results();
  if (doc == nullptr || !doc->IsOpen()) return CFloatView::GetExtents();
  const float* b = doc->Model().Bounds();
  ModelRect r{b[0], std::min(b[1], b[3]), b[2], std::max(b[1], b[3])};
  if (!(r.Width() > 0)) r.right = r.left + 1;
  if (!(r.Height() > 0)) r.top = r.bottom + 1;
  return r;
}

void StressFieldView::OnInitialUpdate() {
  if (const DavuZaduzStress::ShowDoc* doc = Results(); doc != nullptr && doc->IsOpen()) {
    // Each quantity starts with a range from the minimum and maximum of the whole document. This
    // comes before the legend is made at the end, because the legend's labels are computed from
    // these ranges.
    for (std::size_t q = 0; q < picture_.ranges.size(); ++q)
      picture_.ranges[q] = values::DefaultColourRange(doc->RangeMin()[q], doc->RangeMax()[q]);
  }
  CFloatView::OnInitialUpdate();
  // The whole model in view, as a new picture starts.
  if (Results() != nullptr && Results()->IsOpen()) {
    ZoomToExtents();
    // Set after the zoom and not before it, because FitModelRect clears the flag.
    atExtents_ = true;
  }
  if (StressFieldFrame* frame = Frame(); frame != nullptr && picture_.colourMap) frame->CreateLegend();
}

// Fitting a chosen rectangle ends the state in which a resize shows the whole model again.
void StressFieldView::FitModelRect(const ModelRect& rect, bool invalidate, bool notify) {
  atExtents_ = false;
  CFloatView::FitModelRect(rect, invalidate, notify);
}

void StressFieldView::resizeEvent(QResizeEvent* event) {
  // Copied before the base class handles the resize, so that a fit done in there cannot lose the
  // state.
  const bool fit = atExtents_;
  CFloatView::resizeEvent(event);
  if (fit && Results() != nullptr && Results()->IsOpen()) {
    ZoomToExtents();
    atExtents_ = true;
  }
}

// Floor is used and not a plain cast, which rounds towards zero: with scale 2 and origin 0, x =
// -0.25 gives -0.5 and so pixel -1, where a cast would give 0. Coordinates on both sides of zero
// would otherwise fall on the same pixel and distort shapes there.
gfx::Point StressFieldView::Logical(float x, float y) const {
  return {static_cast<int>(std::floor(static_cast<float>(x * Scale()) + OriginX())),
          static_cast<int>(std::floor(static_cast<float>(y * Scale()) + OriginY()))};
}

// Logical y grows upwards from the bottom row, widget y downwards from the top: in a view 400
// pixels high, logical 0 is row 399. The mouse handler applies the same flip in the other
// direction.
QPoint StressFieldView::PixelOf(float x, float y) const {
  const gfx::Point l = ModelToLogical({x, y});
  return {l.x, ClientSize().height() - 1 - l.y};
}

// The order is the stacking: filled bands first, since they would cover lines drawn earlier, then
// the model edges, then the contour on top. The check for open results also covers the three
// drawing methods, which dereference the document without testing it.
void StressFieldView::OnDraw(gfx::DC& dc) {
  const DavuZaduzStress::ShowDoc* doc = Results();
  if (doc == nullptr || !doc->IsOpen()) return;
  if (picture_.colourMap) DrawColourMap(dc);
  DrawEdges(dc);
  DrawContour(dc);
}

// Computes the chosen quantity at the nodes of a block, then cuts each triangle into bands of one
// colour level and fills them. The current quantity must be a valid index into the ranges, which
// SetColourQuantity ensures by clamping.
void StressFieldView::DrawColourMap(gfx::DC& dc) const {
  const DavuZaduzStress::ShowDoc& doc = *Results();
  const kv::post::hs::ResultsModel& model = doc.Model();
  const auto& range = picture_.ranges[static_cast<std::size_t>(picture_.quantity)];
  const picture::ColourRange colours{picture_.colourCount, range[0], range[1]};
  const picture::ColourScheme scheme = SchemeOf(picture_);
  // Without a null pen each band polygon would get an outline, and the mesh would show through the
  // map.
  const gfx::Pen oldPen = dc.SelectPen({gfx::Pen::Null, 0, 0});
  std::vector<gfx::Point> corners;
  for (std::size_t b = 0; b < model.Mesh().blocks.size(); ++b) {
    // Blocks that are not active stay unpainted and show the background.
    if (!model.Active(b)) continue;
    const auto& table = model.Table(b);
    // The context belongs to one block, so nodes are evaluated block by block; a node position
    // shared by two blocks is computed in each of them with that block's own context.
    const DavuZaduzStress::StressContext context = doc.ContextOf(static_cast<int>(b));
    // Every node of the block once.
    std::vector<picture::Vertex> nodes(table.node.size());
    // Triangles share their nodes, so the values are computed ahead of the triangle loop.
    // Neighbours in a block then also start from identical numbers along their common side.
    for (std::size_t k = 0; k < table.node.size(); ++k) {
      const DavuZaduzStress::ElementPoint p = doc.NodePoint(b, k);
      const DavuZaduzStress::LocalValues v = DavuZaduzStress::ComputePointValues(context, p);
      nodes[k] = {p.x, p.y, v[static_cast<std::size_t>(picture_.quantity)]};
    }
    for (const auto& t : table.triangles) {
      const std::array<picture::Vertex, 3> v{nodes[static_cast<std::size_t>(t[0])], nodes[static_cast<std::size_t>(t[1])],
                                            nodes[static_cast<std::size_t>(t[2])]};
      // The callback runs for the polygons of one triangle, with the level that selects the brush.
      // The corners vector is emptied and reused, which saves an allocation for each polygon.
      picture::BandPolygons(v, colours, false, [&](int level, std::span<const picture::FloatPoint> points) {
        corners.clear();
        for (const picture::FloatPoint& p : points) corners.push_back(Logical(p.x, p.y));
        dc.SelectBrush({gfx::Brush::Solid, picture::LevelColor(level, picture_.colourCount, scheme)});
        dc.Polygon(corners);
      });
    }
  }
  dc.SelectPen(oldPen);
}

void StressFieldView::DrawEdges(gfx::DC& dc) const {
  const kv::post::hs::ResultsModel& model = Results()->Model();
  const gfx::Pen old = dc.SelectPen({gfx::Pen::Solid, 0, gfx::RGB(0, 0, 0)});
  // The arc centres below are multiplied by this to bring them into the units of VertexX and
  // VertexY; without it centre and end points would not fit together.
  const double factor = model.Factor();
  std::vector<gfx::Point> line;
  for (const MeshEdge& e : model.Mesh().edges) {
    // A negative index means that the edge lacks an end point, so there is nothing to draw.
    if (e.vertex[0] < 0 || e.vertex[1] < 0) continue;
    const float x0 = model.VertexX(static_cast<std::size_t>(e.vertex[0])), y0 = model.VertexY(static_cast<std::size_t>(e.vertex[0]));
    const float x1 = model.VertexX(static_cast<std::size_t>(e.vertex[1])), y1 = model.VertexY(static_cast<std::size_t>(e.vertex[1]));
    line.clear();
    if (e.IsStraight()) {
      line = {Logical(x0, y0), Logical(x1, y1)};
    } else {
      // The shorter way round the arc's centre.
      const double cx = e.cx * factor, cy = e.cy * factor;
      const double a0 = std::atan2(y0 - cy, x0 - cx);
      double a1 = std::atan2(y1 - cy, x1 - cx);
      // atan2 jumps at 180 degrees. From 170 to -170 degrees the plain difference is -340, so the
      // next line turns a1 into 190 and the arc spans 20 degrees instead of going the long way
      // round.
      if (a1 - a0 > std::numbers::pi) a1 -= 2 * std::numbers::pi;
      if (a0 - a1 > std::numbers::pi) a1 += 2 * std::numbers::pi;
      const double r = std::hypot(x0 - cx, y0 - cy);
      // 25 points for 24 chords, both ends included, whatever the arc's length.
      for (int i = 0; i <= 24; ++i) {
        const double a = a0 + (a1 - a0) * i / 24;
        line.push_back(Logical(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))));
      }
    }
    dc.Polyline(line);
  }
  dc.SelectPen(old);
}

// Builds one polyline for each branch: the start of its first part, then the end of each part,
// with extra points along arcs. Later starts are not added, so the parts are drawn joined.
void StressFieldView::DrawContour(gfx::DC& dc) const {
  const gfx::Pen old = dc.SelectPen({gfx::Pen::Solid, 2, gfx::RGB(255, 255, 255)});
  std::vector<gfx::Point> line;
  for (const values::Branch& b : contour_.Branches()) {
    line.clear();
    for (const values::LinePart& p : b.parts) {
      if (line.empty()) line.push_back(Logical(p.start.x, p.start.y));
      if (p.radius != 0) {
        // Arcs as chords, the way round their direction says.
        const double a0 = std::atan2(p.start.y - p.centre.y, p.start.x - p.centre.x);
        double a1 = std::atan2(p.end.y - p.centre.y, p.end.x - p.centre.x);
        const bool clockwise = p.flags & values::PartFlags::kClockwise;
        // The direction decides the sweep, not the shorter way as for model edges. From 10 to -10
        // degrees, a clockwise part keeps -10 and sweeps 20 degrees; a counterclockwise one turns
        // the end into 350 and sweeps 340.
        if (clockwise && a1 > a0) a1 -= 2 * std::numbers::pi;
        if (!clockwise && a1 < a0) a1 += 2 * std::numbers::pi;
        // Points 1 to 15 only: the start is already in the line, and the end is appended after the
        // loop from its stored coordinates, so that the next part joins without a rounding gap.
        for (int i = 1; i < 16; ++i) {
          const double a = a0 + (a1 - a0) * i / 16;
          line.push_back(Logical(static_cast<float>(p.centre.x + p.radius * std::cos(a)),
                                 static_cast<float>(p.centre.y + p.radius * std::sin(a))));
        }
      }
      line.push_back(Logical(p.end.x, p.end.y));
    }
    // A branch without parts leaves the line empty, and there is nothing to stroke.
    if (line.size() < 2) continue;
    // White on a dark edge, so that it shows over the picture and over the background alike.
    dc.SelectPen({gfx::Pen::Solid, 4, gfx::RGB(0, 0, 0)});
    dc.Polyline(line);
    dc.SelectPen({gfx::Pen::Solid, 2, gfx::RGB(255, 255, 255)});
    dc.Polyline(line);
  }
  dc.SelectPen(old);
}

void StressFieldView::RedrawNow() {
  Invalidate();
  RenderNow();
}

// Changes the range of the current quantity alone; the others keep theirs. The frame is told after
// the redraw so that the legend takes over the new limits.
void StressFieldView::SetColourRange(float minimum, float maximum) {
  if (minimum > maximum) std::swap(minimum, maximum);
  picture_.ranges[static_cast<std::size_t>(picture_.quantity)] = {minimum, maximum};
  RedrawNow();
  if (StressFieldFrame* frame = Frame()) frame->PictureChanged();
}

// Takes the range from the values inside the visible rectangle, so the result depends on the zoom.
// The rectangle is passed as xmin, ymin, xmax, ymax.
void StressFieldView::ResetRange() {
  const DavuZaduzStress::ShowDoc* doc = Results();
  if (doc == nullptr || !doc->IsOpen()) return;
  DavuZaduzStress::LocalValues minimum, maximum;
  // Starting from the reversed extremes lets the first value replace both limits.
  minimum.fill(FLT_MAX);
  maximum.fill(-FLT_MAX);
  const ModelRect v = GetVisibleRect();
  const float rect[4] = {v.left, v.bottom, v.right, v.top};
  doc->GetValueRangeInRect(rect, minimum, maximum);
  const std::size_t q = static_cast<std::size_t>(picture_.quantity);
  // The untouched start value shows that no value was found in view; the present range then stays.
  if (minimum[q] == FLT_MAX) return;
  const std::array<float, 2> r = values::DefaultColourRange(minimum[q], maximum[q]);
  SetColourRange(r[0], r[1]);
}

void StressFieldView::SetColourMap(bool on) {
  picture_.colourMap = on;
  RedrawNow();
  if (StressFieldFrame* frame = Frame()) frame->PictureChanged();
}

void StressFieldView::SetColourQuantity(int quantity) {
  // An unknown code is moved to the nearest valid one, because the result indexes the ranges
  // unchecked in the drawing and in the legend.
  picture_.quantity = std::clamp(quantity, 0, static_cast<int>(picture_.ranges.size()) - 1);
  RedrawNow();
  if (StressFieldFrame* frame = Frame()) frame->PictureChanged();
}

void StressFieldView::ToggleMonochrome() {
  picture_.monochrome = !picture_.monochrome;
  RedrawNow();
  if (StressFieldFrame* frame = Frame()) frame->PictureChanged();
}

// Clicks A, B and C give the parts A-B and B-C: the first click only stores a start, each later
// one appends a part from the last end. When the last branch is closed, the next part opens a new
// branch.
void StressFieldView::AddContourPoint(float x, float y) {
  // FLT_MAX in x marks that no start is stored. OnContourChanged puts the mark back when the last
  // branch is gone.
  if (contour_.pendingStart.x == FLT_MAX) {
    // A new branch starts where the last one ended (or here, at the first point).
    contour_.pendingStart = {x, y};
    RedrawNow();
    return;
  }
  values::Branch& branch = contour_.Branches().empty() || contour_.Branches().back().Closed()
                               ? contour_.AddBranch()
                               : contour_.Branches().back();
  const values::Vec2f start = branch.parts.empty() ? contour_.pendingStart : branch.parts.back().end;
  contour_.AddPart(branch, start, {}, {x, y}, {}, 0);
  // The contour is brought up to date before OnContourChanged hands it to the values pane and
  // other followers.
  contour_.Recalc();
  contour_.stepCode = values::Contour::kStepDrawn;
  OnContourChanged();
}

values::ContourModel StressFieldView::ContourModel() const {
  const kv::post::hs::ResultsModel& model = Results()->Model();
  values::ContourModel m;
  // The returned model points at the document's mesh, and its vertex function holds a reference to
  // the results, so it may be used only while they stay open. The caller must have checked that
  // there are open results.
  m.mesh = &model.Mesh();
  m.outerBlock = model.OuterBlock();
  m.unitsPerMetre = model.Factor();
  m.vertex = [&model](int v) {
    return values::Vec2f{model.VertexX(static_cast<std::size_t>(v)), model.VertexY(static_cast<std::size_t>(v))};
  };
  return m;
}

int StressFieldView::BlockAt(float x, float y) const {
  const DavuZaduzStress::ShowDoc* doc = Results();
  // -1 stands for no results; the mouse handler treats a negative block as no hit.
  return doc != nullptr && doc->IsOpen() ? doc->Model().Locate(x, y).block : -1;
}

void StressFieldView::OnContourChanged() {
  // Without branches a stored start would be left from the deleted contour, and the next click
  // would join onto it.
  if (contour_.BranchCount() == 0) contour_.pendingStart = {FLT_MAX, FLT_MAX};
  RedrawNow();
  if (StressFieldFrame* frame = Frame()) {
    // The integrals of the Values window follow the contour.
    if (StressValuesWnd* values = frame->Values()) values->OnContourChanged(contour_);
    frame->OnIdleUpdateCmdUI();
  }
  if (contourFollowers) contourFollowers();
}

void StressFieldView::TogglePointPicking() {
  StressFieldFrame* frame = Frame();
  // Computes the new state first, because the pane has to be prepared for it. Switching on opens
  // the pane if needed, leaves contour mode and prepares the local chapter for a pick; switching
  // off clears the picked items.
  const bool on = !commands_->pointMode;
  StressValuesWnd* values = frame != nullptr ? frame->Values() : nullptr;
  if (on) {
    if (values == nullptr && frame != nullptr) values = frame->CreateValues();
    // The two modes never stay on together.
    if (commands_->contourMode) commands_->ToggleContourMode();
    if (values != nullptr) values->Model().Local().ResetChapter(vv::LocalTexts::kPickPoint);
  } else if (values != nullptr) {
    values->Model().Local().ClearItems();
  }
  // Set before the pane and the toolbar are refreshed, since the button's check mark is read from
  // this flag.
  commands_->pointMode = on;
  if (values != nullptr) values->Sync();
  if (frame != nullptr) frame->OnIdleUpdateCmdUI();
}

void StressFieldView::ToggleIntegralValues() {
  StressFieldFrame* frame = Frame();
  if (frame == nullptr) return;
  StressValuesWnd* values = frame->Values() != nullptr ? frame->Values() : frame->CreateValues();
  if (values == nullptr) return;
  vv::IntegralValuesChapter& integral = values->Model().Integral();
  // The integral chapter's root is activated as if chosen in the pane, after the pane has been
  // opened if there was none. Without a root the pane is only refreshed.
  if (vv::ValuesItem* root = integral.Root()) values->Model().ActivateItem(*root, false);
  values->Sync();
  frame->OnIdleUpdateCmdUI();
}

void StressFieldView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  CFloatView::OnUpdate(sender, hint, object);
  // Hint 0 is left to the base class. Other hints are split for the values pane into the low byte
  // and the remaining bits: 0x0103 gives 0x03 and 0x0100.
  if (hint == 0) return;
  if (StressFieldFrame* frame = Frame())
    if (StressValuesWnd* values = frame->Values())
      values->OnDocumentUpdate(static_cast<int>(hint & 0xFF), static_cast<int>(hint & ~0xFFL), contour_);
}

// Contour mode comes first, then point picking, and other presses go to the base class. The first
// two return early, so the base class does not see a press they have used.
void StressFieldView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && commands_->ContourModeChecked()) {
    const int height = ClientSize().height();
    const kv::ui::ModelPoint p = LogicalToModel({event->pos().x(), height - 1 - event->pos().y()});
    // Ctrl picks the block under the point into the contour's region (or takes it out).
    if (event->modifiers() & Qt::ControlModifier) {
      // A press outside all blocks gives a negative number and is ignored.
      if (const int block = BlockAt(p.x, p.y); block >= 0) commands_->PickBlock(block);
    } else {
      AddContourPoint(p.x, p.y);
    }
    return;
  }
  // While zooming, the press belongs to the base class even though point mode is still on.
  if (event->button() == Qt::LeftButton && commands_->pointMode && !commands_->zoomMode) {
    const int height = ClientSize().height();
    const kv::ui::ModelPoint p = LogicalToModel({event->pos().x(), height - 1 - event->pos().y()});
    if (StressFieldFrame* frame = Frame())
      if (StressValuesWnd* values = frame->Values()) values->OnPick(p.x, p.y);
    return;
  }
  CFloatView::mousePressEvent(event);
}

void StressFieldView::OnCommand(kv::doc::CommandId id) {
  switch (id) {
    case SC::kExportGrid:
      if (DavuZaduzStress::ShowDoc* doc = Results()) RunHsGridExport(*doc, kv::post::hs::StressRunSettings(), doc->GetPathName().string(), this);
      return;
    case SC::kReverseContour: commands_->Reverse(); break;
    case SC::kDeleteContour: commands_->Clear(); break;
    case SC::kCloseContour: commands_->Close(0); break;
    case SC::kContourMode: commands_->ToggleContourMode(); break;
    case SC::kUndoContour: commands_->Undo(); break;
    case SC::kLegend:
    case SC::kLegendClose:
      if (StressFieldFrame* frame = Frame()) {
        // Both ids close a legend that is shown, but the close id never opens one. A legend is
        // opened only beside a colour map, the same condition that enables the menu item.
        if (frame->Legend() != nullptr) frame->CloseLegend();
        else if (id != SC::kLegendClose && picture_.colourMap) frame->CreateLegend();
      }
      break;
    case SC::kResetRange: ResetRange(); break;
    case SC::kMonochrome: ToggleMonochrome(); break;
    case SC::kValuesPane:
    case SC::kValuesClose:
      if (StressFieldFrame* frame = Frame()) {
        if (frame->Values() != nullptr) frame->CloseValues();
        else if (id == SC::kValuesPane) frame->CreateValues();
      }
      break;
    case SC::kPickValues: TogglePointPicking(); break;
    case SC::kIntegralValues: ToggleIntegralValues(); break;
    default: break;
  }
}

void StressFieldView::OnUpdateCommand(kv::doc::CmdUI* ui) {
  switch (ui->Id()) {
    case SC::kExportGrid: ui->Enable(Results() != nullptr); break;
    case SC::kReverseContour: ui->Enable(commands_->CanReverse()); break;
    case SC::kDeleteContour: ui->Enable(commands_->CanClear()); break;
    case SC::kCloseContour: ui->Enable(commands_->CanClose()); break;
    case SC::kContourMode:
      ui->Enable(commands_->CanToggleContourMode());
      ui->SetCheck(commands_->ContourModeChecked() ? 1 : 0);
      ui->SetText(commands_->ContourModeText());
      break;
    case SC::kUndoContour:
      ui->Enable(commands_->CanUndo());
      ui->SetText(commands_->UndoText());
      break;
    case SC::kLegend:
    case SC::kLegendClose: {
      StressFieldFrame* frame = Frame();
      ui->Enable(picture_.colourMap);
      ui->SetCheck(frame != nullptr && frame->Legend() != nullptr ? 1 : 0);
      break;
    }
    case SC::kMonochrome: ui->SetCheck(picture_.monochrome ? 1 : 0); break;
    case SC::kValuesPane:
    case SC::kValuesClose: {
      StressFieldFrame* frame = Frame();
      ui->SetCheck(frame != nullptr && frame->Values() != nullptr ? 1 : 0);
      break;
    }
    case SC::kPickValues: ui->SetCheck(commands_->pointMode ? 1 : 0); break;
    case SC::kIntegralValues: {
      StressFieldFrame* frame = Frame();
      StressValuesWnd* values = frame != nullptr ? frame->Values() : nullptr;
      // Ticked only when the pane shows integrals and there is a contour to integrate along; the
      // pane alone is not enough.
      ui->SetCheck(values != nullptr && values->Model().Integral().IsShowingValues() && contour_.BranchCount() > 0 ? 1 : 0);
      break;
    }
    default: break;
  }
}

const kv::doc::CommandMap& StressFieldView::GetCommandMap() const {
  // Built at the first call and shared by the views of this class afterwards, so nothing that
  // differs between views may go in. It holds member function pointers; this is used only to reach
  // the base class map.
  static const kv::doc::CommandMap map = [this] {
    auto builder = kv::doc::CommandMap::Extend<StressFieldView>(CFloatView::GetCommandMap());
    // A command reaches OnCommand and OnUpdateCommand only when its id is listed here, so a new
    // one needs an entry as well as its cases.
    for (kv::doc::CommandId id : {SC::kReverseContour, SC::kDeleteContour, SC::kCloseContour, SC::kContourMode,
                                  SC::kUndoContour, SC::kLegend, SC::kLegendClose, SC::kResetRange, SC::kMonochrome,
                                  SC::kValuesPane, SC::kValuesClose, SC::kPickValues, SC::kIntegralValues, SC::kExportGrid})
      builder.OnRange(id, id, &StressFieldView::OnCommand).OnUpdateRange(id, id, &StressFieldView::OnUpdateCommand);
    return kv::doc::CommandMap(builder);
  }();
  return map;
}

// ---------------------------------------------------------------------------------------------
// The legend

StressLegendWnd::StressLegendWnd(StressFieldFrame& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
  setObjectName(QStringLiteral("stress-legend"));
  setAutoFillBackground(true);
  setMinimumWidth(60);
}

StressFieldView* StressLegendWnd::View() const { return frame_.View(); }

// Fills the cached texts from the view's current picture. DrawLayout uses the cache and not the
// range itself, so this must run after a change of quantity, range or colour count, or the labels
// would be old beside new colours.
void StressLegendWnd::Recalculate() {
  StressFieldView* view = View();
  if (view == nullptr || view->Results() == nullptr) return;
  const StressPicture& p = view->Picture();
  levels_ = vv::LegendLevelCount(p.colourCount);
  const auto& range = p.ranges[static_cast<std::size_t>(p.quantity)];
  // One step fewer than values: 11 labels bound 10 steps. The format comes first because the texts
  // are made with it, and the unit line takes its exponent.
  scale_ = vv::ComputeLabelFormat(levels_ - 1, range[0], range[1]);
  texts_ = vv::LegendValueTexts(scale_, levels_);
  const DavuZaduzStress::ShowDoc& doc = *view->Results();
  // Label markup (Greek letters, indices, the power of ten) is drawn by the markup renderer.
  title_ = doc.QuantityName(p.quantity);
  unitLine_ = vv::LegendUnitLine(doc.QuantitySymbol(p.quantity), scale_.exponent, doc.QuantityUnit(p.quantity));
  update();
}

// Measures the cached texts, so Recalculate has to run first. A frame narrower than 600 counts as
// 600, which keeps a frame not yet laid out from squeezing the pane.
int StressLegendWnd::PreferredWidth() const {
  int widest = 0;
  for (const std::string& t : texts_) widest = std::max(widest, fontMetrics().horizontalAdvance(QString::fromStdString(t)));
  return vv::LegendPreferredWidth(widest, fontMetrics().horizontalAdvance(QLatin1Char('W')), std::max(frame_.width(), 600));
}

// Uses the widget's own size and font and is called again for painting and for mouse presses, so
// the geometry follows a resize. Without a view it assumes 20 colours.
vv::LegendLayout StressLegendWnd::ComputeLayout() const {
  int widest = 0;
  for (const std::string& t : texts_) widest = std::max(widest, fontMetrics().horizontalAdvance(QString::fromStdString(t)));
  const StressFieldView* view = View();
  const int colours = view != nullptr ? view->Picture().colourCount : 20;
  return vv::ComputeLegendLayout({0, 0, width(), height()}, fontMetrics().horizontalAdvance(QLatin1Char('W')),
                                 fontMetrics().height(), widest, colours, texts_);
}

int StressFieldView::ExportSideWidth() const {
  const StressFieldFrame* frame = Frame();
  const StressLegendWnd* legend = frame != nullptr ? frame->Legend() : nullptr;
  // A width of 0 means that the exported picture gets no legend strip: the legend is missing,
  // hidden or has no colour map to describe.
  if (legend == nullptr || !legend->isVisible() || !picture_.colourMap) return 0;
  return legend->width();
}

void StressFieldView::DrawExportSide(gfx::DC& dc, const gfx::Rect& area) {
  if (StressFieldFrame* frame = Frame(); frame != nullptr && frame->Legend() != nullptr) frame->Legend()->DrawInto(dc, area);
}

// Divides the page between the picture and the legend; without a legend or a colour map the base
// class prints on the full page.
void StressFieldView::OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) {
  StressFieldFrame* frame = Frame();
  StressLegendWnd* legend = frame != nullptr ? frame->Legend() : nullptr;
  if (!picture_.colourMap || legend == nullptr) {
    CFloatView::OnPrint(dc, info);
    return;
  }
  const gfx::Rect page = info.rectDraw;
  // A fifth of the page, at least 60 units: a page 1000 wide gives 200 to the legend and 800 to
  // the picture.
  const int legendWidth = std::max(60, page.Width() / 5);
  // The base class gets a copy with a narrower rectangle. Its decision about further pages
  // therefore lands in the copy and is handed back to the caller at the end.
  kv::gui::PrintInfo part = info;
  part.rectDraw.right = page.right - legendWidth;
  // The saved state shields the legend from the mapping, clipping or pens that printing the
  // picture leaves behind.
  dc.SaveDC();
  CFloatView::OnPrint(dc, part);
  dc.RestoreDC(-1);
  dc.SaveDC();
  // The legend's rectangle is in page device units, so mapping and both origins are reset to one
  // to one before it is drawn.
  dc.SetMapMode(gfx::MapMode::Text);
  dc.SetViewportOrg({0, 0});
  dc.SetWindowOrg({0, 0});
  legend->DrawInto(dc, {page.right - legendWidth, page.top, page.right, page.bottom});
  dc.RestoreDC(-1);
  info.continuePrinting = part.continuePrinting;
}

// Measures the texts on the target DC and not with the widget's font, because a printer or an
// image may have other text sizes; a layout from screen measures would not fit there.
bool StressLegendWnd::DrawInto(gfx::DC& dc, const gfx::Rect& area) {
  int widest = 0;
  for (const std::string& t : texts_) widest = std::max(widest, dc.GetTextExtent(t).cx);
  const StressFieldView* view = View();
  const int colours = view != nullptr ? view->Picture().colourCount : 20;
  const gfx::Size W = dc.GetTextExtent("W");
  return DrawLayout(dc, vv::ComputeLegendLayout({area.left, area.top, area.right, area.bottom}, W.cx, W.cy, widest, colours, texts_));
}

bool StressLegendWnd::DrawLayout(gfx::DC& dc, const vv::LegendLayout& l) {
  StressFieldView* view = View();
  // Empty texts mean that Recalculate has not filled the cache. The DC is left untouched in that
  // case and false tells the caller that nothing was drawn.
  if (view == nullptr || texts_.empty()) return false;
  const StressPicture& p = view->Picture();
  const int oldMode = dc.SetBkMode(gfx::TRANSPARENT);
  const gfx::COLORREF oldText = dc.SetTextColor(gfx::RGB(0, 0, 0));
  const unsigned oldAlign = dc.SetTextAlign(gfx::TA_TOP | gfx::TA_LEFT);
  kv::ui::CBitmapControl renderer;
  renderer.DrawDirect(title_, dc, l.titleX, l.titleY);
  renderer.DrawDirect(unitLine_, dc, l.titleX, l.unitY);
  const picture::ColourScheme scheme = SchemeOf(p);
  // The bands come before the scale, whose boundary lines and frame have to lie on top of them.
  for (const vv::LegendLayout::Band& b : l.bands)
    dc.FillSolidRect({b.rect.left, b.rect.top, b.rect.right, b.rect.bottom},
                     picture::LevelColor(b.level, std::max(p.colourCount, 3), scheme));
  DrawLegendScale(dc, l);
  dc.SetTextAlign(oldAlign);
  dc.SetTextColor(oldText);
  dc.SetBkMode(oldMode);
  return true;
}

void StressLegendWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  layout_ = ComputeLayout();
  {
    // The DC lives in a block of its own so that it is gone before the painter is used directly
    // again below.
    kv::gui::QtPainterDC dc(&painter, kv::gui::CapsOf(*this), false);
    if (!DrawLayout(dc, layout_)) return;
  }
  if (tracking_) {
    // The picked interval, across the scale.
    painter.setPen(QPen(Qt::white, 1));
    // White combined by exclusive or inverts the pixels below, so the lines stand out on light and
    // dark bands alike.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // Right after the press both lines share a row and the second cancels the first; they appear
    // once the mouse has moved.
    for (int y : {trackStart_, trackEnd_}) painter.drawLine(layout_.scale.left, y, layout_.scale.right, y);
  }
}

void StressLegendWnd::CopyToClipboard() {
  // The image has the widget's current size, and render paints the widget into it, so the copy
  // looks like the pane on screen.
  QImage image(size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  render(&image);
  QApplication::clipboard()->setImage(image);
}

// Runs what the legend's menu returned. An id that has no case and lies outside the add-in range
// does nothing.
void StressLegendWnd::RunCommand(kv::doc::CommandId id) {
  StressFieldView* view = View();
  switch (id) {
    case SC::kResetRange:
      if (view != nullptr) view->ResetRange();
      break;
    case SC::kMonochrome:
      if (view != nullptr) view->ToggleMonochrome();
      break;
    case SC::kCopy: CopyToClipboard(); break;
    case SC::kLegendClose: frame_.CloseLegend(); break;
    default:
      // The add-in items of the menu, as any other command of the view.
      if (id >= 15000 && id <= 19000 && view != nullptr) kv::doc::SendCommand(*view, id, 0);
      break;
  }
}

void StressLegendWnd::ShowTrackedValues() {
  StressFieldView* view = View();
  if (view == nullptr) return;
  const StressPicture& p = view->Picture();
  const auto range = p.ranges[static_cast<std::size_t>(p.quantity)];
  const vv::LegendRect scale{layout_.scale.left, layout_.scale.top, layout_.scale.right, layout_.scale.bottom};
  const float a = vv::LegendValueAt(scale, range[0], range[1], trackStart_);
  const float b = vv::LegendValueAt(scale, range[0], range[1], trackEnd_);
  // The smaller value is shown first whichever way the drag goes, with five significant digits.
  frame_.statusBar()->showMessage(QStringLiteral("%1 - %2").arg(std::min(a, b), 0, 'g', 5).arg(std::max(a, b), 0, 'g', 5));
}

void StressLegendWnd::mousePressEvent(QMouseEvent* event) {
  // Another button during a drag changes nothing.
  if (tracking_) return;
  // The hit test and the following drag need geometry for the present size, which may differ from
  // the last painting.
  layout_ = ComputeLayout();
  const QPoint at = event->pos();
  if (event->button() == Qt::RightButton) {
    // The legend's menu; its items act on the legend and its view.
    kv::gui::PopupMenu menu(SC::kLegendMenu, View(), "Legend");
    if (menu.Loaded())
      if (QMenu* prepared = menu.Prepared()) {
        // The tick is set on the prepared menu just before it opens, so it shows the view's state
        // at that moment.
        for (QAction* a : prepared->actions())
          if (kv::gui::CommandOf(a) == SC::kMonochrome) {
            a->setCheckable(true);
            a->setChecked(View() != nullptr && View()->Picture().monochrome);
          }
        RunCommand(menu.Track(event->globalPos(), true));
      }
    return;
  }
  // Only the height is tested: a press beside the bar, for instance on a label, starts a drag as
  // well.
  if (event->button() == Qt::LeftButton && at.y() >= layout_.scale.top && at.y() <= layout_.scale.bottom) {
    tracking_ = true;
    trackStart_ = trackEnd_ = at.y();
    ShowTrackedValues();
    update();
    return;
  }
  QWidget::mousePressEvent(event);
}

void StressLegendWnd::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_) return;
  // Dragging beyond the bar stops at its end, so the interval cannot leave the present range.
  trackEnd_ = std::clamp(event->pos().y(), layout_.scale.top, layout_.scale.bottom);
  ShowTrackedValues();
  update();
}

void StressLegendWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (!tracking_) return;
  // Cleared before the repaint is requested, so that the two interval lines disappear.
  tracking_ = false;
  trackEnd_ = std::clamp(event->pos().y(), layout_.scale.top, layout_.scale.bottom);
  frame_.statusBar()->clearMessage();
  update();
  StressFieldView* view = View();
  // A band of three pixels or less leaves the range as it is.
  if (view == nullptr || std::abs(trackEnd_ - trackStart_) <= 3) return;
  const StressPicture& p = view->Picture();
  const auto range = p.ranges[static_cast<std::size_t>(p.quantity)];
  const vv::LegendRect scale{layout_.scale.left, layout_.scale.top, layout_.scale.right, layout_.scale.bottom};
  // A press at row 120 and a release at row 60 turn the values at these two rows into the new
  // limits; a release at row 117 would have left the range alone. The direction of the drag makes
  // no difference.
  const float a = vv::LegendValueAt(scale, range[0], range[1], std::max(trackStart_, trackEnd_));
  const float b = vv::LegendValueAt(scale, range[0], range[1], std::min(trackStart_, trackEnd_));
  view->SetColourRange(std::min(a, b), std::max(a, b));
}

// Qt sends another release after a double click; with tracking off it is ignored and cannot change
// the range just reset. The first click of the pair had no height and set nothing.
void StressLegendWnd::mouseDoubleClickEvent(QMouseEvent*) {
  tracking_ = false;
  if (StressFieldView* view = View()) view->ResetRange();
}

// ---------------------------------------------------------------------------------------------
// The Values window

namespace {

// The colour-map frame's view: its colour map alone, no vector, deformation or tensor layers.
StressValuesHost ColourMapFrameHost(StressFieldFrame& frame) {
  // A QPointer becomes null when the frame is destroyed, so the callbacks can be called later and
  // find out that there is nothing left to act on. The layer query stays unset, since this frame
  // has no such layers.
  QPointer<StressFieldFrame> f(&frame);
  StressValuesHost host;
  host.pointPicking = [f] { return f != nullptr && f->View() != nullptr && f->View()->PickMode(); };
  host.togglePointPicking = [f] {
    if (f != nullptr && f->View() != nullptr) f->View()->TogglePointPicking();
  };
  host.pictureOf = [f](vv::PictureState& picture) {
    // False tells the pane that there is no picture to describe, and the passed state is not
    // filled.
    if (f == nullptr || f->View() == nullptr) return false;
    picture.colourMap = f->View()->Picture().colourMap;
    picture.colourQuantity = f->View()->Picture().quantity;
    return true;
  };
  host.applyPicture = [f](const vv::PictureState& picture) {
    StressFieldView* view = f != nullptr ? f->View() : nullptr;
    if (view == nullptr) return;
    // The setters redraw at once, so they are called only for a real change. The quantity goes
    // first: a map that is switched on afterwards appears directly with the right one.
    if (picture.colourMap && view->Picture().quantity != picture.colourQuantity) view->SetColourQuantity(picture.colourQuantity);
    if (view->Picture().colourMap != picture.colourMap) view->SetColourMap(picture.colourMap);
    if (picture.colourMap && f->Legend() == nullptr) f->CreateLegend();
  };
  host.showColourMap = [f](int quantity) {
    StressFieldView* view = f != nullptr ? f->View() : nullptr;
    if (view == nullptr) return;
    if (!view->Picture().colourMap) view->SetColourMap(true);
    if (view->Picture().quantity != quantity) view->SetColourQuantity(quantity);
    // Comes after the map is on, as the frame closes a legend when its picture has no colour map.
    if (f->Legend() == nullptr) f->CreateLegend();
  };
  host.pointTyped = [f](double x, double y) {
    // The cursor goes onto a typed point that the active field view shows.
    StressFieldView* view = f != nullptr ? f->View() : nullptr;
    if (view == nullptr || f->GetActiveView() != view) return;
    const ModelRect r = view->GetVisibleRect();
    // A point outside the visible rectangle leaves the mouse cursor where it is.
    if (x < r.left || x > r.right || y < r.bottom || y > r.top) return;
    QCursor::setPos(view->viewport()->mapToGlobal(view->PixelOf(static_cast<float>(x), static_cast<float>(y))));
  };
  host.forwardToView = [f](kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
    StressFieldView* view = f != nullptr ? f->View() : nullptr;
    if (view == nullptr) return false;
    switch (id) {
      case SC::kValuesClose:
        // An update request only enables the item and returns true as handled; it must not go on
        // to close the pane.
        if (code == kv::doc::kUpdateCode) {
          if (ui != nullptr) ui->Enable(true);
          return true;
        }
        // Posted: the pane still exists when the command returns.
        QTimer::singleShot(0, f.data(), [f] {
          if (f) f->CloseValues();
        });
        return true;
      case SC::kLegend:
      // The legend ids take the view's normal command path, so their state and action are the same
      // as from the toolbar.
      case SC::kLegendClose: return view->OnCmdMsg(id, code, ui, extra);
      default: return false;
    }
  };
  return host;
}

}  // namespace

// Needs a frame whose results exist, which CreateValues checks beforehand. A frame without a view
// starts with an empty contour.
StressValuesWnd::StressValuesWnd(StressFieldFrame& frame, QWidget* parent)
    : StressValuesWnd(*frame.Results(), frame.View() != nullptr ? frame.View()->ContourOf() : values::Contour{},
                      ColourMapFrameHost(frame), parent) {}

StressValuesWnd::StressValuesWnd(const DavuZaduzStress::ShowDoc& doc, const values::Contour& contour, StressValuesHost host,
                                 QWidget* parent)
    : ValuesTreePane(parent), host_(std::move(host)) {
  setObjectName(QStringLiteral("stress-values-window"));
  // Stored before Start, because the integral source is made from this member and not from the
  // parameter.
  contour_ = contour;
  // Made only while the document is open.
  Start(std::make_unique<vv::StressLocalSource>(doc), std::make_unique<vv::StressIntegralSource>(doc, contour_));
}

QSize StressValuesWnd::sizeHint() const {
  const QWidget* frame = window();
  return {GetInitialPaneWidth(frame != nullptr ? frame->width() : 0), ValuesTreePane::sizeHint().height()};
}

void StressValuesWnd::TogglePointPicking() {
  // Each callback of the host may be left out: actions then do nothing and queries answer false. A
  // host therefore sets only what its window supports.
  if (host_.togglePointPicking) host_.togglePointPicking();
}

bool StressValuesWnd::PointPicking() const { return host_.pointPicking && host_.pointPicking(); }

bool StressValuesWnd::PictureOf(vv::PictureState& picture) const { return host_.pictureOf && host_.pictureOf(picture); }

bool StressValuesWnd::ShowsLayer(kv::doc::CommandId id) const { return host_.showsLayer && host_.showsLayer(id); }

void StressValuesWnd::ApplyPicture(const vv::PictureState& picture) {
  if (host_.applyPicture) host_.applyPicture(picture);
}

bool StressValuesWnd::ForwardToView(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  return host_.forwardToView && host_.forwardToView(id, code, ui, extra);
}

void StressValuesWnd::PointTyped(double x, double y) {
  if (host_.pointTyped) host_.pointTyped(x, y);
}

void StressValuesWnd::ShowColourMap(int quantity) {
  if (host_.showColourMap) host_.showColourMap(quantity);
}

// ---------------------------------------------------------------------------------------------
// The frame

StressFieldFrame::StressFieldFrame() = default;
StressFieldFrame::~StressFieldFrame() = default;

// Builds the toolbar first and the view after it, then attaches the view to the document and makes
// it active before the frame joins the main window. The document may be absent or of another
// class; document_ is then null and no values pane can be opened.
bool StressFieldFrame::Create(const kv::doc::CreateContext& context) {
  document_ = dynamic_cast<DavuZaduzStress::ShowDoc*>(context.document);
  SetTitlePrefix("Stress");
  auto* bar = new QToolBar(QStringLiteral("Stress"), this);
  bar->setObjectName(QStringLiteral("stress-toolbar"));
  bar->setMovable(false);
  struct Button {
    const char* text;
    kv::doc::CommandId id;
    bool checkable;
  };
  const Button buttons[] = {{"Contour", SC::kContourMode, true},         {"Close contour", SC::kCloseContour, false},
                            {"Reverse contour", SC::kReverseContour, false}, {"Undo contour", SC::kUndoContour, false},
                            {"Delete contour", SC::kDeleteContour, false}, {"Legend", SC::kLegend, true},
                            {"Values", SC::kValuesPane, true},            {"Pick values", SC::kPickValues, true},
                            {"Integrals", SC::kIntegralValues, true},     {"Export field values", SC::kExportGrid, false}};
  for (const Button& b : buttons) {
    QAction* action = bar->addAction(QString::fromLatin1(b.text));
    // The id stored here is how Action later finds the button.
    action->setData(b.id);
    action->setCheckable(b.checkable);
    // Qt flips a checkable action before it emits triggered, although the command may have been
    // refused. The update straight afterwards sets the check mark from the real state.
    QObject::connect(action, &QAction::triggered, this, [this, id = b.id] {
      OnCommand(id, 0);
      OnIdleUpdateCmdUI();
    });
    commands_.push_back(action);
  }
  addToolBar(Qt::TopToolBarArea, bar);
  // The add-in buttons of the results windows, on a bar of their own while there are any.
  kv::gui::AddAddinToolBar(*this, *this, kv::ui::kResultsAddinBar, QStringLiteral("stress-toolbar-addins"));
  kv::doc::View* made = kv::doc::Frame::CreateView(context);
  view_ = dynamic_cast<StressFieldView*>(made);
  if (view_ == nullptr) {
    // A view of another class cannot serve this frame and is deleted; a new stress view takes its
    // place, so view_ is set from here on. Deleting null does nothing.
    delete dynamic_cast<QWidget*>(made);
    view_ = new StressFieldView;
  }
  if (context.document != nullptr) context.document->AddView(view_);
  setCentralWidget(view_);
  SetActiveView(view_);
  if (kv::gui::MainFrameWindow* main = kv::gui::MainFrameWindow::Current()) main->AddChild(this);
  return true;
}

kv::doc::View* StressFieldFrame::GetActiveView() const { return view_; }

// Asks for the state of the toolbar actions as well as what the base class updates. Methods that
// change a mode or a pane call it directly, so the buttons do not wait for idle time.
void StressFieldFrame::OnIdleUpdateCmdUI() {
  CFloatFrame::OnIdleUpdateCmdUI();
  const kv::gui::UpdateFunction update = kv::gui::FrameUpdater(*this);
  for (QAction* action : commands_) {
    kv::gui::ActionCmdUI ui(action, false);
    update(ui);
  }
}

// Null for a command without a button, such as the monochrome switch.
QAction* StressFieldFrame::Action(kv::doc::CommandId id) const {
  for (QAction* a : commands_)
    if (a->data().toUInt() == id) return a;
  return nullptr;
}

StressLegendWnd* StressFieldFrame::CreateLegend() {
  // Calling it again returns the legend already shown, so callers need not test first.
  if (legend_ != nullptr) return legend_;
  legendDock_ = new kv::gui::DockPane(QStringLiteral("Legend"), SC::kLegend, this);
  legendDock_->setObjectName(QStringLiteral("stress-legend-pane"));
  legend_ = new StressLegendWnd(*this, legendDock_);
  legendDock_->setWidget(legend_);
  addDockWidget(Qt::RightDockWidgetArea, legendDock_);
  // Has to come before the width is asked for, which is measured from the texts filled here.
  legend_->Recalculate();
  resizeDocks({legendDock_.data()}, {legend_->PreferredWidth()}, Qt::Horizontal);
  legendDock_->show();
  // A closed pane is deleted later: its legend going must not clear one shown since.
  QObject::connect(legend_, &QObject::destroyed, this, [this, made = legend_] {
    if (legend_ == made) legend_ = nullptr;
  });
  OnIdleUpdateCmdUI();
  return legend_;
}

void StressFieldFrame::CloseLegend() {
  QPointer<kv::gui::DockPane> dock = legendDock_;
  // Cleared before the pane goes, so that Legend() answers null at once although the widget still
  // exists for a while.
  legend_ = nullptr;
  if (dock == nullptr) return;
  dock->hide();
  removeDockWidget(dock);
  // The command may come from the legend's own menu, whose handler is still running; deleting at
  // once would destroy the widget under it.
  dock->deleteLater();
  OnIdleUpdateCmdUI();
}

StressValuesWnd* StressFieldFrame::CreateValues() {
  if (values_ != nullptr) return values_;
  // The pane is built from the results, so without open ones there is no pane and callers must
  // expect null.
  if (document_ == nullptr || !document_->IsOpen()) return nullptr;
  valuesDock_ = new kv::gui::DockPane(QStringLiteral("Values"), SC::kValuesPane, this);
  valuesDock_->setObjectName(QStringLiteral("stress-values-pane"));
  values_ = new StressValuesWnd(*this, valuesDock_);
  valuesDock_->setWidget(values_);
  addDockWidget(Qt::LeftDockWidgetArea, valuesDock_);
  resizeDocks({valuesDock_.data()}, {values_->GetInitialPaneWidth(width())}, Qt::Horizontal);
  valuesDock_->show();
  QObject::connect(values_, &QObject::destroyed, this, [this, made = values_] {
    if (values_ != nullptr && values_ != made) return;  // a pane shown again since this one was closed
    values_ = nullptr;
    // Without the pane there is nothing to pick for.
    if (view_ != nullptr) view_->Commands().pointMode = false;
  });
  OnIdleUpdateCmdUI();
  return values_;
}

void StressFieldFrame::CloseValues() {
  QPointer<kv::gui::DockPane> dock = valuesDock_;
  values_ = nullptr;
  // Picking needs the pane to show its values, so the mode ends with it. The destroyed handler
  // does the same for a pane that goes without this method.
  if (view_ != nullptr) view_->Commands().pointMode = false;
  if (dock == nullptr) return;
  dock->hide();
  removeDockWidget(dock);
  dock->deleteLater();
  OnIdleUpdateCmdUI();
}

// Called by the view after a change of its picture; without a legend there is nothing to refresh.
void StressFieldFrame::PictureChanged() {
  if (legend_ == nullptr) return;
  // Without a colour map there is nothing to explain.
  if (view_ != nullptr && !view_->Picture().colourMap) {
    CloseLegend();
    return;
  }
  legend_->Recalculate();
}

// ---------------------------------------------------------------------------------------------
// Opening

namespace {
// Not owned. The opener reads it at each call, so it must be reset through
// InstallStressResultsOpener before the template is destroyed.
StressResultsTemplate* registeredStress = nullptr;
}

// The three class names are looked up as text and must equal those given to
// RegisterStressPictureClasses.
StressResultsTemplate::StressResultsTemplate()
    : DocTemplate(kStressTemplateId, "CStressShowDoc", "StressFieldFrame", "StressFieldView") {
  // Results are listed with their problems: no file filter of their own.
  SetDocStrings("Stress\nStress results\n\n\n\n\n");
}

// Makes document, frame and view creatable by name; needed before the template opens its first
// document.
void RegisterStressPictureClasses() {
  kv::doc::RuntimeClass::Register<DavuZaduzStress::ShowDoc>("CStressShowDoc");
  kv::doc::RuntimeClass::Register<StressFieldFrame>("StressFieldFrame");
  kv::doc::RuntimeClass::Register<StressFieldView>("StressFieldView");
}

void InstallStressResultsOpener(StressResultsTemplate* docTemplate) {
  registeredStress = docTemplate;
  // The present set is fetched, one entry is changed and the set is stored again, so the openers
  // of other result kinds survive. Null removes the stress opener.
  kv::post::ResultsOpeners openers = kv::post::GetResultsOpeners();
  if (docTemplate == nullptr) {
    openers.openStress = nullptr;
  } else {
    openers.openStress = [](CProblemDoc& problem) -> kv::doc::Document* {
      // The lambda captures nothing and reads the variable when called, so a copy of the opener
      // kept elsewhere returns null once the template has been withdrawn.
      if (registeredStress == nullptr) return nullptr;
      return registeredStress->OpenDocumentFile(problem.GetPathName(), false, true);
    };
  }
  kv::post::SetResultsOpeners(std::move(openers));
}

}  // namespace kv::post::gui
