#pragma once
// What a presentation with a plane (the slices, the cut plane) offers the 3D view's plane
// commands and the plane results view: its placed plane, moving it, its plane widget and the
// side it keeps, and observers told when the plane moved or the presentation is going.

#include <functional>
#include <utility>
#include <vector>

#include "plot3d/present/plane_cuts.h"

namespace kv::plot3d {

class PresentationManagerVTK;

class PlaneHolder {
public:
  PlaneHolder() = default;
  PlaneHolder(const PlaneHolder&) = delete;
  PlaneHolder& operator=(const PlaneHolder&) = delete;
  /// Tells the observers that the plane is going.
  virtual ~PlaneHolder();

  virtual PlacedPlane placedPlane() const = 0;
  /// Moves the plane (the presentation and its widget follow); then planeMoved().
  virtual void setPlacedPlane(const PlacedPlane& plane) = 0;
  virtual bool planeWidgetOn() const { return false; }
  virtual void setPlaneWidgetOn(bool) {}
  virtual bool keepsOtherSide() const { return false; }
  virtual void setKeepsOtherSide(bool) {}

  /// An observer of the plane: called with false after a move, with true when the plane goes.
  int addPlaneObserver(std::function<void(bool gone)> observer);
  void removePlaneObserver(int token);
  /// For the presentation after its plane moved.
  void planeMoved();

private:
  std::vector<std::pair<int, std::function<void(bool)>>> observers_;
  int next_ = 1;
};

/// The plane of the manager's presentation of a kind (7 slices, 8 cut plane); null when that
/// presentation is missing or has no plane.
PlaneHolder* PlaneHolderOf(const PresentationManagerVTK& manager, int kind);

}  // namespace kv::plot3d
