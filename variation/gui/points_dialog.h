#pragma once
// The points dialog: for one generated problem and one value taken at the points of a vertex
// label, every point that carries the label with its coordinates and the value there.

#include <QDialog>

#include "variation/model/generated_problem.h"
#include "variation/model/value_descr.h"

class QLabel;
class QTableWidget;

namespace tvl::gui {

class PointsDialog : public QDialog {
public:
  /// The dialog keeps its own copies of the record and the descriptor.
  PointsDialog(const CLProblem& problem, const CLValDescr& value, QWidget* parent = nullptr);
  /// Fills the list from the problem's results (message 167 when it is not solved).
  void Fill();

  QLabel* heading = nullptr;      // 1035
  QTableWidget* list = nullptr;   // 1034

private:
  CLProblem problem_;
  CLValDescr value_;
};

}  // namespace tvl::gui
