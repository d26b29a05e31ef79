#pragma once
// The field view of the general postprocessor: a float view whose picture the results document
// paints (colour bands, isolines, vectors, mesh, model edges) from the view's picture settings,
// with its mouse modes: zoom (band or click), picking values (the status text shows the local
// value under the click) and drawing the contour (drag for a part, the contour-point dialog for
// typed points), and the time-layer animation.

#include <QImage>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "post/picture/animation_speed.h"
#include "post/picture/field_painter.h"
#include "post/values/contour.h"
#include "post/values/picture_settings.h"
#include "ui/gui/float/float_view.h"
#include "ui/gui/misc/helpers.h"

namespace kv::post {
class ResultsDocument;
}
namespace kv::post::beams {
class PointSourceBeam;
}

namespace kv::post::gui {

class FieldFrame;
class BeamSheet;
class AnimationPlayer;

/// Commands of the field view.
namespace FieldCommands {
inline constexpr kv::doc::CommandId kZoomIn = 32835, kZoomBack = 32836, kZoomExtents = 32837, kZoomCentre = 32839;
inline constexpr kv::doc::CommandId kAnimate = 32713, kPictureSettings = 34002, kLegend = 34005, kLegendClose = 34006;
inline constexpr kv::doc::CommandId kPickValues = 34010, kValuesPane = 34003, kValuesClose = 34004,
                                    kIntegralValues = 35522;
inline constexpr kv::doc::CommandId kReverseContour = 35506, kDeleteContour = 35507, kCloseContour = 35508,
                                    kContourMode = 35509, kUndoContour = 35511, kContourPoints = 35512;
inline constexpr kv::doc::CommandId kMonochrome = 35535, kSplit = 57653, kBeamMode = 35590,
                                    kFaster = 32875, kSlower = 32876;
inline constexpr kv::doc::CommandId kExportGrid = 32712, kResultWizard = 35580, kSecondWizard = 35581;
/// The windows opened from the picture: the XY plot and the table along the contour, the time
/// plot (35611 alike) and the time table at the last click, the circuit results.
inline constexpr kv::doc::CommandId kXYPlot = 35520, kFieldTable = 35523, kTimePlot = 35610, kTimePlotAll = 35611,
                                    kTimeTable = 32866, kCircuit = 32905;
}  // namespace FieldCommands

class FieldView : public kv::ui::CFloatView {
public:
  FieldView();
  ~FieldView() override;

  ResultsDocument* Results() const;
  FieldFrame* Frame() const;

  // The picture.
  values::PictureSettings& Settings() { return settings_; }
  const values::PictureSettings& Settings() const { return settings_; }
  /// The picture frame the painting reads, for the view's mapping.
  picture::PictureFrame PaintFrame() const;
  /// The model point of the last left or right button press.
  kv::ui::ModelPoint LastClickPoint() const { return lastClick_; }
  void OnDraw(gfx::DC& dc) override;
  /// Draws the picture fitted into a device of that size (export, print), the legend beside it
  /// when asked and the colour map is on.
  void DrawForExport(gfx::DC& dc, QSize size, bool withLegend);
  /// Recomputes the defaults of the visible part; the ranges too when resetRanges.
  void RecomputeDefaults(bool resetRanges);
  /// Applies settings (a dialog's), swapping an inverted range; tells the legend.
  void ApplyViewSettings(const values::PictureSettings& s);
  /// Layers by mask (bit 0 colour map with quantity a and range, bit 2 vectors b, bit 1
  /// isolines c); the legend is told.
  void SetPictureLayers(int mask, int a, const std::array<float, 2>* range, int b, int c);
  void RedrawNow();

  // Modes.
  bool ZoomMode() const { return zoomMode_; }
  bool PickMode() const { return pickMode_; }
  bool ContourMode() const { return contourMode_; }
  void SetPickMode(bool on);
  void ToggleContourMode();
  /// The last status text (pick values, coordinates).
  const std::string& StatusText() const { return status_; }
  /// The model point of the last pick.
  kv::ui::ModelPoint LastPick() const { return lastPick_; }

  // The contour (every pane keeps an identical copy).
  values::Contour& ContourOf() { return contour_; }
  /// Adds a drawn part from start to end (the arc's central angle in radians, its sign the side
  /// of the arc, 0 straight), in every pane. Its ends snap to model vertices and edges within
  /// `snap` (model units), by default within the view's pick tolerance of a few pixels.
  void AddPartToContour(float x0, float y0, float x1, float y1, double angle, double snap = -1);
  /// Adds a drawn part whose ends have been snapped already, in every pane.
  void AddPartToContour(values::Vec2f start, values::Snap startSnap, values::Vec2f end, values::Snap endSnap,
                        double angle);
  /// Takes the point onto the model vertex within twice t (else onto an edge within t) and says
  /// what it met.
  values::Snap SnapToModel(values::Vec2f& p, double t) const;
  /// Closes the only branch by a part of the given angle (radians) back to its start.
  void CloseContour(double angle);
  void DeleteContour();
  void UndoContourStep();
  void ReverseContour();
  /// Toggles a block in the contour of picked blocks, in every pane (one undo step).
  void ToggleContourBlock(int block);
  /// Appends the chain of model edges through the edge to the last branch, in every pane (one
  /// undo step); an edge the branch holds or cannot take changes nothing.
  void AddContourEdge(int edge);
  /// Replaces the contour of every pane (a loaded one), unless the contour is locked.
  void ReplaceContour(const values::Contour& contour);
  double PickTolerance() const { return pickTolerance_; }
  /// The grid picked points and the shown coordinates are rounded to (a nice step of about a
  /// pixel).
  const kv::ui::SnapGrid& Grid() const { return snapGrid_; }
  kv::ui::ModelPoint OnGrid(kv::ui::ModelPoint m) const;
  /// The arc angle of new parts (the frame's angle combo, which shows degrees), in radians as
  /// the contour's parts take it.
  double ArcAngle() const;

  // Charged-particle beams (electrostatic results): a click places the source.
  bool BeamMode() const { return beamMode_; }
  void ToggleBeamMode();
  /// The view's beam, made on first use; null for results of another family.
  beams::PointSourceBeam* Beam();
  BeamSheet* Sheet() const { return sheet_; }
  /// Traces the beam again and redraws.
  void ComputeBeam();
  int PickedTrajectory() const { return pickedTrajectory_; }

  // Animation of the time layers.
  bool Animating() const { return animation_.isActive() || player_ != nullptr; }
  /// Records one frame per layer into the frame store, on the GUI thread from a timer (each
  /// shown as it is made, the progress in the status bar; Esc or the command again stops it),
  /// then plays them in a loop from a worker thread that posts each frame to the view; the
  /// recording steps every intervalMs, the playback at the animation speed unless given.
  void StartAnimation(int intervalMs = 0);
  /// True once every frame was recorded and the recorded frames play.
  bool Playing() const { return player_ != nullptr; }
  /// The layer on screen.
  int ShownLayer() const { return animationLayer_; }
  picture::AnimationSpeed& Speed() { return speed_; }
  void StopAnimation();
  /// Frames recorded by the animation so far (one per layer whose picture could be kept).
  int AnimationFrameCount() const;
  /// A recorded frame, read back from the frame store.
  QImage AnimationFrame(int index);
  /// Frames the playback has shown on the screen.
  int FramesPlayed() const { return framesPlayed_; }
  int AnimationLayer() const { return animationLayer_; }

  /// Renders of the kept picture so far (a redraw that changes nothing the picture shows
  /// reuses it).
  int PictureRenders() const { return pictureRenders_; }

  /// Called by the frame when the legend pane opens or closes.
  std::function<void()> pictureChanged;

  void OnInitialUpdate() override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  void FitModelRect(const kv::ui::ModelRect& rect, bool invalidate, bool notify) override;
  kv::ui::ModelRect GetExtents() const override;
  /// With the legend open and the colour map on, the page holds the picture and the legend
  /// at its right; otherwise the picture alone.
  void OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) override;
  /// Saved and copied pictures carry the legend at the right, as wide beside the picture as on
  /// the screen, while its pane shows the colour map's legend.
  int ExportSideWidth() const override;
  void DrawExportSide(gfx::DC& dc, const gfx::Rect& area) override;

  /// Copies the picture settings, modes and contour of another pane.
  void CopyFrom(const FieldView& other);

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void OnZoomCommand(kv::doc::CommandId id);
  void OnTogglePick() { SetPickMode(!pickMode_); }
  void OnToggleValuesPane(kv::doc::CommandId id);
  void OnUpdateValuesPane(kv::doc::CmdUI* ui);
  void OnToggleIntegralValues();
  void OnUpdateResultWizard(kv::doc::CmdUI* ui);
  void OnUpdateIntegralValues(kv::doc::CmdUI* ui);
  void OnToggleContour() { ToggleContourMode(); }
  void OnUpdateContourMode(kv::doc::CmdUI* ui);
  void OnUpdateCloseContour(kv::doc::CmdUI* ui);
  void OnUpdateHasContour(kv::doc::CmdUI* ui);
  void OnUpdateUndo(kv::doc::CmdUI* ui);
  void OnUpdateReverse(kv::doc::CmdUI* ui);
  void OnUpdateContourPoints(kv::doc::CmdUI* ui);
  void OnUpdateMonochrome(kv::doc::CmdUI* ui);
  void OnUpdatePictureSettings(kv::doc::CmdUI* ui);
  void OnUpdatePick(kv::doc::CmdUI* ui);
  void OnUpdateZoom(kv::doc::CmdUI* ui);
  void OnUpdateAnimate(kv::doc::CmdUI* ui);
  void OnUpdateLegend(kv::doc::CmdUI* ui);
  void OnCloseContourCommand() { CloseContour(ArcAngle()); }
  void OnPictureSettings();
  void OnContourPoints();
  void OnAnimate();
  void OnLegend(kv::doc::CommandId id);
  void OnMonochrome();
  void OnSplit();
  void OnExportGrid();
  void OnResultWizard();
  void OnUpdateBeamMode(kv::doc::CmdUI* ui);
  void OnFaster();
  void OnSlower();
  void OnUpdateSpeed(kv::doc::CmdUI* ui);
  void OnOpenXYPlot();
  void OnUpdateOpenXYPlot(kv::doc::CmdUI* ui);
  void OnOpenTable();
  void OnUpdateOpenTable(kv::doc::CmdUI* ui) { ui->Enable(contour_.BranchCount() >= 1); }
  void OnTimePlot(kv::doc::CommandId id);
  void OnTimeTable();
  void OnUpdateTimeLayers(kv::doc::CmdUI* ui);
  void OnCircuit();
  void OnUpdateCircuit(kv::doc::CmdUI* ui);
  void PickAt(float x, float y);
  void DrawContour(gfx::DC& dc) const;
  void AnimationStep();
  std::vector<FieldView*> Panes();
  void AfterContourChange();
  kv::ui::ModelPoint ToModel(QPoint p) const;
  static constexpr unsigned kContextMenu = 175;
  kv::ui::ModelPoint lastClick_{};
  bool clicked_ = false;  ///< lastClick_ holds a press of the user's
  void DrawBand(bool show);
  /// The picture (bands, mesh, isolines, vectors, edges) of the screen, kept while nothing it
  /// shows changes: contour edits, beams and overlays redraw over the kept picture.
  struct PictureKey {
    values::PictureSettings settings;
    double scale = 0;
    float originX = 0, originY = 0;
    std::array<float, 4> visible{};
    QSize size;
    bool monochrome = false;
    long generation = -1;
    bool SameAs(const PictureKey& other) const;
  };
  /// Paints the kept picture into the back buffer, rendering it first when stale (a painting
  /// stopped by Esc is shown but not kept).
  void DrawCachedPicture(gfx::DC& dc, const picture::PictureFrame& frame);
  QImage picture_;
  PictureKey pictureKey_;
  long pictureGeneration_ = 0;
  int pictureRenders_ = 0;  ///< raised by every document change the picture shows

  values::PictureSettings settings_ = values::PictureSettings::General();
  values::Contour contour_;
  bool zoomMode_ = false, pickMode_ = false, contourMode_ = false, savedContourMode_ = false;
  bool atExtents_ = false;  ///< the picture shows the whole model (refitted when resized)
  bool resetLimits_ = false;
  double pickTolerance_ = 0;
  std::string status_;
  kv::ui::ModelPoint lastPick_;
  kv::ui::SnapGrid snapGrid_;
  // A drag in progress (client pixels): the band runs from dragStart_, which in contour mode is
  // the part's start, while a click is told by the distance from the press.
  bool dragging_ = false, bandShown_ = false;
  QPoint dragStart_, dragEnd_, pressAt_;
  // The start of the part a contour drag draws, and the contour's state at the press.
  values::Vec2f partStart_;
  values::Snap partStartSnap_;
  int pressState_ = values::ContourState::kEmpty;
  void ContourRelease(bool click);
  std::unique_ptr<beams::PointSourceBeam> beam_;
  BeamSheet* sheet_ = nullptr;
  bool beamMode_ = false, beamSavedContourMode_ = false;
  int pickedTrajectory_ = -1;
  int lastBlock_ = -1;  ///< the block the last contour step toggled
  /// A frame posted by the playback thread, on the GUI thread.
  void ShowPlayedFrame(std::uint64_t frame, const std::shared_ptr<gfx::Bitmap>& bitmap);
  QTimer animation_;
  std::unique_ptr<kv::ui::BitmapFrameStore> store_;
  std::vector<int> frameLayers_;  ///< the layer of each recorded frame
  std::unique_ptr<AnimationPlayer> player_;
  std::atomic<int> frameDelay_{100};  ///< read by the playback thread before each frame
  QImage shownFrame_;
  int framesPlayed_ = 0;
  std::vector<float> layerTimes_;
  int animationLayer_ = 0, recordedLayers_ = 0;
  bool recording_ = false;
  int playInterval_ = -1;
  double savedTime_ = 0;  ///< the document's layer time before the animation, shown again after it
  picture::AnimationSpeed speed_;
  kv::ui::ModelRect animationRect_{};
  QSize animationSize_;
};

}  // namespace kv::post::gui
