#pragma once
// The XY plot window: local quantities along the contour of a field view, drawn on the axes
// view from the engine's walk (one straight segment per mesh piece and curve, markers, step
// marks), with its legend pane (the groups as radio rows, their quantities as check rows with
// a sample of the curve's pen) in a frame of its own.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTreeWidget>
#include <memory>

#include "post/gui/plots/plot_toolbar.h"
#include "post/plots/xy_plot.h"
#include "ui/gui/float/float_view.h"
#include "ui/gui/plot/axes_view.h"

namespace kv::post::gui {

class FieldView;
class XYPlotFrame;

namespace XYPlotCommands {
inline constexpr kv::doc::CommandId kRebuild = 32837, kMonochrome = 35535, kLegend = 34005, kLegendClose = 34006, kNewWindow = 57648,
                                    kOpen = 35520, kSettings = 35521, kCopy = 57634, kLegendMenu = 1079,
                                    kContextMenu = 176;
}

class XYPlotView : public kv::ui::CAxesViewAlone {
public:
  XYPlotView();
  ~XYPlotView() override;

  /// The field view whose contour and document are plotted; its shown quantity chooses the
  /// group. Rebuilds.
  void SetSource(FieldView* source);
  FieldView* Source() const { return source_; }
  plots::XYPlotModel* Model() const { return model_.get(); }
  const values::Contour& Contour() const { return contour_; }

  /// The walk again and the axes; false (the frame closes) when the contour does not have
  /// exactly one branch of positive length.
  bool Rebuild();
  /// Titles and vertical range of the current group, the legend refreshed.
  void UpdateAxes();
  /// The group of a leading quantity and the shown mask (0xFFFF keeps it), then the axes.
  void SetCurves(int leading, std::uint32_t mask);
  void ToggleMonochrome();

  void OnDraw(gfx::DC& dc) override;
  /// The page: the plot alone, or with the legend pane beside it on the right.
  void OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  /// The device pixel (client) of a data point, and the data point of a client pixel.
  QPoint PixelOf(double x, double y) const;
  kv::ui::FloatPoint DataAt(QPoint client) const { return ClientToPlot({client.x(), client.y()}); }
  /// The data coordinates under a client point into the status bar.
  void ShowCoordinates(QPoint client);
  /// The marker of curve pen `pen` centred at p, in the current pen set.
  void DrawMarker(gfx::DC& dc, gfx::Point p, int pen) const;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  /// A right click opens the plot's context menu.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  /// Add-in commands (15000-19000) of a results window.
  void OnAddinCommand(kv::doc::CommandId id);
  XYPlotFrame* Frame() const;
  /// The source view's commands (the table along the contour) and their states.
  void OnSourceCommand(kv::doc::CommandId id);
  void OnUpdateSourceCommand(kv::doc::CmdUI* ui);
  void OnRebuild() { Rebuild(); }
  void OnSettings();
  void OnMonochrome() { ToggleMonochrome(); }
  void OnUpdateMonochrome(kv::doc::CmdUI* ui) { ui->SetCheck(IsMonochrome() ? 1 : 0); }
  void OnLegend();
  void OnLegendClose();
  void OnUpdateLegend(kv::doc::CmdUI* ui);

  QPointer<FieldView> source_;
  std::unique_ptr<plots::XYPlotModel> model_;
  values::Contour contour_;
};

/// The plot's settings: the group, its quantities moved between the available and the shown
/// list, the bounds of the value axis (each recomputed from the data on request), the grid and
/// the markers. It works on a copy of the groups; Apply writes them back.
class XYPlotDialog : public QDialog {
public:
  explicit XYPlotDialog(XYPlotView* plot, QWidget* parent = nullptr);
  QComboBox* Groups() const { return groups_; }
  QListWidget* Available() const { return available_; }
  QListWidget* Shown() const { return shown_; }
  QLineEdit* Low() const { return low_; }
  QLineEdit* High() const { return high_; }
  QCheckBox* Markers() const { return markers_; }
  QCheckBox* Grid() const { return grid_; }
  QString Refusal() const;
  void AddSelected();
  void RemoveSelected();
  void AddAll();
  void RemoveAll();
  /// The bound whose edit had the focus last (the lower one when none) from the data.
  void Recompute();
  /// Writes the settings into the plot; false (nothing written) while a bound is refused.
  bool Apply();

private:
  void Fill();
  bool ReadBounds();
  XYPlotView* plot_;
  std::vector<plots::QuantityGroup> groups_copy_;
  int current_ = 0;
  QComboBox* groups_ = nullptr;
  QListWidget* available_ = nullptr;
  QListWidget* shown_ = nullptr;
  QLineEdit* low_ = nullptr;
  QLineEdit* high_ = nullptr;
  QLineEdit* lastBound_ = nullptr;
  QCheckBox* markers_ = nullptr;
  QCheckBox* grid_ = nullptr;
  QLabel* refusal_ = nullptr;
  bool filling_ = false;
};

/// The legend: one radio row per group, one check row per quantity of it, a sample of the pen
/// (with the curve's marker while the plot draws markers) beside every drawn quantity. Ctrl+C
/// copies its picture; a right click opens its menu (black and white, copy, close).
class XYLegend : public QTreeWidget {
public:
  explicit XYLegend(XYPlotView* plot, QWidget* parent = nullptr);
  XYPlotView* Plot() const { return plot_; }
  /// Rows again from the plot's groups and masks.
  void Refresh();
  /// The legend drawn into a rectangle of any DC: the group's name, then a row per drawn
  /// quantity with its symbol and a sample of its pen; fonts and margins in points of the DC,
  /// times scale (1.5 for the clipboard picture).
  void DrawInto(gfx::DC& dc, const gfx::Rect& area, double scale) const;
  /// The picture on the clipboard, 152.4 mm high and the legend's share of the frame's width
  /// of 101.6 mm wide.
  void CopyPicture() const;
  /// Carries out a command of the legend's menu.
  void RunCommand(kv::doc::CommandId id);
  /// The tool tip of the row under a viewport point: its text in its markup as rich text
  /// (sub- and superscripts, Greek letters); empty off the rows.
  QString ToolTipAt(QPoint viewportPoint) const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

private:
  void OnItemChanged(QTreeWidgetItem* item);
  XYPlotView* plot_;
  bool filling_ = false;
};

class XYPlotFrame : public kv::ui::CFloatFrame {
public:
  XYPlotFrame();
  bool Create(const kv::doc::CreateContext& context) override;
  XYPlotView* View() const;
  XYLegend* Legend() const { return legend_; }
  /// The tool bar: the plot's commands and, for results with time layers, the time box.
  PlotToolBar* ToolBar() const { return toolBar_; }
  void OnIdleUpdateCmdUI() override;
  void ShowLegend();
  void CloseLegend();
  /// New Window: another plot of the same contour with this plot's group, shown quantities
  /// and black-and-white flag.
  XYPlotFrame* OpenNewWindow();

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  void OnNewWindow() { OpenNewWindow(); }
  QPointer<QDockWidget> dock_;
  XYLegend* legend_ = nullptr;
  PlotToolBar* toolBar_ = nullptr;
};

/// Registers the view's runtime class (once).
void RegisterXYPlotClasses();
/// Opens the XY plot of a field view's contour, or activates the one open for that field
/// frame; null when the contour does not have exactly one branch of positive length.
XYPlotFrame* OpenXYPlot(FieldView& source);

}  // namespace kv::post::gui
