#pragma once
// The time plot window of transient results: the curves of the engine's time plot (a family of
// quantities at points, or an integral over a field view's contour) on the axes view, a legend
// pane listing the curves with their pens (a click draws a curve with a doubled pen), and the
// modeless point dialog that chooses the mode, the family, the points and the integral.

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QTreeWidget>
#include <array>
#include <memory>

#include "post/plots/time_plot.h"
#include "ui/gui/float/float_view.h"
#include "post/gui/plots/plot_toolbar.h"
#include "ui/gui/plot/axes_view.h"

namespace kv::post::gui {

class FieldView;
class TimePlotFrame;
class TimePointDialog;

namespace TimePlotCommands {
inline constexpr kv::doc::CommandId kZoomWindow = 32835, kFit = 32837, kPointDialog = 35615, kMonochrome = 35535, kLegend = 34005,
                                    kLegendClose = 34006, kFamilyFirst = 35655, kFamilyLast = 35664,
                                    kIntegralFirst = 16000, kIntegralLast = 16033,
                                    kDeleteCurve = 35620, kCopy = 57634, kLegendMenu = 1101, kNewWindow = 57648,
                                    kContextMenu = 1108, kTimeTable = 32854;
}

class TimePlotView : public kv::ui::CAxesViewAlone {
public:
  /// The context menu's choices of the family (point mode) and of the integral (integral
  /// mode), made from the document's families and integrals.
  void AddCurveChoices(QMenu& menu);
  TimePlotView();
  ~TimePlotView() override;

  /// Binds the view to its document (the layer times and families).
  void Attach(ResultsDocument& doc);
  plots::TimePlotModel* Model() const { return model_.get(); }

  /// Curves, titles and ranges again; the legend and the dialog follow.
  void Refresh();
  /// Curves and titles again, the range from `from` fitted by the bits of the model's
  /// FitRange; in point mode the value range shown is kept as the current family's limits.
  void Show(plots::TimePlotModel::Ranges from, int fit);
  /// A picture put back: families, current family and points taken whole, then shown from the
  /// time limits and the current family's value limits, fitted by `fit` (limits never
  /// computed are fitted all the same).
  void ShowPicture(TimeCurveFamilies families, int current, std::vector<plots::TimePlotPoint> points, float t0,
                   float t1, int fit);
  /// The curve drawn with a doubled pen (-1 none).
  void SetHighlightedCurve(int k);
  int HighlightedCurve() const { return highlighted_; }
  void ShowPointDialog();
  TimePointDialog* PointDialog() const { return dialog_; }

  void OnDraw(gfx::DC& dc) override;
  /// The page: the plot alone, or with the legend pane beside it on the right.
  void OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  QPoint PixelOf(double x, double y) const;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  /// A right click opens the plot's context menu.
  void mousePressEvent(QMouseEvent* event) override;

private:
  /// Add-in commands (15000-19000) of a results window.
  void OnAddinCommand(kv::doc::CommandId id);
  TimePlotFrame* Frame() const;
  /// The document's first field view, and the first whose contour has branches (null none).
  FieldView* FirstFieldView(bool withContour) const;
  /// The time table of the plot's mode at the first field view's last click.
  void OnTimeTable();
  void OnUpdateTimeTable(kv::doc::CmdUI* ui);
  /// The XY plot and the table of the first field view with a contour, and their states.
  void OnFieldCommand(kv::doc::CommandId id);
  void OnUpdateFieldCommand(kv::doc::CmdUI* ui);
  /// Leaves the zoom-window mode and fits both axes.
  void OnFit();
  void OnPointDialog() { ShowPointDialog(); }
  void OnMonochrome();
  void OnUpdateMonochrome(kv::doc::CmdUI* ui) { ui->SetCheck(IsMonochrome() ? 1 : 0); }
  void OnFamily(kv::doc::CommandId id);
  void OnUpdateFamily(kv::doc::CmdUI* ui);
  /// Integral mode with integral id - 16000 over the contour of the document's first field view
  /// with one; the check mark on the current integral in integral mode.
  void OnIntegralCommand(kv::doc::CommandId id);
  void OnUpdateIntegralCommand(kv::doc::CmdUI* ui);
  void OnLegend();
  /// Checked while the legend pane is open.
  void OnUpdateLegend(kv::doc::CmdUI* ui);

  std::unique_ptr<plots::TimePlotModel> model_;
  int highlighted_ = -1;
  QPointer<TimePointDialog> dialog_;
};

/// The legend: one row per curve with a sample of its pen. In point mode a family of one
/// quantity gives a row per point ("symbol (x, y)"); a family of several gives a row per point
/// with one child row per curve drawn there. A click on a curve row draws that curve with a
/// doubled pen; Delete takes the chosen curve off its point, or the chosen point off the plot;
/// Insert opens the point dialog; Ctrl+C copies the legend's picture. A right click opens its
/// menu (point dialog, delete, black and white, copy, close) without changing the chosen row.
class TimeLegend : public QTreeWidget {
public:
  explicit TimeLegend(TimePlotView* plot, QWidget* parent = nullptr);
  void Refresh();
  /// Removes the curve or point of the chosen row (point mode only).
  void DeleteSelected();
  /// The legend drawn for the clipboard: the point mode's rows (whatever the plot's mode),
  /// each curve's pen sample before its text; the width is the legend's share of the frame's.
  QImage Picture(int frameWidth) const;
  /// The same rows drawn into a rectangle of any DC (printing), fonts and margins in points of
  /// the DC, each curve's pen sample a sixth of an inch long.
  void DrawInto(gfx::DC& dc, const gfx::Rect& area) const;
  /// The picture on the clipboard (also Ctrl+C in the legend).
  void CopyPicture() const;
  /// Carries out a command of the legend's menu; the others go to the plot.
  void RunCommand(kv::doc::CommandId id);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  TimePlotView* plot_;
};

/// The point list of the point dialog: "New point", then one row per point with its number,
/// coordinates and a check box per quantity of the current family (at most four) that says
/// whether that quantity's curve is drawn there.
class TimePointList : public QTreeWidget {
public:
  explicit TimePointList(QWidget* parent) : QTreeWidget(parent) {}
  int count() const { return topLevelItemCount(); }
  int currentRow() const { return currentItem() != nullptr ? indexOfTopLevelItem(currentItem()) : -1; }
  void setCurrentRow(int row) { setCurrentItem(row >= 0 && row < count() ? topLevelItem(row) : nullptr); }
  /// The quantity of check column c (from 0), -1 when the column is not in use.
  int ColumnQuantity(int c) const { return c >= 0 && c < 4 ? quantities_[c] : -1; }
  void SetColumnQuantities(const std::array<int, 4>& q) { quantities_ = q; }

private:
  std::array<int, 4> quantities_{-1, -1, -1, -1};
};

/// The point dialog: point or integral mode, the family, the points (a new one typed in X and
/// Y, added, moved or deleted, and the family's curves chosen per point), the integral; every
/// change applies at once.
class TimePointDialog : public QDialog {
public:
  TimePointDialog(TimePlotView* plot, QWidget* parent);
  /// Controls again from the plot.
  void Refill();

  QRadioButton* PointMode() const { return pointMode_; }
  QRadioButton* IntegralMode() const { return integralMode_; }
  QComboBox* Families() const { return families_; }
  TimePointList* Points() const { return points_; }
  QLineEdit* XEdit() const { return x_; }
  QLineEdit* YEdit() const { return y_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* DeleteButton() const { return delete_; }
  QListWidget* Integrals() const { return integrals_; }
  /// Why the last input was refused (empty when it was taken).
  QString Refusal() const;
  /// Proposes a new point: "New point" chosen, X and Y filled in, and the line telling why
  /// (empty: none), for the user to correct or add.
  void OfferPoint(double x, double y, const QString& why);

private:
  void OnAdd();
  void OnDelete();
  void OnMode();
  void OnIntegral();
  void UpdateButtons();
  void UpdateColumns();
  void OnCheck(QTreeWidgetItem* item, int column);

  TimePlotView* plot_;
  QRadioButton* pointMode_ = nullptr;
  QRadioButton* integralMode_ = nullptr;
  QComboBox* families_ = nullptr;
  TimePointList* points_ = nullptr;
  QLineEdit* x_ = nullptr;
  QLineEdit* y_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* delete_ = nullptr;
  QListWidget* integrals_ = nullptr;
  QLabel* refusal_ = nullptr;
  bool filling_ = false;
};

class TimePlotFrame : public kv::ui::CFloatFrame {
public:
  TimePlotFrame();
  TimePlotView* View() const;
  TimeLegend* Legend() const { return legend_; }
  bool Create(const kv::doc::CreateContext& context) override;
  /// The tool bar: the plot's commands and the time box.
  PlotToolBar* ToolBar() const { return toolBar_; }
  void OnIdleUpdateCmdUI() override;
  void ShowLegend();
  void CloseLegend();
  /// New Window: a second time plot of the document with this plot's points, family, mode
  /// and integral; the open operations keep using the first.
  TimePlotView* OpenNewWindow();

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  void OnNewWindow() { OpenNewWindow(); }
  QPointer<QDockWidget> dock_;
  TimeLegend* legend_ = nullptr;
  PlotToolBar* toolBar_ = nullptr;
};

void RegisterTimePlotClasses();
/// The document's time plot (opened when it has none). Mode 0: the point is added with the
/// quantity (all with q < 0) and its family chosen; mode 1: the integral over the field view's
/// contour; other modes only open.
/// In mode 0 `added`, when given, tells whether the point is on the plot (false outside the
/// mesh).
TimePlotView* OpenTimePlot(ResultsDocument& doc, int mode, float x, float y, int quantity, FieldView* field = nullptr,
                           bool* added = nullptr);

}  // namespace kv::post::gui
