#pragma once
// The drag trackers of the circuit editing view, driven by the view's mouse and key events (no
// modal loop): the ghost of what is dragged is an overlay of the picture view, redrawn at every
// move; Esc or another button cancels, the release commits in one undo entry; the view scrolls
// every 200 ms while the cursor stays outside its client area.

#include <QPoint>
#include <QTimer>

#include "circuit/view/circuit_edits.h"
#include "platform/gfx/dc.h"

namespace kv::circuit_gui {

class CCircuitView;

class CCircTracker {
public:
  CCircTracker(CCircuitView& view, QPoint startDevice);
  virtual ~CCircTracker();
  CCircTracker(const CCircTracker&) = delete;
  CCircTracker& operator=(const CCircTracker&) = delete;

  void Start(unsigned modifiers);
  void MouseMove(QPoint device, unsigned modifiers);
  /// The button released at the point: the last move, then Commit.
  void Release(QPoint device);
  /// Esc, another button, or the capture lost to another window: the ghost goes, nothing changes.
  void Cancel();
  void ModifiersChanged(unsigned modifiers);
  bool Done() const { return done_; }
  CircPoint Current() const { return current_; }
  CircPoint StartPoint() const { return start_; }
  QPoint LastDevice() const { return lastDevice_; }

protected:
  virtual void Begin() {}
  virtual void Draw(kv::gfx::DC& dc) = 0;
  virtual void Move(CircPoint delta) = 0;
  virtual void Commit() = 0;
  virtual void OnModifierKeysChanged() {}
  /// Tracker points: snapped to the view's grid.
  CircPoint ToTrackerPoint(QPoint device);
  void ShowGhost();
  void HideGhost();

  CCircuitView& view_;
  QPoint startDevice_;
  QPoint lastDevice_;
  CircPoint start_, current_;
  unsigned modifiers_ = 0;
  bool done_ = false;

private:
  void OnTimer();
  QTimer timer_;
};

class CWireDrawingTracker : public CCircTracker {
public:
  using CCircTracker::CCircTracker;
  const WireDrawing& Wire() const { return wire_; }

protected:
  void Begin() override { wire_.Begin(start_); }
  void Draw(kv::gfx::DC& dc) override;
  void Move(CircPoint delta) override { wire_.Move(delta); }
  void Commit() override;

private:
  WireDrawing wire_;
};

class CDraggingTracker : public CCircTracker {
public:
  using CCircTracker::CCircTracker;
  ~CDraggingTracker() override;
  CircuitDrag::Mode DragMode() const { return drag_.GetMode(); }

protected:
  void Begin() override;
  void Draw(kv::gfx::DC& dc) override;
  void Move(CircPoint delta) override { drag_.Move(delta); }
  void Commit() override;
  void OnModifierKeysChanged() override;

private:
  void ShowModeText();
  CircuitDrag drag_;
};

}  // namespace kv::circuit_gui
