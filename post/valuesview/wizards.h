#pragma once
// The result wizards' engine: the page sequence and buttons, the wizard chapter of the Values
// window in which every page records its value, and the pages of the capacitance wizard
// (electrodes give U, selected charges or the contour give Q, the model's field energy W, the
// last page C = Q / U and C = 2 W / U^2). The dialogs are thin over this.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "post/values/contour.h"
#include "post/values/wizards.h"
#include "post/valuesview/values_model.h"

namespace kv::post::valuesview {

namespace WizardIds {
inline constexpr int kCapacitance = 35451, kInductance = 35452;
inline constexpr int kOpenCommand = 35580;
}  // namespace WizardIds

/// A font described by a text of three lines: face name, size in points, style letters
/// (b bold, i italic, u underline, s strike-out).
struct FontSpec {
  std::string face;
  int points = 0;
  bool bold = false, italic = false, underline = false, strikeOut = false;
};
/// The font a text describes; none when the face or a positive size is missing.
std::optional<FontSpec> FontSpecFromText(const std::string& text);
/// The font of a string of the resource library; none when the string is missing.
std::optional<FontSpec> FontSpecOfString(unsigned id);
/// Strings describing the fonts of a wizard page's title and subtitle.
inline constexpr unsigned kWizardTitleFont = 35454, kWizardSubtitleFont = 35455;

/// The wizard of a quantity family: capacitance for 0, inductance for 1, none (0) otherwise.
int WizardIdForFamily(int family);

namespace WizardButtons {
inline constexpr unsigned kBack = 1, kNext = 2, kFinish = 4;
}
/// Back after the first page, next before the last, finish on the last.
unsigned WizardButtonsFor(std::size_t index, std::size_t count);

/// The chapter of a wizard's results; activating one of its items reopens the wizard on the
/// page that made it.
class WizardChapter : public ValuesChapter {
public:
  WizardChapter(ValuesTree& tree, int titleId, int rootImage) : ValuesChapter(tree), titleId_(titleId), rootImage_(rootImage) {}
  void CreateRoot() override { AddItem(0, titleId_, rootImage_, -1); }
  /// Opens the wizard: start item 0 for the root, else the item's id.
  bool OnActivateItem(ValuesItem& item, bool onIcon) override;
  /// Results of another time layer or phase do not stay.
  void DiscardResults() override { ClearItems(); }
  int TitleId() const { return titleId_; }
  /// Opens the wizard (wizard id, start item id); set by the window.
  std::function<void(int, int)> openWizard;

private:
  int titleId_, rootImage_;
};

class CapacitanceChapter : public WizardChapter {
public:
  explicit CapacitanceChapter(ValuesTree& tree) : WizardChapter(tree, WizardIds::kCapacitance, 27) {}
  /// The selections of the electrodes and charge pages, kept between runs.
  std::vector<std::string> electrodeNames, chargeNames;
};

/// Name, symbol and unit of a page's value (the labels of its dialog).
struct PageLabels {
  std::string name, symbol, unit;
};

struct WizardPage {
  int templateId = 0;
  int itemId = 0;  ///< the Values item the page records
  float value = 0;
  bool hasValueEdit = true;
  PageLabels labels;
};

/// The common part of the wizards: pages in order, the current one, the group item under which
/// the next item is recorded.
class WizardSheet {
public:
  WizardSheet(int wizardId, WizardChapter* chapter) : wizardId_(wizardId), chapter_(chapter) {}
  virtual ~WizardSheet() = default;
  int WizardId() const { return wizardId_; }
  WizardChapter* Chapter() const { return chapter_; }
  std::size_t PageCount() const { return pages_.size(); }
  std::size_t CurrentIndex() const { return current_; }
  const WizardPage& Page(std::size_t i) const { return *pages_[i]; }
  virtual unsigned Buttons() const { return WizardButtonsFor(current_, pages_.size()); }
  /// The message id of the last refusal to leave a page, 0 when none.
  int FailureMessage() const { return failure_; }

  /// Starts on the page that made the item and activates it; 0 starts a new run on the first
  /// page, with none of the selections of an earlier run.
  void Start(int startItemId = 0);
  /// Leaves the current page for the next or the previous one; false at the end, or when the
  /// page refuses to be left (FailureMessage says why).
  bool Next();
  bool Back();
  /// The page index of an item; prepares the group item for it.
  virtual std::size_t PageIndexOfItem(int itemId);

  /// Records the page's value in its item (created under the group item when missing): from
  /// the page, or back into the page from an item recorded earlier. Null without a chapter.
  ValuesItem* UpdateValuesItem(WizardPage& page, bool select, bool fromPage);

protected:
  /// A new run: the selections kept from an earlier run go.
  virtual void ForgetSelections() {}
  virtual void OnSetActive(std::size_t index);
  /// False keeps the user on the page; failure_ holds the message id.
  virtual bool OnKillActive(std::size_t /*index*/) { return true; }
  virtual std::size_t NextIndex(std::size_t index) const { return index + 1; }
  virtual std::size_t BackIndex(std::size_t index) const { return index - 1; }
  /// Records a value under a group of the root (group created when missing).
  ValuesItem* RecordUnder(int groupId, int itemId, const PageLabels& labels, bool hasValue, float& value, bool select,
                          bool fromPage);
  void AddPage(WizardPage& page) { pages_.push_back(&page); }
  ValuesItem* group_ = nullptr;
  int failure_ = 0;

private:
  int wizardId_;
  WizardChapter* chapter_;
  std::vector<WizardPage*> pages_;
  std::size_t current_ = 0;
};

/// One offered electrode: its entry and whether it is selected.
struct OfferedElectrode {
  values::ElectrodeEntry entry;
  bool selected = false;
};

class CapacitanceWizard : public WizardSheet {
public:
  static constexpr int kWelcome = 1190, kElectrodes = 1191, kCharge = 1192, kComplete = 1093;
  static constexpr int kVoltageItem = 3021, kChargeItem = 3022, kEnergyItem = 3023, kByChargeItem = 3024,
                       kByEnergyItem = 3025, kChargeGroup = 35465, kEnergyGroup = 35461;

  /// chapter null: the Values pane is closed and nothing is recorded.
  CapacitanceWizard(const ResultsDocument& doc, const values::Contour& contour, CapacitanceChapter* chapter);

  std::size_t PageIndexOfItem(int itemId) override;
  const ResultsDocument& Document() const { return doc_; }

  // The electrodes page.
  std::vector<OfferedElectrode>& Electrodes() { return electrodes_; }
  void SelectElectrodes(const std::vector<std::string>& names);
  /// U = the sum of the selected electrodes' potentials, recorded.
  void ComputeVoltage();
  // The charge page (entries with a charge, and the contour's charge when there is a contour).
  std::vector<OfferedElectrode>& Charges() { return charges_; }
  void SelectCharges(const std::vector<std::string>& names);
  /// Q = the sum of the selected charges, recorded.
  void ComputeCharge();
  /// W = the field energy of the model, recorded.
  void ComputeEnergy();
  float Energy() const { return energy_; }
  // The result page.
  float U() const { return voltage_; }
  float Q() const { return charge_; }
  float W() const { return resultEnergy_; }
  float CByCharge() const { return byCharge_; }
  float CByEnergy() const { return byEnergy_; }
  /// The result page's energy capacitance is Q^2 / (2 W): U is 0 (no electrode, or electrodes
  /// at 0 V), so 2 W / U^2 cannot be taken.
  bool CByEnergyFromCharge() const { return voltage_ == 0 && charge_ != 0 && resultEnergy_ != 0; }
  /// Whether an electrode of the electrodes page is selected.
  bool AnyElectrodeSelected() const;

  WizardPage welcome{kWelcome, WizardIds::kCapacitance, 0, false, {}};
  WizardPage electrodesPage{kElectrodes, kVoltageItem, 0, true, {"Voltage", "U", "V"}};
  WizardPage chargePage{kCharge, kChargeItem, 0, true, {"Charge", "Q", "C"}};
  PageLabels energyLabels{"Field energy", "W", "J"};
  WizardPage completePage{kComplete, kByChargeItem, 0, true, {"Capacitance", "C", "F"}};
  PageLabels byEnergyLabels{"Capacitance", "C", "F"};

protected:
  void ForgetSelections() override;
  void OnSetActive(std::size_t index) override;
  bool OnKillActive(std::size_t index) override;

private:
  void RecordCharge(bool select, bool fromPage);
  void RecordResults(bool select, bool fromPage);
  float ItemValueOr(int id, float fallback) const;
  CapacitanceChapter* Cap() const { return static_cast<CapacitanceChapter*>(Chapter()); }

  const ResultsDocument& doc_;
  std::vector<OfferedElectrode> electrodes_, charges_;
  float energy_ = 0;
  float voltage_ = 0, charge_ = 0, resultEnergy_ = 0, byCharge_ = 0, byEnergy_ = 0;
};


class InductanceChapter : public WizardChapter {
public:
  explicit InductanceChapter(ValuesTree& tree) : WizardChapter(tree, WizardIds::kInductance, 26) {}
  /// What the flux and current pages restore on the next run (turns 0: none kept).
  unsigned fluxTurns = 0, currentTurns = 0;
  std::vector<std::string> groupA, groupB, currentNames;
};

/// The inductance wizard: by flux linkage (two groups of conductors, L = |psi / I|) or by the
/// model's field energy (L = 2 W / I^2).
class InductanceWizard : public WizardSheet {
public:
  static constexpr int kWelcome = 1084, kEnergy = 1087, kFlux = 1086, kCurrent = 1085, kComplete = 1088;
  static constexpr int kFluxGroup = 35462, kEnergyGroup = 35461;
  static constexpr int kFluxItem = 3001, kFluxCurrentItem = 3002, kFluxResultItem = 3003, kEnergyItem = 3005,
                       kEnergyCurrentItem = 3006, kEnergyResultItem = 3007;
  static constexpr int kZeroTurns = 30024, kZeroCurrent = 35463;
  enum class Tree { List, A, B };

  InductanceWizard(const ResultsDocument& doc, const values::Contour& contour, InductanceChapter* chapter);

  std::size_t PageIndexOfItem(int itemId) override;
  unsigned Buttons() const override;
  const ResultsDocument& Document() const { return doc_; }

  // The welcome page.
  void ChooseEnergyMethod(bool energy);
  bool EnergyMethod() const { return energyMethod_; }
  // The energy page.
  void ComputeEnergy();
  // The flux page: the offered conductors in the list and the two groups.
  const std::vector<const values::ConductorEntry*>& FluxTree(Tree t) const { return trees_[static_cast<int>(t)]; }
  /// Moves the named entries; a group holding the doubling entry keeps it alone.
  void Move(Tree from, Tree to, const std::vector<std::string>& names);
  /// False (message kZeroTurns) for 0 turns.
  bool SetFluxTurns(unsigned turns);
  unsigned FluxTurns() const { return fluxTurns_; }
  void ComputeFlux();
  // The current page.
  const std::vector<const values::ConductorEntry*>& CurrentEntries() const { return currentEntries_; }
  void SelectCurrents(const std::vector<std::string>& names);
  bool SetCurrentTurns(unsigned turns);
  unsigned CurrentTurns() const { return currentTurns_; }
  void ComputeCurrent();
  // The result page.
  float Current() const { return current_; }
  float SecondValue() const { return second_; }  ///< psi or W

  WizardPage welcome{kWelcome, WizardIds::kInductance, 0, false, {}};
  WizardPage energyPage{kEnergy, kEnergyItem, 0, true, {"Field energy", "W", "J"}};
  WizardPage fluxPage{kFlux, kFluxItem, 0, true, {"Flux linkage", "{gY}", "Wb"}};
  WizardPage currentPage{kCurrent, kFluxCurrentItem, 0, true, {"Current", "I", "A"}};
  WizardPage completePage{kComplete, kFluxResultItem, 0, true, {"Inductance", "L", "H"}};

protected:
  void OnSetActive(std::size_t index) override;
  bool OnKillActive(std::size_t index) override;
  std::size_t NextIndex(std::size_t index) const override;
  std::size_t BackIndex(std::size_t index) const override;

private:
  InductanceChapter* Ind() const { return static_cast<InductanceChapter*>(Chapter()); }
  float ItemValueOr(int id, float fallback) const;
  std::vector<std::string> Names(Tree t) const;

  const ResultsDocument& doc_;
  const values::Contour& contour_;
  std::vector<values::ConductorEntry> conductors_;
  std::vector<const values::ConductorEntry*> trees_[3];
  std::vector<const values::ConductorEntry*> currentEntries_;
  std::vector<bool> currentSelected_;
  bool energyMethod_ = false;
  unsigned fluxTurns_ = 1, currentTurns_ = 1;
  float current_ = 0, second_ = 0;
};

}  // namespace kv::post::valuesview
