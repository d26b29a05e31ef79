#pragma once
// The tool bar of the 2D model frame: modes, zoom, grid, mesh and layers, and the arc-angle
// combo whose value (degrees, kept within one turn) is the arc angle of the edges drawn.

#include <memory>

#include <QPointer>
#include <QToolBar>

#include "ui/gui/controls/value_combo.h"

class QMainWindow;
class QTimer;

namespace kv::sketch2d {

class View2d;

class ModelFrameBar : public QToolBar {
public:
  ModelFrameBar(View2d& view, QWidget* parent = nullptr);
  ~ModelFrameBar() override;
  kv::ui::CFloatingControl& angleCombo() { return *angle_; }
  QAction* action(unsigned id) const;
  /// The enabled and checked states of the buttons from the view.
  void updateStates();

private:
  QPointer<View2d> view_;
  std::unique_ptr<kv::ui::CFloatingControl> angle_;
  std::unique_ptr<kv::ui::AngleNormalizer> normalizer_;
  QTimer* timer_;
};

/// Puts the tool bar at the top of a frame and gives the view its arc angle.
ModelFrameBar* InstallModelFrame2d(QMainWindow& frame, View2d& view);

}  // namespace kv::sketch2d
