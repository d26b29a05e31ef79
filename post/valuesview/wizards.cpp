/*
 * Runs two result wizards over the Values tree: each page computes a quantity, records it in a
 * tree item, and the last page divides the recorded quantities. The base sheet moves between pages
 * by asking the current page to close (OnKillActive), choosing an index and opening the new page
 * (OnSetActive). Both directions of data go through UpdateValuesItem, from page to item or back.
 * The shared state is group_, the parent for the next created item, and the chapter object, which
 * keeps selections by name after a wizard is gone. Without a chapter the pages still compute but
 * record nothing.
 */
#include "post/valuesview/wizards.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "common/resource_texts.h"

namespace kv::post::valuesview {

// Text "Arial\n12\nbi" gives face Arial, 12 points, bold and italic. Missing lines leave their
// string empty, so a missing style line means a plain font, while a missing size fails the scan
// below.
std::optional<FontSpec> FontSpecFromText(const std::string& text) {
  std::istringstream in(text);
  std::string face, size, style;
  std::getline(in, face);
  std::getline(in, size);
  std::getline(in, style);
  while (!face.empty() && (face.back() == '\r' || face.back() == ' ')) face.pop_back();
  FontSpec spec;
  // The scan stops at the first character that is not a digit, so a carriage return after the size
  // does no harm.
  if (face.empty() || std::sscanf(size.c_str(), "%d", &spec.points) != 1 || spec.points <= 0) return std::nullopt;
  spec.face = face;
  for (char c : style) {
    switch (c) {
      case 'b': spec.bold = true; break;
      case 'i': spec.italic = true; break;
      case 'u': spec.underline = true; break;
      case 's': spec.strikeOut = true; break;
      // Unknown style characters, among them a trailing carriage return, are ignored rather than
      // failing the font.
      default: break;
    }
  }
  return spec;
}

std::optional<FontSpec> FontSpecOfString(unsigned id) {
  const std::string text = kv::common::LoadResString(id);
  if (text.empty()) return std::nullopt;
  return FontSpecFromText(text);
}

int WizardIdForFamily(int family) {
  return family == 0 ? WizardIds::kCapacitance : family == 1 ? WizardIds::kInductance : 0;
}

// With 4 pages, index 0 gives 2 (next), index 1 gives 3 (back and next) and index 3 gives 5 (back
// and finish). Comparing index + 1 with count avoids count - 1, which would wrap for a count of 0.
unsigned WizardButtonsFor(std::size_t index, std::size_t count) {
  unsigned b = 0;
  if (index > 0) b |= WizardButtons::kBack;
  if (index + 1 < count) b |= WizardButtons::kNext;
  if (index + 1 == count) b |= WizardButtons::kFinish;
  return b;
}

// The root passes 0, which Start takes as a new run that drops kept selections; another item
// passes its own id and so keeps them. The activation counts as handled even when no openWizard
// callback is set.
bool WizardChapter::OnActivateItem(ValuesItem& item, bool) {
  if (openWizard) openWizard(titleId_, &item == Root() ? 0 : item.id);
  return true;
}

// The sheet.

void WizardSheet::Start(int startItemId) {
  if (startItemId <= 0) ForgetSelections();
  // PageIndexOfItem is called for more than the index: the overrides also set group_, and the
  // inductance wizard its method, before the page opens. The upper bound needs at least one page,
  // since size() - 1 wraps for an empty list.
  current_ = startItemId > 0 ? std::min(PageIndexOfItem(startItemId), pages_.size() - 1) : 0;
  OnSetActive(current_);
}

bool WizardSheet::Next() {
  if (current_ + 1 >= pages_.size()) return false;
  // Cleared first so that FailureMessage reports this attempt and not an earlier refusal.
  failure_ = 0;
  if (!OnKillActive(current_)) return false;
  // Chosen after OnKillActive, because leaving a page may settle state that the next page relies
  // on, such as group_.
  current_ = NextIndex(current_);
  OnSetActive(current_);
  return true;
}

bool WizardSheet::Back() {
  if (current_ == 0) return false;
  failure_ = 0;
  // Going back runs the same leaving step as going forward, so selections are kept and a refusal
  // holds in this direction too.
  if (!OnKillActive(current_)) return false;
  current_ = BackIndex(current_);
  OnSetActive(current_);
  return true;
}

std::size_t WizardSheet::PageIndexOfItem(int) { return 0; }

// Opening a page takes a value recorded earlier back into the page; a missing item is created from
// the page instead.
void WizardSheet::OnSetActive(std::size_t index) { UpdateValuesItem(*pages_[index], true, false); }

// A missing item is created with the page's value whatever fromPage says. For an existing one,
// fromPage true writes page to item, and false copies item to page if the item has a value. Items
// with ids from kFirstString up are named by their string and carry no value here.
ValuesItem* WizardSheet::UpdateValuesItem(WizardPage& page, bool select, bool fromPage) {
  if (!chapter_) return nullptr;
  ValuesItem* item = chapter_->FindItem(page.itemId);
  if (!item) {
    // With no group set, for instance after a lookup that found nothing, the item goes directly
    // under the chapter root.
    ValuesItem* group = group_ ? group_ : chapter_->Root();
    auto made = std::make_unique<ValuesItem>();
    made->id = page.itemId;
    // A group with a parent is itself below the root, so the new item is a nested one and has the
    // same image whether expanded or not.
    const bool nested = group && group->parent;
    made->image = nested ? 4 : 2;
    made->selectedImage = nested ? 4 : 3;
    if (page.itemId < ItemIds::kFirstString) {
      made->name = page.labels.name, made->symbol = page.labels.symbol, made->unit = page.labels.unit;
      if (page.hasValueEdit) made->value = page.value;
    } else {
      made->name = StringOfId(page.itemId);
    }
    item = &chapter_->InsertItem(std::move(made), group);
  } else if (page.itemId < ItemIds::kFirstString && page.hasValueEdit) {
    if (fromPage)
      item->value = page.value;
    else if (item->HasValue())
      page.value = static_cast<float>(item->value);
    chapter_->Tree().Changed();
  }
  if (select) chapter_->Tree().SetCaret(item);
  return item;
}

// The value is passed by reference because it can travel either way: with fromPage false, a
// recorded item replaces the caller's variable.
ValuesItem* WizardSheet::RecordUnder(int groupId, int itemId, const PageLabels& labels, bool hasValue, float& value,
                                     bool select, bool fromPage) {
  if (!chapter_) return nullptr;
  ValuesItem* root = chapter_->Root();
  ValuesItem* group = chapter_->FindItem(groupId);
  if (!group) {
    auto g = std::make_unique<ValuesItem>();
    g->id = groupId, g->image = 2, g->selectedImage = 3, g->name = StringOfId(groupId), g->bold = true;
    group = &chapter_->InsertItem(std::move(g), root);
  }
  // group_ is lent to UpdateValuesItem for this one call and then set to the root, not to its
  // former value, so later items are created under the root unless a caller sets group_ again.
  group_ = group;
  WizardPage page{0, itemId, value, hasValue, labels};
  ValuesItem* item = UpdateValuesItem(page, select, fromPage);
  value = page.value;
  group->expanded = true;
  group_ = root;
  return item;
}

// The capacitance wizard.

CapacitanceWizard::CapacitanceWizard(const ResultsDocument& doc, const values::Contour& contour,
                                     CapacitanceChapter* chapter)
    : WizardSheet(WizardIds::kCapacitance, chapter), doc_(doc) {
  // The order of these calls fixes the indexes 0 to 3 used in PageIndexOfItem, OnSetActive and
  // OnKillActive. The sheet keeps the addresses of the page members, not copies, so a changed page
  // value is seen by it at once.
  AddPage(welcome);
  AddPage(electrodesPage);
  AddPage(chargePage);
  AddPage(completePage);
  for (const values::ElectrodeEntry& e : values::BuildElectrodeList(doc)) {
    electrodes_.push_back({e, false});
    // Electrodes without charge are offered for the voltage but not for the charge. The contour's
    // entry comes last, and only when the contour has branches.
    if (e.charge != 0) charges_.push_back({e, false});
  }
  if (!contour.Branches().empty()) charges_.push_back({values::ContourChargeEntry(doc, contour), false});
}

std::size_t CapacitanceWizard::PageIndexOfItem(int itemId) {
  if (Chapter()) {
    ValuesItem* item = Chapter()->FindItem(itemId);
    // An item deeper than level 1 has its parent as group; a shallower one serves as the group
    // itself. An unknown id leaves null, which UpdateValuesItem replaces by the root.
    group_ = item && item->level > 1 ? item->parent : item;
  }
  switch (itemId) {
    case WizardIds::kCapacitance: return 0;
    case kVoltageItem: return 1;
    case kByChargeItem:
    case kByEnergyItem: return 3;
    // Takes the charge and energy items as well as their two group items, all of which belong to
    // the charge page.
    default: return 2;
  }
}

namespace {
// Sets every flag anew, so entries not named are deselected. Names with no matching entry have no
// effect, which lets selections from an earlier run be applied to a newly built list.
void Select(std::vector<OfferedElectrode>& list, const std::vector<std::string>& names) {
  for (OfferedElectrode& o : list)
    o.selected = std::find(names.begin(), names.end(), o.entry.name) != names.end();
}
std::vector<std::string> SelectedNames(const std::vector<OfferedElectrode>& list) {
  std::vector<std::string> names;
  for (const OfferedElectrode& o : list)
    if (o.selected) names.push_back(o.entry.name);
  return names;
}
}  // namespace

void CapacitanceWizard::ForgetSelections() {
  if (!Cap()) return;
  Cap()->electrodeNames.clear();
  Cap()->chargeNames.clear();
}

bool CapacitanceWizard::AnyElectrodeSelected() const {
  return std::any_of(electrodes_.begin(), electrodes_.end(), [](const OfferedElectrode& o) { return o.selected; });
}

void CapacitanceWizard::SelectElectrodes(const std::vector<std::string>& names) {
  Select(electrodes_, names);
  ComputeVoltage();
}

// Summed in double and narrowed once at the end. Selected potentials of 100 and -25 give 75; no
// selection gives 0, which is recorded too.
void CapacitanceWizard::ComputeVoltage() {
  double u = 0;
  for (const OfferedElectrode& o : electrodes_)
    if (o.selected) u += o.entry.potential;
  electrodesPage.value = static_cast<float>(u);
  UpdateValuesItem(electrodesPage, true, true);
}

void CapacitanceWizard::SelectCharges(const std::vector<std::string>& names) {
  Select(charges_, names);
  ComputeCharge();
}

void CapacitanceWizard::ComputeCharge() {
  double q = 0;
  for (const OfferedElectrode& o : charges_)
    if (o.selected) q += o.entry.charge;
  chargePage.value = static_cast<float>(q);
  RecordCharge(true, true);
}

// Updates the energy item only if it exists; RecordCharge creates it when the charge page opens.
// energy_ is set in either case, so the result page can use it without a chapter.
void CapacitanceWizard::ComputeEnergy() {
  energy_ = static_cast<float>(values::ModelFieldEnergy(doc_, 12));
  if (Chapter())
    if (ValuesItem* item = Chapter()->FindItem(kEnergyItem)) {
      item->value = energy_;
      Chapter()->Tree().SetCaret(item);
    }
}

// Records charge and energy together, since they share one page but sit in different groups. With
// fromPage false, recorded values come back into chargePage.value and energy_. The caret is set
// once more at the end so that it rests on the charge after the energy item is in place.
void CapacitanceWizard::RecordCharge(bool select, bool fromPage) {
  RecordUnder(kChargeGroup, kChargeItem, chargePage.labels, true, chargePage.value, select, fromPage);
  RecordUnder(kEnergyGroup, kEnergyItem, energyLabels, true, energy_, false, fromPage);
  if (select && Chapter())
    if (ValuesItem* item = Chapter()->FindItem(kChargeItem)) Chapter()->Tree().SetCaret(item);
}

void CapacitanceWizard::RecordResults(bool select, bool fromPage) {
  RecordUnder(kChargeGroup, kByChargeItem, completePage.labels, true, byCharge_, select, fromPage);
  RecordUnder(kEnergyGroup, kByEnergyItem, byEnergyLabels, true, byEnergy_, false, fromPage);
  if (select && Chapter())
    if (ValuesItem* item = Chapter()->FindItem(kByChargeItem)) Chapter()->Tree().SetCaret(item);
  completePage.value = byCharge_;
}

// A value in the tree takes precedence over the wizard's own; the fallback serves a closed pane, a
// missing item or an item without a value.
float CapacitanceWizard::ItemValueOr(int id, float fallback) const {
  if (Chapter())
    if (const ValuesItem* item = Chapter()->FindItem(id); item && item->HasValue()) return static_cast<float>(item->value);
  return fallback;
}

void CapacitanceWizard::OnSetActive(std::size_t index) {
  switch (index) {
    case 0:
      group_ = Chapter() ? Chapter()->Root() : nullptr;
      WizardSheet::OnSetActive(index);
      break;
    case 1:
      // Creates the voltage item if needed, so the lookup below finds it whenever there is a
      // chapter. ComputeVoltage must come last: it replaces the value just read back with the sum
      // for the restored selection.
      WizardSheet::OnSetActive(index);
      for (OfferedElectrode& o : electrodes_) o.selected = false;
      if (Chapter() && Chapter()->FindItem(kVoltageItem)) Select(electrodes_, Cap()->electrodeNames);
      ComputeVoltage();
      break;
    case 2: {
      for (OfferedElectrode& o : charges_) o.selected = false;
      // Must precede ComputeCharge. This call brings a recorded energy back into energy_;
      // ComputeCharge then writes both values to the tree, and without the read a new wizard would
      // overwrite the recorded energy with 0.
      RecordCharge(true, false);
      if (Chapter() && Chapter()->FindItem(kEnergyItem)) Select(charges_, Cap()->chargeNames);
      ComputeCharge();
      break;
    }
    default: {
      voltage_ = ItemValueOr(kVoltageItem, electrodesPage.value);
      charge_ = ItemValueOr(kChargeItem, chargePage.value);
      resultEnergy_ = ItemValueOr(kEnergyItem, energy_);
      // With Q = 2e-6, U = 100 and W = 1e-4, Q / U gives 2e-8 and 2 W / U^2 gives 2e-4 / 1e4, also
      // 2e-8.
      const values::Capacitance c = values::CapacitanceOf(charge_, voltage_, resultEnergy_);
      byCharge_ = static_cast<float>(c.byCharge);
      byEnergy_ = static_cast<float>(c.byEnergy);
      RecordResults(true, true);
      break;
    }
  }
}

bool CapacitanceWizard::OnKillActive(std::size_t index) {
  if (index == 1) {
    ComputeVoltage();
    // Kept in the chapter because this wizard's electrode list lives only as long as the wizard.
    // The chapter test comes first, as Cap() is null without one.
    if (Chapter() && Chapter()->FindItem(kVoltageItem)) Cap()->electrodeNames = SelectedNames(electrodes_);
  } else if (index == 2) {
    ComputeCharge();
    if (Chapter() && Chapter()->FindItem(kEnergyItem)) Cap()->chargeNames = SelectedNames(charges_);
  }
  return true;
}

}  // namespace kv::post::valuesview

// The inductance wizard.

namespace kv::post::valuesview {

using values::ConductorEntry;
using values::ConductorFlags::kBlock;

InductanceWizard::InductanceWizard(const ResultsDocument& doc, const values::Contour& contour,
                                   InductanceChapter* chapter)
    : WizardSheet(WizardIds::kInductance, chapter), doc_(doc), contour_(contour),
      conductors_(values::BuildConductorList(doc)) {
  AddPage(welcome);
  AddPage(energyPage);
  AddPage(fluxPage);
  AddPage(currentPage);
  AddPage(completePage);
  // A contour entry is offered for the flux only if at least one branch is closed.
  bool closedBranch = false;
  for (const values::Branch& b : contour.Branches()) closedBranch = closedBranch || b.Closed();
  for (const ConductorEntry& e : conductors_) {
    if (e.label == ConductorEntry::kEnd) break;
    if ((e.label >= 0 && (e.flags & kBlock)) || e.label == ConductorEntry::kDoubling ||
        (e.label == ConductorEntry::kContour && closedBranch))
      trees_[0].push_back(&e);
    // Block conductors are offered for the current only when they carry some; other conductors are
    // offered even at 0.
    if (e.label >= 0 && (!(e.flags & kBlock) || e.current != 0)) currentEntries_.push_back(&e);
  }
  // Runs parallel to currentEntries_: flag i belongs to entry i.
  currentSelected_.assign(currentEntries_.size(), false);
}

std::size_t InductanceWizard::PageIndexOfItem(int itemId) {
  // The item decides the method, so reopening from 3006 selects energy and from 3002 flux, though
  // both lead to page 3. The range test relies on the energy items having consecutive ids, 3005 to
  // 3007.
  energyMethod_ = itemId == kEnergyGroup || (itemId >= kEnergyItem && itemId <= kEnergyResultItem);
  if (Chapter()) {
    ValuesItem* item = Chapter()->FindItem(itemId);
    group_ = item && item->level > 1 ? item->parent : item;
  }
  switch (itemId) {
    case kFluxItem: return 2;
    case kFluxCurrentItem:
    case kEnergyCurrentItem: return 3;
    case kFluxResultItem:
    case kEnergyResultItem: return 4;
    case kEnergyItem: return 1;
    default: return 0;
  }
}

unsigned InductanceWizard::Buttons() const {
  return CurrentIndex() == 0 ? WizardButtons::kNext : WizardSheet::Buttons();
}

// The energy path is 0, 1, 3, 4 and the flux path 0, 2, 3, 4. BackIndex must mirror this.
std::size_t InductanceWizard::NextIndex(std::size_t index) const {
  switch (index) {
    case 0: return energyMethod_ ? 1 : 2;
    case 1:
    case 2: return 3;
    default: return 4;
  }
}

std::size_t InductanceWizard::BackIndex(std::size_t index) const {
  switch (index) {
    case 3: return energyMethod_ ? 1 : 2;
    case 4: return 3;
    default: return 0;
  }
}

void InductanceWizard::ChooseEnergyMethod(bool energy) {
  // Nothing to do if the method is unchanged and its group is already in the tree; on a first
  // choice the group is still missing and is created below.
  if (energy == energyMethod_ && Chapter() && Chapter()->FindItem(energy ? kEnergyGroup : kFluxGroup)) return;
  energyMethod_ = energy;
  if (!Chapter()) return;
  // The welcome page borrows the group's id for one update, so that the group item is created or
  // found under the root, and then gets its own id back.
  const int itemId = welcome.itemId;
  welcome.itemId = energy ? kEnergyGroup : kFluxGroup;
  group_ = Chapter()->Root();
  UpdateValuesItem(welcome, true, true);
  welcome.itemId = itemId;
}

void InductanceWizard::ComputeEnergy() {
  energyPage.value = static_cast<float>(values::ModelFieldEnergy(doc_, 13));
  UpdateValuesItem(energyPage, true, true);
}

void InductanceWizard::Move(Tree from, Tree to, const std::vector<std::string>& names) {
  auto& source = trees_[static_cast<int>(from)];
  auto& target = trees_[static_cast<int>(to)];
  // Moving within one tree would append to the vector being walked and invalidate the iterator.
  if (&source == &target) return;
  for (auto it = source.begin(); it != source.end();) {
    if (std::find(names.begin(), names.end(), (*it)->name) != names.end()) {
      target.push_back(*it);
      it = source.erase(it);
    } else {
      ++it;
    }
  }
  const auto byName = [](const ConductorEntry* a, const ConductorEntry* b) { return a->name < b->name; };
  if (to != Tree::List) {
    const bool doubling = std::any_of(target.begin(), target.end(),
                                      [](const ConductorEntry* e) { return e->label == ConductorEntry::kDoubling; });
    // The doubling entry wins whichever came first. If B holds c1 and the doubling entry is moved
    // in, c1 goes to the list; if B holds the doubling entry and c1 is moved in, c1 also ends up
    // in the list, even when it came from A.
    if (doubling && target.size() > 1) {
      for (auto it = target.begin(); it != target.end();) {
        if ((*it)->label != ConductorEntry::kDoubling) {
          trees_[0].push_back(*it);
          it = target.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  for (auto& t : trees_) std::sort(t.begin(), t.end(), byName);
  ComputeFlux();
}

bool InductanceWizard::SetFluxTurns(unsigned turns) {
  // A refusal leaves the earlier number of turns and the recorded flux as they were.
  if (turns == 0) return failure_ = kZeroTurns, false;
  fluxTurns_ = turns;
  ComputeFlux();
  return true;
}

void InductanceWizard::ComputeFlux() {
  // Indexes 1 and 2 are Tree::A and Tree::B, so the order of that enum matters here.
  const float a = values::SumGroupFlux(doc_, contour_, trees_[1], fluxTurns_);
  const float b = values::SumGroupFlux(doc_, contour_, trees_[2], fluxTurns_);
  fluxPage.value = static_cast<float>(values::FluxLinkage(a, b, fluxTurns_));
  UpdateValuesItem(fluxPage, true, true);
}

void InductanceWizard::SelectCurrents(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < currentEntries_.size(); ++i)
    currentSelected_[i] = std::find(names.begin(), names.end(), currentEntries_[i]->name) != names.end();
  ComputeCurrent();
}

bool InductanceWizard::SetCurrentTurns(unsigned turns) {
  if (turns == 0) return failure_ = kZeroTurns, false;
  currentTurns_ = turns;
  ComputeCurrent();
  return true;
}

void InductanceWizard::ComputeCurrent() {
  std::vector<const ConductorEntry*> selected;
  for (std::size_t i = 0; i < currentEntries_.size(); ++i)
    if (currentSelected_[i]) selected.push_back(currentEntries_[i]);
  currentPage.value = static_cast<float>(values::SelectedCurrent(selected, currentTurns_));
  UpdateValuesItem(currentPage, true, true);
}

float InductanceWizard::ItemValueOr(int id, float fallback) const {
  if (Chapter())
    if (const ValuesItem* item = Chapter()->FindItem(id); item && item->HasValue()) return static_cast<float>(item->value);
  return fallback;
}

std::vector<std::string> InductanceWizard::Names(Tree t) const {
  std::vector<std::string> names;
  for (const ConductorEntry* e : trees_[static_cast<int>(t)]) names.push_back(e->name);
  return names;
}

void InductanceWizard::OnSetActive(std::size_t index) {
  switch (index) {
    case 0:
      group_ = Chapter() ? Chapter()->Root() : nullptr;
      welcome.itemId = energyMethod_ ? kEnergyGroup : kFluxGroup;
      WizardSheet::OnSetActive(index);
      break;
    case 2:
      WizardSheet::OnSetActive(index);
      if (Chapter() && Chapter()->FindItem(kFluxItem)) {
        // Restored before the moves, because each Move recomputes the flux with fluxTurns_. The
        // value 0 means nothing was kept, and the present turns stay.
        if (Ind()->fluxTurns > 0) fluxTurns_ = Ind()->fluxTurns;
        // Entries are taken from the list, so those already in a group when the page is opened
        // again stay there, and names no longer offered are skipped.
        Move(Tree::List, Tree::A, Ind()->groupA);
        Move(Tree::List, Tree::B, Ind()->groupB);
      }
      ComputeFlux();
      break;
    case 3:
      // Both methods share this page but record to different items, so the id must be set before
      // the page is opened, looked up or left.
      currentPage.itemId = energyMethod_ ? kEnergyCurrentItem : kFluxCurrentItem;
      WizardSheet::OnSetActive(index);
      if (Chapter() && Chapter()->FindItem(currentPage.itemId)) {
        if (Ind()->currentTurns > 0) currentTurns_ = Ind()->currentTurns;
        SelectCurrents(Ind()->currentNames);
      } else {
        ComputeCurrent();
      }
      break;
    case 4: {
      completePage.itemId = energyMethod_ ? kEnergyResultItem : kFluxResultItem;
      // This current_ is the wizard's electric current, a float, and not the private page index of
      // the same name in the base class.
      current_ = ItemValueOr(currentPage.itemId, currentPage.value);
      if (energyMethod_) {
        second_ = ItemValueOr(kEnergyItem, energyPage.value);
        // W = 0.5 and I = 2 give L = 2 * 0.5 / 4 = 0.25.
        completePage.value = static_cast<float>(values::InductanceByEnergy(second_, current_));
      } else {
        second_ = ItemValueOr(kFluxItem, fluxPage.value);
        // A flux linkage of -0.002 and I = 4 give L = 0.0005, as the sign is dropped.
        completePage.value = static_cast<float>(values::InductanceByFlux(second_, current_));
      }
      UpdateValuesItem(completePage, true, true);
      break;
    }
    default:
      WizardSheet::OnSetActive(index);
  }
}

bool InductanceWizard::OnKillActive(std::size_t index) {
  switch (index) {
    case 0:
      if (Chapter()) {
        welcome.itemId = energyMethod_ ? kEnergyGroup : kFluxGroup;
        group_ = Chapter()->Root();
        // The method's group, created under the root if missing, becomes the parent of the items
        // the following pages record. Without this they would land directly under the root.
        group_ = UpdateValuesItem(welcome, false, true);
      }
      break;
    case 2:
      if (fluxPage.value == 0) ComputeFlux();
      if (Chapter() && Chapter()->FindItem(kFluxItem)) {
        Ind()->fluxTurns = fluxTurns_;
        Ind()->groupA = Names(Tree::A);
        Ind()->groupB = Names(Tree::B);
      }
      break;
    case 3:
      // The result page divides by the current, so 0 is refused before anything is saved, and the
      // user stays on this page with the message id set.
      if (currentPage.value == 0) return failure_ = kZeroCurrent, false;
      if (Chapter() && Chapter()->FindItem(currentPage.itemId)) {
        Ind()->currentTurns = currentTurns_;
        Ind()->currentNames.clear();
        for (std::size_t i = 0; i < currentEntries_.size(); ++i)
          if (currentSelected_[i]) Ind()->currentNames.push_back(currentEntries_[i]->name);
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace kv::post::valuesview
