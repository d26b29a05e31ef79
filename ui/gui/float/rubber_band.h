#pragma once
// The rubber band of picture views: the user spans a rectangle (or places a point) with the
// mouse or the keyboard; an event-driven tracker with the results of the framework's modal
// loop (Esc, a second button or a lost capture cancel; a release or letting go of Shift accept;
// a band of at most 2 x 2 pixels is a click; the view scrolls when the corner nears its edge).

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "platform/gfx/dc.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/picture_view.h"
#include "ui/gui/float/float_view.h"

namespace kv::ui {

class CRubberBand : public QObject, public gfx::Rect {
public:
  /// anchor = corner = the point (client device coordinates).
  CRubberBand(gfx::Point point, gfx::Rect bounds = {}, const SnapGrid* grid = nullptr);
  ~CRubberBand() override;

  /// Draws the band (show) and erases the previous one; subclasses add their own feedback.
  virtual void DrawTracker(gfx::DC& dc, const gfx::Rect* previous, bool show);

  /// Tracks in the window until finished or cancelled; true when finished. Refused (false at
  /// once) when another widget holds the mouse.
  bool Track(gui::PictureView& window, bool keyboardOnly = false);
  /// The same without waiting: done(finished) is called when the band ends.
  bool Begin(gui::PictureView& window, bool keyboardOnly, std::function<void(bool finished)> done);
  bool Tracking() const { return window_ != nullptr; }

  gfx::Rect bounds;
  const SnapGrid* grid;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void MoveCorner(gfx::Point p);
  void Finish(bool finished);
  int ZoneFlags() const;
  void UpdateZoneTimer();
  void AutoScroll();
  void KeyMove(int key, bool ctrl);
  gfx::Rect Band() const { return {left, top, right, bottom}; }
  void Draw(const gfx::Rect* previous, bool show);

  QPointer<gui::PictureView> window_;
  CFloatView* floatView_ = nullptr;
  bool keyboardOnly_ = false;
  std::function<void(bool)> done_;
  QTimer scrollTimer_;
  bool drawn_ = false;
};

}  // namespace kv::ui
