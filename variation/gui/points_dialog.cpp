/*
 * Lists the coordinates and the value at the label points of one generated problem. The
 * constructor only builds the widgets and copies the problem and the descriptor, so the table
 * stays empty until Fill runs. Fill opens the problem, requires it to be solved and writes one row
 * per point; a ComError raised on the way is shown to the user and does not leave Fill.
 */
#include "variation/gui/points_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "variation/gui/gui_helpers.h"
#include "variation/gui/help_window.h"
#include "variation/model/automation_results.h"
#include "variation/model/main_program.h"
#include "variation/model/point_values.h"
#include "variation/model/tool_texts.h"
#include "variation/study/errors.h"

namespace tvl::gui {

PointsDialog::PointsDialog(const CLProblem& problem, const CLValDescr& value, QWidget* parent)
    : QDialog(parent), problem_(problem), value_(value) {
  setWindowTitle("Points");
  SetHelpTopic(this, 135);
  heading = new QLabel(Q(FormatResString(275, value_.place.name.c_str(), problem_.GetDisplayName(false, 1).c_str())), this);
  list = new QTableWidget(0, 0, this);
  list->setObjectName("points");
  SetUpReportList(list, false);
  list->setShowGrid(true);
  heading->setBuddy(list);
  TableSink sink(list);
  sink.InsertColumn(0, "X", false, 50, {});
  sink.InsertColumn(1, "Y", false, 50, {});
  sink.InsertColumn(2, value_.name, false, 100, {});
  auto* close = new QPushButton("Close", this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(list, 1);
  layout->addWidget(close, 0, Qt::AlignRight);
  QObject::connect(close, &QPushButton::clicked, this, [this] { reject(); });
  resize(360, 300);
}

void PointsDialog::Fill() {
  // The old rows go first, so a second call does not append duplicates and an early return leaves
  // an empty list.
  list->setRowCount(0);
  TableSink sink(list);
  try {
    if (!problem_.Open(true, false)) return;
    Autoplex::IProblem* problem = Need(ComPtr<Autoplex::IProblem>(problem_.Problem()), "problem");
    kv::com::VariantBool solved = 0;
    Check(problem->get_Solved(&solved), "Solved");
    if (!solved) {
      ShowMessageRes(167);
      return;
    }
    // A problem without a document gives an empty contour list instead of a null dereference.
    const std::vector<CLContour> contours = problem_.Document() ? problem_.Document()->contours : std::vector<CLContour>{};
    AutomationResults results(problem, contours);
    // SetTime is called only when the descriptor names a time and the results keep time layers.
    if (value_.timeOrPhase != kNoTime && results.StoresTimeLayers()) results.SetTime(value_.timeOrPhase);
    for (const PointValue& p : ValuesAtLabelPoints(results, value_)) {
      const int row = sink.AppendRow(Format("%.2lf", p.x), 0);
      sink.SetCell(row, 1, Format("%.2lf", p.y));
      sink.SetCell(row, 2, FormatNumber(p.value, 5));
    }
  } catch (const ComError& e) {
    ShowComError(e);
  }
}

}  // namespace tvl::gui
