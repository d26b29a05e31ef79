#pragma once
// The XY plot window of the harmonic and stress postprocessors: local quantities along the
// one-branch contour of a field view against the distance from its start, sampled by the
// table's rule, the harmonic values as the component the field view shows; a legend pane lists
// the quantities with a check box each (a checked one is drawn in its pen). The plot follows the
// document's phase, unit, time and contour changes.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPointer>
#include <QToolButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "post/gui/plots/hs_table.h"
#include "ui/gui/float/float_view.h"
#include "ui/gui/plot/axes_view.h"

namespace kv::post::gui {

class HsFieldView;
class HsXYPlotFrame;
class HsXYRubberBand;

/// The curve groups of a kind (4 stress, 6 AC magnetics, any other AC conduction): per group its
/// quantity numbers; the first names the group, a curve's position picks its pen and marker.
const std::vector<std::vector<int>>& HsCurveGroupTable(int kind);
/// The y limits of a group from the range of its shown curves (FLT_MAX, -FLT_MAX: none): an
/// empty range widened to +-0.001, an order mended, a range no wider than a hundredth of the
/// lower limit's decade widened by it, both ends rounded outwards to three digits.
std::pair<float, float> HsGroupLimits(float lower, float upper);

class HsXYPlotView : public kv::ui::CAxesViewAlone {
public:
  HsXYPlotView();
  ~HsXYPlotView() override;

  /// The field view whose contour is plotted; its colour-map quantity is the first curve.
  void SetSource(HsFieldView* source);
  HsFieldView* Source() const { return source_; }
  HsTable* Table() const { return table_.get(); }
  /// The samples again and the axes; false (the frame closes) without one branch of length.
  bool Rebuild();
  struct Group {
    std::vector<int> quantities;
    std::uint32_t shown = 0;
    float lower = 3.402823466e+38f, upper = -3.402823466e+38f;  ///< y limits; unset: (FLT_MAX, -FLT_MAX)
  };
  const std::vector<Group>& Groups() const { return groups_; }
  /// The ids of a group's curves the table has, in the group's order.
  std::vector<int> QuantitiesOf(int group) const;
  /// The column ids drawn, in the current group's order (each 5 + a quantity number).
  std::vector<int> Curves() const;
  void SetCurveShown(int id, bool shown);
  /// The current group's shown curves: those of the ids that belong to it (automation).
  void SetCurves(std::vector<int> ids);
  /// The current group's value-axis limits (ordered), until the samples are taken again.
  void SetValueLimits(float lower, float upper);
  /// The axes and limits; with keepX the visible x range stays (a group or curve change).
  void UpdateAxes(bool keepX = false);
  /// The ids a curve of the current group can show (those of its quantities the table has).
  std::vector<int> Quantities() const;
  /// Makes the group whose first quantity is n current (none such: the group stays) and, unless
  /// the mask is 0xFFFF, gives it that mask of shown quantity numbers; the x zoom stays.
  void SelectGroup(int n, std::uint32_t mask);
  int CurrentGroup() const { return current_; }
  std::uint32_t ShownMask() const { return groups_.empty() ? 0u : groups_[static_cast<std::size_t>(current_)].shown; }
  /// The place of a curve in its group's list, which picks its pen and marker.
  int CurvePosition(int id) const;
  /// The current group's limits as the plot shows them.
  std::pair<float, float> GroupRange() const;
  /// What the settings dialog gives: every group's curves and limits, the current group, the
  /// plot flags and the component; the plot is drawn again with them.
  void ApplySettings(const std::vector<Group>& groups, int current, int flags, int component);
  /// The group's limits from the range of its shown curves along the contour (unset without one).
  void ComputeGroupRange(int group);
  /// The settings dialog (35521).
  void OnPlotSettings();
  /// A new window's plot takes this one's current group and its mask, the plot flags and black
  /// and white (the other groups start with their first curve).
  void CopyFrom(const HsXYPlotView& other);
  /// The component every curve plots (harmonic: 0 at the phase, 1 RMS, 2 amplitude; stress 0);
  /// a change samples the contour again.
  int Component() const;
  void SetComponent(int component);
  /// Per sample: distance, then the value of each curve.
  const std::vector<std::vector<float>>& Samples() const { return samples_; }
  /// The client pixel of a data point.
  QPoint PixelOf(double x, double y) const;
  /// The data point of a client pixel, and whether the pixel lies inside the plot's frame.
  QPointF PlotOf(QPoint client) const;
  bool InPlot(QPoint client) const;
  /// The status-bar text of a data point ("x, y"), and of a band's two corners.
  static QString PointText(QPointF p);
  /// One marker of a curve at a logical point, its shape and fill by the curve's list position.
  void DrawMarker(gfx::DC& dc, gfx::Point at, int position) const;
  /// Black and white drawing (35535); the legend follows.
  void ToggleBlackWhite();
  /// While automation uses the plot the source contour stays locked (the field frame cannot
  /// close under it); the lock is given back once, at the latest when the plot goes.
  void HoldContour();
  void ReleaseContourHold();
  bool HoldsContour() const { return holdsContour_; }

  void OnDraw(gfx::DC& dc) override;
  /// The plot on the left, the legend (when open) on the right in its share of the frame's width.
  void OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  /// Add-in commands (15000-19000) run for a results window.
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  /// A right click opens the context menu (176); in zoom mode a left drag draws a zoom band
  /// whose corners the status bar shows.
  void mousePressEvent(QMouseEvent* event) override;
  /// The cursor's plot coordinates in the status bar.
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  HsXYPlotFrame* Frame() const;
  void OnTable();
  void OnUpdateTable(kv::doc::CmdUI* ui);
  /// The integral values of the source view's contour (its command and state).
  void OnIntegrals();
  void OnUpdateIntegrals(kv::doc::CmdUI* ui);
  /// 34005 opens or closes the legend pane, 34006 only closes it; checked while it is open.
  void ToggleLegend(kv::doc::CommandId id);
  void OnUpdateLegend(kv::doc::CmdUI* ui);
  void OnZoomFull() { Rebuild(); }
  void OnUpdateBlackWhite(kv::doc::CmdUI* ui);
  void ShowStatus(const QString& text) const;
  void EndBand(bool finished);
  void DrawMarkers(gfx::DC& dc, const std::vector<gfx::Point>& line, int curve, int position, int shown) const;

  QPointer<HsFieldView> source_;
  std::unique_ptr<HsTable> table_;
  values::Contour contour_;
  std::vector<Group> groups_;
  int current_ = 0;
  std::pair<float, float> limits_{0, 1};
  std::vector<std::vector<float>> samples_;  ///< per row: all column values
  bool holdsContour_ = false;
  std::unique_ptr<HsXYRubberBand> band_;
};

/// The settings dialog of a plot: the current group, its hidden and shown curves, the y limits,
/// grid lines and markers, and (harmonic) the component; OK hands them to the plot.
class HsXYPlotDialog : public QDialog {
public:
  explicit HsXYPlotDialog(HsXYPlotView& plot);
  void Accept();
  QListWidget* GroupList() const { return groups_; }
  QListWidget* HiddenList() const { return hidden_; }
  QListWidget* ShownList() const { return shown_; }
  QLineEdit* LowerEdit() const { return lower_; }
  QLineEdit* UpperEdit() const { return upper_; }
  QCheckBox* MarkersCheck() const { return markers_; }
  QCheckBox* GridCheck() const { return grid_; }
  QPushButton* DataRangeButton() const { return dataRange_; }
  QRadioButton* ComponentRadio(int c) const { return c >= 0 && c < 3 ? components_[c] : nullptr; }
  /// The unit of the current group's limits, "(unit)", beside both edits.
  QString UnitText() const;
  /// Shows (or hides) the selected curve of the hidden (shown) list; all of them with all.
  void ShowSelected(bool show, bool all = false);
  /// The limit edit that last had the focus (nullptr: none) takes the range of the group's
  /// shown curves; the other limit stays.
  void SetLimitToDataRange();
  /// Why a typed limit is refused (empty when it is taken).
  static QString LimitError(const QString& text);
  /// The refusal of a typed limit shown in the dialog (empty: none).
  QString ErrorText() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FillCurves();
  void TakeLimits();
  void ShowComponentNames();
  /// The range the group's copy gives at the dialog's component (unset without a shown curve).
  std::pair<float, float> CopyRange(int group) const;
  QPointer<HsXYPlotView> plot_;
  std::vector<HsXYPlotView::Group> copies_;
  int current_ = 0;
  int component_ = 0;
  QListWidget* groups_ = nullptr;
  QListWidget* hidden_ = nullptr;
  QListWidget* shown_ = nullptr;
  QLineEdit* lower_ = nullptr;
  QLineEdit* upper_ = nullptr;
  QCheckBox* markers_ = nullptr;
  QCheckBox* grid_ = nullptr;
  QPushButton* dataRange_ = nullptr;
  QLabel* lowerUnit_ = nullptr;
  QLabel* upperUnit_ = nullptr;
  QLineEdit* focusedLimit_ = nullptr;
  QLabel* error_ = nullptr;
  QRadioButton* components_[3] = {nullptr, nullptr, nullptr};
};

/// The legend: a node per curve group, checked for the current one (a click or expanding it
/// makes a group current), with a check row per curve below it, a drawn curve's row ending in a
/// sample of its pen and marker. The space bar toggles the selected row; a row whose text does
/// not fit shows it as a tool tip. It copies itself as a picture and prints beside the plot.
class HsXYLegend : public QTreeWidget {
public:
  explicit HsXYLegend(HsXYPlotView* plot, QWidget* parent = nullptr);
  void Refresh();
  HsXYPlotView* Plot() const { return plot_; }
  /// The current group's name, then per shown curve its text and a sample of its pen (with its
  /// marker while the plot draws markers), into an area of a DC; scale 1 printing, 1.5 a copy.
  void DrawInto(gfx::DC& dc, const gfx::Rect& area, double scale) const;
  /// The picture on the clipboard, drawn when asked for: 152.4 mm high (384 pixels), the width
  /// the legend's share of its frame's.
  void CopyPicture() const;
  /// The tool tip of the row at a viewport point: its whole text when that does not fit.
  QString ToolTipAt(QPoint viewportPoint) const;
  /// The legend's context menu (1079) commands: copy here, the others the plot's.
  void RunCommand(kv::doc::CommandId id);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

private:
  /// A group row makes its group current; a curve row shows or hides its curve.
  void Toggle(QTreeWidgetItem* item);
  HsXYPlotView* plot_;
  bool filling_ = false;
};

/// The frame: the plot, its legend pane, and for harmonic results the phase box and the
/// component button (commands 33210-33212: the component every curve plots).
class HsXYPlotFrame : public kv::ui::CFloatFrame {
public:
  HsXYPlotFrame();
  bool Create(const kv::doc::CreateContext& context) override;
  HsXYPlotView* View() const;
  HsXYLegend* Legend() const { return legend_; }
  void ShowLegend();
  void CloseLegend();
  QComboBox* PhaseBox() const { return phaseBox_; }
  QToolButton* ComponentButton() const { return componentButton_; }
  /// Whether the tool bar shows the phase box (35539) or the component button (35543).
  bool ControlShown(kv::doc::CommandId id) const;
  void ShowPhase(double degrees);
  /// The button names the component of the command.
  void ShowComponentImage(kv::doc::CommandId id);
  /// The status bar's text (the cursor's or the zoom band's plot coordinates).
  void SetStatusText(const QString& text);
  QString StatusText() const;
  /// The program's help follows the active window: its id (0x20000 + 138) goes to the help context.
  void ActivateFrame(bool show = true) override;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  /// New Window (57648): another plot of the same field view, as this one shows it.
  void OnNewWindow();
  void OnComponent(kv::doc::CommandId id);
  void OnUpdateComponent(kv::doc::CmdUI* ui);
  void OnPhaseTyped();
  QPointer<QDockWidget> dock_;
  HsXYLegend* legend_ = nullptr;
  QComboBox* phaseBox_ = nullptr;
  QToolButton* componentButton_ = nullptr;
  QAction* phaseAction_ = nullptr;
  QAction* componentAction_ = nullptr;
  std::optional<double> lastTyped_;
  bool filling_ = false;
};

void RegisterHsXYPlotClasses();
/// The XY plot of a field view's contour (the one open for its frame activated); null without a
/// contour of one branch.
HsXYPlotFrame* OpenHsXYPlot(HsFieldView& source);
/// A new XY plot window of the field view, its plot copied from a given one when not null.
HsXYPlotFrame* NewHsXYPlot(HsFieldView& source, const HsXYPlotView* copyOf);

}  // namespace kv::post::gui
