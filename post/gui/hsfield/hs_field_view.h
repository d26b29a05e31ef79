#pragma once
// The field view of the harmonic and stress postprocessors: a float view whose picture the
// painting draws from the view's settings (layers, colour-map code, vector index, cross kind)
// over its results document, then the contour. It follows the document's hints (phase, time,
// unit, coordinates, component), keeps the pick tolerances and snap grid from its zoom, and
// handles the mouse: the zoom band, picking a point for the Values window, drawing the contour
// (a drag adds a part, a click an edge or a block, a Ctrl-click the block under it) and the
// context menu. One class serves both
// postprocessors; which one is told by its document.

#include <QPoint>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "post/acvaluesview/ac_picture_settings.h"
#include "post/gui/hsfield/hs_painting.h"
#include "post/values/contour.h"
#include "post/values/picture_settings.h"
#include "ui/gui/float/float_view.h"

namespace DavuZaduzEddy {
class ShowDoc;
}
namespace DavuZaduzStress {
class ShowDoc;
}

namespace kv::post::gui {

class HsFieldFrame;
class HsFieldView;

/// Commands of the harmonic and stress field views.
namespace HsCommands {
inline constexpr kv::doc::CommandId kZoomIn = 32835, kZoomBack = 32836, kZoomExtents = 32837, kZoomNothing = 32838,
                                    kZoomCentre = 32839;
inline constexpr kv::doc::CommandId kViewSettings = 34002, kValuesPane = 34003, kValuesClose = 34004, kLegend = 34005,
                                    kLegendClose = 34006, kPointMode = 34010;
inline constexpr kv::doc::CommandId kReverseContour = 35506, kClearContour = 35507, kCloseContour = 35508,
                                    kContourMode = 35509, kUndoContour = 35511, kLinesDialog = 35512;
/// Particle beams: only the general results have them (always disabled here).
inline constexpr kv::doc::CommandId kBeamMode = 35590;
inline constexpr kv::doc::CommandId kXYPlot = 35520, kIntegrals = 35522, kTable = 35523, kMonochrome = 35535;
inline constexpr kv::doc::CommandId kSavePictureSettings = 35536, kLoadPictureSettings = 35537;
inline constexpr kv::doc::CommandId kAnimate = 32713, kFaster = 32875, kSlower = 32876, kCircuit = 32905;
/// Field values on a grid, or the mesh, to a file (the grid export wizard).
inline constexpr kv::doc::CommandId kExportGrid = 32712;
inline constexpr kv::doc::CommandId kInductanceWizard = 35580, kImpedanceWizard = 35581;
inline constexpr kv::doc::CommandId kComponent0 = 33210, kComponent1 = 33211, kComponent2 = 33212;
/// The problem's Analyse command while its results are open: the field window comes to the front.
inline constexpr kv::doc::CommandId kShowFieldWindow = 32702;
}  // namespace HsCommands

/// Hint codes of the harmonic and stress documents (the low 8 bits of a hint); the pass mark
/// 0x100 (first pass: field views) or 0x200 (second pass: the other windows) sits above.
namespace HsHints {
inline constexpr long kContour = 2, kCoordinates = 3, kLengthUnit = 4, kTime = 5, kSelection = 6, kPhase = 7,
                      kComponent = 8, kTemperatureUnit = 9;
inline constexpr long kFirstPass = 0x100, kSecondPass = 0x200;
inline long Code(long hint) { return hint & 0xFF; }
inline long Pass(long hint) { return hint & ~0xFFL; }
}  // namespace HsHints

/// A running animation of the view's picture over the phase (time); made by the animation code.
class HsAnimation {
public:
  virtual ~HsAnimation() = default;
  /// The phase (time) on screen now.
  virtual double CurrentValue() const = 0;
  /// A shorter (longer) frame delay; false when it is at its limit.
  virtual bool Faster() { return false; }
  virtual bool Slower() { return false; }
  /// The time between two played frames, milliseconds (0 when not known).
  virtual int DelayMs() const { return 0; }
};

/// The commands of a view that the postprocessor's own windows carry out (the settings and
/// lines dialogs, the integral values, the wizards): made by the code of those windows.
struct HsViewCommands {
  std::function<void(HsFieldView& view, kv::doc::CommandId id)> run;
  std::function<void(HsFieldView& view, kv::doc::CmdUI* ui)> update;
};

class HsFieldView : public kv::ui::CFloatView {
public:
  HsFieldView();
  ~HsFieldView() override;

  /// The harmonic document, or null (stress results).
  DavuZaduzEddy::ShowDoc* Eddy() const;
  /// The stress document, or null (harmonic results).
  DavuZaduzStress::ShowDoc* Stress() const;
  bool IsHarmonic() const { return Eddy() != nullptr; }
  HsFieldFrame* GetFieldFrame() const;

  // The picture.
  values::PictureSettings& Settings() { return settings_; }
  const values::PictureSettings& Settings() const { return settings_; }
  int DisplayFlags() const { return settings_.displayFlags; }
  /// What the painting reads for this view's mapping and pens.
  HsPicture PaintPicture() const;
  void OnDraw(gfx::DC& dc) override;
  /// Stops the animation and redraws at once.
  void RefreshNow();
  /// Layers by group (bit 0 colour map with code and range, bit 1 vectors with index, bit 2
  /// field lines (harmonic) or, stress, bit 2 crosses with kind, bit 3 flag 2, bit 4 flag 4): a
  /// non-negative value switches a layer on with it, a negative one off.
  void SetDisplay(int groups, int code, const std::array<float, 2>* range, int vectorIndex, int isolines);
  void SetStressDisplay(int groups, int code, const std::array<float, 2>* range, int vectorIndex, int crossKind,
                        int deformedEdges, int grid);
  /// The component (0 at the phase, 1 RMS, 2 amplitude) of the colour map; 0 for stress.
  int GetDisplayedComponent() const;
  void OnComponentCommand(kv::doc::CommandId id);
  bool IsComponentShown(kv::doc::CommandId id) const;
  /// The view takes a whole settings record (a dialog's): legend and frame follow, redrawn at once.
  void ApplySettings(const values::PictureSettings& settings);
  /// The defaults of the values in the visible rectangle (document's phase and time).
  values::PictureSettings VisibleDefaults() const;
  /// The defaults of the visible values merged into the settings (ranges with the accept flag).
  void MergeVisibleDefaults(bool keepColourCount);
  bool AcceptRanges() const { return acceptRanges_; }
  void SetAcceptRanges(bool on) { acceptRanges_ = on; }
  bool BlackAndWhite() const { return IsMonochrome(); }
  /// The picture as an image of the client size (the animation's frames).
  QImage RenderToBitmap();

  // The picture-settings file (the harmonic records, or the stress records of the shared file).
  /// What the file keeps of this view: its settings, zoom, colour mode, the phase, the contour.
  DavuZaduzEddy::AcPictureState PictureState() const;
  /// Takes a loaded state: zoom, settings, the document's phase and the contour; every view
  /// of the document is then updated.
  void ApplyPictureState(const DavuZaduzEddy::AcPictureState& state);
  /// Saves (loads) the picture settings to (from) a file; false with the reason when it fails
  /// (a load that fails changes nothing).
  bool SavePictureSettingsTo(const std::filesystem::path& path, std::string* error = nullptr);
  bool LoadPictureSettingsFrom(const std::filesystem::path& path, std::string* error = nullptr);
  /// What the file keeps of a stress view.
  values::FieldViewState StressViewState() const;

  // Modes.
  /// The cursor over the picture follows the mode: a cross while drawing a contour, a
  /// magnifier in zoom mode, a pointing hand for values points, the arrow otherwise.
  void UpdateModeCursor();
  bool ZoomMode() const { return zoomMode_; }
  bool PointMode() const { return pointMode_; }
  bool ContourMode() const { return contourMode_; }
  /// Values-point mode on every pane; on leaves contour mode.
  void TogglePointMode();
  /// Contour mode on every pane; on leaves zoom mode and values-point mode.
  void ToggleContourMode();
  /// The pick tolerance (model units): both vertex tolerance and minimum part length.
  double PickTolerance() const { return tolerance_; }
  const kv::ui::SnapGrid& Snap() const { return snap_; }
  /// The model point of the last left or right click.
  kv::ui::ModelPoint LastClickPoint() const { return lastClick_; }
  /// The arc angle of the frame's arc-angle box (radians).
  double GetArcAngle() const;

  // The contour (every pane keeps the same).
  values::Contour& ContourOf() { return contour_; }
  const values::Contour& ContourOf() const { return contour_; }
  /// The block under a model point (-1 outside the meshed blocks).
  int BlockAt(float x, float y) const;
  /// Toggles a block in the contour of every pane (the block becomes the last one toggled).
  void AddContourBlock(int block);
  /// Appends the chain of model edges through the edge, when the contour does not run along it
  /// already and one of the chain's ends meets the contour's end (or start: the branch turns).
  void AddContourObject(int edge);
  /// A drawn part from one end of the edge to the other, continuing the contour.
  void AddContourEdgeLine(int edge);
  /// A part from start to end (arc angle in radians, 0 straight).
  void AddContourLine(values::Vec2f start, values::Vec2f end, double arcAngle);
  void AddContourArc(double arcAngle);
  void ClearContour();
  void ReverseContour();
  void UndoContourStep();
  /// Every pane takes this contour (typed in a dialog); the other views are told.
  void ReplaceContour(const values::Contour& contour);
  /// The block the last block toggle took (-1 none): undoing that step toggles it again.
  int LastContourBlock() const { return lastBlock_; }
  /// A table or plot that automation holds on the contour: while locked the contour is not
  /// cleared, an undo never empties its first branch, a block toggle never empties it, and
  /// the frame cannot be closed (its close lock follows).
  void LockContour();
  /// False once the last lock is gone.
  bool UnlockContour();
  bool ContourLocked() const { return contour_.IsLocked(); }
  /// Animation stopped, the other views told (hint 2).
  void RefreshAfterContourChange();

  // Animation over the phase (time).
  bool Animating() const { return animation_ != nullptr; }
  void SetAnimation(std::shared_ptr<HsAnimation> animation) { animation_ = std::move(animation); }
  HsAnimation* Animation() const { return animation_.get(); }
  /// Takes the animation's phase (time) into the document and ends it.
  void StopAnimation();
  /// Makes an animation for a view when 32713 starts one (none: the command does nothing).
  static void SetAnimationFactory(std::function<std::shared_ptr<HsAnimation>(HsFieldView&)> factory);
  /// Installs the handlers of the dialog, integral and wizard commands; returns the previous ones.
  static HsViewCommands SetViewCommands(HsViewCommands commands);

  /// Told of every picture change (code, range) and of the document's hints: the legend follows.
  std::function<void(HsFieldView& view, long hint)> observer;
  /// Told after every change of the contour (the stress Values window integrates over it).
  std::function<void(HsFieldView& view)> contourObserver;
  /// The last status text (coordinates, picked values).
  const std::string& StatusText() const { return status_; }

  /// A picture with its colour map and legend prints with the legend beside it, in the page's
  /// right fifth.
  void OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) override;
  /// Draws the frame's legend into a rectangle of a DC (false without one): installed by the
  /// legend's code.
  using LegendPrinter = std::function<bool(HsFieldView& view, gfx::DC& dc, const gfx::Rect& area)>;
  static LegendPrinter SetLegendPrinter(LegendPrinter printer);
  /// Saved and copied pictures carry the legend at the right, as wide beside the picture as on
  /// the screen, while its pane shows the colour map's legend.
  int ExportSideWidth() const override;
  void DrawExportSide(gfx::DC& dc, const gfx::Rect& area) override;

  void OnInitialUpdate() override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  void FitModelRect(const kv::ui::ModelRect& rect, bool invalidate, bool notify) override;
  kv::ui::ModelRect GetExtents() const override;
  /// Copies picture, modes and contour of another view (a new window or splitter pane).
  void CopyFrom(const HsFieldView& other);

  /// The client pixel of a model point.
  QPoint PixelOf(float x, float y) const;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void OnZoomCommand(kv::doc::CommandId id);
  void OnUpdateZoom(kv::doc::CmdUI* ui);
  void OnShowFieldWindow();
  void OnCommand(kv::doc::CommandId id);
  void OnUpdateCommand(kv::doc::CmdUI* ui);
  void OnViewCommand(kv::doc::CommandId id);
  void OnUpdateViewCommand(kv::doc::CmdUI* ui);
  void OnPictureSettingsFile(kv::doc::CommandId id);
  void OnUpdatePictureSettingsFile(kv::doc::CmdUI* ui);
  void OnExportGrid();
  void OnUpdateExportGrid(kv::doc::CmdUI* ui);
  void OnSpeed(kv::doc::CommandId id);
  void OnUpdateSpeed(kv::doc::CmdUI* ui);
  void ContourClick(kv::ui::ModelPoint at);
  void ContourDrag(kv::ui::ModelPoint from, kv::ui::ModelPoint to);
  void DrawBand(bool show);
  void DrawContour(gfx::DC& dc) const;
  void PickAt(float x, float y);
  void Notify(long hint);
  values::ContourModel ContourModelOf() const;
  std::vector<HsFieldView*> Panes();
  kv::ui::ModelPoint ToModel(QPoint p) const;
  int BlockCount() const;

  values::PictureSettings settings_;
  values::Contour contour_;
  int lastBlock_ = -1;
  /// The view shows the model's extents (not zoomed since): a resize fits them again.
  bool atExtents_ = false;
  bool zoomMode_ = false, pointMode_ = false, contourMode_ = false, savedContourMode_ = false;
  bool acceptRanges_ = false;
  double tolerance_ = 0;
  kv::ui::SnapGrid snap_;
  kv::ui::ModelPoint lastClick_{};
  std::string status_;
  bool dragging_ = false, bandShown_ = false;
  QPoint dragStart_, dragEnd_;
  std::shared_ptr<HsAnimation> animation_;
};

}  // namespace kv::post::gui
