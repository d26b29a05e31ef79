/*
 * Shows a results document in one pane and handles the work done on it: zooming, picking values,
 * drawing a contour, tracing a beam and animating time layers. A paint gathers the settings and
 * the mapping in PaintFrame, takes the field picture from a kept image while its key still
 * matches, and draws contour and beam over it. Mode flags set by the commands decide what a mouse
 * press means, and edits of the contour are made in all panes of the frame so that their copies
 * agree. Changes of the document arrive in OnUpdate. An animation first records the layers through
 * the document and then plays the stored frames from a worker, until StopAnimation puts the
 * earlier layer back.
 */
#include "post/gui/field/field_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "common/resource_texts.h"
#include "kit/format/number_format.h"
#include "kit/format/rounding.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/key_state.h"
#include "platform/gui/frames.h"
#include "platform/gui/painter_dc.h"
#include "post/generaldoc/general_document.h"
#include "post/beams/point_source_beam.h"
#include "post/gui/field/animation_player.h"
#include "post/gui/field/beam_sheet.h"
#include "post/gui/circuit/circuit_results_window.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/values/grid_export_dialog.h"
#include "post/gui/values/values_wnd.h"
#include "post/gui/field/legend_wnd.h"
#include "post/gui/field/picture_dialog.h"
#include "post/gui/field/raster_dc.h"
#include "post/gui/plots/table_window.h"
#include "post/gui/plots/timeplot_window.h"
#include "post/gui/plots/xyplot_window.h"
#include "post/picture/picture_defaults.h"
#include "post/values/picking.h"

namespace kv::post::gui {

using kv::ui::ModelPoint;
using kv::ui::ModelRect;
namespace FC = FieldCommands;

FieldView::FieldView() : CFloatView(0.5) {
  // Tracking reports moves without a button held, which the coordinates in the status line and the
  // beam's nearest point rely on. Strong focus lets a click bring the keys here and makes this
  // pane the frame's active one.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  animation_.setSingleShot(false);
  QObject::connect(&animation_, &QTimer::timeout, this, [this] { AnimationStep(); });
}

FieldView::~FieldView() {
  animation_.stop();
  player_.reset();  // the worker stops and is joined before the view goes
}

ResultsDocument* FieldView::Results() const { return dynamic_cast<ResultsDocument*>(GetDocument()); }

// The splitter's widgets lie between the view and its frame, hence the walk up. The result is null
// for a view outside a field frame, so the callers test it.
FieldFrame* FieldView::Frame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* f = dynamic_cast<FieldFrame*>(w)) return f;
  return nullptr;
}

ModelRect FieldView::GetExtents() const {
  const ResultsDocument* doc = Results();
  if (doc == nullptr) return CFloatView::GetExtents();
  // The second and fourth bounds may come in either order and are sorted. A model without width or
  // height is given 1, so that fitting it does not divide by zero.
  const float* b = doc->Bounds();
  ModelRect r{b[0], std::min(b[1], b[3]), b[2], std::max(b[1], b[3])};
  if (!(r.Width() > 0)) r.right = r.left + 1;
  if (!(r.Height() > 0)) r.top = r.bottom + 1;
  return r;
}

picture::PictureFrame FieldView::PaintFrame() const {
  picture::PictureFrame f;
  f.settings = settings_;
  f.scale = Scale();
  f.originX = OriginX(), f.originY = OriginY();
  const ModelRect v = GetVisibleRect();
  // The rectangle is handed over as left, bottom, right, top in model units, y upwards.
  f.visible = {v.left, v.bottom, v.right, v.top};
  f.pens = IsMonochrome() ? picture::PicturePens::Grey() : picture::PicturePens::Colour();
  return f;
}

void FieldView::OnDraw(gfx::DC& dc) {
  const ResultsDocument* doc = Results();
  if (doc == nullptr) return;
  picture::PictureFrame frame = PaintFrame();
  // Esc held for half a second into a screen paint stops the layer at its next block.
  if (!dc.IsPrinting()) {
    kv::base::KeyState::EscapePressedSinceLastQuery();  // a pending press is forgotten
    const auto start = std::chrono::steady_clock::now();
    frame.abort = [start] {
      // Time is tested first, so the keyboard is asked only after the half second. The test is set
      // for screen paints alone; a printed page is not cut short by the key.
      return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(500) &&
             kv::base::KeyState::IsDown(kv::base::Key::Escape);
    };
  }
  // The screen takes the kept picture (rendered by the direct rasteriser); printing and export
  // paint through their own DC.
  if (!dc.IsPrinting() && &dc == &GetDC() && Rendering()) DrawCachedPicture(dc, frame);
  else picture::DrawPicture(dc, *doc, frame);
  // Contour and beam are painted over the kept picture and are no part of it, so changing them
  // costs no new rendering of the field.
  DrawContour(dc);
  if (beamMode_ && beam_ != nullptr && beam_->Computed()) {
    // All trajectories are drawn green and the picked one again in red on top; the pen that was
    // selected before is put back.
    const gfx::Pen old = dc.SelectPen({gfx::Pen::Solid, 0, gfx::RGB(0, 128, 0)});
    beam_->Draw(dc, Scale(), OriginX(), OriginY());
    if (pickedTrajectory_ >= 0) {
      dc.SelectPen({gfx::Pen::Solid, 2, gfx::RGB(255, 0, 0)});
      beam_->Draw(dc, Scale(), OriginX(), OriginY(), pickedTrajectory_);
    }
    dc.SelectPen(old);
  }
}

// Tells whether a kept picture may be shown again. Whatever changes the look of the field must be
// compared here, else a stale image stays on the screen; changes inside the document are covered
// by the generation that OnUpdate raises.
bool FieldView::PictureKey::SameAs(const PictureKey& o) const {
  const values::PictureSettings &a = settings, &b = o.settings;
  const bool sameSettings = a.stress == b.stress && a.displayFlags == b.displayFlags && a.colourQuantity == b.colourQuantity &&
                            a.vectorKind == b.vectorKind && a.tensorKind == b.tensorKind && a.colourCount == b.colourCount &&
                            a.range == b.range && a.gridStep == b.gridStep && a.vectorScale == b.vectorScale &&
                            a.isolineStep == b.isolineStep && a.firstIsoline == b.firstIsoline &&
                            a.tensorScale == b.tensorScale && a.deformationScale == b.deformationScale;
  return sameSettings && scale == o.scale && originX == o.originX && originY == o.originY && visible == o.visible &&
         size == o.size && monochrome == o.monochrome && generation == o.generation;
}

// Renders the field into picture_ only when the key differs, then copies it into the back buffer.
// The buffer's size is part of the key, so a resized view renders anew.
void FieldView::DrawCachedPicture(gfx::DC& dc, const picture::PictureFrame& frame) {
  const ResultsDocument* doc = Results();
  QImage& target = BackBuffer();
  PictureKey key{frame.settings, frame.scale, frame.originX, frame.originY, frame.visible, target.size(), IsMonochrome(),
                 pictureGeneration_};
  if (picture_.isNull() || !key.SameAs(pictureKey_)) {
    // The key is emptied first and set after a complete rendering only. A picture stopped with Esc
    // is thus shown as far as it got but rendered again at the next paint.
    pictureKey_ = PictureKey{};
    picture_ = kv::gui::MakeImage(target.width(), target.height(), Background());
    bool stopped = false;
    picture::PictureFrame f = frame;
    // The answer is latched: once the test has said stop, it keeps saying so even if the key is
    // released, and stopped tells the code below that the picture is incomplete.
    if (frame.abort) f.abort = [&stopped, abort = frame.abort] { return stopped = stopped || abort(); };
    {
      // The raster takes over the mapping of the view's DC, so that field, contour and beam fall
      // on the same pixels. The block ends its life before the image is read.
      RasterImageDC raster(picture_);
      raster.SetMapMode(dc.GetMapMode());
      raster.SetWindowOrg(dc.GetWindowOrg());
      raster.SetWindowExt(dc.GetWindowExt());
      raster.SetViewportOrg(dc.GetViewportOrg());
      raster.SetViewportExt(dc.GetViewportExt());
      picture::DrawPicture(raster, *doc, f);
    }
    ++pictureRenders_;
    if (!stopped) pictureKey_ = key;
  }
  QPainter painter(&target);
  // Source mode replaces the buffer's pixels and does not blend with what was there.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, picture_);
}

// Makes the beam at the first request and keeps it, with its particle and emitter, while the view
// lives. Null for results of a family other than 0; the menu item is disabled by the same test.
beams::PointSourceBeam* FieldView::Beam() {
  const ResultsDocument* doc = Results();
  if (doc == nullptr || doc->Family() != 0) return nullptr;
  if (beam_ == nullptr) beam_ = std::make_unique<beams::PointSourceBeam>(*doc);
  return beam_.get();
}

void FieldView::ToggleBeamMode() {
  if (beamMode_) {
    beamMode_ = false;
    // Leaving the mode hides the sheet but keeps it and the beam object, so the entries are there
    // next time; only the trajectories are dropped.
    if (sheet_ != nullptr) sheet_->hide();
    if (beam_ != nullptr) beam_->Clear();
    pickedTrajectory_ = -1;
    contourMode_ = beamSavedContourMode_;
    RedrawNow();
    return;
  }
  beams::PointSourceBeam* beam = Beam();
  if (beam == nullptr) return;
  // mousePressEvent asks for zoom and contour mode before the beam, so either would swallow the
  // click that places the source. Contour mode is remembered and comes back when the beam mode
  // ends.
  beamSavedContourMode_ = contourMode_;
  contourMode_ = false, zoomMode_ = false;
  if (pickMode_) SetPickMode(false);
  if (sheet_ == nullptr) sheet_ = new BeamSheet(*this, *beam, this);
  // Changing a window flag hides a widget that is already shown, so show() has to come after it.
  sheet_->setWindowFlag(Qt::Tool, true);
  sheet_->show();
  beamMode_ = true;
}

void FieldView::ComputeBeam() {
  if (beam_ == nullptr) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  beam_->Compute();
  QApplication::restoreOverrideCursor();
  // The picked index belonged to the trajectories before this computation and would point at an
  // unrelated one now.
  pickedTrajectory_ = -1;
  RedrawNow();
}

void FieldView::OnUpdateBeamMode(kv::doc::CmdUI* ui) {
  const ResultsDocument* doc = Results();
  ui->Enable(doc != nullptr && doc->Family() == 0);
  ui->SetCheck(beamMode_ ? 1 : 0);
}

void FieldView::DrawContour(gfx::DC& dc) const {
  // White inverting the picture under it: seen on bands, lines and the white ground alike.
  const gfx::Pen old = dc.SelectPen({gfx::Pen::Solid, 2, gfx::RGB(255, 255, 255)});
  const gfx::Rop2 oldRop = dc.SetROP2(gfx::Rop2::XorPen);
  for (const values::Branch& b : contour_.Branches()) {
    for (const values::LinePart& part : b.parts) {
      // Each part becomes a branch of its own, so that Polyline supplies the inner points of an
      // arc and a straight part needs no special case.
      values::Branch one;
      one.parts.push_back(part);
      // The ring of one part holds its start and an arc's inner points; the end closes it.
      std::vector<values::Vec2f> line = one.Polyline();
      line.push_back(part.end);
      std::vector<gfx::Point> pts;
      for (const values::Vec2f& p : line) pts.push_back(ModelToLogical({p.x, p.y}));
      if (pts.size() >= 2) dc.Polyline(pts);
    }
  }
  dc.SetROP2(oldRop);
  dc.SelectPen(old);
}

// Draws the visible part into a given size, with the legend in a column on the right if asked for,
// shown and the colour map is on. The view's own mapping is not used, since the target has another
// size.
void FieldView::DrawForExport(gfx::DC& dc, QSize size, bool withLegend) {
  const ResultsDocument* doc = Results();
  if (doc == nullptr) return;
  FieldFrame* frame = Frame();
  const bool legend = withLegend && (settings_.displayFlags & picture::Layers::kColourMap) && frame != nullptr &&
                      frame->Legend() != nullptr;
  // The legend gets a fifth of the width but at least 60: 200 of 1000, and 60 of 250, where a
  // fifth would be 50.
  const int legendWidth = legend ? std::max(60, size.width() / 5) : 0;
  const int w = size.width() - legendWidth, h = size.height();
  // The visible rectangle fitted into the picture's part, y up.
  const ModelRect v = GetVisibleRect();
  picture::PictureFrame f = PaintFrame();
  // The smaller of the two scales lets the whole rectangle fit. For 10 x 5 units in 801 x 601
  // pixels they are 80 and 120, so 80 is taken, and the origins 0.5 and 100.5 centre it. The tiny
  // lower bound keeps an empty rectangle from dividing by zero.
  const double s = std::min((w - 1) / std::max(1e-30, static_cast<double>(v.Width())),
                            (h - 1) / std::max(1e-30, static_cast<double>(v.Height())));
  f.scale = s;
  f.originX = static_cast<float>((w - s * (v.left + v.right)) / 2);
  f.originY = static_cast<float>((h - s * (v.bottom + v.top)) / 2);
  // The caller may have moved the viewport, as OnPrint does to the page's corner, so all offsets
  // are added to the origin found here.
  const gfx::Point base = dc.GetViewportOrg();
  dc.SaveDC();
  dc.SetMapMode(gfx::MapMode::Anisotropic);
  dc.SetWindowOrg({0, 0});
  // The origin is put on the bottom row and the y extent is negative: logical y 0 falls on row h -
  // 1 and y 100 a hundred rows higher.
  dc.SetViewportOrg({base.x, base.y + h - 1});
  dc.SetWindowExt({1000, 1000});
  dc.SetViewportExt({1000, -1000});
  picture::DrawPicture(dc, *doc, f);
  dc.RestoreDC(-1);
  if (legend) {
    dc.SaveDC();
    dc.SetMapMode(gfx::MapMode::Text);
    frame->Legend()->DrawInto(dc, {w, 0, size.width(), h});
    dc.RestoreDC(-1);
  }
}

void FieldView::OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) {
  FieldFrame* frame = Frame();
  // Without a legend or a colour map the base class prints the view; otherwise picture and legend
  // share the page through DrawForExport, in the page's own pixels.
  if (frame == nullptr || frame->Legend() == nullptr || !(settings_.displayFlags & picture::Layers::kColourMap)) {
    CFloatView::OnPrint(dc, info);
    return;
  }
  const gfx::Rect page = info.rectDraw;
  dc.SaveDC();
  dc.SetMapMode(gfx::MapMode::Text);
  dc.SetViewportOrg({page.left, page.top});
  DrawForExport(dc, QSize(page.Width(), page.Height()), true);
  dc.RestoreDC(-1);
}

// The width to add beside an exported picture, 0 for none. Unlike printing, this asks for the
// legend to be visible on the screen.
int FieldView::ExportSideWidth() const {
  const FieldFrame* frame = Frame();
  const LegendWnd* legend = frame != nullptr ? frame->Legend() : nullptr;
  if (legend == nullptr || !legend->isVisible() || !(settings_.displayFlags & picture::Layers::kColourMap)) return 0;
  return legend->width();
}

void FieldView::DrawExportSide(gfx::DC& dc, const gfx::Rect& area) {
  if (FieldFrame* frame = Frame(); frame != nullptr && frame->Legend() != nullptr) frame->Legend()->DrawInto(dc, area);
}

void FieldView::OnInitialUpdate() {
  ResultsDocument* doc = Results();
  FieldFrame* frame = Frame();
  // The pane initialised last becomes the main view; FieldFrame::Split gives the role back to the
  // first pane afterwards.
  if (frame != nullptr) frame->SetMainView(this);
  FieldView* first = nullptr;
  if (frame != nullptr) {
    const std::vector<FieldView*> views = frame->Views();
    if (!views.empty() && views.front() != this) first = views.front();
  }
  if (doc != nullptr) {
    const ModelRect e = GetExtents();
    // A first tolerance of half a percent of the model's larger side, 1 for a model 200 wide.
    // FitModelRect replaces it with one that follows the zoom.
    pickTolerance_ = 0.005 * std::max(e.Width(), e.Height());
    picture::SetInitialLayers(settings_, doc->Kind(), doc->Family());
    // Stays set through the base class's initial update, so that a FitModelRect during it resets
    // the colour ranges as well.
    resetLimits_ = true;
    const values::PictureSettings block =
        picture::ComputeDefaultSettings(*doc, doc->RangeMin(), doc->RangeMax(), e.Width(), settings_.colourCount);
    picture::ApplySettings(settings_, block, true, false);
  }
  CFloatView::OnInitialUpdate();
  // Set after the base class's update, because FitModelRect clears it.
  atExtents_ = true;
  // A further pane takes settings, contour and modes from the first one. Only the first fills the
  // time combo and opens the legend, which the frame has once.
  if (first != nullptr) {
    CopyFrom(*first);
  } else if (frame != nullptr) {
    frame->FillTimeCombo();
    if (settings_.displayFlags & picture::Layers::kColourMap) frame->CreateSidePane(1);
  }
  resetLimits_ = false;
}

// Copies what should look alike in all panes. Zoom, beam and animation stay each pane's own, and
// the redraw is left to the next paint.
void FieldView::CopyFrom(const FieldView& other) {
  settings_ = other.settings_;
  contour_.CopyFrom(other.contour_);
  pickMode_ = other.pickMode_;
  contourMode_ = other.contourMode_;
  SetMonochrome(other.IsMonochrome());
  Invalidate();
}

void FieldView::FitModelRect(const ModelRect& rect, bool invalidate, bool notify) {
  atExtents_ = false;  // the commands that show the extents set it again
  CFloatView::FitModelRect(rect, invalidate, notify);
  const ResultsDocument* doc = Results();
  if (doc == nullptr || Scale() <= 0) return;
  // The inverse of the scale is the model length of one pixel, 0.02 at 50 pixels per unit. Its
  // rounded value becomes the step of the grid that picks fall on, and two steps the tolerance for
  // hitting vertices and edges, so both become finer as the user zooms in.
  const double step = NiceNumber(1 / Scale());
  snapGrid_ = {0, 0, step, step};
  pickTolerance_ = 2 * step;
  contour_.pickTolerance = pickTolerance_;
  RecomputeDefaults(resetLimits_);
  // The recorded frames show the former rectangle and can't be played over the new one.
  if (Animating()) StopAnimation();
}

// Works out the defaults for the part of the model in view and merges them into the settings; the
// colour ranges are replaced only when asked. The legend follows the main view, so other panes do
// not report to the frame.
void FieldView::RecomputeDefaults(bool resetRanges) {
  const ResultsDocument* doc = Results();
  if (doc == nullptr) return;
  const ModelRect v = GetVisibleRect();
  const values::PictureSettings block =
      picture::ComputeVisibleDefaults(*doc, {v.left, v.bottom, v.right, v.top}, settings_.colourCount);
  picture::ApplySettings(settings_, block, resetRanges, true);
  if (FieldFrame* frame = Frame(); frame != nullptr && frame->MainView() == this) frame->PictureChanged();
}

void FieldView::ApplyViewSettings(const values::PictureSettings& s) {
  settings_ = s;
  // A negative quantity is taken as index 0, and one past the table leaves the ranges alone.
  // Limits given the wrong way round are swapped, 5 to 2 becoming 2 to 5.
  const std::size_t q = static_cast<std::size_t>(std::max(0, settings_.colourQuantity));
  if (q < settings_.range.size() && settings_.range[q][0] > settings_.range[q][1])
    std::swap(settings_.range[q][0], settings_.range[q][1]);
  settings_.isolineStepRaw = settings_.isolineStep;
  // The legend pane opens and closes with the colour map here; PictureChanged then works out its
  // content from the new settings.
  if (FieldFrame* frame = Frame()) {
    if (settings_.displayFlags & picture::Layers::kColourMap) {
      frame->CreateSidePane(1);
    } else {
      frame->CloseSidePane(1);
    }
    frame->PictureChanged();
  }
  RedrawNow();
}

// The mask says which layers the call is about: 1 the colour map with a, 2 the isolines with c, 4
// the vectors with b. In a layer that is named, a negative value switches it off; layers not named
// stay as they are. So mask 5 with a = 2 and b = -1 shows quantity 2 and hides the vectors.
void FieldView::SetPictureLayers(int mask, int a, const std::array<float, 2>* range, int b, int c) {
  const values::PictureSettings before = settings_;
  if (mask & 1) {
    if (a >= 0) {
      settings_.displayFlags |= picture::Layers::kColourMap;
      settings_.colourQuantity = a;
      if (range != nullptr && static_cast<std::size_t>(a) < settings_.range.size())
        settings_.range[static_cast<std::size_t>(a)] = *range;
    } else {
      settings_.displayFlags &= ~picture::Layers::kColourMap;
    }
  }
  if (mask & 4) {
    if (b >= 0) settings_.displayFlags |= picture::Layers::kVectors, settings_.vectorKind = b;
    else settings_.displayFlags &= ~picture::Layers::kVectors;
  }
  if (mask & 2) {
    if (c >= 0) settings_.displayFlags |= picture::Layers::kIsolines;
    else settings_.displayFlags &= ~picture::Layers::kIsolines;
  }
  if (FieldFrame* frame = Frame()) frame->PictureChanged();
  // Compared with the copy from the start, so a call that changes nothing costs no rendering.
  if (before.displayFlags != settings_.displayFlags || before.colourQuantity != settings_.colourQuantity ||
      before.vectorKind != settings_.vectorKind || before.range != settings_.range)
    RedrawNow();
}

void FieldView::RedrawNow() {
  Invalidate();
  RenderNow();
}

void FieldView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  // The document sends its hints twice, or-ed with 0x100 and then with 0x200: the code is the
  // low byte (a nine-bit code would take the first pass's flag for part of it).
  const long code = hint & 0xFF;
  if (FieldFrame* frame = Frame(); frame != nullptr && frame->MainView() == this && frame->Values() != nullptr &&
                                   (hint & 0x200))
    frame->Values()->OnDocumentUpdate(static_cast<int>(code), static_cast<int>(hint & 0x300), contour_);
  if (hint & 0x200) return;
  // Every other change may change what the picture shows.
  if (code != 2 && code != 6) ++pictureGeneration_;
  switch (code) {
    // AfterContourChange sends 2 once the panes have redrawn themselves. The field is unchanged by
    // it, so the kept picture stays valid for this code and for 6.
    case 2:
    case 6:
      return;
    case 3:
      RecomputeDefaults(false);
      RedrawNow();
      return;
    case 4: {
      // The factor may have been wrapped as a const or a plain double, and the two types are asked
      // for separately.
      const double* f = object.As<double>();
      if (f == nullptr) f = object.As<const double>();
      if (f != nullptr) {
        const double factor = *f;
        // Contour and visible rectangle are multiplied by the same factor, so the view keeps
        // showing the same part of the model: with 0.001, a rectangle from 0 to 50 becomes 0 to
        // 0.05.
        contour_.Scale(factor);
        ModelRect v = GetVisibleRect();
        v.left = static_cast<float>(v.left * factor), v.right = static_cast<float>(v.right * factor);
        v.bottom = static_cast<float>(v.bottom * factor), v.top = static_cast<float>(v.top * factor);
        FitModelRect(v, true, true);
      }
      RedrawNow();
      return;
    }
    case 5:
      if (FieldFrame* frame = Frame(); frame != nullptr && Results() != nullptr) frame->ShowTime(Results()->GetTime());
      // AnimationStep draws right after it has set the time, so a redraw here would render each
      // recorded layer needlessly early.
      if (!Animating()) RedrawNow();
      if (FieldFrame* frame = Frame(); frame != nullptr && frame->MainView() == this) frame->PictureChanged();
      return;
    case 9:
      // The flag covers any FitModelRect that runs in between, the argument the direct call;
      // afterwards zooming keeps the ranges again.
      resetLimits_ = true;
      RecomputeDefaults(true);
      RedrawNow();
      resetLimits_ = false;
      return;
    default:
      CFloatView::OnUpdate(sender, hint, object);
      RedrawNow();
  }
}

// ---------------------------------------------------------------------------------------------
// Modes and the mouse

ModelPoint FieldView::ToModel(QPoint p) const {
  // Client pixels, y down, to the logical y-up units of the view's mapping.
  const int height = ClientSize().height();
  // In a view 400 high, row 0 becomes 399 and row 399 becomes 0, the bottom of the logical area.
  return LogicalToModel({p.x(), height - 1 - p.y()});
}

void FieldView::SetPickMode(bool on) {
  FieldFrame* frame = Frame();
  // Read before the loop, which overwrites this view's flag too. The Values pane is reset only
  // when the mode really changes, so asking twice does not wipe the values picked so far.
  const bool was = pickMode_;
  for (FieldView* v : Panes()) {
    v->pickMode_ = on;
    // The saved flag is cleared as well; otherwise leaving zoom mode would bring contour mode back
    // beside picking.
    if (on) v->contourMode_ = v->savedContourMode_ = false;
  }
  if (on && frame != nullptr) frame->CreateSidePane(0);
  // The local chapter asks for a point while picking is on, and empties when it goes off.
  if (ValuesWnd* values = frame != nullptr ? frame->Values() : nullptr; values != nullptr && on != was) {
    if (on) values->Model().Local().ResetChapter(valuesview::LocalTexts::kPickPoint);
    else values->Model().Local().ClearItems();
    values->Sync();
  }
}

void FieldView::OnToggleValuesPane(kv::doc::CommandId id) {
  FieldFrame* frame = Frame();
  if (frame == nullptr) return;
  // Any id of the range closes an open pane, but only the pane's own command opens one. So the
  // close command does nothing when the pane is already gone.
  if (frame->Values() != nullptr) frame->CloseSidePane(0);
  else if (id == FieldCommands::kValuesPane) frame->CreateSidePane(0);
  // Picking shows its values in the pane, so it ends when the pane is closed.
  if (frame->Values() == nullptr && pickMode_) SetPickMode(false);
}

void FieldView::OnUpdateValuesPane(kv::doc::CmdUI* ui) {
  const FieldFrame* frame = Frame();
  ui->Enable(true);
  ui->SetCheck(frame != nullptr && frame->Values() != nullptr ? 1 : 0);
}

void FieldView::OnToggleIntegralValues() {
  // As activating the integral chapter's root: filled (the pane opened first) or collapsed.
  FieldFrame* frame = Frame();
  if (frame == nullptr) return;
  if (frame->Values() == nullptr) frame->CreateSidePane(0);
  // Asked again after CreateSidePane, which has set the frame's pointer.
  ValuesWnd* values = frame->Values();
  if (values == nullptr) return;
  if (valuesview::ValuesItem* root = values->Model().Integral().Root()) values->Model().ActivateItem(*root, false);
  values->Sync();
}

void FieldView::OnUpdateIntegralValues(kv::doc::CmdUI* ui) {
  const FieldFrame* frame = Frame();
  ValuesWnd* values = frame != nullptr ? frame->Values() : nullptr;
  ui->Enable(true);
  ui->SetCheck(values != nullptr && values->Model().Integral().IsShowingValues() && contour_.BranchCount() > 0 ? 1 : 0);
}

void FieldView::ToggleContourMode() {
  // The new state comes from this pane and is given to all of them. The saved flag is set with it,
  // because ending zoom mode restores contour mode from there.
  const bool on = !contourMode_;
  for (FieldView* v : Panes()) {
    if (v->zoomMode_) v->zoomMode_ = false;
    v->contourMode_ = v->savedContourMode_ = on;
    if (on) v->pickMode_ = false;
  }
}

std::vector<FieldView*> FieldView::Panes() {
  FieldFrame* frame = Frame();
  std::vector<FieldView*> panes = frame != nullptr ? frame->Views() : std::vector<FieldView*>{};
  // The view counts itself even when the frame does not list it, or when there is no frame, so
  // edits that loop over the panes reach at least this one.
  if (std::find(panes.begin(), panes.end(), this) == panes.end()) panes.push_back(this);
  return panes;
}

void FieldView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
    // Both buttons set the point, so a command from the context menu works on the place that was
    // clicked. The time plot, the time table and the contour's pick read it later.
    lastClick_ = ToModel(event->pos());
    clicked_ = true;
  }
  if (event->button() == Qt::RightButton && !dragging_) {
    // The view's context menu; its items are enabled by the view's update handlers.
    kv::gui::PopupMenu menu(kContextMenu, this, "Field");
    if (menu.Loaded()) menu.Track(event->globalPos());
    return;
  }
  if (event->button() != Qt::LeftButton) {
    CFloatView::mousePressEvent(event);
    return;
  }
  // The modes are asked in a fixed order: zoom and contour drags, then the beam's source, then
  // picking.
  if (zoomMode_ || contourMode_) {
    dragging_ = true;
    // The press is kept apart in pressAt_, because a contour part moves dragStart_ to where the
    // part begins, and the release needs the real press to tell a click from a drag.
    dragStart_ = dragEnd_ = pressAt_ = event->pos();
    if (contourMode_) {
      // A part continues an open branch from its end; else it starts at the press, taken onto a
      // model vertex or edge under it.
      pressState_ = contour_.GetState();
      const bool open = pressState_ == values::ContourState::kOpenAtVertex || pressState_ == values::ContourState::kOpen;
      if (open && !contour_.Branches().front().parts.empty()) {
        const values::LinePart& last = contour_.Branches().front().parts.back();
        partStart_ = last.end, partStartSnap_ = last.endSnap;
      } else {
        // SnapToModel moves the point itself when a model object is near, and returns which object
        // it was.
        partStart_ = {lastClick_.x, lastClick_.y};
        partStartSnap_ = SnapToModel(partStart_, pickTolerance_ / 2);
      }
      // The start goes back to client pixels with y turned over again, so the rubber band begins
      // at the snapped point and not under the cursor.
      const kv::gfx::Point l = ModelToLogical({partStart_.x, partStart_.y});
      dragStart_ = {l.x, ClientSize().height() - 1 - l.y};
    }
    return;
  }
  const ModelPoint m = ToModel(event->pos());
  if (beamMode_ && beam_ != nullptr) {
    // The source fields are left out of this save, since the click is about to replace them.
    if (sheet_ != nullptr && !sheet_->Save(false)) return;  // a refused entry in the sheet stays
    // The click is in the model's unit and the beam works in metres: with a factor of 0.001, x =
    // 20 becomes 0.02.
    const double f = beam_->MetresPerUnit();
    // A source that is refused leaves the present trajectories as they are; an accepted one is
    // shown in the sheet before the tracing.
    if (beam_->SetSource(static_cast<float>(m.x * f), static_cast<float>(m.y * f))) {
      if (sheet_ != nullptr) sheet_->Load();
      ComputeBeam();
    }
    return;
  }
  if (pickMode_) {
    const ModelPoint g = OnGrid(m);
    PickAt(g.x, g.y);
  }
}

// Inverting the same line twice restores the pixels, so drawing and removing are one operation and
// bandShown_ keeps them in pairs. The end points must not change while the band is shown, or the
// second pass would leave the first line behind.
void FieldView::DrawBand(bool show) {
  if (show == bandShown_) return;
  bandShown_ = show;
  gfx::DC& dc = GetDC();
  const int h = ClientSize().height();
  const gfx::Point a{dragStart_.x(), h - 1 - dragStart_.y()}, b{dragEnd_.x(), h - 1 - dragEnd_.y()};
  const gfx::Rop2 oldRop = dc.SetROP2(gfx::Rop2::XorPen);
  const gfx::Pen oldPen = dc.SelectPen({gfx::Pen::Solid, 0, gfx::RGB(255, 255, 255)});
  if (contourMode_) {
    const gfx::Point line[2] = {a, b};
    dc.Polyline(line);
  } else {
    const gfx::Point box[5] = {a, {b.x, a.y}, b, {a.x, b.y}, a};
    dc.Polyline(box);
  }
  dc.SelectPen(oldPen);
  dc.SetROP2(oldRop);
  viewport()->update();
}

void FieldView::mouseMoveEvent(QMouseEvent* event) {
  const ModelPoint m = ToModel(event->pos());
  if (dragging_) {
    // The band is removed at its old end, then the end moves, then it is drawn again.
    DrawBand(false);
    dragEnd_ = event->pos();
    DrawBand(true);
  }
  if (beamMode_ && beam_ != nullptr && beam_->Computed()) {
    const double f = beam_->MetresPerUnit();
    // With Shift held the search stays on the trajectory already picked, so the cursor can follow
    // it past others that are nearer.
    const bool keep = (event->modifiers() & Qt::ShiftModifier) && pickedTrajectory_ >= 0;
    if (const auto pick = beam_->PickNearest({m.x * f, m.y * f, 0}, keep ? pickedTrajectory_ : -1)) {
      // The whole view is redrawn only when another trajectory becomes the red one; the sheet's
      // values follow each move.
      if (pick->trajectory != pickedTrajectory_) {
        pickedTrajectory_ = pick->trajectory;
        RedrawNow();
      }
      if (sheet_ != nullptr) sheet_->ShowPick(*pick);
    }
  }
  char text[96];
  const ModelPoint g = OnGrid(m);
  const int keys = static_cast<int>(KeyFlags(event->buttons(), event->modifiers()));
  PickRecords().RecordCursor(g.x, g.y, keys, &snapGrid_, nullptr);
  std::snprintf(text, sizeof text, "%g, %g", g.x, g.y);
  // While picking, the status line keeps the picked value and is not overwritten by the
  // coordinates.
  if (FieldFrame* frame = Frame(); frame != nullptr && !pickMode_) frame->SetStatusText(text);
  CFloatView::mouseMoveEvent(event);
}

void FieldView::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) {
    CFloatView::mouseReleaseEvent(event);
    return;
  }
  // The band goes before dragEnd_ takes the release point, for the same reason as in the move.
  DrawBand(false);
  dragging_ = false;
  dragEnd_ = event->pos();
  const int h = ClientSize().height();
  // Up to two pixels of movement in either direction still count as a click.
  const bool click = std::abs(dragEnd_.x() - pressAt_.x()) <= 2 && std::abs(dragEnd_.y() - pressAt_.y()) < 3;
  if (zoomMode_) {
    const int left = std::min(dragStart_.x(), dragEnd_.x()), right = std::max(dragStart_.x(), dragEnd_.x());
    // Rows count downwards, so the larger one gives the lower edge: in a view 400 high, rows 100
    // and 300 become upper 299 and lower 99.
    const int lower = h - 1 - std::max(dragStart_.y(), dragEnd_.y()), upper = h - 1 - std::min(dragStart_.y(), dragEnd_.y());
    // A click passes a rectangle shrunk to one point in place of the dragged one, the same form
    // kZoomCentre uses. Zoom mode stays on for a further zoom.
    OnZoom(FC::kZoomIn, click ? gfx::Rect{left, lower, left, lower} : gfx::Rect{left, lower, right, upper});
    RedrawNow();
    return;
  }
  if (contourMode_) ContourRelease(click);
}

// Decides from the state at the press what the gesture adds. A click, or any gesture on a closed
// contour of model edges, picks an edge or a block; a drag adds a part from the start fixed at the
// press.
void FieldView::ContourRelease(bool click) {
  const ResultsDocument* doc = Results();
  if (doc == nullptr) return;
  const int state = pressState_;
  namespace CS = values::ContourState;
  if (click || state == CS::kClosedEdges) {
    // A pick at the press: a model edge continues an empty branch or one that ends at a vertex;
    // otherwise a block goes into (or out of) an empty contour or a closed one of model edges.
    const ModelPoint a = lastClick_;
    // The edge is tried first, because a point near an edge also lies in a block and the block
    // would otherwise win.
    const int edge = doc->PickEdgeAt(a.x, a.y, pickTolerance_);
    if (edge >= 0 && (state == CS::kEmpty || state == CS::kOpenAtVertex)) {
      AddContourEdge(edge);
      return;
    }
    const int block = doc->FindBlockAt(a.x, a.y);
    if (block >= 0 && (state == CS::kEmpty || state == CS::kClosedEdges)) ToggleContourBlock(block);
    return;
  }
  // A drag: a part from the start to the release point, its end taken onto the model.
  const ModelPoint b = ToModel(dragEnd_);
  values::Vec2f end{b.x, b.y};
  const auto distance = [&] {
    return std::hypot(static_cast<double>(end.x) - partStart_.x, static_cast<double>(end.y) - partStart_.y);
  };
  // The length is tested before and after snapping: an end long enough at first may be pulled back
  // onto the start, and such a part is dropped.
  if (distance() < pickTolerance_) return;
  const values::Snap endSnap = SnapToModel(end, pickTolerance_ / 2);
  if (distance() <= pickTolerance_) return;
  AddPartToContour(partStart_, partStartSnap_, end, endSnap, ArcAngle());
}

void FieldView::keyPressEvent(QKeyEvent* event) {
  // Esc first leaves zoom mode and only at the next press ends an animation.
  if (event->key() == Qt::Key_Escape && zoomMode_) {
    OnZoomCommand(FC::kZoomIn);
    return;
  }
  if (event->key() == Qt::Key_Escape && Animating()) {
    StopAnimation();
    return;
  }
  CFloatView::keyPressEvent(event);
}

void FieldView::resizeEvent(QResizeEvent* event) {
  if (Animating()) StopAnimation();
  // A picture that shows the whole model shows it again in the new size (a side pane opened
  // beside it, the window maximised).
  const bool fit = atExtents_;
  CFloatView::resizeEvent(event);
  if (fit) {
    ZoomToExtents();
    atExtents_ = true;
  }
}

void FieldView::PickAt(float x, float y) {
  const ResultsDocument* doc = Results();
  if (doc == nullptr) return;
  const int q = settings_.colourQuantity;
  // Empty where the point has no field value; the text then says so, and the point is still
  // recorded and passed to the Values pane.
  const std::optional<double> value = doc->ValueAt(q, x, y);
  char text[256];
  if (value) {
    std::snprintf(text, sizeof text, "%g, %g: %s = %.6g %s", x, y, doc->GetQuantityName(q).c_str(), *value,
                  doc->GetQuantityUnit(q).c_str());
  } else {
    std::snprintf(text, sizeof text, "%g, %g: no field here", x, y);
  }
  status_ = text;
  lastPick_ = {x, y};
  PickRecords().RecordClick(x, y, 0, nullptr, nullptr);
  if (FieldFrame* frame = Frame()) {
    frame->SetStatusText(QString::fromStdString(status_));
    if (ValuesWnd* values = frame->Values()) values->OnPick(x, y);
  }
}

// Measures each coordinate from the grid's origin, rounds it to a multiple of the step and adds
// the origin back. A step of 0 leaves it unrounded.
ModelPoint FieldView::OnGrid(ModelPoint m) const {
  const auto round = [](double v, double origin, double step) {
    return static_cast<float>(step > 0 ? ::RoundToMultiple(v - origin, step) + origin : v);
  };
  return {round(m.x, snapGrid_.originX, snapGrid_.stepX), round(m.y, snapGrid_.originY, snapGrid_.stepY)};
}

double FieldView::ArcAngle() const {
  const FieldFrame* frame = Frame();
  // The combo holds degrees and the contour takes radians: 90 becomes pi / 2. Without a frame the
  // parts are straight.
  return frame != nullptr ? frame->ArcAngle() * std::numbers::pi / 180 : 0.0;
}

// ---------------------------------------------------------------------------------------------
// The contour

void FieldView::AfterContourChange() {
  // An animation ends first, because paintEvent would go on showing the stored frame and hide the
  // new contour. The Values pane is told once, after the panes.
  for (FieldView* v : Panes()) {
    if (v->Animating()) v->StopAnimation();
    v->RedrawNow();
    if (ResultsDocument* doc = Results()) doc->UpdateAllViews(v, 2);
  }
  if (FieldFrame* frame = Frame())
    if (ValuesWnd* values = frame->Values()) values->OnContourChanged(contour_);
}

// The point is passed by reference and may be moved onto the object found. What it was taken onto
// is returned, so that the contour can keep it with the part.
values::Snap FieldView::SnapToModel(values::Vec2f& p, double t) const {
  const ResultsDocument* doc = Results();
  if (doc == nullptr) return {};
  const values::PickResult r = values::PickModelObject(*doc, p, t, t, true);
  return {r.flags, r.object};
}

void FieldView::AddPartToContour(float x0, float y0, float x1, float y1, double angle, double snap) {
  // Ends within the snap distance of a model vertex (half of it of an edge) are taken onto it.
  const double t = (snap >= 0 ? snap : pickTolerance_) / 2;
  values::Vec2f p{x0, y0}, q{x1, y1};
  const values::Snap ps = SnapToModel(p, t), qs = SnapToModel(q, t);
  AddPartToContour(p, ps, q, qs, angle);
}

// Both ends have been snapped once by the caller, so all panes add the same points whatever their
// zoom, and their contours stay equal.
void FieldView::AddPartToContour(values::Vec2f p, values::Snap ps, values::Vec2f q, values::Snap qs, double angle) {
  for (FieldView* v : Panes()) {
    values::Contour& c = v->contour_;
    c.pickTolerance = v->pickTolerance_;
    if (c.BranchCount() == 0) c.AddBranch();
    c.AddPart(c.Branches().front(), p, ps, q, qs, angle);
    c.Recalc();
    // The code tells the undo command what kind of step was last. A part that closes the branch
    // also ends contour mode, as there is nothing left to continue.
    c.stepCode = values::Contour::kStepDrawn;
    if (c.Branches().front().Closed()) v->contourMode_ = v->savedContourMode_ = false;
  }
  AfterContourChange();
}

void FieldView::CloseContour(double angle) {
  // Works on a single open branch that has parts; its end is joined to its start, straight or with
  // the given angle.
  if (contour_.BranchCount() != 1 || contour_.Branches().front().parts.empty()) return;
  const values::Branch& b = contour_.Branches().front();
  if (b.Closed()) return;
  const values::LinePart last = b.parts.back(), first = b.parts.front();
  AddPartToContour(last.end.x, last.end.y, first.start.x, first.start.y, angle);
  for (FieldView* v : Panes()) {
    v->contourMode_ = v->savedContourMode_ = false;
    // Set after AddPartToContour, which has marked the step as a drawn one.
    v->contour_.stepCode = values::Contour::kStepClosed;
  }
}

void FieldView::DeleteContour() {
  if (contour_.IsLocked()) return;
  for (FieldView* v : Panes()) v->contour_.Clear();
  AfterContourChange();
}

void FieldView::ReverseContour() {
  if (contour_.BranchCount() != 1) return;
  // Every pane's copy is turned, and Recalc renews the values derived from the parts, which depend
  // on the direction.
  for (FieldView* v : Panes()) {
    values::Contour::Reverse(v->contour_.Branches().front());
    v->contour_.Recalc();
  }
  AfterContourChange();
}

void FieldView::ToggleContourBlock(int block) {
  const ResultsDocument* doc = Results();
  if (doc == nullptr || block < 0) return;
  for (FieldView* v : Panes()) {
    values::Contour& c = v->contour_;
    // A lone loop run clockwise is turned first, so that it bounds the blocks inside it.
    if (c.BranchCount() == 1 && c.Branches().front().area < 0) values::Contour::Reverse(c.Branches().front());
    c.ToggleBlock(block, *doc);
    c.Recalc();
    c.stepCode = values::Contour::kStepBlock;
    // Kept for the undo, which takes a block out by toggling it once more.
    v->lastBlock_ = block;
  }
  AfterContourChange();
}

void FieldView::AddContourEdge(int edge) {
  const ResultsDocument* doc = Results();
  if (doc == nullptr || edge < 0) return;
  for (FieldView* v : Panes()) {
    values::Contour& c = v->contour_;
    if (c.BranchCount() == 0) c.AddBranch();
    values::Branch& br = *c.LastBranch();
    // An edge already in the branch, or one that can't follow its end, leaves the contour and its
    // undo code untouched.
    if (!c.ContainsEdge(br, edge) && c.CanAppendEdge(br, edge, *doc)) {
      c.AppendEdgeChain(br, edge, *doc);
      c.Recalc();
      c.stepCode = values::Contour::kStepEdges;
    }
  }
  AfterContourChange();
}

// A locked contour is not replaced, as it is not deleted either. The panes take copies, so the
// caller's contour is not shared.
void FieldView::ReplaceContour(const values::Contour& contour) {
  if (contour_.IsLocked()) return;
  for (FieldView* v : Panes()) {
    v->contour_.CopyFrom(contour);
    v->contour_.Recalc();
  }
  AfterContourChange();
}

void FieldView::UndoContourStep() {
  // Codes below the first step kind mean that there is nothing to take back.
  if (contour_.stepCode < values::Contour::kStepDrawn || contour_.BranchCount() == 0) return;
  for (FieldView* v : Panes()) {
    values::Contour& c = v->contour_;
    if (c.stepCode == values::Contour::kStepBlock) {
      // Toggling the block again takes it out.
      if (v->lastBlock_ >= 0 && Results() != nullptr) c.ToggleBlock(v->lastBlock_, *Results());
      c.Recalc();
      // With the code at 0 a block step can be undone once; the steps before it are not tracked.
      c.stepCode = 0;
      continue;
    }
    if (c.BranchCount() == 0) continue;
    c.RemoveLastStep(0);
    c.Recalc();
    const values::Branch* b = c.BranchCount() == 1 ? &c.Branches().front() : nullptr;
    // The next undo is worked out from what remains: a last part that was drawn gives 3, one from
    // a model edge 5, and an empty contour 0. Steps can therefore be taken back one after another.
    c.stepCode = b != nullptr && !b->parts.empty() ? (b->parts.back().IsDrawn() ? 3 : 5) : 0;
  }
  AfterContourChange();
}

// ---------------------------------------------------------------------------------------------
// Animation of the time layers

namespace {

/// The image's pixels as a bitmap (opaque ARGB rows).
gfx::Bitmap BitmapOf(const QImage& image) {
  // Only the 32-bit format lets a row be read as whole pixels. Its top byte is not defined in that
  // format, so it is set to opaque below.
  const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
  gfx::Bitmap b = gfx::Bitmap::Filled(rgb.width(), rgb.height(), 0);
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    std::uint32_t* out = b.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width);
    for (int x = 0; x < rgb.width(); ++x) out[x] = row[x] | 0xFF000000u;
  }
  return b;
}

QImage ImageOf(const gfx::Bitmap& b) {
  // At least 1 x 1, since an image without size would be a null image.
  QImage image(std::max(1, b.width), std::max(1, b.height), QImage::Format_RGB32);
  for (int y = 0; y < b.height; ++y)
    std::memcpy(image.scanLine(y), b.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width),
                static_cast<std::size_t>(b.width) * 4);
  return image;
}

}  // namespace

// Begins recording and returns; the timer then does one layer at each tick. The layer shown now,
// the visible rectangle and the size are kept, the first to be restored at the end, the others to
// notice a changed view.
void FieldView::StartAnimation(int intervalMs) {
  const ResultsDocument* doc = Results();
  if (doc == nullptr || !doc->HasTimeLayers() || Animating()) return;
  layerTimes_ = doc->GetLayerTimes();
  if (layerTimes_.empty()) return;
  savedTime_ = doc->CurrentLayerTime();
  store_ = std::make_unique<kv::ui::BitmapFrameStore>();
  frameLayers_.clear();
  recording_ = true;
  animationLayer_ = -1, recordedLayers_ = 0, framesPlayed_ = 0;
  animationRect_ = GetVisibleRect();
  animationSize_ = ClientSize();
  // -1 stands for no fixed interval, and the speed buttons then set the delay. Recording without
  // one runs at 1 ms, so the drawing itself sets the pace.
  playInterval_ = intervalMs > 0 ? intervalMs : -1;
  animation_.start(intervalMs > 0 ? intervalMs : 1);
}

int FieldView::AnimationFrameCount() const { return store_ != nullptr ? static_cast<int>(store_->GetCount()) : 0; }

QImage FieldView::AnimationFrame(int index) {
  if (store_ == nullptr || index < 0) return {};
  // While a player exists the frame is asked from it and not from the store its worker is using.
  const std::shared_ptr<gfx::Bitmap> b =
      player_ != nullptr ? player_->Frame(static_cast<std::uint64_t>(index)) : store_->Get(static_cast<std::uint64_t>(index));
  return b != nullptr ? ImageOf(*b) : QImage();
}

void FieldView::AnimationStep() {
  ResultsDocument* doc = Results();
  if (doc == nullptr || layerTimes_.empty() || !recording_) {
    StopAnimation();
    return;
  }
  // A zoomed, scrolled or resized view ends the animation.
  if (!(GetVisibleRect() == animationRect_) || ClientSize() != animationSize_) {
    StopAnimation();
    return;
  }
  const int n = static_cast<int>(layerTimes_.size());
  // Recording: each layer painted from the document and kept in the store (a frame the store
  // refuses is left out; the other layers are still recorded).
  animationLayer_ = recordedLayers_++;
  // The document itself is set to the layer, so the frame is recorded through the normal paint.
  doc->OnTimeInput(layerTimes_[static_cast<std::size_t>(animationLayer_)]);
  RedrawNow();
  // frameLayers_ gives the layer of each stored frame. If layer 2 of five is refused, it holds 0,
  // 1, 3, 4, and frame 2 is shown with the time of layer 3.
  if (store_->Add(BitmapOf(BaseImage()))) frameLayers_.push_back(animationLayer_);
  if (FieldFrame* frame = Frame())
    frame->SetStatusText(QStringLiteral("Recording the animation: frame %1 of %2 (Esc stops)").arg(recordedLayers_).arg(n));
  if (recordedLayers_ < n) return;
  // Every layer recorded: the worker plays the frames.
  animation_.stop();
  recording_ = false;
  if (FieldFrame* frame = Frame()) frame->SetStatusText(QString());
  if (store_->GetCount() == 0) {
    StopAnimation();
    return;
  }
  store_->Get(0);  // maps the file here, so the worker only reads
  frameDelay_ = playInterval_ > 0 ? playInterval_ : speed_.Delay();
  // The callback runs on the worker, which may not touch widgets, so the frame is queued to the
  // thread of the view. The shared pointer keeps the bitmap alive until then.
  player_ = std::make_unique<AnimationPlayer>(*store_, frameDelay_, [this](std::uint64_t frame, std::shared_ptr<gfx::Bitmap> bitmap) {
    // Posted to the view: dropped by Qt when the view is gone first.
    QMetaObject::invokeMethod(
        this, [this, frame, bitmap] { ShowPlayedFrame(frame, bitmap); }, Qt::QueuedConnection);
  });
}

void FieldView::ShowPlayedFrame(std::uint64_t frame, const std::shared_ptr<gfx::Bitmap>& bitmap) {
  // A frame queued before StopAnimation can still arrive after it; the missing player tells that
  // it is out of date.
  if (player_ == nullptr || frame >= frameLayers_.size()) return;
  // The player is told that the frame has arrived before the view is checked.
  player_->Taken();
  if (!(GetVisibleRect() == animationRect_) || ClientSize() != animationSize_) {
    StopAnimation();
    return;
  }
  shownFrame_ = ImageOf(*bitmap);
  animationLayer_ = frameLayers_[static_cast<std::size_t>(frame)];
  ++framesPlayed_;
  // The time combo shows the time of the frame on screen.
  if (FieldFrame* f = Frame()) f->ShowTime(layerTimes_[static_cast<std::size_t>(animationLayer_)]);
  viewport()->update();
}

void FieldView::paintEvent(QPaintEvent* event) {
  // While frames are played the stored image covers the view and the normal painting is left out.
  if (player_ != nullptr && !shownFrame_.isNull()) {
    QPainter painter(viewport());
    painter.drawImage(0, 0, shownFrame_);
    return;
  }
  CFloatView::paintEvent(event);
}

// Ends recording or playing and may be called at any time. The order matters: the timer stops
// first so no new layer is recorded, the worker is joined next, and only then does the store go
// that it reads from.
void FieldView::StopAnimation() {
  if (!Animating()) return;
  animation_.stop();
  player_.reset();  // stops the worker at its wait and joins it
  recording_ = false;
  shownFrame_ = QImage();
  store_.reset();  // the frames' file goes with it
  if (FieldFrame* frame = Frame()) frame->SetStatusText(QString());
  ResultsDocument* doc = Results();
  if (doc == nullptr) return;
  // The document goes back to the layer it showed before the animation.
  doc->OnTimeInput(static_cast<float>(savedTime_));
  if (FieldFrame* frame = Frame()) frame->ShowTime(doc->CurrentLayerTime());
  doc->SetTime(doc->CurrentLayerTime());
  RedrawNow();
}

void FieldView::OnFaster() {
  // The delay follows the speed only if no interval was fixed when the animation started; the
  // speed itself is stepped in both cases.
  if (speed_.Faster() && playInterval_ <= 0) frameDelay_ = speed_.Delay();
}

void FieldView::OnSlower() {
  if (speed_.Slower() && playInterval_ <= 0) frameDelay_ = speed_.Delay();
}

void FieldView::OnUpdateSpeed(kv::doc::CmdUI* ui) { ui->Enable(Animating()); }

// ---------------------------------------------------------------------------------------------
// Commands

void FieldView::OnZoomCommand(kv::doc::CommandId id) {
  switch (id) {
    case FC::kZoomIn:
      zoomMode_ = !zoomMode_;
      if (zoomMode_) {
        // Contour mode is set aside while zooming and comes back when the command is given again;
        // a drag would otherwise have two meanings.
        savedContourMode_ = contourMode_;
        contourMode_ = false;
      } else {
        contourMode_ = savedContourMode_;
      }
      break;
    case FC::kZoomBack:
      // Going back or to the extents also leaves zoom mode, so contour mode returns here too.
      zoomMode_ = false, contourMode_ = savedContourMode_;
      OnZoom(FC::kZoomBack, {});
      RedrawNow();
      break;
    case FC::kZoomExtents:
      zoomMode_ = false, contourMode_ = savedContourMode_;
      ZoomToExtents();
      // After the fit, which clears it; from now on a resize shows the whole model again.
      atExtents_ = true;
      RedrawNow();
      break;
    case FC::kZoomCentre: {
      const gfx::Rect r = GetVisibleLogicalRect();
      const int x = (r.left + r.right) / 2 + 1, y = (r.top + r.bottom) / 2 - 1;
      // An empty rectangle near the middle of the view makes this a zoom about that point.
      OnZoom(FC::kZoomIn, {x, y, x, y});
      RedrawNow();
      break;
    }
    default:
      break;
  }
}

void FieldView::OnUpdateZoom(kv::doc::CmdUI* ui) {
  ui->Enable(true);
  ui->SetCheck(zoomMode_ ? 1 : 0);
}

void FieldView::OnUpdatePick(kv::doc::CmdUI* ui) {
  ui->Enable(true);
  ui->SetCheck(pickMode_ ? 1 : 0);
}

void FieldView::OnUpdateContourMode(kv::doc::CmdUI* ui) {
  ui->Enable(true);
  // In zoom mode the drag belongs to the zoom, so the item is not checked.
  ui->SetCheck(contourMode_ && !zoomMode_ ? 1 : 0);
  // The item says what a drag does next: draw, continue or edit the contour.
  if (ui->IsMenuItem()) {
    const std::string line = kv::base::GetLine(kv::common::LoadResString(35500), contour_.GetState());
    if (!line.empty()) ui->SetText(line);
  }
}

void FieldView::OnUpdateReverse(kv::doc::CmdUI* ui) { ui->Enable(contour_.BranchCount() == 1); }

void FieldView::OnUpdateContourPoints(kv::doc::CmdUI* ui) {
  // Typed points continue an empty contour or one open branch.
  const int state = contour_.GetState();
  ui->Enable(state == values::ContourState::kEmpty || state == values::ContourState::kOpenAtVertex ||
             state == values::ContourState::kOpen);
}

void FieldView::OnUpdateMonochrome(kv::doc::CmdUI* ui) {
  ui->Enable(true);
  ui->SetCheck(IsMonochrome() ? 1 : 0);
}

void FieldView::OnUpdatePictureSettings(kv::doc::CmdUI* ui) { ui->Enable(Results() != nullptr); }

void FieldView::OnUpdateCloseContour(kv::doc::CmdUI* ui) {
  const int state = contour_.GetState();
  ui->Enable(state == values::ContourState::kOpenAtVertex || state == values::ContourState::kOpen);
}

void FieldView::OnUpdateHasContour(kv::doc::CmdUI* ui) { ui->Enable(contour_.BranchCount() >= 1); }

void FieldView::OnUpdateUndo(kv::doc::CmdUI* ui) {
  const bool enabled = contour_.stepCode >= 3;
  ui->Enable(enabled);
  // "Undo" and the kind of the step it takes back, or "Can't undo".
  if (ui->IsMenuItem()) {
    std::string text = kv::base::GetLine(kv::common::LoadResString(35501), enabled ? 1 : 0);
    if (enabled) text += kv::base::GetLine(kv::common::LoadResString(35502), contour_.stepCode - 3);
    if (!text.empty()) ui->SetText(text);
  }
}

void FieldView::OnUpdateAnimate(kv::doc::CmdUI* ui) {
  const ResultsDocument* doc = Results();
  ui->Enable(doc != nullptr && doc->HasTimeLayers());
  ui->SetCheck(Animating() ? 1 : 0);
}

void FieldView::OnUpdateLegend(kv::doc::CmdUI* ui) {
  FieldFrame* frame = Frame();
  ui->Enable((settings_.displayFlags & picture::Layers::kColourMap) != 0);
  ui->SetCheck(frame != nullptr && frame->Legend() != nullptr ? 1 : 0);
}

void FieldView::OnPictureSettings() {
  PictureDialog dialog(*this, this);
  dialog.exec();
}

void FieldView::OnContourPoints() {
  ContourPointDialog dialog(*this, this);
  dialog.exec();
}

void FieldView::OnAnimate() {
  if (Animating()) StopAnimation();
  else StartAnimation();
}

void FieldView::OnLegend(kv::doc::CommandId id) {
  FieldFrame* frame = Frame();
  if (frame == nullptr) return;
  // As with the Values pane, either id closes an open legend and only the legend's own command
  // opens it.
  if (frame->Legend() != nullptr) frame->CloseSidePane(1);
  else if (id == FC::kLegend) frame->CreateSidePane(1);
}

void FieldView::OnMonochrome() {
  SetMonochrome(!IsMonochrome());
  if (FieldFrame* frame = Frame()) frame->PictureChanged();
  RedrawNow();
}

void FieldView::OnSplit() {
  // Each direction is switched on its own: one pane becomes 2 x 2 and back, while 2 rows in one
  // column become one row of 2.
  if (FieldFrame* frame = Frame()) frame->Split(frame->Rows() == 2 ? 1 : 2, frame->Columns() == 2 ? 1 : 2);
}

void FieldView::OnExportGrid() {
  if (ResultsDocument* doc = Results()) RunGridExport(*doc, this);
}

void FieldView::OnResultWizard() {
  // The wizard records its values in the Values pane, which opens for it.
  FieldFrame* frame = Frame();
  if (frame == nullptr) return;
  if (frame->Values() == nullptr) frame->CreateSidePane(0);
  if (ValuesWnd* values = frame->Values()) values->OpenWizard(0);
}

void FieldView::OnUpdateResultWizard(kv::doc::CmdUI* ui) {
  // The wizard of the results' quantity family: capacitance for electrostatics, inductance for
  // magnetics; none for the others. The general results have no wizard on 35581.
  const ResultsDocument* doc = Results();
  const int wizard = ui->Id() == FieldCommands::kResultWizard && doc != nullptr ? valuesview::WizardIdForFamily(doc->Family()) : 0;
  ui->Enable(wizard != 0);
  if (wizard != 0) ui->SetText(valuesview::StringOfId(wizard) + "...");
}

void FieldView::OnOpenXYPlot() { OpenXYPlot(*this); }

void FieldView::OnUpdateOpenXYPlot(kv::doc::CmdUI* ui) {
  ui->Enable(contour_.BranchCount() == 1 && contour_.Branches()[0].length > 0);
}

void FieldView::OnOpenTable() { OpenFieldTable(*this); }

void FieldView::OnTimePlot(kv::doc::CommandId) {
  // Every quantity at the point clicked last in the picture; the family is the one of the
  // picture's quantity. Before any click, or after a click off the mesh, the plot opens with
  // its point dialog, where the point is typed.
  ResultsDocument* doc = Results();
  if (doc == nullptr || !doc->HasTimeLayers()) return;
  // Stays false when the plot took no curve for the point; the dialog below then offers the point
  // for correction.
  bool added = false;
  TimePlotView* plot = clicked_ ? OpenTimePlot(*doc, 0, lastClick_.x, lastClick_.y, -1, this, &added)
                                : OpenTimePlot(*doc, 2, 0, 0, -1, this);
  if (plot == nullptr || added) return;
  plot->ShowPointDialog();
  if (TimePointDialog* dialog = plot->PointDialog()) {
    char line[512] = "Click a point in the picture before Time Plot, or type it here and add it.";
    if (clicked_) {
      char number[2][64];
      std::snprintf(number[0], sizeof number[0], "%g", lastClick_.x);
      std::snprintf(number[1], sizeof number[1], "%g", lastClick_.y);
      // The text from the resources is the format and takes both coordinates as strings.
      std::snprintf(line, sizeof line, kv::common::LoadResString(35493).c_str(), number[0], number[1]);
    }
    dialog->OfferPoint(clicked_ ? lastClick_.x : 0, clicked_ ? lastClick_.y : 0, QString::fromUtf8(line));
    dialog->raise();
  }
}

void FieldView::OnTimeTable() {
  // The contour's integrals when there is a contour, else the values at the last click.
  ResultsDocument* doc = Results();
  if (doc == nullptr || !doc->HasTimeLayers()) return;
  const int mode = contour_.BranchCount() >= 1 ? tables::TimeTable::kContour : tables::TimeTable::kPoint;
  OpenTimeTable(*doc, mode, lastClick_.x, lastClick_.y, -1, this);
}

void FieldView::OnUpdateTimeLayers(kv::doc::CmdUI* ui) {
  const ResultsDocument* doc = Results();
  ui->Enable(doc != nullptr && doc->HasTimeLayers());
}

void FieldView::OnCircuit() {
  if (ResultsDocument* doc = Results()) OpenCircuitResults(*doc);
}

void FieldView::OnUpdateCircuit(kv::doc::CmdUI* ui) {
  const ResultsDocument* doc = Results();
  ui->Enable(doc != nullptr && doc->Circuit() != nullptr);
}

// Built at the first call and shared by all field views. It extends the base class's map, so
// commands not named here still reach CFloatView. A range routes each id between its two ends to
// one handler, so a new command id must not be given a number inside one by accident.
const kv::doc::CommandMap& FieldView::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<FieldView>(CFloatView::GetCommandMap())
                                             .OnRange(FC::kZoomIn, FC::kZoomCentre, &FieldView::OnZoomCommand)
                                             .OnUpdate(FC::kZoomIn, &FieldView::OnUpdateZoom)
                                             .On(FC::kPickValues, &FieldView::OnTogglePick)
                                             .OnUpdate(FC::kPickValues, &FieldView::OnUpdatePick)
                                             .OnRange(FC::kValuesPane, FC::kValuesClose, &FieldView::OnToggleValuesPane)
                                             .OnUpdate(FC::kValuesPane, &FieldView::OnUpdateValuesPane)
                                             .On(FC::kIntegralValues, &FieldView::OnToggleIntegralValues)
                                             .OnUpdate(FC::kIntegralValues, &FieldView::OnUpdateIntegralValues)
                                             .On(FC::kContourMode, &FieldView::OnToggleContour)
                                             .OnUpdate(FC::kContourMode, &FieldView::OnUpdateContourMode)
                                             .On(FC::kCloseContour, &FieldView::OnCloseContourCommand)
                                             .OnUpdate(FC::kCloseContour, &FieldView::OnUpdateCloseContour)
                                             .On(FC::kDeleteContour, &FieldView::DeleteContour)
                                             .OnUpdate(FC::kDeleteContour, &FieldView::OnUpdateHasContour)
                                             .On(FC::kReverseContour, &FieldView::ReverseContour)
                                             .OnUpdate(FC::kReverseContour, &FieldView::OnUpdateReverse)
                                             .OnUpdate(FC::kContourPoints, &FieldView::OnUpdateContourPoints)
                                             .OnUpdate(FC::kMonochrome, &FieldView::OnUpdateMonochrome)
                                             .OnUpdate(FC::kPictureSettings, &FieldView::OnUpdatePictureSettings)
                                             .On(FC::kUndoContour, &FieldView::UndoContourStep)
                                             .OnUpdate(FC::kUndoContour, &FieldView::OnUpdateUndo)
                                             .On(FC::kContourPoints, &FieldView::OnContourPoints)
                                             .On(FC::kPictureSettings, &FieldView::OnPictureSettings)
                                             .On(FC::kAnimate, &FieldView::OnAnimate)
                                             .OnUpdate(FC::kAnimate, &FieldView::OnUpdateAnimate)
                                             .OnRange(FC::kLegend, FC::kLegendClose, &FieldView::OnLegend)
                                             .OnUpdate(FC::kLegend, &FieldView::OnUpdateLegend)
                                             .On(FC::kMonochrome, &FieldView::OnMonochrome)
                                             .On(FC::kSplit, &FieldView::OnSplit)
                                             .On(FC::kExportGrid, &FieldView::OnExportGrid)
                                             .On(FC::kResultWizard, &FieldView::OnResultWizard)
                                             .OnUpdateRange(FC::kResultWizard, FC::kSecondWizard, &FieldView::OnUpdateResultWizard)
                                             .On(FC::kBeamMode, &FieldView::ToggleBeamMode)
                                             .OnUpdate(FC::kBeamMode, &FieldView::OnUpdateBeamMode)
                                             .On(FC::kFaster, &FieldView::OnFaster)
                                             .On(FC::kSlower, &FieldView::OnSlower)
                                             .OnUpdateRange(FC::kFaster, FC::kSlower, &FieldView::OnUpdateSpeed)
                                             .On(FC::kXYPlot, &FieldView::OnOpenXYPlot)
                                             .OnUpdate(FC::kXYPlot, &FieldView::OnUpdateOpenXYPlot)
                                             .On(FC::kFieldTable, &FieldView::OnOpenTable)
                                             .OnUpdate(FC::kFieldTable, &FieldView::OnUpdateOpenTable)
                                             .OnRange(FC::kTimePlot, FC::kTimePlotAll, &FieldView::OnTimePlot)
                                             .OnUpdateRange(FC::kTimePlot, FC::kTimePlotAll, &FieldView::OnUpdateTimeLayers)
                                             .On(FC::kTimeTable, &FieldView::OnTimeTable)
                                             .OnUpdate(FC::kTimeTable, &FieldView::OnUpdateTimeLayers)
                                             .On(FC::kCircuit, &FieldView::OnCircuit)
                                             .OnUpdate(FC::kCircuit, &FieldView::OnUpdateCircuit);
  return map;
}

}  // namespace kv::post::gui
