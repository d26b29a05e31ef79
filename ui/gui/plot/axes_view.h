#pragma once
// The stand-alone axes view of plots (time plots, XY plots, circuit time plots, 1D plots): a
// data range, the transform from data to pixels, zoom by band or click with a 100-step history,
// printing and export; subclasses draw their curves after DrawPlot. And the axes control of
// dialogs, which reports clicks, bands and double clicks to its parent.

#include <array>
#include <memory>
#include <optional>

#include "kit/format/point_stringizer.h"
#include "platform/gui/picture_view.h"
#include "ui/gui/export/exportable_view.h"
#include "ui/gui/float/rubber_band.h"
#include "ui/gui/plot/plot_axes.h"

namespace kv::ui {

/// A data range: x0, y0 (lower corner) and x1, y1.
struct DataRange {
  float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
  friend bool operator==(const DataRange&, const DataRange&) = default;
};

class CAxesViewAlone : public gui::PictureView, public CExportableView, public CAxesPlot {
public:
  explicit CAxesViewAlone(QWidget* parent = nullptr);
  ~CAxesViewAlone() override;

  virtual void SetRangeAndSize(const DataRange& range, gfx::Size size, bool redraw);
  virtual void SaveExportState();
  virtual void RestoreExportState();
  virtual DataRange GetDataRange() const { return dataRange_; }
  virtual DataRange GetViewRange() const { return viewRange_; }
  virtual void SetViewRange(const DataRange& range) { viewRange_ = range; }
  virtual void SetDataRangeOnly(const DataRange& range) { dataRange_ = range; }
  virtual void SetDrawDC(gfx::DC* dc) { drawDC_ = dc; }
  virtual void ClearDrawDC() { drawDC_ = nullptr; }
  void SetAxisTitles(const char* xTitle, const char* xUnit, const char* yTitle, const char* yUnit);
  void SetDataRange(const DataRange& range, bool redraw);

  // CAxesPlot
  gfx::DC& GetDC() override { return drawDC_ != nullptr ? *drawDC_ : PictureView::GetDC(); }
  PlotAxes& GetPlotAxes() override { return axes_; }
  const PlotAxes& GetPlotAxes() const override { return axes_; }
  RectF LogicalRectToPlot(const gfx::Rect& r) const override { return transform_.LogicalRectToPlot(r); }
  FloatPoint LogicalToPlot(gfx::Point p) const override { return transform_.LogicalToPlot(p); }
  gfx::Rect PlotRectToLogical(const RectF& r) const override { return transform_.PlotRectToLogical(r); }
  gfx::Point PlotToLogical(FloatPoint p) const override { return transform_.PlotToLogical(p); }
  void SetDataRange(const RectF& range, bool redraw) override { SetDataRange(DataRange{range.left, range.top, range.right, range.bottom}, redraw); }

  // CExportableView
  MultiPointableObject<CExportableView>* GetPointable() override { return this; }
  gfx::Size GetClientSize() const override { return {ClientSize().width(), ClientSize().height()}; }
  void PrepareMetafile(gfx::DC* dc, gfx::Size size) override;
  void PrepareBitmap(gfx::DC* dc, gfx::Size size) override;
  void EndExport(gfx::DC* dc) override;
  bool IsMonochrome() const override { return monochrome_; }
  void SetMonochrome(bool on) { monochrome_ = on; }
  void DrawContents(gfx::DC* dc) override { if (dc) OnDraw(*dc); }
  bool IsAlive() const override { return true; }
  std::string GetExportName() const override;

  /// Lays out for the drawing area and sets the view range.
  void RecalcLayout();
  /// The axes, titles, labels and frame; leaves the DC in the plot-logical system, clipped.
  void DrawPlot(gfx::DC& dc);
  void OnDraw(gfx::DC& dc) override { DrawPlot(dc); }
  void OnInitialUpdate() override;
  void OnPrint(gfx::DC& dc, gui::PrintInfo& info) override;
  bool OnPreparePrinting(gui::PrintInfo& info) override;

  void OnZoom(unsigned command, const gfx::Rect& plotLogical);
  void OnZoomCommand(unsigned command);
  bool PickMode() const { return pickMode_; }
  int HistoryCount() const { return historyCount_; }
  /// Forgets the zoom steps: zooming back does nothing until the next zoom.
  void ClearZoomHistory() { historyCount_ = 0; }
  gfx::Size DrawingArea() const;
  const PlotTransform& Transform() const { return transform_; }
  /// The data point of a client pixel.
  FloatPoint ClientToPlot(gfx::Point client) const;
  /// The coordinate readout of status-bar pane 2.
  PointStringizer& Stringizer() { return stringizer_; }
  /// The readout's decimals from the pixels of one data unit about a client point; no unit.
  void SetStringizerExtents(gfx::Point client);
  /// The corners of a band (client pixels) in data units into the readout.
  void ShowBand(const gfx::Rect& band);
  bool ShowLabels() const { return showLabels_; }
  int frameFlags = 19;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  void OnZoomIn() { OnZoomCommand(32835); }
  void OnZoomBack() { OnZoomCommand(32836); }
  void OnZoomCentre() { OnZoomCommand(32839); }
  void OnUpdateZoomIn(kv::doc::CmdUI* ui) { ui->SetCheck(pickMode_ ? 1 : 0); }
  void OnUpdateZoomBack(kv::doc::CmdUI* ui) { ui->Enable(historyCount_ > 0); }
  void OnRedraw() { Invalidate(); RenderNow(); }
  void OnEditCopy() { CopyViewToClipboard(*this); }
  void OnSavePicture() { CViewDataSourceImpl(this).SaveToFile(); }
  void OnFilePrint();
  void OnFilePrintDirect();
  void OnFilePrintPreview();

  struct Saved {
    PlotTransform transform;
    DataRange viewRange;
    PlotAxes axes;
    gfx::Size size;
    bool showLabels;
  };
  PlotAxes axes_;
  gfx::Size exportSize_;
  PlotTransform transform_;
  DataRange viewRange_;
  DataRange dataRange_;
  bool pickMode_ = false;
  int historyHead_ = 0, historyCount_ = 0;
  std::array<DataRange, 100> history_{};
  gfx::DC* drawDC_ = nullptr;
  bool monochrome_ = false;
  bool showLabels_ = true;
  std::unique_ptr<Saved> saved_;
  PointStringizer stringizer_{2};
};

/// The record of a notification of the axes control.
struct AxesNotify {
  int idFrom = 0;
  int code = 0;          ///< NM_CLICK -2, NM_DBLCLK -3, NM_RCLICK -5
  gfx::Point point;
  gfx::Rect band;
  int keyFlags = 0;
  int reserved = 0;
};
constexpr int NM_CLICK = -2, NM_DBLCLK = -3, NM_RCLICK = -5;

class CAxesCtrl : public gui::PictureView, public CExportableView, public CAxesPlot {
public:
  CAxesCtrl(int flags, const char* xTitle, const char* xUnit, const char* yTitle, const char* yUnit, int controlId = 0,
            QWidget* parent = nullptr);
  ~CAxesCtrl() override;

  virtual void SetRangeAndSize(const DataRange& range, gfx::Size size);
  virtual void SaveExportState();
  virtual void RestoreExportState();
  virtual DataRange GetDataRange() const { return dataRange_; }
  virtual gfx::Rect GetViewLogicalRect() const;
  virtual void ClearDrawDC() { drawDC_ = nullptr; }

  gfx::DC& GetDC() override { return drawDC_ != nullptr ? *drawDC_ : PictureView::GetDC(); }
  PlotAxes& GetPlotAxes() override { return axes_; }
  const PlotAxes& GetPlotAxes() const override { return axes_; }
  RectF LogicalRectToPlot(const gfx::Rect& r) const override { return transform_.LogicalRectToPlot(r); }
  FloatPoint LogicalToPlot(gfx::Point p) const override { return transform_.LogicalToPlot(p); }
  gfx::Rect PlotRectToLogical(const RectF& r) const override { return transform_.PlotRectToLogical(r); }
  gfx::Point PlotToLogical(FloatPoint p) const override { return transform_.PlotToLogical(p); }
  void SetDataRange(const RectF& range, bool redraw) override;

  MultiPointableObject<CExportableView>* GetPointable() override { return this; }
  gfx::Size GetClientSize() const override { return {ClientSize().width(), ClientSize().height()}; }
  void PrepareMetafile(gfx::DC* dc, gfx::Size size) override;
  void PrepareBitmap(gfx::DC* dc, gfx::Size size) override;
  void EndExport(gfx::DC* dc) override;
  bool IsMonochrome() const override { return false; }
  void DrawContents(gfx::DC* dc) override { if (dc) OnDraw(*dc); }
  bool IsAlive() const override { return true; }
  std::string GetExportName() const override;

  void PaintPlot(gfx::DC& dc);
  void BeginPlotClip(gfx::DC& dc);
  void OnDraw(gfx::DC& dc) override { PaintPlot(dc); }
  /// Client to plot-logical pixels and back.
  gfx::Point ClientToPlotLogical(gfx::Point p) const;
  gfx::Point PlotLogicalToClient(gfx::Point p) const;
  gfx::Rect PlotRect() const;
  bool IsInPlot(gfx::Point client) const;
  gfx::Size Size() const { return size_; }

  /// Where notifications go (the parent's handler); by default the nearest command target among
  /// the parents, as a notification of the control id.
  std::function<void(const AxesNotify&)> notify;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  void Send(const AxesNotify& record);
  void Layout(gfx::Size size);
  PlotAxes axes_;
  gfx::DC* drawDC_ = nullptr;
  PlotTransform transform_;
  DataRange viewRange_{0.5f, 0.5f, 0.5f, 0.5f};
  bool showLabels_ = true;
  int flags_;
  DataRange dataRange_;
  gfx::Size size_;
  int controlId_;
  struct Saved {
    PlotTransform transform;
    DataRange viewRange;
    PlotAxes axes;
    gfx::Size size;
    bool showLabels;
  } saved_{};
};

}  // namespace kv::ui
