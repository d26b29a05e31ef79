/*
 * Shows harmonic or stress results in one pane of a field frame and turns mouse, key and command
 * input into changes of picture settings, zoom and contour. Eddy() and Stress() give the open
 * document of their kind or null, and the methods branch on which one is there. Value ranges from
 * the document are merged into settings_, which PaintPicture() hands with the zoom to OnDraw() for
 * the screen, a bitmap or a printer. Document changes come in as hints through OnUpdate(). Contour
 * edits run over Panes(), so that the panes of a split frame keep the same contour, and end in
 * RefreshAfterContourChange().
 */
#include "post/gui/hsfield/hs_field_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/problem_kind.h"
#include "common/program_settings.h"
#include "common/resource_texts.h"
#include "kit/format/number_format.h"
#include "platform/base/res/format.h"
#include "platform/base/services/key_state.h"
#include "platform/base/services/prompt.h"
#include "platform/doc/host.h"
#include "platform/gui/frames.h"
#include "platform/gui/painter_dc.h"
#include "post/acvalues/ac_pick.h"
#include "post/acvalues/ac_texts.h"
#include "post/acvaluesview/ac_contour_drawing.h"
#include "post/gui/hsfield/ac_panes.h"
#include "post/gui/values/grid_export_dialog.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/field/raster_dc.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"
#include "problem/document/problem_doc.h"

namespace kv::post::gui {

namespace HC = HsCommands;
using kv::ui::ModelPoint;
using kv::ui::ModelRect;

namespace {

// One slot for all views, built at the first call, so it can be set before any view exists. While
// it is empty the animate command is disabled and does nothing.
std::function<std::shared_ptr<HsAnimation>(HsFieldView&)>& AnimationFactory() {
  static std::function<std::shared_ptr<HsAnimation>(HsFieldView&)> f;
  return f;
}

// The handlers of the commands that OnViewCommand() passes on. Both members may be empty: then
// running does nothing and the update disables the item.
HsViewCommands& ViewCommands() {
  static HsViewCommands c;
  return c;
}

int DefaultColourCount() { return kv::common::AppSettings().GetDefaultColorNumber(); }

}  // namespace

void HsFieldView::SetAnimationFactory(std::function<std::shared_ptr<HsAnimation>(HsFieldView&)> factory) {
  AnimationFactory() = std::move(factory);
}

HsViewCommands HsFieldView::SetViewCommands(HsViewCommands commands) {
  // After the swap the parameter holds the former handlers, which go back to the caller so that it
  // can restore them.
  std::swap(ViewCommands(), commands);
  return commands;
}

// No document is attached yet, so the stress settings merely fill the place until
// OnInitialUpdate() chooses by the document's kind.
HsFieldView::HsFieldView() : CFloatView(0.5) { settings_ = StressInitialSettings(DefaultColourCount()); }

HsFieldView::~HsFieldView() = default;

// Null also when the document exists but is not open, so callers need just this one test before
// they read the model. The cast of a null document gives null as well.
DavuZaduzEddy::ShowDoc* HsFieldView::Eddy() const {
  auto* doc = dynamic_cast<DavuZaduzEddy::ShowDoc*>(GetDocument());
  return doc != nullptr && doc->IsOpen() ? doc : nullptr;
}

DavuZaduzStress::ShowDoc* HsFieldView::Stress() const {
  auto* doc = dynamic_cast<DavuZaduzStress::ShowDoc*>(GetDocument());
  return doc != nullptr && doc->IsOpen() ? doc : nullptr;
}

// The view sits some levels below its frame, so the parents are walked upwards. The result is null
// when the view stands outside a field frame, and callers have to test for that.
HsFieldFrame* HsFieldView::GetFieldFrame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* f = dynamic_cast<HsFieldFrame*>(w)) return f;
  return nullptr;
}

ModelRect HsFieldView::GetExtents() const {
  const float* b = nullptr;
  if (const auto* e = Eddy()) b = e->Model().Bounds();
  if (const auto* s = Stress()) b = s->Model().Bounds();
  if (b == nullptr) return CFloatView::GetExtents();
  // The bounds are read as x, y, x, y of two corners; the two y values may come in either order.
  ModelRect r{b[0], std::min(b[1], b[3]), b[2], std::max(b[1], b[3])};
  // Written as a negated test so that a NaN width is caught as well as zero. A model flat at y = 2
  // gets bottom 2 and top 3, which keeps the scale finite.
  if (!(r.Width() > 0)) r.right = r.left + 1;
  if (!(r.Height() > 0)) r.top = r.bottom + 1;
  return r;
}

// Logical y grows upwards from the bottom row while widget y grows downwards. In a client area 400
// high, logical y 0 is row 399. ToModel() makes the same flip the other way.
QPoint HsFieldView::PixelOf(float x, float y) const {
  const gfx::Point l = ModelToLogical({x, y});
  return {l.x, ClientSize().height() - 1 - l.y};
}

ModelPoint HsFieldView::ToModel(QPoint p) const {
  return LogicalToModel({p.x(), ClientSize().height() - 1 - p.y()});
}

// ---------------------------------------------------------------------------------------------
// The picture

HsPicture HsFieldView::PaintPicture() const {
  // A snapshot of the settings and the zoom. Its abort callback stays unset here; OnDraw() adds it
  // for screen paints.
  HsPicture p;
  p.settings = settings_;
  p.scale = Scale();
  p.originX = OriginX(), p.originY = OriginY();
  const ModelRect v = GetVisibleRect();
  // Order left, bottom, right, top, the same as in the rect[4] arrays passed to the documents and
  // in the saved picture states.
  p.visible = {v.left, v.bottom, v.right, v.top};
  p.pens = IsMonochrome() ? HsPens::Monochrome() : HsPens::Colour();
  return p;
}

void HsFieldView::OnDraw(gfx::DC& dc) {
  const auto* eddy = Eddy();
  const auto* stress = Stress();
  // Past this line one of the two is set, so the else branches below may dereference stress
  // whenever eddy is null. Without results the contour is not drawn either.
  if (eddy == nullptr && stress == nullptr) return;
  HsPicture picture = PaintPicture();
  // A print or an export through a printing DC gets no abort callback, so the key cannot cut it
  // short.
  if (!dc.IsPrinting()) {
    // Esc aborts a screen paint between blocks, but not the Esc that was pressed before it.
    kv::base::KeyState::EscapePressedSinceLastQuery();
    const auto start = std::chrono::steady_clock::now();
    // The time is tested first, so the key is not asked in the first 500 ms and a quick picture
    // always completes.
    picture.abort = [start] {
      return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(500) &&
             kv::base::KeyState::IsDown(kv::base::Key::Escape);
    };
  }
  // Just the view's own DC during a render takes this path. RenderToBitmap() passes a DC of its
  // own and so draws through the plain branches below.
  if (!dc.IsPrinting() && &dc == &GetDC() && Rendering()) {
    // The screen's picture through the direct rasteriser, then copied under the contour.
    QImage& target = BackBuffer();
    QImage image = kv::gui::MakeImage(target.width(), target.height(), Background());
    {
      // The inner block ends the raster DC before the image is copied to the back buffer.
      RasterImageDC raster(image);
      // The raster DC needs the same mapping as the view's DC; without it the picture would not
      // line up with the contour drawn through dc afterwards.
      raster.SetMapMode(dc.GetMapMode());
      raster.SetWindowOrg(dc.GetWindowOrg());
      raster.SetWindowExt(dc.GetWindowExt());
      raster.SetViewportOrg(dc.GetViewportOrg());
      raster.SetViewportExt(dc.GetViewportExt());
      if (eddy != nullptr) DrawHarmonicPicture(raster, *eddy, picture);
      else DrawStressPicture(raster, *stress, picture);
    }
    QPainter painter(&target);
    // Source mode replaces the target's pixels instead of blending, so nothing of the former
    // picture shows through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image);
  } else if (eddy != nullptr) {
    DrawHarmonicPicture(dc, *eddy, picture);
  } else {
    DrawStressPicture(dc, *stress, picture);
  }
  // Last, because the exclusive-or pen works on the finished picture; drawn earlier, the contour
  // would be painted over.
  DrawContour(dc);
}

// Uses the same scale and origin as PaintPicture(), which keeps the contour on the picture in
// whichever DC OnDraw() was given.
void HsFieldView::DrawContour(gfx::DC& dc) const {
  // Exclusive-or on screen with a middle grey: seen on the white ground, on lines and on
  // colours, and a filled region (a closed branch of positive area) still shows the picture
  // under it. Outlines carry direction arrows.
  const DavuZaduzEddy::ContourMapping mapping{Scale(), OriginX(), OriginY()};
  DavuZaduzEddy::DrawAcContour(dc, AcContourOf(contour_), mapping, {gfx::Pen::Solid, 2, gfx::RGB(96, 96, 96)});
}

// Repaints at once instead of waiting for a paint event. Stopping an animation sends a phase hint
// that leads back here through OnUpdate(); that inner call finds no animation, so the recursion
// ends after one level. Code that must keep an animation running tests Animating() before it calls
// this.
void HsFieldView::RefreshNow() {
  StopAnimation();
  Invalidate();
  RenderNow();
}

// Paints the present picture into an image of the client size. With the screen DC's mapping
// copied, the image has the same zoom; the ground is white whatever the view's background is.
QImage HsFieldView::RenderToBitmap() {
  QImage image(ClientSize(), QImage::Format_RGB32);
  image.fill(Qt::white);
  kv::gui::ImageDC dc(image);
  dc.SetMapMode(GetDC().GetMapMode());
  dc.SetWindowOrg(GetDC().GetWindowOrg());
  dc.SetWindowExt(GetDC().GetWindowExt());
  dc.SetViewportOrg(GetDC().GetViewportOrg());
  dc.SetViewportExt(GetDC().GetViewportExt());
  OnDraw(dc);
  return image;
}

// Tells the observer, if one is set. Hint 0 is what this class sends when the settings or the
// visible range changed.
void HsFieldView::Notify(long hint) {
  if (observer) observer(*this, hint);
}

// Switches layers in groups: bit 1 the colour map, bit 2 the vectors, bit 4 the isolines. Groups
// whose bit is missing stay as they are, and a negative value turns a layer off. SetDisplay(5, 3,
// nullptr, -1, 0) shows the map of code 3 and the isolines and ignores the vector argument.
void HsFieldView::SetDisplay(int groups, int code, const std::array<float, 2>* range, int vectorIndex, int isolines) {
  int& flags = settings_.displayFlags;
  bool changed = false;
  if (groups & 1) {
    const bool was = flags & HsLayers::kColourMap;
    if (code >= 0) {
      // A given range counts as a change without being compared with the stored one, so passing it
      // costs a repaint.
      changed |= !was || settings_.colourQuantity != code || range != nullptr;
      flags |= HsLayers::kColourMap;
      settings_.colourQuantity = code;
      // A code beyond the range table is still selected, but its range is dropped rather than
      // written outside the array.
      if (range != nullptr && static_cast<std::size_t>(code) < settings_.range.size())
        settings_.range[static_cast<std::size_t>(code)] = *range;
    } else {
      changed |= was;
      flags &= ~HsLayers::kColourMap;
    }
    // Sent for the colour group even when nothing changed, and before the repaint.
    Notify(0);
  }
  if (groups & 2) {
    // The two vector flags are switched as a pair. If just one of them was on, switching on counts
    // as a change.
    const int both = HsLayers::kVectors | HsLayers::kVectorsQuadrature;
    if (vectorIndex >= 0) {
      changed |= (flags & both) != both || settings_.vectorKind != vectorIndex;
      flags |= both;
      settings_.vectorKind = vectorIndex;
    } else {
      changed |= (flags & both) != 0;
      flags &= ~both;
    }
  }
  if (groups & 4) {
    const int both = HsLayers::kIsolines | HsLayers::kIsolinesQuadrature;
    const bool on = isolines >= 0;
    changed |= ((flags & both) != 0) != on;
    flags = on ? flags | both : flags & ~both;
  }
  // One repaint for all groups together, and none when the picture is the same as before.
  if (changed) RefreshNow();
}

// The stress counterpart of SetDisplay(): bits 1 colour map, 2 displacements, 4 crosses, 8
// deformed edges, 16 grid. Again a negative value means off and a missing bit means untouched.
void HsFieldView::SetStressDisplay(int groups, int code, const std::array<float, 2>* range, int vectorIndex, int crossKind,
                                   int deformedEdges, int grid) {
  int& flags = settings_.displayFlags;
  bool changed = false;
  // For layers that carry a choice. Switching off leaves the stored choice alone; switching on
  // with the same choice while the layer is already shown is no change.
  auto valued = [&](int flag, int value, int& stored) {
    const bool was = flags & flag;
    if (value >= 0) {
      changed |= !was || stored != value;
      flags |= flag;
      stored = value;
    } else {
      changed |= was;
      flags &= ~flag;
    }
  };
  // For layers that are just on or off: the sign of the value counts, so 0 means on.
  auto plain = [&](int flag, int value) {
    const bool on = value >= 0;
    changed |= ((flags & flag) != 0) != on;
    flags = on ? flags | flag : flags & ~flag;
  };
  if (groups & 1) {
    valued(HsLayers::kColourMap, code, settings_.colourQuantity);
    if (code >= 0 && range != nullptr && static_cast<std::size_t>(code) < settings_.range.size()) {
      settings_.range[static_cast<std::size_t>(code)] = *range;
      changed = true;
    }
    Notify(0);
  }
  if (groups & 2) valued(HsLayers::kDisplacements, vectorIndex, settings_.vectorKind);
  if (groups & 4) valued(HsLayers::kCrosses, crossKind, settings_.tensorKind);
  if (groups & 8) plain(HsLayers::kDeformedEdges, deformedEdges);
  if (groups & 16) plain(HsLayers::kGrid, grid);
  if (changed) RefreshNow();
}

// The component is part of the colour quantity's code and is split off by the problem's kind.
// Stress results have none and report 0.
int HsFieldView::GetDisplayedComponent() const {
  const auto* eddy = Eddy();
  if (eddy == nullptr) return 0;
  return DavuZaduzEddy::SplitQuantityCode(settings_.colourQuantity, eddy->Kind()).second;
}

// Keeps the quantity of the colour map and swaps its component by splitting the code and putting
// it together again.
void HsFieldView::OnComponentCommand(kv::doc::CommandId id) {
  const auto* eddy = Eddy();
  if (eddy == nullptr) return;
  if (HsFieldFrame* frame = GetFieldFrame()) frame->SetComponentButtonImage(id);
  const auto [q, c] = DavuZaduzEddy::SplitQuantityCode(settings_.colourQuantity, eddy->Kind());
  (void)c;
  settings_.colourQuantity = DavuZaduzEddy::MakeQuantityCode(q, ComponentFromCommandId(id), eddy->Kind());
  // Calls its own handler directly instead of going through the document, so the other views are
  // not repainted from here. The handler repaints just when the colour map is shown.
  OnUpdate(nullptr, HsHints::kComponent, {});
}

bool HsFieldView::IsComponentShown(kv::doc::CommandId id) const {
  return GetDisplayedComponent() == ComponentFromCommandId(id);
}

void HsFieldView::ApplySettings(const values::PictureSettings& settings) {
  // Read before the settings are replaced, so that the frame's button is changed just when the
  // component really differs.
  const int before = GetDisplayedComponent();
  settings_ = settings;
  if (HsFieldFrame* frame = GetFieldFrame(); frame != nullptr && IsHarmonic() && GetDisplayedComponent() != before)
    frame->SetComponentButtonImage(ComponentCommandId(GetDisplayedComponent()));
  Notify(0);
  RefreshNow();
}

// Works out the automatic settings for the part of the model now in view without changing
// settings_; MergeVisibleDefaults() is the one that takes them over.
values::PictureSettings HsFieldView::VisibleDefaults() const {
  const ModelRect v = GetVisibleRect();
  const float rect[4] = {v.left, v.bottom, v.right, v.top};
  if (const auto* eddy = Eddy()) {
    DavuZaduzEddy::LocalValues lo, hi;
    // Starts with an inverted range so that the first value met can replace both limits. The low
    // end of a float is -FLT_MAX; FLT_MIN is the smallest positive normal number and would lose
    // negative maxima.
    lo.fill(FLT_MAX), hi.fill(-FLT_MAX);
    eddy->GetValueRangeInRect(rect, lo, hi);
    return HarmonicDefaults(*eddy, lo.data(), hi.data(), v.Width(), settings_.colourCount);
  }
  if (const auto* stress = Stress()) {
    DavuZaduzStress::LocalValues lo, hi;
    lo.fill(FLT_MAX), hi.fill(-FLT_MAX);
    stress->GetValueRangeInRect(rect, lo, hi);
    return StressDefaults(*stress, lo.data(), hi.data(), v.Width(), settings_.colourCount);
  }
  // Without open results there is nothing to derive, so the present settings come back.
  return settings_;
}

// Merges the defaults of the visible part into settings_. Whether the value ranges are taken too
// depends on acceptRanges_, so callers set that flag before the call.
void HsFieldView::MergeVisibleDefaults(bool keepColourCount) {
  const ModelRect v = GetVisibleRect();
  const float rect[4] = {v.left, v.bottom, v.right, v.top};
  if (const auto* eddy = Eddy()) {
    DavuZaduzEddy::LocalValues lo, hi;
    lo.fill(FLT_MAX), hi.fill(-FLT_MAX);
    eddy->GetValueRangeInRect(rect, lo, hi);
    MergeSettings(settings_, HarmonicDefaults(*eddy, lo.data(), hi.data(), v.Width(), settings_.colourCount), acceptRanges_,
                  keepColourCount);
  } else if (const auto* stress = Stress()) {
    DavuZaduzStress::LocalValues lo, hi;
    lo.fill(FLT_MAX), hi.fill(-FLT_MAX);
    stress->GetValueRangeInRect(rect, lo, hi);
    MergeSettings(settings_, StressDefaults(*stress, lo.data(), hi.data(), v.Width(), settings_.colourCount), acceptRanges_,
                  keepColourCount);
  }
}

// ---------------------------------------------------------------------------------------------
// Updates

void HsFieldView::OnInitialUpdate() {
  HsFieldFrame* frame = GetFieldFrame();
  // The first view to get here becomes the frame's main view, the one that passes second-pass
  // hints to the side panes.
  if (frame != nullptr && frame->MainView() == nullptr) frame->SetMainView(this);
  HsFieldView* first = nullptr;
  if (frame != nullptr) {
    const std::vector<HsFieldView*> views = frame->Views();
    // A view that is not the front pane was added by a split and takes its picture from the front
    // pane.
    if (!views.empty() && views.front() != this) first = views.front();
  }
  const auto* eddy = Eddy();
  const auto* stress = Stress();
  const ModelRect e = GetExtents();
  // Half a percent of the longer side: 0.01 for a model 2 by 1. FitModelRect() replaces it by a
  // value that follows the zoom.
  tolerance_ = 0.005 * std::max(e.Width(), e.Height());
  const int colours = DefaultColourCount();
  if (eddy != nullptr) settings_ = HarmonicInitialSettings(eddy->Kind(), colours);
  else settings_ = StressInitialSettings(colours);
  // Stays on until the end of this method, so the merges made by the fits below may set ranges for
  // the first picture. Later zooms must leave the user's ranges alone.
  acceptRanges_ = true;
  if (eddy != nullptr) MergeSettings(settings_, HarmonicDefaults(*eddy, eddy->RangeMin().data(), eddy->RangeMax().data(), e.Width(), colours), true, false);
  if (stress != nullptr) MergeSettings(settings_, StressDefaults(*stress, stress->RangeMin().data(), stress->RangeMax().data(), e.Width(), colours), true, false);
  CFloatView::OnInitialUpdate();
  // The front pane comes before the frame's source view; with neither, the view starts at the
  // model's extents.
  const HsFieldView* source = first != nullptr ? first : (frame != nullptr ? frame->SourceView() : nullptr);
  if (source == this) source = nullptr;
  if (source != nullptr) {
    // The fit comes before the copy: it merges defaults into settings_, and the copy then
    // overwrites them. The other way round, the copied ranges would be changed by the merge.
    FitModelRect(source->GetVisibleRect(), true, false);
    CopyFrom(*source);
    // Panes of one frame also share modes and observers. A view in a new frame takes neither.
    if (first != nullptr) {
      pointMode_ = first->pointMode_;
      contourMode_ = first->contourMode_;
      observer = first->observer;
      contourObserver = first->contourObserver;
    } else if (HsFieldFrame* from = source->GetFieldFrame(); from != nullptr && frame != nullptr && from != frame) {
      // A new window opens the side panes that its source's frame shows.
      for (int pane : {0, 1})
        if (from->SidePane(pane) != nullptr) frame->CreateSidePane(pane);
    }
  } else {
    ZoomToExtents();
    // Set after the zoom, since FitModelRect() clears the flag. It makes resizeEvent() fit the
    // model again.
    atExtents_ = true;
    MergeVisibleDefaults(false);
    if (frame != nullptr && (settings_.displayFlags & HsLayers::kColourMap)) frame->CreateSidePane(1);
  }
  if (frame != nullptr) {
    // Done after the settings are settled, because the component button shows what settings_ now
    // holds.
    frame->FillValueCombo();
    if (eddy != nullptr) frame->SetComponentButtonImage(ComponentCommandId(GetDisplayedComponent()));
  }
  acceptRanges_ = false;
}

// Takes over what the picture shows, but not the zoom, the modes or the observers. It marks the
// view for repaint without painting, so several changes can be gathered.
void HsFieldView::CopyFrom(const HsFieldView& other) {
  settings_ = other.settings_;
  contour_.CopyFrom(other.contour_);
  SetMonochrome(other.IsMonochrome());
  Invalidate();
}

void HsFieldView::FitModelRect(const ModelRect& rect, bool invalidate, bool notify) {
  atExtents_ = false;  // the zoom commands that show the extents set it again
  CFloatView::FitModelRect(rect, invalidate, notify);
  // Without a positive scale the division below has no useful result; the steps and tolerances
  // keep their former values.
  if (Scale() <= 0) return;
  // 1 / Scale() is the model length of one logical unit, rounded to a handy number as the snap
  // step. The pick tolerance is two steps: 0.01 for a step of 0.005. Zooming in therefore makes
  // both finer.
  const double step = NiceNumber(static_cast<float>(1 / Scale()));
  snap_ = {0, 0, step, step};
  tolerance_ = 2 * step;
  // The contour keeps its own copy of the tolerance, which has to follow the view's.
  contour_.pickTolerance = tolerance_;
  if (Eddy() != nullptr || Stress() != nullptr) {
    // The new visible part gives new defaults; the colour count is kept, and the ranges change
    // just while acceptRanges_ is on.
    MergeVisibleDefaults(true);
    Notify(0);
  }
  if (Animating()) {
    StopAnimation();
  }
}

void HsFieldView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  (void)sender;
  HsFieldFrame* frame = GetFieldFrame();
  // A hint travels in two passes, and the field views have done their work in the first. Here it
  // is just handed to the observer, by one view per frame so that the panes do not act several
  // times.
  if (HsHints::Pass(hint) == HsHints::kSecondPass) {
    // The side panes act on the second pass: the main view hands it on once.
    if (frame == nullptr || frame->MainView() == this) Notify(hint);
    return;
  }
  const long code = HsHints::Code(hint);
  auto* eddy = Eddy();
  auto* stress = Stress();
  switch (code) {
    // The view that edits the contour repaints its panes itself, so the field views ignore these
    // hints and do not pass them on either.
    case HsHints::kContour:
    case HsHints::kSelection: return;
    case HsHints::kCoordinates: {
      // The components changed: the defaults again (the ranges only while new ranges are
      // accepted).
      MergeVisibleDefaults(false);
      // The codes mean different quantities in the two kinds of results, hence two lists: 9
      // repaints stress results but not harmonic ones, 14 the reverse. Other quantities look the
      // same afterwards and save the repaint.
      const int q = settings_.colourQuantity;
      const bool polarDependent =
          eddy != nullptr ? (q == 3 || q == 4 || q == 6 || q == 7 || q == 14 || q == 15 || q == 17 || q == 18)
                          : ((q >= 9 && q <= 13) || (q >= 15 && q <= 17));
      if ((settings_.displayFlags & HsLayers::kColourMap) && polarDependent) RefreshNow();
      break;
    }
    case HsHints::kLengthUnit: {
      const double* factor = object.As<double>();
      // Without a factor the lengths stay as they are.
      const double c = factor != nullptr ? *factor : 1.0;
      snap_.originX *= c, snap_.originY *= c, snap_.stepX *= c, snap_.stepY *= c;
      // Off before the fit, whose merge would otherwise replace the colour ranges.
      acceptRanges_ = false;
      const ModelRect v = GetVisibleRect();
      // The same part of the model in the new unit: with a factor of 1000, a view from 0 to 0.2
      // becomes 0 to 200.
      FitModelRect({static_cast<float>(v.left * c), static_cast<float>(v.bottom * c), static_cast<float>(v.right * c),
                    static_cast<float>(v.top * c)},
                   true, false);
      contour_.Scale(c);
      // The drawing scales multiply lengths, so they shrink by the factor by which the lengths
      // grow, and the picture stays the same. Hence the test for zero before dividing.
      if (stress != nullptr && c != 0) {
        if (!settings_.vectorScale.empty()) settings_.vectorScale[0] = static_cast<float>(settings_.vectorScale[0] / c);
        settings_.deformationScale = static_cast<float>(settings_.deformationScale / c);
        // The limits of these three quantities are multiplied by the factor, as lengths are; the
        // size test covers a shorter range table.
        for (std::size_t q : {0u, 12u, 13u})
          if (q < settings_.range.size())
            for (float& x : settings_.range[q]) x = static_cast<float>(x * c);
      }
      RefreshNow();
      break;
    }
    // This case and the next return after their own Notify(), so the one at the end does not tell
    // the observer twice.
    case HsHints::kTime:
      if (frame != nullptr && stress != nullptr) frame->ShowTime(stress->GetTime());
      Notify(hint);
      // An animation changes the time itself. RefreshNow() would stop it at its first step, so a
      // running animation is left to do its own painting.
      if (!Animating()) RefreshNow();
      return;
    case HsHints::kPhase:
      // Stress results have no phase: the hint is dropped without telling the observer.
      if (eddy != nullptr) {
        if (frame != nullptr) frame->ShowPhase(eddy->GetPhase());
        Notify(hint);
        if (!Animating()) RefreshNow();
      }
      return;
    case HsHints::kComponent: {
      // The hint may name one view. The others then just pass it on and keep their picture.
      const HsFieldView* target = object.As<HsFieldView>();
      if (eddy != nullptr && (settings_.displayFlags & HsLayers::kColourMap) && (target == nullptr || target == this))
        RefreshNow();
      break;
    }
    case HsHints::kTemperatureUnit:
      // The old limits are in the old unit, so new ranges are accepted for this one merge and the
      // flag goes off again afterwards.
      acceptRanges_ = true;
      MergeVisibleDefaults(false);
      RefreshNow();
      acceptRanges_ = false;
      break;
    // Any other code, 0 included, counts as a general change: the observer hears it and the
    // picture is painted anew.
    default:
      Notify(hint);
      StopAnimation();
      RefreshNow();
      return;
  }
  Notify(hint);
}

// Leaves the results at the value where the animation stood: one stopped at phase 135 leaves the
// document at 135. Does nothing when none is running, so it may be called freely.
void HsFieldView::StopAnimation() {
  if (animation_ == nullptr) return;
  // The value is read before the animation is destroyed, and the animation is gone before the hint
  // goes out. The handler then sees Animating() as false and repaints; otherwise it would leave
  // the picture to an animation about to vanish.
  const double value = animation_->CurrentValue();
  animation_.reset();
  if (auto* eddy = Eddy()) {
    eddy->SetPhase(value);
    eddy->UpdateAllViews(nullptr, HsHints::kPhase);
  } else if (auto* stress = Stress()) {
    stress->SelectTime(static_cast<float>(value));
  }
}

// ---------------------------------------------------------------------------------------------
// Modes and contour

std::vector<HsFieldView*> HsFieldView::Panes() {
  // The views that share the contour and the modes. If the frame's list does not hold this view,
  // just the view itself is returned, so an edit reaches it in any case.
  if (HsFieldFrame* frame = GetFieldFrame()) {
    std::vector<HsFieldView*> v = frame->Views();
    if (std::find(v.begin(), v.end(), this) != v.end()) return v;
  }
  return {this};
}

void HsFieldView::TogglePointMode() {
  // Taken from this view before the loop, which changes pointMode_ of this view too; all panes
  // thus get the same state.
  const bool on = !pointMode_;
  for (HsFieldView* v : Panes()) {
    v->pointMode_ = on;
    if (on) v->contourMode_ = false;
  }
  HsFieldFrame* frame = GetFieldFrame();
  if (frame == nullptr) return;
  // The pane is made first, so that a Values window created by it can already hear the call below.
  if (on) frame->CreateSidePane(0);
  if (frame->onPointMode) frame->onPointMode(on);
}

void HsFieldView::ToggleContourMode() {
  // A pending zoom mode is left first, with the contour mode it had put aside.
  for (HsFieldView* v : Panes())
    if (v->zoomMode_) {
      // The mode set aside by the zoom counts as the present one. Contour mode on, then zoom, then
      // this command: the loop brings contour mode back, the toggle below reads it as on, and the
      // command ends it.
      v->zoomMode_ = false;
      v->contourMode_ = v->contourMode_ || v->savedContourMode_;
      v->savedContourMode_ = false;
    }
  const bool on = !contourMode_;
  // Values-point mode ends; the Values window keeps the values it shows.
  for (HsFieldView* v : Panes()) {
    v->contourMode_ = on;
    if (on) v->pointMode_ = false;
  }
}

// The frame's box holds degrees, the contour code takes radians: 90 becomes about 1.571. Without a
// frame the angle is 0, a straight part.
double HsFieldView::GetArcAngle() const {
  const HsFieldFrame* frame = GetFieldFrame();
  return frame != nullptr ? frame->ArcAngle() * std::numbers::pi / 180 : 0.0;
}

values::ContourModel HsFieldView::ContourModelOf() const {
  // Stays null without open results. The returned model then has a null mesh, which the callers
  // test before they use it.
  const kv::post::hs::ResultsModel* model = nullptr;
  if (const auto* e = Eddy()) model = &e->Model();
  if (const auto* s = Stress()) model = &s->Model();
  values::ContourModel m;
  if (model == nullptr) return m;
  m.mesh = &model->Mesh();
  m.outerBlock = model->OuterBlock();
  m.unitsPerMetre = model->Factor();
  m.wholeBlocks = true;
  // Captures the bare pointer to the document's results, so the contour model must not outlive
  // them; the callers build a fresh one for each operation.
  m.vertex = [model](int v) {
    return values::Vec2f{model->VertexX(static_cast<std::size_t>(v)), model->VertexY(static_cast<std::size_t>(v))};
  };
  return m;
}

// The common end of every contour edit. All panes are marked for repaint but just this one is
// painted at once; the observer and the tool bar follow when the contour is complete.
void HsFieldView::RefreshAfterContourChange() {
  StopAnimation();
  for (HsFieldView* v : Panes()) {
    v->Invalidate();
    // The pane is given as the sender. Field views ignore this hint, so it serves the document's
    // other views.
    if (kv::doc::Document* doc = v->GetDocument()) doc->UpdateAllViews(v, HsHints::kContour);
  }
  RenderNow();
  if (contourObserver) contourObserver(*this);
  if (HsFieldFrame* frame = GetFieldFrame()) frame->OnIdleUpdateCmdUI();
}

void HsFieldView::AddContourBlock(int block) {
  const values::ContourModel model = ContourModelOf();
  if (model.mesh == nullptr) return;
  for (HsFieldView* v : Panes()) {
    values::Contour& c = v->contour_;
    // A branch of negative area is turned round before the region joins it.
    if (c.BranchCount() == 1 && c.Branches().front().area < 0) values::Contour::Reverse(c.Branches().front());
    // Toggling means that picking a block already in the region takes it out again.
    c.ToggleBlock(block, model);
    c.Recalc();
    c.stepCode = values::Contour::kStepBlock;
    // Remembered for UndoContourStep(), which toggles the same block once more.
    v->lastBlock_ = block;
  }
  RefreshAfterContourChange();
}

void HsFieldView::AddContourObject(int edge) {
  const values::ContourModel model = ContourModelOf();
  // The edge number is checked here because the loop below indexes the mesh with it.
  if (model.mesh == nullptr || edge < 0 || static_cast<std::size_t>(edge) >= model.mesh->edges.size()) return;
  bool changed = false;
  for (HsFieldView* v : Panes()) {
    values::Contour& c = v->contour_;
    // Branches().back() needs at least one branch. If the edge then does not fit, the new branch
    // stays empty and the second loop removes it.
    if (c.BranchCount() == 0) c.AddBranch();
    values::Branch& b = c.Branches().back();
    if (c.PassesThrough(b, edge, model) || !c.CanAppendEdge(b, edge, model)) continue;
    c.AppendEdgeChain(b, edge, model);
    c.Recalc();
    c.stepCode = values::Contour::kStepEdges;
    changed = true;
  }
  // A branch started for a chain that did not fit goes again.
  for (HsFieldView* v : Panes())
    if (v->contour_.BranchCount() > 0 && v->contour_.Branches().back().parts.empty())
      v->contour_.RemoveBranch(v->contour_.BranchCount() - 1);
  // A refused edge causes no repaint and no notice to the observers.
  if (changed) RefreshAfterContourChange();
}

void HsFieldView::AddContourEdgeLine(int edge) {
  const values::ContourModel model = ContourModelOf();
  if (model.mesh == nullptr || edge < 0 || static_cast<std::size_t>(edge) >= model.mesh->edges.size()) return;
  // Tested on this view's contour and then applied to all panes, which relies on their contours
  // being alike.
  if (contour_.BranchCount() > 0) {
    values::Branch& b = contour_.Branches().back();
    if (contour_.PassesThrough(b, edge, model) || !contour_.CanAppendEdge(b, edge, model)) return;
  }
  const kv::post::MeshEdge& e = model.mesh->edges[static_cast<std::size_t>(edge)];
  const values::Vec2f v0 = model.vertex(e.vertex[0]), v1 = model.vertex(e.vertex[1]);
  // The part continues from the contour's last point when it ends at the edge's first vertex.
  const values::Branch* last = contour_.BranchCount() > 0 ? &contour_.Branches().back() : nullptr;
  // An exact comparison works here when the last part ended at this vertex, since both points then
  // come from the same stored coordinates. In any other case, an empty contour included, the edge
  // is taken from its second vertex to its first.
  const bool forward = last != nullptr && !last->parts.empty() && !last->Closed() && last->parts.back().end.x == v0.x &&
                       last->parts.back().end.y == v0.y;
  const values::Vec2f from = forward ? v0 : v1, to = forward ? v1 : v0;
  double angle = 0;
  if (!e.IsStraight()) {
    // The centre is in the mesh's units and the vertices are already converted, so it is scaled to
    // match them.
    const double cx = e.cx * model.unitsPerMetre, cy = e.cy * model.unitsPerMetre;
    const double ax = from.x - cx, ay = from.y - cy, bx = to.x - cx, by = to.y - cy;
    // The signed angle from the cross and the dot product: from (1, 0) to (0, 1) about the origin
    // they are 1 and 0, which gives +pi/2, counter-clockwise. The result lies within half a turn
    // either way.
    angle = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
  }
  AddContourLine(from, to, angle);
}

void HsFieldView::AddContourLine(values::Vec2f start, values::Vec2f end, double arcAngle) {
  for (HsFieldView* v : Panes()) {
    values::Contour& c = v->contour_;
    // A closed branch takes no more parts, so the next line starts a new one.
    values::Branch& b = c.BranchCount() == 0 || c.Branches().back().Closed() ? c.AddBranch() : c.Branches().back();
    c.AddPart(b, start, {}, end, {}, arcAngle);
    c.Recalc();
    c.stepCode = values::Contour::kStepDrawn;
    // The end met the start: the contour is complete and drawing ends in this pane.
    if (c.Branches().back().Closed()) v->contourMode_ = false;
  }
  RefreshAfterContourChange();
}

void HsFieldView::AddContourArc(double arcAngle) {
  // Needs exactly one open branch with parts; OnUpdateCommand() enables the command on the same
  // terms.
  if (contour_.BranchCount() != 1 || contour_.Branches().front().parts.empty() || contour_.Branches().front().Closed()) return;
  const values::Branch& b = contour_.Branches().front();
  // Joins the last end to the first start. Both points are passed by value, so appending to the
  // very branch they come from does not disturb them.
  AddContourLine(b.parts.back().end, b.parts.front().start, arcAngle);
  for (HsFieldView* v : Panes()) {
    v->contourMode_ = false;
    // AddContourLine() has just marked the step as drawn. This marks it as a closing step, which
    // the undo item names differently.
    v->contour_.stepCode = values::Contour::kStepClosed;
  }
}

void HsFieldView::ClearContour() {
  // A locked contour is in use by someone who called LockContour(), so it must not be emptied.
  if (contour_.IsLocked()) return;
  for (HsFieldView* v : Panes()) v->contour_.Clear();
  RefreshAfterContourChange();
}

namespace {
/// The step an undo takes back after a reverse or an undo: the kind of the last part of a
/// single branch with parts.
int StepOfLastPart(const values::Contour& c) {
  // With several branches or none, there is no single last part to take back.
  if (c.BranchCount() != 1 || c.Branches().front().parts.empty()) return values::Contour::kStepNone;
  return c.Branches().front().parts.back().IsDrawn() ? values::Contour::kStepDrawn : values::Contour::kStepEdges;
}
}  // namespace

void HsFieldView::ReverseContour() {
  // Reversing is defined for a single branch. The count is tested here and the first branch of
  // each pane is turned, so the panes have to agree.
  if (contour_.BranchCount() != 1) return;
  for (HsFieldView* v : Panes()) {
    values::Contour::Reverse(v->contour_.Branches().front());
    v->contour_.Recalc();
    v->contour_.stepCode = StepOfLastPart(v->contour_);
  }
  RefreshAfterContourChange();
}

void HsFieldView::ReplaceContour(const values::Contour& contour) {
  // A locked contour keeps at least its first part.
  if (contour_.IsLocked() && contour.TotalPartCount() == 0) return;
  for (HsFieldView* v : Panes()) {
    // The locks held on the contour stay with it.
    const int locks = v->contour_.LockCount();
    // The assignment may bring the lock count of the other contour. The two loops set it back:
    // with 2 locks held and 0 coming in, Lock() runs twice.
    v->contour_ = contour;
    while (v->contour_.LockCount() > locks) v->contour_.Unlock();
    while (v->contour_.LockCount() < locks) v->contour_.Lock();
    if (contour.BranchCount() > 0 && contour.Branches().back().Closed()) v->contourMode_ = false;
  }
  RefreshAfterContourChange();
}

void HsFieldView::UndoContourStep() {
  bool changed = false;
  for (HsFieldView* v : Panes()) {
    values::Contour& c = v->contour_;
    // The step kind decides how to go back: parts are removed from the end, a block is toggled
    // again.
    const int step = c.stepCode;
    if (step == values::Contour::kStepDrawn || step == values::Contour::kStepEdges || step == values::Contour::kStepClosed) {
      // A locked contour keeps its first part, as in ReplaceContour(), because its holder relies
      // on having one.
      if (c.BranchCount() == 0 || (c.IsLocked() && c.Branches().front().parts.size() <= 1)) continue;
      c.RemoveLastStep(0);
      c.Recalc();
      // Names the new last part, so repeated undo can walk back through a single branch.
      c.stepCode = StepOfLastPart(c);
      changed = true;
    } else if (step == values::Contour::kStepBlock) {
      const values::ContourModel model = ContourModelOf();
      // The same turn as in AddContourBlock(), so the toggle meets a branch of positive area here
      // too.
      if (c.BranchCount() == 1 && c.Branches().front().area < 0) values::Contour::Reverse(c.Branches().front());
      // Toggling the block again takes it out (or back in).
      if (model.mesh != nullptr && v->lastBlock_ >= 0) c.ToggleBlock(v->lastBlock_, model);
      c.Recalc();
      // One block is remembered, so a block step can be undone once and not further.
      c.stepCode = values::Contour::kStepNone;
      changed = true;
    } else {
      c.stepCode = values::Contour::kStepNone;
    }
  }
  if (changed) RefreshAfterContourChange();
}

// Takes two locks: one keeps the frame open, the other keeps the contour from being emptied. Each
// call needs one UnlockContour() on the same view.
void HsFieldView::LockContour() {
  if (HsFieldFrame* frame = GetFieldFrame()) ++frame->CloseLock();
  contour_.Lock();
}

bool HsFieldView::UnlockContour() {
  // The test keeps the frame's count from going below zero when an unlock has no matching lock.
  if (HsFieldFrame* frame = GetFieldFrame(); frame != nullptr && frame->CloseLock() > 0) --frame->CloseLock();
  return contour_.Unlock();
}

int HsFieldView::BlockCount() const {
  if (const auto* e = Eddy()) return static_cast<int>(e->Model().Mesh().blocks.size());
  if (const auto* s = Stress()) return static_cast<int>(s->Model().Mesh().blocks.size());
  return 0;
}

// The block's index, or -1 when no results are open.
int HsFieldView::BlockAt(float x, float y) const {
  if (const auto* e = Eddy()) return e->Model().FindBlockAt(x, y);
  if (const auto* s = Stress()) return s->Model().FindBlockAt(x, y);
  return -1;
}

void HsFieldView::ContourClick(ModelPoint at) {
  const kv::post::hs::ResultsModel* model = nullptr;
  if (const auto* e = Eddy()) model = &e->Model();
  if (const auto* s = Stress()) model = &s->Model();
  if (model == nullptr) return;
  // The state decides what a click may add: state 1 takes an edge or a block, 2 just edges, 4 just
  // blocks, and any other ignores the click.
  const int state = contour_.GetState();
  // Edges are sought within twice the tolerance, that is four snap steps: 0.02 for a step of
  // 0.005.
  const int edge = model->FindNearestEdge(at.x, at.y, 2 * tolerance_);
  if (edge < 0 || (state != 1 && state != 2)) {
    const int block = model->FindBlockAt(at.x, at.y);
    if (block >= 0 && (state == 1 || state == 4)) AddContourBlock(block);
    return;
  }
  // An edge beside a block in use carries edge parts; another one a drawn part.
  if (model->EdgeMark(static_cast<std::size_t>(edge)) & 0x1) AddContourObject(edge);
  else AddContourEdgeLine(edge);
}

void HsFieldView::ContourDrag(ModelPoint from, ModelPoint to) {
  const kv::post::hs::ResultsModel* model = nullptr;
  if (const auto* e = Eddy()) model = &e->Model();
  if (const auto* s = Stress()) model = &s->Model();
  if (model == nullptr) return;
  // The start: the end of an open branch, else the press point snapped to a model vertex.
  values::Vec2f start{from.x, from.y};
  const int state = contour_.GetState();
  // The new part has to continue an open branch, so the press point is then of no account.
  if ((state == 2 || state == 3) && !contour_.Branches().back().parts.empty()) {
    start = contour_.Branches().back().parts.back().end;
  } else if (const int n = model->FindNearestNode(from.x, from.y, tolerance_); n >= 0) {
    start = {model->VertexX(static_cast<std::size_t>(n)), model->VertexY(static_cast<std::size_t>(n))};
  }
  values::Vec2f end{to.x, to.y};
  // A drag shorter than the tolerance is dropped before snapping. The second test below catches a
  // longer one whose end snapped back to the start's vertex; both would give a part without
  // length.
  if (std::hypot(end.x - start.x, end.y - start.y) < tolerance_) return;
  if (const int n = model->FindNearestNode(to.x, to.y, tolerance_); n >= 0)
    end = {model->VertexX(static_cast<std::size_t>(n)), model->VertexY(static_cast<std::size_t>(n))};
  if (std::hypot(end.x - start.x, end.y - start.y) <= tolerance_) return;
  AddContourLine(start, end, GetArcAngle());
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

void HsFieldView::DrawBand(bool show) {
  // The band is drawn with exclusive-or, so drawing it a second time erases it. This test keeps
  // the two in pairs; between them the drag points, the mode and the arc angle must not change, or
  // traces stay on the picture.
  if (show == bandShown_) return;
  bandShown_ = show;
  gfx::DC& dc = GetDC();
  const int h = ClientSize().height();
  const gfx::Point a{dragStart_.x(), h - 1 - dragStart_.y()}, b{dragEnd_.x(), h - 1 - dragEnd_.y()};
  const gfx::Rop2 oldRop = dc.SetROP2(gfx::Rop2::XorPen);
  const gfx::Pen oldPen = dc.SelectPen({gfx::Pen::Solid, 0, gfx::RGB(255, 255, 255)});
  // A contour part is shown as the line or arc it will become, any other drag as a rectangle.
  if (contourMode_) {
    const gfx::Point ends[2] = {a, b};
    DrawRubberEdge(dc, ends, GetArcAngle(), gfx::Rop2::XorPen);
  } else {
    const gfx::Point box[5] = {a, {b.x, a.y}, b, {a.x, b.y}, a};
    dc.Polyline(box);
  }
  dc.SelectPen(oldPen);
  dc.SetROP2(oldRop);
  viewport()->update();
}

void HsFieldView::PickAt(float x, float y) {
  // The point on the snap grid.
  const double sx = snap_.originX + std::round((x - snap_.originX) / snap_.stepX) * snap_.stepX;
  const double sy = snap_.originY + std::round((y - snap_.originY) / snap_.stepY) * snap_.stepY;
  char text[256];
  std::snprintf(text, sizeof text, "%g, %g", sx, sy);
  status_ = text;
  if (const auto* eddy = Eddy()) {
    int block = -1;
    const DavuZaduzEddy::LocalValues v = eddy->EvaluateAtPoint(sx, sy, &block);
    const int code = settings_.colourQuantity;
    // The block stays below zero when the point lies in none, and the code is used as an index. If
    // either fails, the status shows the coordinates alone.
    if (block >= 0 && code >= 0 && code < kHarmonicCodes) {
      // The name and unit belong to the quantity without its component, while the value is read
      // with the full code.
      const int q = DavuZaduzEddy::SplitQuantityCode(code, eddy->Kind()).first;
      std::snprintf(text, sizeof text, ": %s = %.6g %s", DavuZaduzEddy::GetQuantityName(*eddy, q).c_str(),
                    v[static_cast<std::size_t>(code)], DavuZaduzEddy::GetQuantityUnit(*eddy, q).c_str());
      status_ += text;
    }
  } else if (const auto* stress = Stress()) {
    int block = -1;
    const DavuZaduzStress::LocalValues v = stress->EvaluateAtPoint(sx, sy, &block);
    const int q = settings_.colourQuantity;
    if (block >= 0 && q >= 0 && q < kStressCodes) {
      std::snprintf(text, sizeof text, ": %s = %.6g %s", stress->QuantityName(q).c_str(), v[static_cast<std::size_t>(q)],
                    stress->QuantityUnit(q).c_str());
      status_ += text;
    }
  }
  PickRecords().RecordClick(sx, sy, 0, &snap_, nullptr);
  if (HsFieldFrame* frame = GetFieldFrame()) {
    frame->SetStatusText(QString::fromStdString(status_));
    // Passes the snapped point on to the Values window, so its values belong to the coordinates in
    // the status line.
    frame->OnValuesPoint(sx, sy);
  }
}

void HsFieldView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
    const ModelPoint m = ToModel(event->pos());
    // Kept unsnapped; PickAt() does the snapping and block searches use the exact point.
    lastClick_ = m;
  }
  // A right press in the middle of a drag opens no menu, which would take the mouse away from the
  // band; it goes to the base class instead.
  if (event->button() == Qt::RightButton && !dragging_) {
    // Recorded before the menu opens, so that a command chosen from it can refer to this point.
    PickRecords().RecordClick(lastClick_.x, lastClick_.y, 0, &snap_, nullptr);
    kv::gui::PopupMenu menu(175, this, "Field");
    if (menu.Loaded()) menu.Track(event->globalPos());
    return;
  }
  if (event->button() != Qt::LeftButton) {
    CFloatView::mousePressEvent(event);
    return;
  }
  // A pending zoom goes before values-point mode: the press then starts a zoom band.
  if (pointMode_ && !zoomMode_) {
    PickAt(lastClick_.x, lastClick_.y);
    return;
  }
  // In contour mode Ctrl picks the block under the point into the contour's region (or takes
  // it out again), whatever edge lies near.
  if (contourMode_ && !zoomMode_ && (event->modifiers() & Qt::ControlModifier)) {
    // Outside all blocks nothing is added, and no drag begins either.
    if (const int block = BlockAt(lastClick_.x, lastClick_.y); block >= 0) AddContourBlock(block);
    return;
  }
  // Zoom band, contour part or a plain band.
  dragging_ = true;
  dragStart_ = dragEnd_ = event->pos();
  if (contourMode_ && !zoomMode_) {
    // The part starts at the end of an open branch.
    const int state = contour_.GetState();
    if ((state == 2 || state == 3) && !contour_.Branches().back().parts.empty()) {
      const values::Vec2f e = contour_.Branches().back().parts.back().end;
      // The release measures from this point, not from the press. Releasing within 2 pixels of the
      // branch's end is a click there; a press and release elsewhere, even without moving, draws a
      // part from the end to that point.
      dragStart_ = PixelOf(e.x, e.y);
    }
  }
}

namespace {

/// A magnifier: a lens ring with a handle to the lower right, its hot spot at the lens' centre.
const QCursor& ZoomCursor() {
  // Built at first use and then kept, since a pixmap can be made only once the GUI application
  // exists.
  static const QCursor cursor = [] {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The wider white pass lies under the black one and leaves a light rim, so the cursor shows on
    // dark and light colours.
    for (const auto& [colour, width] : {std::pair{Qt::white, 4}, std::pair{Qt::black, 2}}) {
      painter.setPen(QPen(colour, width));
      painter.drawEllipse(QPointF(11, 11), 8, 8);
      painter.setPen(QPen(colour, width + 2));
      painter.drawLine(QPointF(17, 17), QPointF(28, 28));
    }
    return QCursor(pixmap, 11, 11);
  }();
  return cursor;
}

}  // namespace

void HsFieldView::UpdateModeCursor() {
  if (contourMode_) viewport()->setCursor(Qt::CrossCursor);
  else if (zoomMode_) viewport()->setCursor(ZoomCursor());
  else if (pointMode_) viewport()->setCursor(Qt::PointingHandCursor);
  else viewport()->unsetCursor();
}

void HsFieldView::mouseMoveEvent(QMouseEvent* event) {
  // The cursor follows the mode when the mouse moves, so a mode switched by a command shows with
  // the next movement.
  UpdateModeCursor();
  const ModelPoint m = ToModel(event->pos());
  if (dragging_) {
    // The old band is erased with the old end point before that changes, as exclusive-or requires.
    DrawBand(false);
    dragEnd_ = event->pos();
    DrawBand(true);
  }
  const double sx = snap_.originX + std::round((m.x - snap_.originX) / snap_.stepX) * snap_.stepX;
  const double sy = snap_.originY + std::round((m.y - snap_.originY) / snap_.stepY) * snap_.stepY;
  PickRecords().RecordCursor(sx, sy, 0, &snap_, nullptr);
  // In values-point mode the status line keeps the picked value instead of following the mouse.
  if (HsFieldFrame* frame = GetFieldFrame(); frame != nullptr && !pointMode_) {
    char text[96];
    std::snprintf(text, sizeof text, "%g, %g", sx, sy);
    frame->SetStatusText(QString::fromLatin1(text));
  }
  CFloatView::mouseMoveEvent(event);
}

void HsFieldView::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) {
    CFloatView::mouseReleaseEvent(event);
    return;
  }
  // Erased first, while dragEnd_ still holds the point the band was drawn with.
  DrawBand(false);
  dragging_ = false;
  dragEnd_ = event->pos();
  const int h = ClientSize().height();
  // Up to 2 pixels of movement in each direction still count as a click.
  const bool click = std::abs(dragEnd_.x() - dragStart_.x()) <= 2 && std::abs(dragEnd_.y() - dragStart_.y()) <= 2;
  if (zoomMode_) {
    const int left = std::min(dragStart_.x(), dragEnd_.x()), right = std::max(dragStart_.x(), dragEnd_.x());
    // Rows become logical y: with a height of 400, a band from row 100 to row 300 has lower 99 and
    // upper 299.
    const int lower = h - 1 - std::max(dragStart_.y(), dragEnd_.y()), upper = h - 1 - std::min(dragStart_.y(), dragEnd_.y());
    // A click passes a rectangle without size, the same form kZoomCentre uses for a single point.
    OnZoom(HC::kZoomIn, click ? gfx::Rect{left, lower, left, lower} : gfx::Rect{left, lower, right, upper});
    atExtents_ = false;
    RefreshNow();
    return;
  }
  // In state 4 a drag acts as a click at its press point, so no drawn part is added to that
  // contour.
  const ModelPoint a = ToModel(dragStart_), b = ToModel(dragEnd_);
  if (contourMode_) {
    // A click searches at the release point: beside the contour's last vertex it says which
    // edge there continues the contour.
    if (click) ContourClick(b);
    else if (contour_.GetState() == 4) ContourClick(a);
    else ContourDrag(a, b);
    return;
  }
  // No mode: the band goes to the pick state.
  const int left = std::min(dragStart_.x(), dragEnd_.x()), right = std::max(dragStart_.x(), dragEnd_.x());
  const int lower = h - 1 - std::max(dragStart_.y(), dragEnd_.y()), upper = h - 1 - std::min(dragStart_.y(), dragEnd_.y());
  OnTrackRect({left, lower, right, upper}, 0, &snap_, nullptr);
}

void HsFieldView::keyPressEvent(QKeyEvent* event) {
  // The zoom command toggles, so Escape ends the mode and brings back the contour mode it had set
  // aside.
  if (event->key() == Qt::Key_Escape && zoomMode_) {
    OnZoomCommand(HC::kZoomIn);
    return;
  }
  CFloatView::keyPressEvent(event);
}

void HsFieldView::resizeEvent(QResizeEvent* event) {
  StopAnimation();
  // Read before the base class runs, since a fit during the resize clears the flag.
  const bool fit = atExtents_;
  CFloatView::resizeEvent(event);
  if (fit && (Eddy() != nullptr || Stress() != nullptr)) {
    ZoomToExtents();
    atExtents_ = true;
  }
}

// ---------------------------------------------------------------------------------------------
// Commands

void HsFieldView::OnZoomCommand(kv::doc::CommandId id) {
  // Each zoom merges new defaults. With the flag off the colour ranges stay, and colours keep
  // their meaning from one zoom to the next.
  acceptRanges_ = false;
  switch (id) {
    case HC::kZoomIn:
      zoomMode_ = !zoomMode_;
      if (zoomMode_) {
        // Contour mode is set aside while the zoom band is awaited and comes back with the second
        // use of the command.
        savedContourMode_ = contourMode_;
        contourMode_ = false;
      } else {
        contourMode_ = savedContourMode_;
      }
      break;
    case HC::kZoomBack:
      zoomMode_ = false;
      contourMode_ = contourMode_ || savedContourMode_;
      OnZoom(HC::kZoomBack, {});
      atExtents_ = false;
      RefreshNow();
      break;
    case HC::kZoomExtents:
      contourMode_ = contourMode_ || savedContourMode_;
      zoomMode_ = false;
      ZoomToExtents();
      atExtents_ = true;
      RefreshNow();
      break;
    case HC::kZoomCentre: {
      const gfx::Rect r = ModelToDeviceRect(GetVisibleRect());
      // The edges may come in either order. For 0 to 399, x gives 200 and y gives 199; the point
      // goes to OnZoom() as an empty rectangle.
      const int cx = (std::min(r.left, r.right) + std::max(r.left, r.right) + 1) / 2;
      const int cy = (std::min(r.top, r.bottom) + std::max(r.top, r.bottom) - 1) / 2;
      OnZoom(HC::kZoomIn, gfx::Rect{cx, cy, cx, cy});
      atExtents_ = false;
      RefreshNow();
      break;
    }
    default: break;
  }
  // The other commands have used the saved mode already. After kZoomIn it is still needed to leave
  // the mode again.
  if (id != HC::kZoomIn) savedContourMode_ = false;
}

void HsFieldView::OnUpdateZoom(kv::doc::CmdUI* ui) { ui->SetCheck(zoomMode_ ? 1 : 0); }

void HsFieldView::OnShowFieldWindow() {
  if (HsFieldFrame* frame = GetFieldFrame()) frame->ActivateFrame();
}

// ---------------------------------------------------------------------------------------------
// Printing

namespace {
HsFieldView::LegendPrinter& LegendPrinterSlot() {
  static HsFieldView::LegendPrinter printer;
  return printer;
}
}  // namespace

HsFieldView::LegendPrinter HsFieldView::SetLegendPrinter(LegendPrinter printer) {
  // The former printer is moved out before the slot is filled and goes back to the caller for
  // restoring.
  LegendPrinter previous = std::move(LegendPrinterSlot());
  LegendPrinterSlot() = std::move(printer);
  return previous;
}

// The width an exported picture adds for the legend: that of the visible legend pane, or 0 when
// there is no pane, no colour map or no legend printer.
int HsFieldView::ExportSideWidth() const {
  const HsFieldFrame* frame = GetFieldFrame();
  const QWidget* pane = frame != nullptr ? frame->SidePane(1) : nullptr;
  if (pane == nullptr || !pane->isVisible() || !(settings_.displayFlags & HsLayers::kColourMap) || !LegendPrinterSlot())
    return 0;
  return pane->width();
}

void HsFieldView::DrawExportSide(gfx::DC& dc, const gfx::Rect& area) {
  if (LegendPrinterSlot()) LegendPrinterSlot()(*this, dc, area);
}

void HsFieldView::OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) {
  const HsFieldFrame* frame = GetFieldFrame();
  // Printing asks that the legend pane exists, not that it is visible, unlike ExportSideWidth().
  const bool legend = (settings_.displayFlags & HsLayers::kColourMap) && LegendPrinterSlot() &&
                      frame != nullptr && frame->SidePane(1) != nullptr;
  if (!legend) {
    CFloatView::OnPrint(dc, info);
    return;
  }
  const gfx::Rect page = info.rectDraw;
  // A fifth of the page but at least 60: 800 of a page 4000 wide, 60 of one 200 wide.
  const int legendWidth = std::max(60, page.Width() / 5);
  // A copy, so that narrowing the picture does not change the caller's page rectangle.
  kv::gui::PrintInfo picture = info;
  picture.rectDraw.right = page.right - legendWidth;
  // The picture sets its own mapping; saving and restoring around it gives the legend the page's
  // state back.
  dc.SaveDC();
  CFloatView::OnPrint(dc, picture);
  dc.RestoreDC(-1);
  dc.SaveDC();
  // Text mode with both origins at zero lets the legend be placed in the page's device units.
  dc.SetMapMode(gfx::MapMode::Text);
  dc.SetViewportOrg({0, 0});
  dc.SetWindowOrg({0, 0});
  LegendPrinterSlot()(*this, dc, {page.right - legendWidth, page.top, page.right, page.bottom});
  dc.RestoreDC(-1);
  // The base class worked on the copy, so its answer on further pages has to be carried back to
  // the caller.
  info.continuePrinting = picture.continuePrinting;
}

// ---------------------------------------------------------------------------------------------
// The picture-settings file

DavuZaduzEddy::AcPictureState HsFieldView::PictureState() const {
  DavuZaduzEddy::AcPictureState s;
  s.settings = settings_;
  const ModelRect v = GetVisibleRect(), e = GetExtents();
  s.visible = {v.left, v.bottom, v.right, v.top};
  s.modelExtent = {e.left, e.bottom, e.right, e.top};
  s.pickStep = tolerance_;
  s.greyScale = IsMonochrome();
  if (const auto* eddy = Eddy()) s.phase = eddy->GetPhase();
  s.contour = contour_;
  return s;
}

void HsFieldView::ApplyPictureState(const DavuZaduzEddy::AcPictureState& state) {
  auto* eddy = Eddy();
  if (eddy == nullptr) return;
  // Stopping writes the animated phase to the document, so it happens before the loaded phase is
  // set.
  StopAnimation();
  // The zoom first: it recomputes the pick tolerances and the picture's automatic values,
  // which the loaded settings then replace.
  const ModelRect r{state.visible[0], state.visible[1], state.visible[2], state.visible[3]};
  // An empty rectangle in the state leaves the zoom as it is.
  if (r.Width() > 0 && r.Height() > 0) {
    for (HsFieldView* v : Panes()) v->FitModelRect(r, true, false);
  }
  for (HsFieldView* v : Panes()) v->ApplySettings(state.settings);
  ChangePhase(*eddy, state.phase);
  values::Contour contour = state.contour;
  // The tolerance belongs to the present zoom, not to the one the contour was saved with.
  contour.pickTolerance = tolerance_;
  ReplaceContour(contour);
  // Hint 0 falls into the general case of OnUpdate(), so the document's views paint anew after all
  // parts of the state are in place.
  NotifyViews(*eddy, nullptr, 0);
}

namespace {

// What the picture-settings file needs of stress results: their kind, length unit, tolerance,
// model and the quantities their problem lacks.
values::PictureDocument StressPictureDocument(const DavuZaduzStress::ShowDoc& doc, values::ContourModel model) {
  values::PictureDocument d;
  d.kind = KindCode(ProblemKind::Stress);
  const double factor = doc.Model().Factor();
  // Factor() counts units per metre, so its inverse is the unit in metres: 1000 gives 0.001.
  // Without a usable factor the metre is assumed.
  d.unitMetres = factor > 0 ? 1 / factor : 1;
  float b[4];
  doc.Bounds(b);
  // The distance of the farther corner from the origin times 25 / 2^21, about 1.19e-5. Corners (0,
  // 0) and (3, 4) give about 6e-5.
  d.pickTolerance = std::max(std::hypot(b[0], b[1]), std::hypot(b[2], b[3])) * 25 * std::ldexp(1.0, -21);
  d.model = std::move(model);
  // Refers to the document, so the returned description may be used just while that document
  // lives; the callers use it within one statement.
  d.undefined = [&doc](int q) { return doc.IsQuantityUndefined(q, -1); };
  return d;
}

}  // namespace

values::FieldViewState HsFieldView::StressViewState() const {
  values::FieldViewState state;
  state.settings = settings_;
  const ModelRect v = GetVisibleRect(), e = GetExtents();
  state.visible = {v.left, v.bottom, v.right, v.top};
  state.modelExtent = {e.left, e.bottom, e.right, e.top};
  state.pickStep = tolerance_;
  state.greyScale = IsMonochrome();
  state.contour.CopyFrom(contour_);
  return state;
}

bool HsFieldView::SavePictureSettingsTo(const std::filesystem::path& path, std::string* error) {
  if (const auto* stress = Stress(); stress != nullptr && stress->IsOpen()) {
    const values::PictureFileResult r =
        values::SavePictureSettings(path, StressPictureDocument(*stress, ContourModelOf()), StressViewState());
    if (error != nullptr) *error = r.error;
    return r.ok;
  }
  const auto* eddy = Eddy();
  // Without open results the answer is false and the error text stays untouched.
  if (eddy == nullptr) return false;
  const values::PictureFileResult r = DavuZaduzEddy::SaveAcPictureSettings(path, *eddy, PictureState());
  if (error != nullptr) *error = r.error;
  return r.ok;
}

bool HsFieldView::LoadPictureSettingsFrom(const std::filesystem::path& path, std::string* error) {
  if (auto* stress = Stress(); stress != nullptr && stress->IsOpen()) {
    // Filled from the view beforehand, so whatever the loader does not set keeps its present
    // value.
    values::FieldViewState state = StressViewState();
    const values::PictureFileResult r =
        values::LoadPictureSettings(path, StressPictureDocument(*stress, ContourModelOf()), state);
    if (error != nullptr) *error = r.error;
    // Up to here nothing but the local state was touched, so a failed load leaves the picture as
    // it was.
    if (!r.ok) return false;
    // The zoom first: it recomputes the pick tolerances and the automatic values, which the
    // loaded settings then replace.
    const ModelRect rect{state.visible[0], state.visible[1], state.visible[2], state.visible[3]};
    for (HsFieldView* v : Panes()) {
      if (rect.Width() > 0 && rect.Height() > 0) v->FitModelRect(rect, true, false);
      v->SetMonochrome(state.greyScale);
      v->ApplySettings(state.settings);
    }
    values::Contour contour = state.contour;
    contour.pickTolerance = tolerance_;
    ReplaceContour(contour);
    NotifyViews(*stress, nullptr, 0);
    return true;
  }
  const auto* eddy = Eddy();
  if (eddy == nullptr) return false;
  DavuZaduzEddy::AcPictureState state = PictureState();
  const values::PictureFileResult r = DavuZaduzEddy::LoadAcPictureSettings(path, *eddy, state);
  if (error != nullptr) *error = r.error;
  if (r.ok) ApplyPictureState(state);
  return r.ok;
}

void HsFieldView::OnPictureSettingsFile(kv::doc::CommandId id) {
  const kv::doc::Document* doc = GetDocument();
  kv::doc::Host* host = kv::doc::CurrentHost();
  // Also ensures that doc is not null below, since open results imply a document.
  if ((Eddy() == nullptr && Stress() == nullptr) || host == nullptr) return;
  const bool save = id == HC::kSavePictureSettings;
  // The filter's text names the extension: the four characters from its first '.'.
  const std::string filter = kv::common::LoadResString(35550);
  const std::size_t dot = filter.find('.');
  kv::doc::FileDialogRequest request;
  request.open = !save;
  request.title = kv::common::GetLine(kv::common::LoadResString(35551), save ? 1 : 0);
  request.filter = filter;
  // Takes three characters after the dot: a filter text with "(*.abc)" gives "abc". A text without
  // a dot gives no default extension.
  request.defaultExtension = dot == std::string::npos ? std::string() : filter.substr(dot + 1, 3);
  request.flags = kv::doc::kOfnHideReadOnly | (save ? 0u : static_cast<unsigned>(kv::doc::kOfnFileMustExist));
  std::filesystem::path initial = doc->GetPathName();
  // replace_extension() without an argument strips the extension, so the dialog starts with the
  // document's bare name.
  request.initialPath = initial.replace_extension();
  const auto chosen = host->PromptFileName(request);
  if (!chosen) return;
  std::string error;
  const bool ok = save ? SavePictureSettingsTo(*chosen, &error) : LoadPictureSettingsFrom(*chosen, &error);
  if (ok) return;
  kv::base::Prompt prompt;
  prompt.text = kv::base::FormatResString(save ? 31500 : 4015, error);
  prompt.title = request.title;
  prompt.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(prompt);
}

void HsFieldView::OnUpdatePictureSettingsFile(kv::doc::CmdUI* ui) { ui->Enable(IsHarmonic() || Stress() != nullptr); }

void HsFieldView::OnCommand(kv::doc::CommandId id) {
  HsFieldFrame* frame = GetFieldFrame();
  switch (id) {
    case HC::kMonochrome:
      SetMonochrome(!IsMonochrome());
      Notify(0);
      RefreshNow();
      break;
    case HC::kLegend:
    case HC::kLegendClose:
      if (frame == nullptr) break;
      // An open legend is closed by either command; just kLegend opens one, and just for a colour
      // map. The Values pane below follows the same pattern.
      if (frame->SidePane(1) != nullptr) frame->CloseSidePane(1);
      else if (id == HC::kLegend && (settings_.displayFlags & HsLayers::kColourMap)) frame->CreateSidePane(1);
      break;
    case HC::kValuesPane:
    case HC::kValuesClose:
      if (frame == nullptr) break;
      if (frame->SidePane(0) != nullptr) frame->CloseSidePane(0);
      else if (id == HC::kValuesPane) frame->CreateSidePane(0);
      break;
    case HC::kPointMode: TogglePointMode(); break;
    case HC::kContourMode: ToggleContourMode(); break;
    case HC::kReverseContour: ReverseContour(); break;
    case HC::kClearContour: ClearContour(); break;
    case HC::kCloseContour: AddContourArc(GetArcAngle()); break;
    case HC::kUndoContour: UndoContourStep(); break;
    case HC::kBeamMode: break;
    case HC::kAnimate:
      if (Animating()) StopAnimation();
      else if (AnimationFactory()) animation_ = AnimationFactory()(*this);
      break;
    default:
      // Ids not handled here go to the windows registered with the frame.
      if (frame != nullptr) frame->OpenWindowFor(*this, id);
      break;
  }
  if (frame != nullptr) frame->OnIdleUpdateCmdUI();
}

void HsFieldView::OnUpdateCommand(kv::doc::CmdUI* ui) {
  const HsFieldFrame* frame = GetFieldFrame();
  const std::size_t branches = contour_.BranchCount();
  const bool colourMap = settings_.displayFlags & HsLayers::kColourMap;
  switch (ui->Id()) {
    case HC::kMonochrome: ui->SetCheck(IsMonochrome() ? 1 : 0); break;
    case HC::kLegend:
    case HC::kLegendClose:
      ui->Enable(colourMap);
      ui->SetCheck(frame != nullptr && frame->SidePane(1) != nullptr ? 1 : 0);
      break;
    case HC::kValuesPane: ui->SetCheck(frame != nullptr && frame->SidePane(0) != nullptr ? 1 : 0); break;
    case HC::kPointMode: ui->SetCheck(pointMode_ ? 1 : 0); break;
    case HC::kContourMode:
      ui->SetCheck(contourMode_ && !zoomMode_ ? 1 : 0);
      // The item says what the next gesture does: draw, continue or edit the contour.
      if (ui->IsMenuItem()) {
        // The contour's state is the number of the line in the resource text.
        const std::string line = kv::common::GetLine(kv::common::LoadResString(35500), contour_.GetState());
        if (!line.empty()) ui->SetText(line);
      }
      break;
    case HC::kReverseContour: ui->Enable(branches == 1); break;
    case HC::kClearContour: ui->Enable(branches >= 1); break;
    case HC::kCloseContour:
      ui->Enable(branches == 1 && !contour_.Branches().front().Closed() && !contour_.Branches().front().parts.empty());
      break;
    case HC::kUndoContour: {
      // Relies on the order of the step codes: those from kStepDrawn upwards can be undone.
      const bool enabled = contour_.stepCode >= values::Contour::kStepDrawn;
      ui->Enable(enabled);
      // "Undo" and the kind of step it takes back, or "Can't undo".
      if (ui->IsMenuItem()) {
        std::string text = kv::common::GetLine(kv::common::LoadResString(35501), enabled ? 1 : 0);
        if (enabled) text += kv::common::GetLine(kv::common::LoadResString(35502), contour_.stepCode - 3);
        if (!text.empty()) ui->SetText(text);
      }
      break;
    }
    case HC::kBeamMode:
      ui->Enable(false);  // no particle beams in these results
      ui->SetCheck(0);
      break;
    // A plot runs along one line and needs exactly one branch; the table below accepts several.
    // Both also need a registered window.
    case HC::kXYPlot: ui->Enable(branches == 1 && frame != nullptr && frame->HasWindowFor(HC::kXYPlot)); break;
    case HC::kTable: ui->Enable(branches >= 1 && frame != nullptr && frame->HasWindowFor(HC::kTable)); break;
    case HC::kCircuit: {
      const auto* eddy = Eddy();
      ui->Enable(eddy != nullptr && eddy->CircuitResults() != nullptr && frame != nullptr && frame->HasWindowFor(HC::kCircuit));
      break;
    }
    case HC::kAnimate:
      ui->Enable(IsHarmonic() && AnimationFactory() != nullptr);
      ui->SetCheck(Animating() ? 1 : 0);
      break;
    default: break;
  }
}

void HsFieldView::OnViewCommand(kv::doc::CommandId id) {
  if (ViewCommands().run) ViewCommands().run(*this, id);
  if (HsFieldFrame* frame = GetFieldFrame()) frame->OnIdleUpdateCmdUI();
}

void HsFieldView::OnUpdateViewCommand(kv::doc::CmdUI* ui) {
  // Without an installed handler the item is greyed rather than left to do nothing.
  if (ViewCommands().update) ViewCommands().update(*this, ui);
  else ui->Enable(false);
}

void HsFieldView::OnExportGrid() {
  // Each postprocessor keeps its own last finished choices for the run.
  if (DavuZaduzEddy::ShowDoc* eddy = Eddy())
    RunHsGridExport(*eddy, kv::post::hs::HarmonicRunSettings(), eddy->GetPathName().string(), this);
  else if (DavuZaduzStress::ShowDoc* stress = Stress())
    RunHsGridExport(*stress, kv::post::hs::StressRunSettings(), stress->GetPathName().string(), this);
}

void HsFieldView::OnUpdateExportGrid(kv::doc::CmdUI* ui) { ui->Enable(Eddy() != nullptr || Stress() != nullptr); }

void HsFieldView::OnSpeed(kv::doc::CommandId id) {
  // The animation may have ended between the menu's update and the command.
  if (animation_ == nullptr) return;
  if (id == HC::kFaster) animation_->Faster();
  else animation_->Slower();
}

void HsFieldView::OnUpdateSpeed(kv::doc::CmdUI* ui) { ui->Enable(IsHarmonic() && Animating()); }

const kv::doc::CommandMap& HsFieldView::GetCommandMap() const {
  // Built once at the first call, shared by all views, and extended from the base class's map.
  // OnRange() is used even for single ids because those handlers take the id as argument. The true
  // ranges cover every id between their ends, so a new id inside one would reach its handler too.
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<HsFieldView>(CFloatView::GetCommandMap())
          .OnRange(HC::kZoomIn, HC::kZoomCentre, &HsFieldView::OnZoomCommand)
          .OnUpdate(HC::kZoomIn, &HsFieldView::OnUpdateZoom)
          .On(HC::kShowFieldWindow, &HsFieldView::OnShowFieldWindow)
          .OnRange(HC::kLegend, HC::kLegendClose, &HsFieldView::OnCommand)
          .OnUpdateRange(HC::kLegend, HC::kLegendClose, &HsFieldView::OnUpdateCommand)
          .OnRange(HC::kValuesPane, HC::kValuesClose, &HsFieldView::OnCommand)
          .OnUpdate(HC::kValuesPane, &HsFieldView::OnUpdateCommand)
          .OnRange(HC::kPointMode, HC::kPointMode, &HsFieldView::OnCommand)
          .OnUpdate(HC::kPointMode, &HsFieldView::OnUpdateCommand)
          .OnRange(HC::kReverseContour, HC::kContourMode, &HsFieldView::OnCommand)
          .OnUpdateRange(HC::kReverseContour, HC::kContourMode, &HsFieldView::OnUpdateCommand)
          .OnRange(HC::kUndoContour, HC::kUndoContour, &HsFieldView::OnCommand)
          .OnUpdate(HC::kUndoContour, &HsFieldView::OnUpdateCommand)
          .OnRange(HC::kBeamMode, HC::kBeamMode, &HsFieldView::OnCommand)
          .OnUpdate(HC::kBeamMode, &HsFieldView::OnUpdateCommand)
          .OnRange(HC::kXYPlot, HC::kXYPlot, &HsFieldView::OnCommand)
          .OnUpdate(HC::kXYPlot, &HsFieldView::OnUpdateCommand)
          .OnRange(HC::kTable, HC::kTable, &HsFieldView::OnCommand)
          .OnUpdate(HC::kTable, &HsFieldView::OnUpdateCommand)
          .OnRange(HC::kSavePictureSettings, HC::kLoadPictureSettings, &HsFieldView::OnPictureSettingsFile)
          .OnUpdateRange(HC::kSavePictureSettings, HC::kLoadPictureSettings, &HsFieldView::OnUpdatePictureSettingsFile)
          .OnRange(HC::kMonochrome, HC::kMonochrome, &HsFieldView::OnCommand)
          .OnUpdate(HC::kMonochrome, &HsFieldView::OnUpdateCommand)
          .OnRange(HC::kAnimate, HC::kAnimate, &HsFieldView::OnCommand)
          .OnUpdate(HC::kAnimate, &HsFieldView::OnUpdateCommand)
          .OnRange(HC::kCircuit, HC::kCircuit, &HsFieldView::OnCommand)
          .OnUpdate(HC::kCircuit, &HsFieldView::OnUpdateCommand)
          .OnRange(HC::kViewSettings, HC::kViewSettings, &HsFieldView::OnViewCommand)
          .OnUpdate(HC::kViewSettings, &HsFieldView::OnUpdateViewCommand)
          .OnRange(HC::kLinesDialog, HC::kLinesDialog, &HsFieldView::OnViewCommand)
          .OnUpdate(HC::kLinesDialog, &HsFieldView::OnUpdateViewCommand)
          .OnRange(HC::kIntegrals, HC::kIntegrals, &HsFieldView::OnViewCommand)
          .OnUpdate(HC::kIntegrals, &HsFieldView::OnUpdateViewCommand)
          .OnRange(HC::kInductanceWizard, HC::kImpedanceWizard, &HsFieldView::OnViewCommand)
          .OnUpdateRange(HC::kInductanceWizard, HC::kImpedanceWizard, &HsFieldView::OnUpdateViewCommand)
          .On(HC::kExportGrid, &HsFieldView::OnExportGrid)
          .OnUpdate(HC::kExportGrid, &HsFieldView::OnUpdateExportGrid)
          .OnRange(HC::kFaster, HC::kSlower, &HsFieldView::OnSpeed)
          .OnUpdateRange(HC::kFaster, HC::kSlower, &HsFieldView::OnUpdateSpeed);
  return map;
}

}  // namespace kv::post::gui
