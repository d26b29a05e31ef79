#pragma once
// The drawing aid of the 2D model window: the endless grid and the coordinate axes in their
// layers, the automatic grid step that follows the zoom, the pixel size that every tolerance
// of the window is measured in, and the snapping of mouse positions.

#include <vtkSmartPointer.h>

#include "model/sketch/sketch_rules.h"

class vtkActor;
class vtkCallbackCommand;

namespace kv::sketch2d {

class View2d;

class SketchGrid {
public:
  explicit SketchGrid(View2d& view);
  ~SketchGrid();

  double pixelSize() const;
  double tolerance() const { return 2 * pixelSize(); }
  void refresh();
  void toggleShow();
  bool isShown() const { return show_; }
  bool snaps() const { return snap_; }
  bool automatic() const { return automatic_; }
  double stepX() const { return stepX_; }
  double stepY() const { return stepY_; }
  double originX() const { return originX_; }
  double originY() const { return originY_; }
  /// The dialog's result (metres): the next refresh keeps the step and takes its pixel size
  /// as the automatic step's target.
  void apply(bool show, bool snap, bool automatic, double stepX, double stepY, double originX, double originY);
  Pt snap(Pt p) const;
  /// Display pixels (y from the bottom) to the world plane.
  Pt displayToWorld(double x, double y) const;
  void worldToDisplay(Pt p, int& x, int& y) const;
  int targetPixels() const { return target_; }

private:
  void RebuildLines(double w, double h);
  View2d& view_;
  double originX_ = 0, originY_ = 0, stepX_ = 1.0, stepY_ = 1.0;
  bool show_ = true, snap_ = true, automatic_ = true;
  double focalX_ = 0, focalY_ = 0, width_ = 0, height_ = 0, pixelY_ = 0;
  int target_ = 25;
  double scale_ = 0;
  vtkSmartPointer<vtkActor> axes_, vertical_, horizontal_;
  vtkSmartPointer<vtkCallbackCommand> observer_;
  unsigned long observerTag_ = 0;
};

}  // namespace kv::sketch2d
