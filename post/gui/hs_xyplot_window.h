#pragma once
// The XY plot window of the harmonic and stress postprocessors: local quantities along the
// one-branch contour of a field view against the distance from its start, sampled by the
// table's rule, the harmonic values as the component the field view shows; a legend pane lists
// the quantities with a check box each (a checked one is drawn in its pen). The plot follows the
// document's phase, unit, time and contour changes.

#include <QPointer>
#include <QTreeWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "post/gui/hs_table.h"
#include "ui/gui/float/float_view.h"
#include "ui/gui/plot/axes_view.h"

namespace kv::post::gui {

class HsFieldView;
class HsXYPlotFrame;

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
  /// The column ids drawn, in order (each 5 + a quantity number).
  const std::vector<int>& Curves() const { return curves_; }
  void SetCurveShown(int id, bool shown);
  /// The column ids drawn, in pen order (the axes and legend follow).
  void SetCurves(std::vector<int> ids);
  /// Value-axis limits that hold until the samples are taken again; drawn in order, widened
  /// and rounded as computed ones are.
  void SetValueLimits(float lower, float upper);
  /// The axes and legend again from the samples and curves.
  void UpdateAxes();
  /// The ids a curve can show: the table's quantity columns in its order.
  std::vector<int> Quantities() const;
  /// Per sample: distance, then the value of each curve.
  const std::vector<std::vector<float>>& Samples() const { return samples_; }
  /// The client pixel of a data point.
  QPoint PixelOf(double x, double y) const;

  void OnDraw(gfx::DC& dc) override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  HsXYPlotFrame* Frame() const;
  /// The integral values of the source view's contour (its command and state).
  void OnIntegrals();
  void OnUpdateIntegrals(kv::doc::CmdUI* ui);
  /// 34005 opens or closes the legend pane, 34006 only closes it; checked while it is open.
  void ToggleLegend(kv::doc::CommandId id);
  void OnUpdateLegend(kv::doc::CmdUI* ui);

  QPointer<HsFieldView> source_;
  std::unique_ptr<HsTable> table_;
  values::Contour contour_;
  std::vector<int> curves_;
  std::vector<std::vector<float>> samples_;  ///< per row: all column values
  std::optional<std::pair<float, float>> valueLimits_;
};

/// The legend: a check row per quantity, its text in the curve's colour when drawn.
class HsXYLegend : public QTreeWidget {
public:
  explicit HsXYLegend(HsXYPlotView* plot, QWidget* parent = nullptr);
  void Refresh();

private:
  HsXYPlotView* plot_;
  bool filling_ = false;
};

class HsXYPlotFrame : public kv::ui::CFloatFrame {
public:
  HsXYPlotFrame();
  HsXYPlotView* View() const;
  HsXYLegend* Legend() const { return legend_; }
  void ShowLegend();
  void CloseLegend();

private:
  QPointer<QDockWidget> dock_;
  HsXYLegend* legend_ = nullptr;
};

void RegisterHsXYPlotClasses();
/// The XY plot of a field view's contour (the one open for its frame activated); null without a
/// contour of one branch.
HsXYPlotFrame* OpenHsXYPlot(HsFieldView& source);

}  // namespace kv::post::gui
