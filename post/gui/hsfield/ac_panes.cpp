/*
 * Connects the field frame with its side panes, dialogs and phase animation. The Install functions
 * register callbacks with HsFieldView and HsFieldFrame, which then build the objects on demand:
 * side pane 0 holds the harmonic or stress Values window, side pane 1 the legend. The view's
 * contour and picture are the originals; the panes work on copies, which the observers set in
 * InstallAcSidePanes keep up to date. AcContourOf and ViewContourOf translate between the view's
 * contour record and the one the lines dialog edits. Windows can be destroyed in any order, so
 * callbacks hold them by QPointer and test before use.
 */
#include "post/gui/hsfield/ac_panes.h"

#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <numbers>

#include "common/problem_kind.h"
#include "common/program_settings.h"
#include "common/resource_texts.h"
#include "post/gui/hsfield/ac_lines_dialog.h"
#include "post/gui/hsfield/ac_view_dialog.h"
#include "post/gui/hsfield/ac_animation.h"
#include "post/gui/hsfield/ac_legend_wnd.h"
#include "post/gui/values/ac_values_wnd.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/hsfield/stress_view_dialog.h"
#include "post/gui/values/stress_values_wnd.h"
#include "post/stressdoc/stress_document.h"
#include "post/valuesview/local_chapter.h"

namespace kv::post::gui {

using namespace DavuZaduzEddy;

namespace {
// Contour end points picked at a model vertex or on a model edge, in both contour records.
PickResult AnchorOf(values::Snap s) {
  // Kind is tested bit by bit here: a snap with both bits (3) becomes kind 2, because that bit is
  // checked first.
  if (s.kind & 2) return {2, s.object};
  if (s.kind & 1) return {1, s.object};
  return {};
}
// In this direction kind is a plain code, and a value other than 1 or 2 gives an empty snap.
values::Snap SnapOf(const PickResult& p) {
  if (p.kind == 2) return {2, p.object};
  if (p.kind == 1) return {1, p.object};
  return {};
}
}  // namespace

// Copies the view's contour into the record used by the dialog and the harmonic Values window,
// keeping the order of branches and parts. ViewContourOf is the way back.
DavuZaduzEddy::AcContour AcContourOf(const values::Contour& contour) {
  std::vector<AcBranch> branches;
  for (const values::Branch& b : contour.Branches()) {
    AcBranch out;
    for (const values::LinePart& p : b.parts) {
      AcContourPart part;
      part.start = {p.start.x, p.start.y}, part.end = {p.end.x, p.end.y}, part.centre = {p.centre.x, p.centre.y};
      part.radius = p.radius, part.clockwise = p.Clockwise();
      part.startAnchor = AnchorOf(p.startSnap), part.endAnchor = AnchorOf(p.endSnap);
      // Edge data is carried only for parts along a model edge; drawn parts keep the record's
      // defaults.
      if (!p.IsDrawn()) {
        part.edgeEnd = p.edgeEnd;
        part.chainStart = p.flags & values::PartFlags::kChainFirst, part.chainEnd = p.flags & values::PartFlags::kChainLast;
      }
      out.parts.push_back(part);
    }
    // An open branch encloses nothing, so its area is set to 0 whatever the source holds.
    out.closed = b.Closed(), out.length = b.length, out.area = b.Closed() ? b.area : 0;
    branches.push_back(std::move(out));
  }
  AcContour k;
  k.Assign(std::move(branches));
  // Set after Assign, so this value stands whatever Assign does to it. The lines dialog reads it
  // to decide whether the last step can be taken back.
  k.lastAction = contour.stepCode;
  return k;
}

namespace {

// Compares exactly, without a tolerance: both sides are produced by AcContourOf, so an unchanged
// view contour gives identical numbers. Only the geometry and the closed state count; a change of
// anchors or edge data alone is not seen as a change.
bool SameContour(const AcContour& a, const AcContour& b) {
  if (a.BranchCount() != b.BranchCount()) return false;
  for (std::size_t i = 0; i < a.BranchCount(); ++i) {
    const AcBranch &x = a.Branches()[i], &y = b.Branches()[i];
    if (x.closed != y.closed || x.parts.size() != y.parts.size()) return false;
    for (std::size_t j = 0; j < x.parts.size(); ++j) {
      const AcContourPart &p = x.parts[j], &q = y.parts[j];
      if (p.start.x != q.start.x || p.start.y != q.start.y || p.end.x != q.end.x || p.end.y != q.end.y ||
          p.radius != q.radius || p.clockwise != q.clockwise)
        return false;
    }
  }
  return true;
}

/// The Values window with the copy of the view's contour it integrates over.
class AcValuesPane : public QWidget {
public:
  AcValuesPane(HsFieldFrame& frame, ShowDoc& doc, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ac-values-pane"));
    HsFieldView* view = frame.MainView();
    // Copied before the window is built, so that the window starts with the view's present
    // contour.
    if (view != nullptr) contour_ = AcContourOf(view->ContourOf());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    window_ = new AcValuesWnd(doc, contour_, this);
    layout->addWidget(window_);
    // The callbacks below may run after the frame has gone; the QPointer then reads null and they
    // do nothing.
    QPointer<HsFieldFrame> f(&frame);
    window_->showColourMap = [f](int code) {
      if (f == nullptr || f->MainView() == nullptr) return;
      f->MainView()->SetDisplay(1, code, nullptr, -1, -1);
      f->MainView()->RefreshNow();
      // The window is refreshed after the view, because shownColourMap reads the view's settings
      // and these have just changed.
      if (AcValuesWnd* w = AcValuesOf(*f)) w->Refresh();
    };
    window_->shownColourMap = [f] {
      if (f == nullptr || f->MainView() == nullptr) return -1;
      const HsFieldView* v = f->MainView();
      // -1 stands for no colour map, the same answer as for a view that has gone.
      return (v->DisplayFlags() & HsLayers::kColourMap) ? v->Settings().colourQuantity : -1;
    };
    window_->togglePointMode = [f] {
      if (f != nullptr && f->MainView() != nullptr) f->MainView()->TogglePointMode();
    };
    window_->fieldView = [f]() -> HsFieldView* { return f != nullptr ? f->MainView() : nullptr; };
    window_->pointTyped = [f](double x, double y) {
      // The cursor goes onto a typed point that the active field view shows.
      if (f == nullptr || f->MainView() == nullptr || f->GetActiveView() != f->MainView()) return;
      HsFieldView* v = f->MainView();
      const kv::ui::ModelRect r = v->GetVisibleRect();
      // Model y grows upwards, so bottom is the smaller bound. A point exactly on the border still
      // counts as visible.
      if (x < r.left || x > r.right || y < r.bottom || y > r.top) return;
      QCursor::setPos(v->viewport()->mapToGlobal(v->PixelOf(static_cast<float>(x), static_cast<float>(y))));
    };
    QPointer<AcValuesPane> self(this);
    // Fetches the view's contour and tells whether it differed. The new contour is assigned into
    // contour_ and not put in another object, because the window refers to that member.
    window_->syncContour = [self, f] {
      if (self == nullptr || f == nullptr || f->MainView() == nullptr) return false;
      AcContour now = AcContourOf(f->MainView()->ContourOf());
      const bool changed = !SameContour(now, self->contour_);
      if (changed) self->contour_ = std::move(now);
      return changed;
    };
    // The frame has a single handler for picked points, so the newest Values pane takes over from
    // an earlier one. The handler stays in the frame when the pane is closed, hence the test of
    // self.
    frame.onValuesPoint = [self](double x, double y) {
      if (self != nullptr) self->window_->ShowPointValues(x, y);
    };
  }
  AcValuesWnd* Window() const { return window_; }
  QSize sizeHint() const override {
    // window() is the top-level widget around the pane, so the preferred width follows that
    // window's width and not the pane's own.
    const QWidget* frame = window();
    return {window_->GetPreferredWidth(frame != nullptr ? frame->width() : 0), QWidget::sizeHint().height()};
  }
  void Follow(const HsFieldView&, long hint) { window_->OnDocumentUpdate(static_cast<int>(hint)); }

private:
  AcContour contour_;  // before the window, which refers to it
  AcValuesWnd* window_ = nullptr;
};

/// The legend with the copy of the view's picture it shows (harmonic or stress).
class AcLegendPane : public QWidget {
public:
  AcLegendPane(HsFieldFrame& frame, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ac-legend-pane"));
    if (HsFieldView* view = frame.MainView()) picture_ = view->PaintPicture();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a harmonic document the stress document is dereferenced untested, so the frame must
    // have one of the two; the side pane maker checks this before it creates the pane. The legend
    // gets the address of picture_, which stays the same while Follow replaces the content.
    if (frame.Eddy() != nullptr) legend_ = new AcLegendWnd(*frame.Eddy(), [this] { return &picture_; }, this);
    else legend_ = new AcLegendWnd(*frame.Stress(), [this] { return &picture_; }, this);
    layout->addWidget(legend_);
    QPointer<HsFieldFrame> f(&frame);
    // Keeps the shown quantity and replaces only its range by the two ends of the band.
    legend_->onRange = [f](float lo, float hi) {
      if (f == nullptr || f->MainView() == nullptr) return;
      HsFieldView* v = f->MainView();
      const std::array<float, 2> range{lo, hi};
      v->SetDisplay(1, v->Settings().colourQuantity, &range, -1, -1);
      v->RefreshNow();
    };
    legend_->onReset = [f] {
      if (f == nullptr || f->MainView() == nullptr) return;
      HsFieldView* v = f->MainView();
      // The flag is raised for this one merge and lowered before the repaint; left on, it would
      // also apply to later merges.
      v->SetAcceptRanges(true);
      v->MergeVisibleDefaults(true);
      v->SetAcceptRanges(false);
      v->RefreshNow();
    };
    legend_->onClose = [f] {
      // Closed from the event loop: the legend is inside its own recalculation here.
      QTimer::singleShot(0, [f] {
        // Tested again, as the frame may be destroyed before the timer fires.
        if (f != nullptr) f->CloseSidePane(1);
      });
    };
    legend_->viewTarget = [f]() -> kv::doc::CommandTarget* { return f != nullptr ? f->MainView() : nullptr; };
    legend_->onTrack = [f](const QString& text) {
      if (f != nullptr) f->SetStatusText(text);
    };
    // Called once the callbacks are in place, because a picture without a colour map makes the
    // legend ask for closing through onClose. The width below is taken afterwards, from the
    // recalculated values.
    legend_->Recalculate();
    // The pane's width: the widest value label and some room, at most a sixth of the frame.
    setMinimumWidth(legend_->PreferredWidth(frame.width()));
  }
  AcLegendWnd* Legend() const { return legend_; }
  void Follow(const HsFieldView& view) {
    // The picture is replaced first, since Recalculate reads it through the callback given to the
    // legend.
    picture_ = view.PaintPicture();
    legend_->Recalculate();
  }

private:
  HsPicture picture_;
  AcLegendWnd* legend_ = nullptr;
};

/// The stress Values window beside the main view: its picked points, its picture's layers (the
/// colour map, displacement vectors, deformed shape, grid and principal-stress crosses) and its
/// contour, which the view reports after every change.
StressValuesWnd* MakeStressValues(HsFieldFrame& frame, const DavuZaduzStress::ShowDoc& doc, QWidget* parent) {
  // The frame and the window, as the host's requests find them (either may go first).
  struct Links {
    QPointer<HsFieldFrame> frame;
    QPointer<StressValuesWnd> window;
    // Null when the frame has gone or has no main view. A view returned here also means that the
    // frame exists, which is why several callbacks use links->frame after it without a test of
    // their own.
    HsFieldView* View() const { return frame != nullptr ? frame->MainView() : nullptr; }
  };
  // Shared by the callbacks because they are made before the window: the window pointer is filled
  // in at the end and they see it through this one object.
  const auto links = std::make_shared<Links>();
  links->frame = &frame;
  StressValuesHost host;
  host.pointPicking = [links] {
    const HsFieldView* v = links->View();
    return v != nullptr && v->PointMode();
  };
  host.togglePointPicking = [links] {
    HsFieldView* v = links->View();
    if (v == nullptr) return;
    v->TogglePointMode();
    // Brings the command states up to date at once, so that they show the new picking mode.
    if (links->frame != nullptr) links->frame->OnIdleUpdateCmdUI();
  };
  host.pictureOf = [links](valuesview::PictureState& p) {
    const HsFieldView* v = links->View();
    if (v == nullptr) return false;
    const values::PictureSettings& s = v->Settings();
    p.colourMap = s.displayFlags & HsLayers::kColourMap;
    p.colourQuantity = s.colourQuantity;
    // The view's stress layers carry the Values commands' layer flags.
    p.stressLayers = static_cast<unsigned>(s.displayFlags) &
                     (valuesview::StressLayers::kSecond | valuesview::StressLayers::kThird |
                      valuesview::StressLayers::kDisplacement | valuesview::StressLayers::kTensor);
    p.displacementKind = s.vectorKind;
    p.tensorKind = s.tensorKind;
    return true;
  };
  host.showsLayer = [](kv::doc::CommandId id) {
    return id == ValuesCommands::kVectors || id == ValuesCommands::kSecondLayer || id == ValuesCommands::kThirdLayer ||
           id == ValuesCommands::kTensors;
  };
  host.applyPicture = [links](const valuesview::PictureState& p) {
    HsFieldView* v = links->View();
    if (v == nullptr) return;
    values::PictureSettings s = v->Settings();
    const int layers = HsLayers::kColourMap | HsLayers::kDeformedEdges | HsLayers::kGrid | HsLayers::kDisplacements |
                       HsLayers::kCrosses;
    // Replaces only the five layers listed above; other display flags of the view pass through
    // unchanged. The colour map comes from its own field, so its bit is masked out of
    // stressLayers, as are bits that belong to no listed layer.
    s.displayFlags = (s.displayFlags & ~layers) | (p.colourMap ? HsLayers::kColourMap : 0) |
                     (static_cast<int>(p.stressLayers) & (layers & ~HsLayers::kColourMap));
    s.colourQuantity = p.colourQuantity;
    s.vectorKind = p.displacementKind;
    s.tensorKind = p.tensorKind;
    v->ApplySettings(s);
    // Turning the colour map on opens the legend when it is not there yet. Nothing closes it here:
    // the legend asks for that itself when its picture shows no colour map.
    if (p.colourMap && links->frame->SidePane(1) == nullptr) links->frame->CreateSidePane(1);
  };
  host.showColourMap = [links](int quantity) {
    HsFieldView* v = links->View();
    if (v == nullptr) return;
    v->SetStressDisplay(1, quantity, nullptr, -1, -1, -1, -1);
    if (links->frame->SidePane(1) == nullptr) links->frame->CreateSidePane(1);
  };
  host.pointTyped = [links](double x, double y) {
    // The cursor goes onto a typed point that the active field view shows.
    HsFieldView* v = links->View();
    if (v == nullptr || links->frame->GetActiveView() != v) return;
    const kv::ui::ModelRect r = v->GetVisibleRect();
    if (x < r.left || x > r.right || y < r.bottom || y > r.top) return;
    QCursor::setPos(v->viewport()->mapToGlobal(v->PixelOf(static_cast<float>(x), static_cast<float>(y))));
  };
  // Passes on the legend commands and handles closing itself; false tells the window that a
  // command was not dealt with here.
  host.forwardToView = [links](kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
    HsFieldView* v = links->View();
    if (v == nullptr) return false;
    switch (id) {
      case HsCommands::kValuesClose:
        // A state query only enables the command and must not close the pane.
        if (code == kv::doc::kUpdateCode) {
          if (ui != nullptr) ui->Enable(true);
          return true;
        }
        // Posted: the pane still exists when the command returns.
        QTimer::singleShot(0, links->frame.data(), [links] {
          // The timer has the frame as its context object, so Qt drops the call when the frame is
          // destroyed first.
          if (links->frame != nullptr) links->frame->CloseSidePane(0);
        });
        return true;
      case HsCommands::kLegend:
      case HsCommands::kLegendClose: return v->OnCmdMsg(id, code, ui, extra);
      default: return false;
    }
  };
  HsFieldView* view = frame.MainView();
  auto* made = new StressValuesWnd(doc, view != nullptr ? view->ContourOf() : values::Contour{}, std::move(host), parent);
  // From here on the frame's handlers below reach the window; the link turns null by itself when
  // the pane is closed.
  links->window = made;
  frame.onValuesPoint = [links](double x, double y) {
    if (links->window != nullptr) links->window->OnPick(static_cast<float>(x), static_cast<float>(y));
  };
  // The local chapter asks for a point while picking is on and forgets it afterwards, however
  // the mode was switched (the window's menu, the frame's button, the view's menu).
  frame.onPointMode = [links](bool on) {
    StressValuesWnd* w = links->window;
    if (w == nullptr) return;
    if (on) w->Model().Local().ResetChapter(valuesview::LocalTexts::kPickPoint);
    else w->Model().Local().ClearItems();
    w->Sync();
  };
  return made;
}

/// The view's animation: the frames shown over the picture by a label on its viewport.
class AcViewAnimation : public HsAnimation {
public:
  // Needs a view with a harmonic document, which is dereferenced here; the animation factory
  // checks for it. Once the view has gone, rendering gives a null image.
  explicit AcViewAnimation(HsFieldView& view)
      : view_(&view), overlay_(new QLabel(view.viewport())),
        animation_(*view.Eddy(), [v = QPointer<HsFieldView>(&view)] { return v != nullptr ? v->RenderToBitmap() : QImage(); }) {
    overlay_->setObjectName(QStringLiteral("ac-animation-frame"));
    overlay_->setGeometry(view.viewport()->rect());
    // Hidden until the first frame arrives, so the still picture is visible in the meantime.
    overlay_->hide();
    QPointer<HsFieldFrame> frame(view.GetFieldFrame());
    animation_.onPhase = [frame](double phase) {
      if (frame != nullptr) frame->ShowPhase(phase);
    };
    animation_.onFrame = [this](const QImage& image) {
      // The label is a child of the viewport and is destroyed with it, possibly before this
      // object.
      if (overlay_ == nullptr) return;
      overlay_->setPixmap(QPixmap::fromImage(image));
      overlay_->show();
      overlay_->raise();
    };
    // Started last, so that the phase and frame handlers are set before a frame can arrive.
    animation_.Start(kv::common::AppSettings().GetAnimationPhaseStep());
  }
  // The animation stops before its label is deleted, so that no frame reaches a deleted label.
  // When the viewport has already destroyed the label, the pointer is null and delete does
  // nothing. The update brings back the still picture.
  ~AcViewAnimation() override {
    animation_.Stop();
    delete overlay_.data();
    if (view_ != nullptr) view_->viewport()->update();
  }
  double CurrentValue() const override { return animation_.StartPhase(); }
  bool Faster() override { return animation_.Faster(); }
  bool Slower() override { return animation_.Slower(); }
  int DelayMs() const override { return static_cast<int>(animation_.Speed().Delay()); }
  AcPhaseAnimation& Animation() { return animation_; }

private:
  QPointer<HsFieldView> view_;
  QPointer<QLabel> overlay_;
  AcPhaseAnimation animation_;
};

// The sweep in radians that AddPart expects: positive counter-clockwise, negative clockwise, 0 for
// a straight part. The counter-clockwise angle is first brought above 0 and up to 2 pi. From 0 to
// 90 degrees about the centre this gives pi/2, and for a clockwise part -(2 pi - pi/2) = -3 pi/2,
// the long way round.
double SignedSweep(const AcContourPart& p) {
  if (p.radius == 0) return 0;
  const double a0 = std::atan2(p.start.y - p.centre.y, p.start.x - p.centre.x);
  const double a1 = std::atan2(p.end.y - p.centre.y, p.end.x - p.centre.x);
  double ccw = std::fmod(a1 - a0, 2 * std::numbers::pi);
  if (ccw <= 0) ccw += 2 * std::numbers::pi;
  return p.clockwise ? -(2 * std::numbers::pi - ccw) : ccw;
}

// The double coordinates are rounded to float before the comparison, so a part that came from the
// view and was not edited matches exactly. Both parts must be straight or both arcs, and arcs must
// turn the same way.
bool SameEnds(const values::LinePart& a, const AcContourPart& b) {
  return a.start.x == static_cast<float>(b.start.x) && a.start.y == static_cast<float>(b.start.y) &&
         a.end.x == static_cast<float>(b.end.x) && a.end.y == static_cast<float>(b.end.y) &&
         (a.radius != 0) == (b.radius != 0) && (a.radius == 0 || a.Clockwise() == b.clockwise);
}

// True only for a harmonic document of the AC magnetics kind; the two wizards depend on it, both
// for their menu state and when they run.
bool Kind6(const HsFieldView& view) {
  return view.Eddy() != nullptr && view.Eddy()->Kind() == KindCode(ProblemKind::AcMagnetics);
}

/// The integral chapter is open in the frame's Values window over a contour.
bool IntegralsShown(HsFieldView& view) {
  HsFieldFrame* frame = view.GetFieldFrame();
  AcValuesWnd* values = frame != nullptr ? AcValuesOf(*frame) : nullptr;
  // Without a contour there is nothing to integrate over, so the chapter then counts as not shown,
  // even if it is open.
  return values != nullptr && view.ContourOf().BranchCount() > 0 && values->Model().Integral().IsShowingValues();
}

void ShowIntegrals(HsFieldView& view) {
  HsFieldFrame* frame = view.GetFieldFrame();
  if (frame == nullptr) return;
  // The command is a switch: when the integrals are shown it folds the chapter and leaves the pane
  // open.
  if (IntegralsShown(view)) {
    AcValuesWnd* values = AcValuesOf(*frame);
    values->Model().Integral().ExpandRoot(false);
    values->Refresh();
    return;
  }
  frame->ActivateFrame();
  if (AcValuesOf(*frame) == nullptr) frame->CreateSidePane(0);
  AcValuesWnd* values = AcValuesOf(*frame);
  // Looked up again, because the side pane maker can decline, for instance when no document is
  // open.
  if (values == nullptr) return;
  values->OnDocumentUpdate(AcHints::kContour);  // the contour it integrates over is the view's
  values->Model().Integral().Fill();
  values->Model().Integral().ExpandRoot(true);
  values->Refresh();
}

/// The stress Values window of the view's frame, or null.
StressValuesWnd* StressValuesOf(HsFieldView& view) {
  // The cast also gives null when the pane holds the harmonic Values window.
  HsFieldFrame* frame = view.GetFieldFrame();
  return frame != nullptr ? dynamic_cast<StressValuesWnd*>(frame->SidePane(0)) : nullptr;
}

bool StressIntegralsShown(HsFieldView& view) {
  StressValuesWnd* values = StressValuesOf(view);
  return values != nullptr && view.ContourOf().BranchCount() > 0 && values->Model().Integral().IsShowingValues();
}

/// The integral chapter of the stress Values window opened (or closed), the pane made first.
void ShowStressIntegrals(HsFieldView& view) {
  HsFieldFrame* frame = view.GetFieldFrame();
  if (frame == nullptr) return;
  if (StressValuesOf(view) == nullptr) frame->CreateSidePane(0);
  StressValuesWnd* values = StressValuesOf(view);
  if (values == nullptr) return;
  // Activating the root item opens or closes the chapter, so no separate closing branch is needed
  // as in ShowIntegrals.
  if (valuesview::ValuesItem* root = values->Model().Integral().Root()) values->Model().ActivateItem(*root, false);
  values->Sync();
}

void RunViewSettings(HsFieldView& view) {
  ShowDoc* doc = view.Eddy();
  if (doc == nullptr) return;
  QPointer<HsFieldView> v(&view);
  // On the heap: closing the view while the dialog runs takes the dialog with it.
  QPointer<AcViewDialog> dialog = new AcViewDialog(
      *doc, view.Settings(),
      [v](const values::PictureSettings& s) {
        if (v != nullptr) v->ApplySettings(s);
      },
      [v] { return v != nullptr ? v->VisibleDefaults() : values::PictureSettings{}; }, &view);
  dialog->exec();
  // If the view took the dialog with it, the pointer is null here and delete does nothing. For the
  // same reason the view is reached only through v after exec.
  delete dialog.data();
  if (v != nullptr) v->RefreshNow();
}

/// Typed points continue an empty or open contour of one branch.
bool LinesDialogAllowed(const HsFieldView& view) {
  // Relies on the numeric order of the states: whatever lies from kEmpty to kOpen is accepted.
  const int state = view.ContourOf().GetState();
  return state >= values::ContourState::kEmpty && state <= values::ContourState::kOpen;
}

void RunStressViewSettings(HsFieldView& view) {
  const DavuZaduzStress::ShowDoc* doc = view.Stress();
  if (doc == nullptr) return;
  QPointer<HsFieldView> v(&view);
  // On the heap: closing the view while the dialog runs takes the dialog with it.
  QPointer<StressViewDialog> dialog = new StressViewDialog(
      *doc, view.Settings(),
      [v](const values::PictureSettings& s) {
        if (v == nullptr) return;
        v->ApplySettings(s);
        // The legend goes with the colour map and comes back with it.
        HsFieldFrame* frame = v->GetFieldFrame();
        if (frame != nullptr && (s.displayFlags & HsLayers::kColourMap) && frame->SidePane(1) == nullptr) frame->CreateSidePane(1);
      },
      [v] { return v != nullptr ? v->VisibleDefaults() : values::PictureSettings{}; }, &view);
  dialog->exec();
  delete dialog.data();
  if (v != nullptr) v->RefreshNow();
}

void RunLinesDialog(HsFieldView& view) {
  ShowDoc* doc = view.Eddy();
  const DavuZaduzStress::ShowDoc* stress = view.Stress();
  if (doc == nullptr && stress == nullptr) return;
  HsFieldFrame* frame = view.GetFieldFrame();
  // The contour as it was when the dialog opened. Each change is merged with this copy and not
  // with the view's latest contour, so parts that were never edited keep their original data, even
  // after steps were added and taken back.
  const values::Contour before = view.ContourOf();
  AcContour typed = AcContourOf(before);
  QPointer<HsFieldView> v(&view);
  QPointer<HsFieldFrame> f(frame);
  const double arc = frame != nullptr ? frame->ArcAngle() : 0;
  QPointer<AcLinesDialog> dialog = doc != nullptr ? new AcLinesDialog(*doc, typed, view.PickTolerance(), arc, &view)
                                                  : new AcLinesDialog(*stress, typed, view.PickTolerance(), arc, &view);
  // before, typed and the dialog's contour reference point at locals of this function. That holds
  // because exec returns only when the dialog has ended and the dialog is deleted before the
  // function returns.
  dialog->onContourChanged = [v, &before, &typed] {
    if (v != nullptr) v->ReplaceContour(ViewContourOf(before, typed));
  };
  dialog->onArcAngle = [f](double degrees) {
    if (f != nullptr) f->SetArcAngle(degrees);
  };
  dialog->exec();
  delete dialog.data();
}

}  // namespace

// Builds the view's contour from the edited one and reuses the unchanged leading parts of the old
// one. With old parts A, B, C and edited parts A, B, D, the view's own A and B are copied and only
// D is made anew. Copying keeps data that the edited record does not carry.
values::Contour ViewContourOf(const values::Contour& before, const AcContour& typed) {
  values::Contour out;
  const std::vector<values::LinePart> kept =
      before.BranchCount() == 1 ? before.Branches().front().parts : std::vector<values::LinePart>{};
  for (const AcBranch& branch : typed.Branches()) {
    values::Branch* b = nullptr;
    // Only the first branch can match, since the old parts are taken from a contour with a single
    // branch.
    bool prefix = &branch == &typed.Branches().front();
    for (std::size_t i = 0; i < branch.parts.size(); ++i) {
      const AcContourPart& p = branch.parts[i];
      if (p.Length() == 0) continue;  // the start marker
      // The branch is added with its first real part, so a contour that is just the start marker
      // adds no empty branch to the view.
      if (b == nullptr) b = &out.AddBranch();
      // Once a part differs, prefix stays false for the rest of the branch, so a later part that
      // happens to match is built anew as well.
      prefix = prefix && i < kept.size() && SameEnds(kept[i], p);
      if (prefix) {
        b->parts.push_back(kept[i]);
        continue;
      }
      const values::Vec2f start{static_cast<float>(p.start.x), static_cast<float>(p.start.y)};
      const values::Vec2f end{static_cast<float>(p.end.x), static_cast<float>(p.end.y)};
      if (!p.Drawn()) {
        // A part along a model edge stays one (turned round, or after an undo).
        values::LinePart& e = b->parts.emplace_back();
        // Filled in field by field, because AddPart below is the path for drawn parts and takes no
        // edge reference.
        e.edgeEnd = p.edgeEnd, e.start = start, e.end = end, e.startSnap = SnapOf(p.startAnchor), e.endSnap = SnapOf(p.endAnchor);
        e.centre = {static_cast<float>(p.centre.x), static_cast<float>(p.centre.y)}, e.radius = static_cast<float>(p.radius);
        if (p.radius != 0 && p.clockwise) e.flags |= values::PartFlags::kClockwise;
        if (p.chainStart) e.flags |= values::PartFlags::kChainFirst;
        if (p.chainEnd) e.flags |= values::PartFlags::kChainLast;
        continue;
      }
      // Drawn arcs are handed over by their end points and signed sweep, not by centre and radius.
      out.AddPart(*b, start, SnapOf(p.startAnchor), end, SnapOf(p.endAnchor), SignedSweep(p));
    }
  }
  // Copied parts and edge parts were put straight into the branch, past AddPart, so the contour is
  // recalculated once the parts are all in.
  out.Recalc();
  // Keeps the last step known to the view, so the next dialog opened on this contour can still
  // take it back.
  out.stepCode = typed.lastAction;
  return out;
}

void InstallAcViewCommands() {
  namespace HC = HsCommands;
  HsViewCommands commands;
  // Stress views are served by the three tests at the top and leave at the harmonic test; the
  // switch is for harmonic views only. Conditions are checked here again, so a command that
  // arrives without a preceding state update is still refused.
  commands.run = [](HsFieldView& view, kv::doc::CommandId id) {
    if (view.Stress() != nullptr && id == HC::kIntegrals) ShowStressIntegrals(view);
    if (view.Stress() != nullptr && id == HC::kLinesDialog && LinesDialogAllowed(view)) RunLinesDialog(view);
    if (view.Stress() != nullptr && id == HC::kViewSettings) RunStressViewSettings(view);
    if (!view.IsHarmonic()) return;
    switch (id) {
      case HC::kViewSettings: RunViewSettings(view); break;
      case HC::kLinesDialog:
        if (LinesDialogAllowed(view)) RunLinesDialog(view);
        break;
      case HC::kIntegrals: ShowIntegrals(view); break;
      case HC::kInductanceWizard:
      case HC::kImpedanceWizard: {
        HsFieldFrame* frame = view.GetFieldFrame();
        if (frame == nullptr || !Kind6(view)) break;
        // The wizards belong to the Values window, so the pane is created first if need be. If
        // that fails, the lookup below gives null and the command does nothing.
        if (AcValuesOf(*frame) == nullptr) frame->CreateSidePane(0);
        if (AcValuesWnd* values = AcValuesOf(*frame))
          values->OpenWizard(id == HC::kInductanceWizard ? AcItems::kInductanceChapter : AcItems::kImpedanceChapter, 0);
        break;
      }
      default: break;
    }
  };
  commands.update = [](HsFieldView& view, kv::doc::CmdUI* ui) {
    switch (ui->Id()) {
      case HC::kViewSettings: ui->Enable(view.IsHarmonic() || view.Stress() != nullptr); break;
      case HC::kLinesDialog: ui->Enable((view.IsHarmonic() || view.Stress() != nullptr) && LinesDialogAllowed(view)); break;
      case HC::kIntegrals:
        ui->Enable(view.IsHarmonic() || view.Stress() != nullptr);
        // The conditional applies to the whole "or" expression: the mark is set when either kind
        // of Values window shows its integrals.
        ui->SetCheck((view.IsHarmonic() && IntegralsShown(view)) || StressIntegralsShown(view) ? 1 : 0);
        break;
      case HC::kInductanceWizard:
      case HC::kImpedanceWizard:
        ui->Enable(Kind6(view));
        // The text is replaced only where the wizards apply; for other documents the item keeps
        // the text it has.
        if (Kind6(view))
          ui->SetText(kv::common::LoadResString(ui->Id() == HC::kInductanceWizard ? 35452u : 35453u) + "...");
        break;
      default: break;
    }
  };
  HsFieldView::SetViewCommands(std::move(commands));
}

void InstallAcFieldAnimation() {
  HsFieldView::SetAnimationFactory([](HsFieldView& view) -> std::shared_ptr<HsAnimation> {
    // Null means no animation. Stress views end here, as they have no harmonic document.
    if (view.Eddy() == nullptr || !view.Eddy()->IsOpen()) return nullptr;
    return std::make_shared<AcViewAnimation>(view);
  });
}

void InstallAcSidePanes() {
  HsFieldFrame::SetSidePaneMaker([](HsFieldFrame& frame, int index, QWidget* parent) -> QWidget* {
    ShowDoc* doc = frame.Eddy();
    const DavuZaduzStress::ShowDoc* stress = frame.Stress();
    HsFieldView* view = frame.MainView();
    const bool open = (doc != nullptr && doc->IsOpen()) || (stress != nullptr && stress->IsOpen());
    // With this test passed and doc null, stress must be set, so the dereference for pane 0 below
    // is valid.
    if (view == nullptr || !open) return nullptr;
    QWidget* made = nullptr;
    if (index == 0) made = doc != nullptr ? static_cast<QWidget*>(new AcValuesPane(frame, *doc, parent)) : MakeStressValues(frame, *stress, parent);
    else if (index == 1) made = new AcLegendPane(frame, parent);
    if (made == nullptr) return nullptr;
    // Every pane of the frame tells the side panes about its picture and the hints.
    QPointer<HsFieldFrame> f(&frame);
    // Observers are attached when a pane is made, but they look the panes up at each call, so they
    // also serve a pane created later or again.
    for (HsFieldView* v : frame.Views()) {
      auto previous = v->observer;
      // The property marks views that already have the handlers. Without it, closing and reopening
      // a pane would chain a second set and each hint would be delivered twice.
      const bool chained = v->property("ac-panes").toBool();
      if (chained) continue;
      v->setProperty("ac-panes", true);
      v->observer = [f, previous](HsFieldView& from, long hint) {
        // An observer set earlier is kept and runs first.
        if (previous) previous(from, hint);
        if (f == nullptr) return;
        // Pane 0 can hold either kind of Values window or be absent; the casts select the one that
        // is there and the other branch is skipped.
        if (auto* values = dynamic_cast<AcValuesPane*>(f->SidePane(0))) values->Follow(from, hint);
        // The stress window hears the document's hints once, through the main view.
        if (auto* values = dynamic_cast<StressValuesWnd*>(f->SidePane(0)); values != nullptr && hint != 0 && &from == f->MainView())
          values->OnDocumentUpdate(static_cast<int>(HsHints::Code(hint)), static_cast<int>(HsHints::Pass(hint)), from.ContourOf());
        // The legend copies the picture of the view that reports, whatever the hint.
        if (auto* legend = dynamic_cast<AcLegendPane*>(f->SidePane(1))) legend->Follow(from);
      };
      auto previousContour = v->contourObserver;
      v->contourObserver = [f, previousContour](HsFieldView& from) {
        if (previousContour) previousContour(from);
        if (f == nullptr) return;
        // The stress window is given the contour itself; the harmonic window has its syncContour
        // callback to fetch it from the main view.
        if (auto* values = dynamic_cast<StressValuesWnd*>(f->SidePane(0))) values->OnContourChanged(from.ContourOf());
        // The harmonic window hears no hint from the pane that changed the contour.
        if (auto* values = dynamic_cast<AcValuesPane*>(f->SidePane(0))) values->Window()->OnContourChanged();
      };
    }
    return made;
  });
  // Prints from the open legend pane. Without one the answer is false, as it is when the legend
  // has nothing to draw.
  HsFieldView::SetLegendPrinter([](HsFieldView& view, gfx::DC& dc, const gfx::Rect& area) {
    HsFieldFrame* frame = view.GetFieldFrame();
    AcLegendWnd* legend = frame != nullptr ? AcLegendOf(*frame) : nullptr;
    return legend != nullptr && legend->DrawInto(dc, area);
  });
}

// Null for an absent pane and also for a stress Values window, so callers can use it as the test
// for the harmonic one.
AcValuesWnd* AcValuesOf(HsFieldFrame& frame) {
  auto* pane = dynamic_cast<AcValuesPane*>(frame.SidePane(0));
  return pane != nullptr ? pane->Window() : nullptr;
}

// Serves harmonic and stress pictures alike, since both use the same pane class.
AcLegendWnd* AcLegendOf(HsFieldFrame& frame) {
  auto* pane = dynamic_cast<AcLegendPane*>(frame.SidePane(1));
  return pane != nullptr ? pane->Legend() : nullptr;
}

}  // namespace kv::post::gui
