#pragma once
// The tool bar of the 2D model frame: modes, zoom, grid, mesh and layers, and the arc-angle
// combo whose value (degrees, kept within one turn) is the arc angle of the edges drawn. The
// frame's client is a splitter of up to 2 x 2 panes, each a view of the same model; the tool
// bar's commands, and the frame's (the main menu's), go to the pane that had the focus last.

#include <memory>
#include <vector>

#include <QPointer>
#include <QToolBar>

#include "ui/gui/controls/value_combo.h"

class QMainWindow;
class QTimer;

namespace kv::gui {
class SplitterFrame;
}

namespace kv::sketch2d {

class View2d;

/// The frame's command that splits its client into 2 x 2 panes, or joins them back into the
/// first one.
inline constexpr unsigned kWindowSplit = 57653;

class ModelFrameBar : public QToolBar {
public:
  ModelFrameBar(View2d& view, QWidget* parent = nullptr);
  ~ModelFrameBar() override;
  kv::ui::CFloatingControl& angleCombo() { return *angle_; }
  QAction* action(unsigned id) const;
  /// The enabled and checked states of the buttons from the view.
  void updateStates();
  /// The view the commands go to.
  View2d* view() const { return view_; }
  /// A pane of the frame: it reads the arc angle here and takes the commands when focused.
  void attachPane(View2d& pane);
  void setSplitter(kv::gui::SplitterFrame* splitter);
  /// The frame whose active view follows the focused pane.
  void setFrame(QMainWindow* frame);
  /// Splits into 2 x 2 panes, or back into the first pane when split.
  void toggleSplit();

private:
  void makeCurrent(View2d* pane);
  QPointer<View2d> view_;
  std::vector<QPointer<View2d>> panes_;
  QPointer<kv::gui::SplitterFrame> splitter_;
  QPointer<QMainWindow> frame_;
  std::unique_ptr<kv::ui::CFloatingControl> angle_;
  std::unique_ptr<kv::ui::AngleNormalizer> normalizer_;
  QTimer* timer_;
};

/// Puts the view into the frame's splitter (the first pane) and the tool bar at the top; new
/// panes are views of the view's document.
ModelFrameBar* InstallModelFrame2d(QMainWindow& frame, View2d& view);
/// The splitter of a frame set up by InstallModelFrame2d (null otherwise).
kv::gui::SplitterFrame* ModelSplitterOf(QMainWindow& frame);

}  // namespace kv::sketch2d
