#pragma once
// The result wizards of AC magnetics results over the harmonic Values window's wizard
// chapters. Impedance: one page of conductors whose selection gives |Z|, R, X and L at once.
// Inductance: welcome with the method, field energy (W) or flux linkage of two sides (psi),
// the current (I) and the result page (L = 4 W / I^2 for amplitudes, or |psi / I|). Every
// page's value shows in the Values window while the wizard runs and stays there after it.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <memory>

#include "post/acvaluesview/ac_wizard_pages.h"
#include "post/gui/values/multi_tree.h"

namespace kv::post::gui {

class AcImpedanceWizardDialog : public QDialog {
public:
  AcImpedanceWizardDialog(const DavuZaduzEddy::ShowDoc& doc, DavuZaduzEddy::AcWizardChapter* chapter, QWidget* parent);
  DavuZaduzEddy::AcImpedancePage& Page() { return *page_; }
  MultiTree* ConductorTree() const { return tree_; }
  QLineEdit *magnitude = nullptr, *resistance = nullptr, *reactance = nullptr, *inductance = nullptr;
  /// The depth a plane problem's values are for (hidden for other classes).
  QLabel* depthNote = nullptr;
  QPushButton *finish = nullptr, *cancel = nullptr;
  /// The selected conductors in display order.
  std::vector<const DavuZaduzEddy::ImpedanceConductor*> Selected() const;

private:
  void Recompute();
  std::unique_ptr<DavuZaduzEddy::AcImpedancePage> page_;
  DavuZaduzEddy::AcWizardChapter* chapter_;
  MultiTree* tree_ = nullptr;
};

class AcInductanceWizardDialog : public QDialog {
public:
  using Page = DavuZaduzEddy::AcInductanceWizard::Page;
  enum Side { kSource, kSideA, kSideB };
  AcInductanceWizardDialog(const DavuZaduzEddy::ShowDoc& doc, const DavuZaduzEddy::AcContour& contour,
                           DavuZaduzEddy::AcWizardChapter* chapter, int startItem, QWidget* parent);
  DavuZaduzEddy::AcInductanceWizard& Wizard() { return *wizard_; }
  QStackedWidget* Pages() const { return pages_; }
  QRadioButton *byFlux = nullptr, *byEnergy = nullptr;
  QPushButton* computeEnergy = nullptr;
  MultiTree* FluxTree(Side s) const { return flux_[s]; }
  QPushButton *toA = nullptr, *toB = nullptr, *fromA = nullptr, *fromB = nullptr;
  QLineEdit *fluxTurns = nullptr, *currentTurns = nullptr;
  MultiTree* CurrentTree() const { return currentTree_; }
  QLabel *energyText = nullptr, *fluxText = nullptr, *currentText = nullptr, *resultText = nullptr, *failure = nullptr;
  QPushButton *back = nullptr, *next = nullptr, *finish = nullptr, *cancel = nullptr;
  /// Moves the selected items of one list to another (the doubling rule applied).
  void MoveSelected(Side from, Side to);

private:
  void ShowPage(Page p);
  bool LeavePage();
  void FillTree(MultiTree* tree, const std::vector<const DavuZaduzEddy::InductanceEntry*>& entries);
  std::vector<const DavuZaduzEddy::InductanceEntry*> EntriesOf(MultiTree* tree, bool selectedOnly) const;
  bool ReadTurns(QLineEdit* edit, unsigned& turns);
  void UpdateFlux();
  void UpdateCurrent();
  void UpdateButtons();

  std::unique_ptr<DavuZaduzEddy::AcInductanceWizard> wizard_;
  DavuZaduzEddy::AcWizardChapter* chapter_;
  std::string depthNote_;  ///< "for a depth of 1 m" of a plane problem, else empty
  QStackedWidget* pages_ = nullptr;
  MultiTree* flux_[3] = {};
  MultiTree* currentTree_ = nullptr;
  Page page_ = Page::kWelcome;
  bool filling_ = false;
};

}  // namespace kv::post::gui
