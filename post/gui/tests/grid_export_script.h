#pragma once
// Answers the grid export wizard that a window's command opens modally, as a user fills it:
// one quantity, an area and steps, only the points with values and no heading lines, into a
// file; and reads the written rows back.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "post/gui/values/grid_export_dialog.h"

namespace kv::post::gui::testing {

struct GridExportScript {
  GridExportScript(int row, std::array<float, 4> exported, float gridStep, std::filesystem::path target)
      : quantityRow(row), area(exported), step(gridStep), file(std::move(target)) {}
  int quantityRow = 0;
  std::array<float, 4> area{};  ///< x1, y1, x2, y2
  float step = 1;
  std::filesystem::path file;
  // What the wizard did.
  bool seen = false;
  int quantity = -1;  ///< the number of the checked quantity
  std::string failure;
  /// Answers while the script lives.
  std::unique_ptr<QTimer> timer;
};

/// Arms a timer that fills and finishes the wizard once it is the modal window; call before
/// the command.
inline void AnswerGridExport(GridExportScript& script) {
  script.timer = std::make_unique<QTimer>();
  QTimer* timer = script.timer.get();
  QObject::connect(timer, &QTimer::timeout, [timer, &script] {
    auto* dialog = dynamic_cast<GridExportDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    timer->stop();
    script.seen = true;
    auto type = [](QLineEdit* edit, const QString& text) {
      edit->setText(text);
      emit edit->textEdited(text);
    };
    auto number = [](float v) { return QString::number(static_cast<double>(v), 'g', 9); };
    dialog->gridChoice->click();
    dialog->next->click();
    dialog->clearAll->click();
    QListWidget* list = dialog->QuantityList();
    if (script.quantityRow >= list->count()) {
      script.failure = "no such quantity row";
      dialog->reject();
      return;
    }
    list->item(script.quantityRow)->setCheckState(Qt::Checked);
    script.quantity = dialog->Wizard().quantities[static_cast<std::size_t>(script.quantityRow)].number;
    type(dialog->x1, number(script.area[0]));
    type(dialog->y1, number(script.area[1]));
    type(dialog->x2, number(script.area[2]));
    type(dialog->y2, number(script.area[3]));
    type(dialog->dx, number(script.step));
    type(dialog->dy, number(script.step));
    dialog->countsLine->setChecked(false);
    dialog->skipWithoutValue->click();
    dialog->next->click();
    if (dialog->Pages()->currentIndex() != valuesview::GridExportWizard::kFile) {
      script.failure = "the quantities page stayed: " + dialog->Failure()->text().toStdString();
      dialog->reject();
      return;
    }
    dialog->text->click();
    dialog->names->setChecked(false);
    dialog->symbols->setChecked(false);
    dialog->units->setChecked(false);
    type(dialog->folder, QString::fromStdString(script.file.parent_path().string()));
    type(dialog->fileName, QString::fromStdString(script.file.filename().string()));
    dialog->finish->click();
    if (dialog->isVisible()) {
      script.failure = "Finish kept the wizard: " + dialog->Failure()->text().toStdString();
      dialog->reject();
    }
  });
  timer->start(20);
}

struct GridRow {
  double x = 0, y = 0, value = 0;
};

/// The rows "x y value" of a text grid file without heading lines.
inline std::vector<GridRow> ReadGridRows(const std::filesystem::path& file) {
  std::vector<GridRow> rows;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream cells(line);
    GridRow r;
    if (cells >> r.x >> r.y >> r.value) rows.push_back(r);
  }
  return rows;
}

/// The grid coordinate (start, start + step, ... summed in single precision, as the writers
/// step) nearest to a coordinate read back from the file's six digits.
inline float NearestGridCoordinate(double read, float start, float step, float end) {
  float best = start;
  for (float v = start; v <= end; v += step)
    if (std::fabs(v - read) < std::fabs(best - read)) best = v;
  return best;
}

}  // namespace kv::post::gui::testing
