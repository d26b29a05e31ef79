#pragma once
// Picture views: a back buffer that OnDraw paints into outside paint events, a device context
// whose mapping persists between uses (the private DC), and an overlay set instead of XOR
// drawing on the window: a primitive drawn in an XOR mode outside a render toggles in the set,
// so drawing it twice erases it exactly and overlays survive exposes.

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

#include "platform/doc/view.h"
#include "platform/gfx/dc.h"
#include "platform/gui/painter_dc.h"

class QPrinter;

namespace kv::gui {

/// What a print run carries from page to page, as the framework's print information.
struct PrintInfo {
  int minPage = 1;
  int maxPage = 0xFFFF;          ///< 0xFFFF: not known; OnPrepareDC then stops after page 1
  int currentPage = 1;
  bool continuePrinting = true;
  bool preview = false;
  unsigned printDialogFlags = 0;  ///< PD_PRINTSETUP 0x40 asks for the setup form
  gfx::Rect rectDraw;             ///< the printable rectangle of the page in device units
};

class PictureView;

/// The screen DC of a picture view: draws into the base image; XOR-mode primitives outside a
/// render go into the overlay set.
class ViewDC : public QtPainterDC {
public:
  explicit ViewDC(PictureView& view);

protected:
  QPainter* BeginPrimitive() override;
  void EndPrimitive(QPainter* painter) override;
  void DeviceLine(std::span<const gfx::PointF> points, const gfx::DeviceState& state) override;
  void DevicePolygon(std::span<const gfx::PointF> points, const gfx::DeviceState& state) override;
  void DevicePolylines(std::span<const gfx::PointF> points, std::span<const int> counts, const gfx::DeviceState& state) override;
  void DevicePolygons(std::span<const gfx::PointF> points, std::span<const int> counts, const gfx::DeviceState& state) override;
  void DeviceRectangle(gfx::RectF r, const gfx::DeviceState& state) override;
  void DeviceEllipse(gfx::RectF r, const gfx::DeviceState& state) override;
  void DeviceArc(gfx::RectF box, double startDegrees, double sweepDegrees, const gfx::DeviceState& state) override;
  void DeviceFill(gfx::RectF r, gfx::COLORREF colour, const gfx::DeviceState& state) override;
  void DeviceFocusRect(gfx::RectF r, const gfx::DeviceState& state) override;
  void DeviceDragFrame(gfx::RectF r, int thickness, const gfx::DeviceState& state) override;

private:
  bool Toggles(const gfx::DeviceState& state) const;
  PictureView& view_;
  std::unique_ptr<QPainter> painter_;
};

class PictureView : public QAbstractScrollArea, public kv::doc::View {
public:
  explicit PictureView(QWidget* parent = nullptr);
  ~PictureView() override;

  /// Paints the picture; called by renders with the screen DC, and by printing and export with
  /// theirs.
  virtual void OnDraw(gfx::DC& dc) = 0;

  // kv::doc::View: an initial update and every update render anew.
  void OnInitialUpdate() override { Invalidate(); }
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  kv::doc::Frame* GetParentFrame() const override;

  /// The persistent screen DC (the private DC): its mapping stays between uses.
  gfx::DC& GetDC();
  /// Marks the picture stale and queues a render (coalesced).
  void Invalidate();
  /// Renders now when stale.
  void RenderNow();
  bool Rendering() const { return rendering_; }
  int RenderCount() const { return renderCount_; }
  /// The client area size in pixels.
  QSize ClientSize() const;
  const QImage& BaseImage() const { return base_; }
  /// Moves the picture by (dx, dy) pixels and renders the uncovered part.
  void ScrollWindow(int dx, int dy);

  /// The overlay set, in device coordinates.
  const std::vector<gfx::Primitive>& Overlays() const { return overlays_; }
  void ClearOverlays();
  /// Adds the primitive, or removes an equal one (same kind, device geometry, pen).
  void ToggleOverlay(const gfx::Primitive& primitive);

  // Printing, the framework's sequence.
  virtual bool OnPreparePrinting(PrintInfo& info) { (void)info; return true; }
  virtual void OnBeginPrinting(gfx::DC&, PrintInfo&) {}
  virtual void OnPrepareDC(gfx::DC& dc, PrintInfo* info);
  virtual void OnPrint(gfx::DC& dc, PrintInfo& info) { (void)info; OnDraw(dc); }
  virtual void OnEndPrinting(gfx::DC&, PrintInfo&) {}
  /// Runs the sequence on a printer (a PDF printer in tests); false when refused or failed.
  bool DoPrint(QPrinter& printer);

  /// Client coordinates of a mouse event; key flags MK_SHIFT 4, MK_CONTROL 8, MK_LBUTTON 1, MK_RBUTTON 2.
  static unsigned KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  /// The background a render starts from (the window colour).
  virtual QColor Background() const;
  /// The back buffer itself, for a view that copies a picture of its own into it while it
  /// renders (between primitives no painter is open on it).
  QImage& BackBuffer() { return base_; }

private:
  friend class ViewDC;
  void Render();
  void ResizeBase();
  QImage base_;
  std::unique_ptr<ViewDC> dc_;
  std::vector<gfx::Primitive> overlays_;
  bool stale_ = true;
  bool renderQueued_ = false;
  bool rendering_ = false;
  int renderCount_ = 0;
};

}  // namespace kv::gui
