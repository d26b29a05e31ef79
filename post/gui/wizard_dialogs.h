#pragma once
// The capacitance wizard's dialog: welcome, electrodes (U), charge and field energy (Q, W) and
// the result page (C = Q / U and C = 2 W / U^2), page by page over the wizard's engine, which
// records every page's value in the Values window's wizard chapter.

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <memory>

#include "post/valuesview/wizards.h"

namespace kv::post::gui {

class CapacitanceWizardDialog : public QDialog {
public:
  CapacitanceWizardDialog(const ResultsDocument& doc, const values::Contour& contour,
                          valuesview::CapacitanceChapter* chapter, int startItem, QWidget* parent);
  ~CapacitanceWizardDialog() override;

  valuesview::CapacitanceWizard& Sheet() { return *sheet_; }
  QStackedWidget* Pages() const { return pages_; }
  QListWidget* ElectrodeList() const { return electrodes_; }
  QListWidget* ChargeList() const { return charges_; }
  QLabel* VoltageText() const { return voltage_; }
  QLabel* ChargeText() const { return charge_; }
  QLabel* EnergyText() const { return energy_; }
  QLabel* ResultText() const { return result_; }
  QLabel* Failure() const { return failure_; }
  QPushButton *back = nullptr, *next = nullptr, *finish = nullptr, *cancel = nullptr, *computeEnergy = nullptr;

private:
  void ShowPage();
  void OnNext();
  void OnBack();
  void ApplyElectrodes();
  void ApplyCharges();

  std::unique_ptr<valuesview::CapacitanceWizard> sheet_;
  QStackedWidget* pages_ = nullptr;
  QListWidget* electrodes_ = nullptr;
  QListWidget* charges_ = nullptr;
  QLabel *voltage_ = nullptr, *charge_ = nullptr, *energy_ = nullptr, *result_ = nullptr, *failure_ = nullptr;
  bool filling_ = false;
};

}  // namespace kv::post::gui
