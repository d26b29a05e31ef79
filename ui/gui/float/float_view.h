#pragma once
// The zoomable two-dimensional view of models, circuits and field pictures: a uniform mapping
// between model units and pixels with y up, fitting, zooming with a bounded history, scrolling
// within the extents plus a margin, printing, export, the pick records, and the frame of every
// floating document.

#include <array>
#include <optional>
#include <string>

#include "platform/com/values/hresult.h"
#include "platform/gui/frames.h"
#include "platform/gui/picture_view.h"
#include "ui/gui/export/exportable_view.h"
#include "kit/format/point_stringizer.h"
#include "kit/observers/observable.h"

namespace kv::ui {

/// A model rectangle with y up: {left, bottom, right, top}.
struct ModelRect {
  float left = 0, bottom = 0, right = 0, top = 0;
  float Width() const { return right - left; }
  float Height() const { return top - bottom; }
  friend bool operator==(const ModelRect&, const ModelRect&) = default;
};

struct ModelPoint {
  float x = 0, y = 0;
};

/// A grid the pick records snap to.
struct SnapGrid {
  double originX = 0, originY = 0, stepX = 1, stepY = 1;
};

/// One pick: the key flags and the point snapped to the first and the second grid.
struct PickPoint {
  static constexpr double kNotSet = -3.4028234663852886e38;
  int keyFlags = 0;
  double x1 = kNotSet, y1 = kNotSet, x2 = kNotSet, y2 = kNotSet;
  bool IsSet() const { return x2 > kNotSet; }
  void Set(double x, double y, int flags, const SnapGrid* grid1, const SnapGrid* grid2);
};

/// The six pick records: 0 under the cursor, 1 last left click, 2 last right click, 3 last
/// click of any button, 4 and 5 the corners of the last band.
class CMouseTracker {
public:
  virtual ~CMouseTracker() = default;
  void RecordCursor(double x, double y, int keyFlags, const SnapGrid* grid1, const SnapGrid* grid2);
  void RecordClick(double x, double y, int keyFlags, const SnapGrid* grid1, const SnapGrid* grid2);
  void RecordBand(const ModelRect& r, int keyFlags, const SnapGrid* grid1, const SnapGrid* grid2);
  void RecordPick(bool isClick, const ModelRect& r, int keyFlags, const SnapGrid* grid1, const SnapGrid* grid2);
  /// mode 1: record 1, 2: record 2, otherwise record 3.
  const PickPoint& Click(int mode) const;
  std::array<PickPoint, 6> records;
};

/// The automation view of a pick: S_FALSE when not set, E_POINTER for a missing output.
struct PickAnswer {
  double x = 0, y = 0;
  int flags = 0;
};

class CFloatView : public gui::PictureView, public CExportableView {
public:
  /// scrollMargin: 0.5 field views, 0.9 circuit views, 0.05 dynamic creation.
  explicit CFloatView(double scrollMargin = 0.05, QWidget* parent = nullptr);
  ~CFloatView() override;

  // Automation queries of the pick records (secondGrid selects the second grid's copy).
  com::HRESULT GetCursorPoint(bool secondGrid, int* outFlags, PickAnswer* out) const;
  com::HRESULT GetBandCorners(bool secondGrid, PickAnswer* first, PickAnswer* second, int* outFlags, bool* outOk) const;
  com::HRESULT GetClickPoint(bool secondGrid, PickAnswer* out, int* outFlags, bool* outOk) const;

  virtual bool IsPopulated() const { return false; }
  virtual ModelPoint MapModelPoint(ModelPoint p) const { return p; }
  virtual void FitModelRectToSize(const ModelRect& rect, gfx::Size size, bool invalidate, bool notify);
  virtual void FitModelRect(const ModelRect& rect, bool invalidate, bool notify);
  virtual void SaveViewState();
  virtual void RestoreViewState();
  virtual ModelRect GetVisibleRect() const { return visible_; }
  virtual void SetVisibleRect(const ModelRect& rect) { visible_ = rect; }
  virtual gfx::Rect GetVisibleLogicalRect() const { return ModelToDeviceRect(visible_); }
  virtual void SetDrawDC(gfx::DC* dc) { drawDC_ = dc; }
  virtual void ClearDrawDC() { drawDC_ = nullptr; }
  /// The model extents of the document ((0, 0)–(1, 1) unless a subclass or document says).
  virtual ModelRect GetExtents() const { return extents_; }
  void SetExtents(const ModelRect& extents) { extents_ = extents; }

  // CExportableView
  MultiPointableObject<CExportableView>* GetPointable() override { return this; }
  /// The view's client size, widened by the picture shown beside it (ExportSideWidth).
  gfx::Size GetClientSize() const override { return {ClientSize().width() + ExportSideWidth(), ClientSize().height()}; }
  void PrepareMetafile(gfx::DC* dc, gfx::Size size) override;
  void PrepareBitmap(gfx::DC* dc, gfx::Size size) override;
  void EndExport(gfx::DC* dc) override;
  bool IsMonochrome() const override { return monochrome_; }
  /// The view's drawing, and the side picture in its share at the right.
  void DrawContents(gfx::DC* dc) override;
  bool IsAlive() const override { return true; }
  std::string GetExportName() const override;
  /// A picture that exports carry beside the view's own, at its right (a legend): its width on
  /// the screen, 0 for none. An export shares its width between the two in that proportion.
  virtual int ExportSideWidth() const { return 0; }
  /// Draws the side picture into a rectangle of device pixels (MM_TEXT mapping).
  virtual void DrawExportSide(gfx::DC&, const gfx::Rect&) {}

  // The mapping.
  gfx::Point ModelToLogical(ModelPoint p) const;
  ModelPoint LogicalToModel(gfx::Point p) const;
  /// The logical rectangle covering a model rectangle, in RECT order (left, lower, right, upper).
  gfx::Rect ModelToDeviceRect(const ModelRect& r) const;
  gfx::DC& GetDrawDC();
  void ZoomToExtents();
  ModelRect GetVisibleModelRect(const CFloatView& other);
  void UpdateScrollBars(int flags);
  /// code: low byte horizontal, high byte vertical scroll code (0xFF none).
  void OnScroll(unsigned code, int position, bool doScroll);
  bool ScrollByModel(ModelPoint delta, bool doScroll);
  bool OnScrollBy(gfx::Size pixels, bool doScroll);
  /// 32835 zoom in (band or click), 32836 zoom back; rect in logical units {left, lower, right, upper}.
  void OnZoom(unsigned command, const gfx::Rect& rect);
  void OnTrackRect(const gfx::Rect& deviceBand, int keyFlags, const SnapGrid* grid1, const SnapGrid* grid2);
  void DrawRubberEdge(gfx::DC& dc, const gfx::Point ends[2], double arcAngle, gfx::Rop2 rop2);

  void OnInitialUpdate() override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  void OnDraw(gfx::DC&) override {}
  bool OnPreparePrinting(gui::PrintInfo& info) override;
  void OnPrint(gfx::DC& dc, gui::PrintInfo& info) override;

  float OriginX() const { return originX_; }
  float OriginY() const { return originY_; }
  double Scale() const { return scale_; }
  double ScrollScaleX() const { return scrollScaleX_; }
  double ScrollScaleY() const { return scrollScaleY_; }
  int HistoryCount() const { return historyCount_; }
  bool RefitOnMaximize() const { return refitOnMaximize_; }
  void SetMonochrome(bool on) { monochrome_ = on; }
  CMouseTracker& PickRecords() { return picks_; }
  const CMouseTracker& PickRecords() const { return picks_; }
  /// The coordinate stringizer of status-bar pane 2.
  PointStringizer& Stringizer() { return stringizer_; }
  /// Told after every change of scale, origin, visible rectangle or client size.
  SinglyObservable<const CFloatView*>& ViewSizeObservable() { return viewSize_; }
  /// Position of the scroll bars (tests).
  int HorizontalPosition() const;
  int VerticalPosition() const;
  /// OnSize; called by the resize event with the new client size.
  void OnSize(int cx, int cy, bool restored = true);

  // Commands every picture view answers: copy, save the picture, redraw, print.
  void OnEditCopy();
  void OnSavePicture();
  void OnRedraw();
  void OnFilePrint();
  void OnFilePrintDirect();
  void OnFilePrintPreview();
  /// Add-in commands (15000-19000) run for this kind of window: a results window (3) unless a
  /// view says otherwise.
  virtual int AddinViewKind() const { return 3; }
  void OnAddinCommand(kv::doc::CommandId id);

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int, int) override {}
  void focusInEvent(QFocusEvent* event) override;

private:
  void ApplyMapping(gfx::DC& dc, int height) const;
  /// The side picture's part of an export of that size (empty for none); the view's part is
  /// what is left at the left.
  gfx::Rect ExportSideRect(gfx::Size size) const;
  void Notify() { viewSize_.Notify(this); }
  ModelRect ScrollWorld() const;
  ModelRect VisibleFor(int width, int height) const;

  double scrollMargin_;
  CMouseTracker picks_;
  int historyHead_ = 0;
  int historyCount_ = 0;
  std::array<ModelRect, 100> history_{};
  double scrollScaleX_ = 1.0, scrollScaleY_ = 1.0;
  bool refitOnMaximize_ = false;
  int clientWidth_ = 0, clientHeight_ = 0;
  SinglyObservable<const CFloatView*> viewSize_;
  PointStringizer stringizer_{2};
  float originX_ = 0.5f, originY_ = 0.5f;
  double scale_ = 1.0;
  ModelRect visible_{0.5f, 0.5f, 0.5f, 0.5f};
  gfx::DC* drawDC_ = nullptr;
  bool monochrome_ = false;
  bool metafileExport_ = false, bitmapExport_ = false;
  gfx::Rect exportSide_{};  ///< the side picture's part of the export under way
  struct Saved {
    float originX, originY;
    double scale;
    ModelRect visible;
  } saved_{};
  ModelRect extents_{0, 0, 1, 1};
  bool inScrollUpdate_ = false;
};

/// Printing of a picture view: with the print dialog, directly on the default printer, or in
/// the preview.
enum class PrintMode { Dialog, Direct, Preview };
void RunPrint(gui::PictureView& view, PrintMode mode);

/// The tool-bar id under which the results frames carry their add-in buttons.
inline constexpr unsigned kResultsAddinBar = 149;

/// The MDI child frame of every floating document.
class CFloatFrame : public gui::ChildFrameWindow {
public:
  /// The window commands are offered to first; the base answers the active view.
  virtual kv::doc::CommandTarget* GetCommandView() const;
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;
  com::HRESULT CopyToClipboard();
  com::HRESULT WindowType(int* out) const;
  com::HRESULT CopyToClipboardSized(int width, int height, int bits);
};

/// The shared title routine of the result frames.
void UpdateChildFrameTitle(gui::ChildFrameWindow& frame, bool addToTitle, const std::string& prefix);

}  // namespace kv::ui
