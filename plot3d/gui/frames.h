#pragma once
// The frames of the 3D results: the 3D results frame (the view, its tool bar and the
// presentations, probe and integral panes tabbed in one dock; the focused pane sets the view's
// mode), the XY plot frame with its legend and the table frame. One XY plot and one table
// frame per 3D results frame.

#include "plot3d/gui/panes.h"
#include "plot3d/gui/path_views.h"
#include "plot3d/gui/results_windows.h"
#include "plot3d/gui/view3d.h"

#include <array>
#include <functional>
#include <memory>

#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>

#include "platform/gui/frames.h"
#include "ui/gui/float/float_view.h"

namespace kv::plot3d {

class Frame1D;
class FrameTable;

/// A frame's tool bar of resource id with the caption of string captionId, docked at the top;
/// its buttons run run(id). Null when the resource table has no such bar.
kv::gui::ToolBarEx* MakeResultsToolBar(QMainWindow& frame, unsigned id, unsigned captionId,
                                       std::function<void(unsigned)> run);
/// The three tracked panes of a results frame, tabbed on its right with captions and icons;
/// the first is raised.
void MakeTrackedPanes(QMainWindow& frame, ITrackable* tracker, const unsigned (&ids)[3],
                      std::array<CTrackablePropertiesPane*, 3>& panes, std::array<QDockWidget*, 3>& docks);
/// The update pass of a bar: each button enabled and checked as state says.
void UpdateResultsToolBar(kv::gui::ToolBarEx& bar, const std::function<std::pair<bool, bool>(unsigned)>& state);

/// The 3D results frame: an MDI child of the desktop when its template makes it, a window of
/// its own when made with a view directly.
class Frame3D : public ui::CFloatFrame, public ITrackable {
public:
  Frame3D();
  ~Frame3D() override;

  /// The template's frame: the view its context makes, with the frame's bars and panes.
  bool Create(const kv::doc::CreateContext& context) override;
  /// The first showing inside the desktop is maximized when the active child window is (or
  /// there is none), as the desktop's other windows open.
  void ActivateFrame(bool show = true) override;
  /// Makes the view the frame's own (the frames made without a template).
  void setView(CView3D* view);
  CView3D* view() const { return view_.data(); }
  /// The view is going: the panes let go of its controllers, the XY plot and the table close.
  void viewGone();
  /// 0 presentations, 1 probe, 2 integrals.
  CTrackablePropertiesPane* pane(int i) const { return panes_.at(static_cast<std::size_t>(i)); }
  QDockWidget* dock(int i) const { return docks_.at(static_cast<std::size_t>(i)); }
  /// 0 the main bar (1350), 1 the views bar (1332).
  kv::gui::ToolBarEx* toolBar(int i = 0) const { return bars_.at(static_cast<std::size_t>(i)); }
  /// After the add-in host changed its buttons: the add-in buttons of both bars afresh.
  void resetToolBars();
  /// The buttons' states from the view's commands.
  void OnIdleUpdateCmdUI() override;
  void setControllers(PresentationManagerVTK& manager, ProbePaneController& probe, IntegralPaneController& integral);
  /// Shows and raises one pane.
  void showPane(int i);
  bool arePanesVisible() const;
  void showPanes(bool show);
  void refreshPanes();
  void paneActivated(CTrackablePropertiesPane* pane) override;
  /// The path the XY plot and the table of this frame sample.
  void setPath(std::shared_ptr<ContourSource> path) { path_ = std::move(path); }
  const ContourSource* path() const { return path_.get(); }
  /// The frame's XY plot (made when missing), attached to the view's path.
  Frame1D* openXYPlot();
  FrameTable* openTable();
  Frame1D* xyPlot() const { return xy_; }
  FrameTable* table() const { return table_; }

private:
  void runBarCommand(unsigned id);

  QPointer<CView3D> view_;
  std::array<kv::gui::ToolBarEx*, 2> bars_{};
  std::array<CTrackablePropertiesPane*, 3> panes_{};
  std::array<QDockWidget*, 3> docks_{};
  CTrackablePropertiesPane* lastActivated_ = nullptr;
  bool shown_ = false;
  std::shared_ptr<ContourSource> path_;
  QPointer<Frame1D> xy_;
  QPointer<FrameTable> table_;
};

/// Commands of the path frames: to the other path view, back to the source frame.
namespace cmdpath {
inline constexpr unsigned kSource = 32702, kFit = 32837, kLegend = 34005, kMonochrome = 35535;
inline constexpr unsigned kSelectAll = 32805, kCopy = 57634, kRows = 35526, kColumns = 35527;
}  // namespace cmdpath

/// The XY plot and the table of a 3D results frame: child windows of the desktop when there is
/// one, windows of their own otherwise.
class Frame1D : public ui::CFloatFrame {
public:
  Frame1D();
  ~Frame1D() override;
  /// The template's frame: the plot its context makes, with the frame's bar.
  bool Create(const kv::doc::CreateContext& context) override;
  /// Makes the plot the frame's own (the frames made without a template).
  void setView(CView1D* view);
  CView1D* view() const { return view_.data(); }
  kv::gui::ToolBarEx* toolBar() const { return bar_; }
  void resetToolBars();
  void OnIdleUpdateCmdUI() override;
  /// Table 35870, source 32702, fit 32837, legend 34005, monochrome 35535.
  bool runCommand(unsigned id);
  /// The legend pane; made once.
  CView1DLegend* openLegend();
  void closeLegend();
  CView1DLegend* legend() const { return legend_; }
  /// The legend pane's caption: its own text and the part of the frame's title from its
  /// second space on.
  QString legendCaption() const;

private:
  /// The views go before their frame when the frame is destroyed (the window goes later).
  QPointer<CView1D> view_;
  kv::gui::ToolBarEx* bar_;
  QPointer<QDockWidget> legendDock_;
  QPointer<CView1DLegend> legend_;
};

class FrameTable : public ui::CFloatFrame {
public:
  FrameTable();
  bool Create(const kv::doc::CreateContext& context) override;
  void setView(CViewTable* view);
  CViewTable* view() const { return view_.data(); }
  kv::gui::ToolBarEx* toolBar() const { return bar_; }
  void resetToolBars();
  void OnIdleUpdateCmdUI() override;
  /// XY plot 35869, source 32702 and the table's own commands.
  bool runCommand(unsigned id);

private:
  QPointer<CViewTable> view_;
  kv::gui::ToolBarEx* bar_;
};

/// A 3D results frame over the solved problem: made, shown, its view filled and its pictures
/// built.
Frame3D* OpenFrame3D(const Results3D& results);

}  // namespace kv::plot3d
