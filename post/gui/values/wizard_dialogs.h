#pragma once
// The result wizards' dialogs, page by page over the wizards' engine, which records every
// page's value in the Values window's wizard chapter. Capacitance: welcome, electrodes (U),
// charge and field energy (Q, W) and the result page (C = Q / U and C = 2 W / U^2, or Q^2 / 2W
// when U is 0), which names the depth a plane problem's values are for.
// Inductance: welcome with the method, field energy (W) or flux linkage of two groups of
// conductors (psi), the current (I) and the result page (L = 2 W / I^2 or |psi / I|).

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <memory>

#include "post/gui/values/multi_tree.h"
#include "post/valuesview/wizards.h"

namespace kv::post::gui {

/// A wizard page's heading in the font a resource string describes (object name as given); a
/// heading whose font cannot be made keeps the dialog's own.
QLabel* WizardHeadingLabel(const QString& text, unsigned fontString, const char* objectName);

class CapacitanceWizardDialog : public QDialog {
public:
  CapacitanceWizardDialog(const ResultsDocument& doc, const values::Contour& contour,
                          valuesview::CapacitanceChapter* chapter, int startItem, QWidget* parent);
  ~CapacitanceWizardDialog() override;

  valuesview::CapacitanceWizard& Sheet() { return *sheet_; }
  QStackedWidget* Pages() const { return pages_; }
  /// The electrodes under their edge and vertex group items, and the charges; each entry's
  /// text carries its potential or charge, and a tree with no entry shows one item saying
  /// there is nothing to offer.
  MultiTree* ElectrodeTree() const { return electrodes_; }
  MultiTree* ChargeTree() const { return charges_; }
  /// The entry names of a tree's selected entry items, in tree order; the item of an entry.
  static QStringList SelectedEntries(const MultiTree* tree);
  static QTreeWidgetItem* EntryItem(const MultiTree* tree, const QString& name);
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
  void ShowVoltage();
  void ApplyCharges();
  void FillElectrodes();
  void FillCharges();

  std::unique_ptr<valuesview::CapacitanceWizard> sheet_;
  QStackedWidget* pages_ = nullptr;
  MultiTree* electrodes_ = nullptr;
  MultiTree* charges_ = nullptr;
  QLabel *voltage_ = nullptr, *charge_ = nullptr, *energy_ = nullptr, *result_ = nullptr, *failure_ = nullptr;
  bool filling_ = false;
};

class InductanceWizardDialog : public QDialog {
public:
  using Tree = valuesview::InductanceWizard::Tree;
  /// The page indices.
  enum Pages { kWelcome, kEnergy, kFlux, kCurrent, kComplete };

  InductanceWizardDialog(const ResultsDocument& doc, const values::Contour& contour,
                         valuesview::InductanceChapter* chapter, int startItem, QWidget* parent);
  ~InductanceWizardDialog() override;

  valuesview::InductanceWizard& Sheet() { return *sheet_; }
  QStackedWidget* Pages() const { return pages_; }
  QRadioButton *byFlux = nullptr, *byEnergy = nullptr;
  QPushButton* computeEnergy = nullptr;
  /// The flux page's list and groups, and its four move buttons (list to A, list to B, A to
  /// list, B to list).
  MultiTree* FluxTree(Tree t) const { return fluxTrees_[static_cast<int>(t)]; }
  QPushButton *toA = nullptr, *toB = nullptr, *fromA = nullptr, *fromB = nullptr;
  QLineEdit *fluxTurns = nullptr, *currentTurns = nullptr;
  /// The current page's conductors under their group items.
  MultiTree* CurrentTree() const { return currentTree_; }
  QLabel* EnergyText() const { return energy_; }
  QLabel* FluxText() const { return flux_; }
  QLabel* CurrentText() const { return current_; }
  QLabel* ResultText() const { return result_; }
  QLabel* Failure() const { return failure_; }
  QPushButton *back = nullptr, *next = nullptr, *finish = nullptr, *cancel = nullptr;
  /// The entry text of the current page: the name and the current.
  static QString CurrentEntryText(const values::ConductorEntry& e);

private:
  void ShowPage();
  void OnNext();
  void OnBack();
  void FillFluxTrees(Tree target, const std::vector<std::string>& moved);
  void MoveSelected(Tree from, Tree to);
  void UpdateMoveButtons();
  void FillCurrentTree();
  void ApplyCurrentSelection();
  /// Reads a turns field: false (with the reason shown) when it holds no positive number.
  bool ReadTurns(QLineEdit* edit, unsigned& turns);
  void ShowValues();

  std::unique_ptr<valuesview::InductanceWizard> sheet_;
  QStackedWidget* pages_ = nullptr;
  MultiTree* fluxTrees_[3] = {};
  MultiTree* currentTree_ = nullptr;
  QLabel *energy_ = nullptr, *flux_ = nullptr, *current_ = nullptr, *result_ = nullptr, *failure_ = nullptr;
  bool filling_ = false;
};

}  // namespace kv::post::gui
