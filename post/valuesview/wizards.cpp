#include "post/valuesview/wizards.h"

#include <algorithm>

namespace kv::post::valuesview {

int WizardIdForFamily(int family) {
  return family == 0 ? WizardIds::kCapacitance : family == 1 ? WizardIds::kInductance : 0;
}

unsigned WizardButtonsFor(std::size_t index, std::size_t count) {
  unsigned b = 0;
  if (index > 0) b |= WizardButtons::kBack;
  if (index + 1 < count) b |= WizardButtons::kNext;
  if (index + 1 == count) b |= WizardButtons::kFinish;
  return b;
}

bool WizardChapter::OnActivateItem(ValuesItem& item, bool) {
  if (openWizard) openWizard(titleId_, &item == Root() ? 0 : item.id);
  return true;
}

// The sheet.

void WizardSheet::Start(int startItemId) {
  current_ = startItemId > 0 ? std::min(PageIndexOfItem(startItemId), pages_.size() - 1) : 0;
  OnSetActive(current_);
}

bool WizardSheet::Next() {
  if (current_ + 1 >= pages_.size()) return false;
  OnKillActive(current_);
  OnSetActive(++current_);
  return true;
}

bool WizardSheet::Back() {
  if (current_ == 0) return false;
  OnKillActive(current_);
  OnSetActive(--current_);
  return true;
}

std::size_t WizardSheet::PageIndexOfItem(int) { return 0; }

void WizardSheet::OnSetActive(std::size_t index) { UpdateValuesItem(*pages_[index], true, false); }

ValuesItem* WizardSheet::UpdateValuesItem(WizardPage& page, bool select, bool fromPage) {
  if (!chapter_) return nullptr;
  ValuesItem* item = chapter_->FindItem(page.itemId);
  if (!item) {
    ValuesItem* group = group_ ? group_ : chapter_->Root();
    auto made = std::make_unique<ValuesItem>();
    made->id = page.itemId;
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
  AddPage(welcome);
  AddPage(electrodesPage);
  AddPage(chargePage);
  AddPage(completePage);
  for (const values::ElectrodeEntry& e : values::BuildElectrodeList(doc)) {
    electrodes_.push_back({e, false});
    if (e.charge != 0) charges_.push_back({e, false});
  }
  if (!contour.Branches().empty()) charges_.push_back({values::ContourChargeEntry(doc, contour), false});
}

std::size_t CapacitanceWizard::PageIndexOfItem(int itemId) {
  if (Chapter()) {
    ValuesItem* item = Chapter()->FindItem(itemId);
    group_ = item && item->level > 1 ? item->parent : item;
  }
  switch (itemId) {
    case WizardIds::kCapacitance: return 0;
    case kVoltageItem: return 1;
    case kByChargeItem:
    case kByEnergyItem: return 3;
    default: return 2;
  }
}

namespace {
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

void CapacitanceWizard::SelectElectrodes(const std::vector<std::string>& names) {
  Select(electrodes_, names);
  ComputeVoltage();
}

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

void CapacitanceWizard::ComputeEnergy() {
  energy_ = static_cast<float>(values::ModelFieldEnergy(doc_, 12));
  if (Chapter())
    if (ValuesItem* item = Chapter()->FindItem(kEnergyItem)) {
      item->value = energy_;
      Chapter()->Tree().SetCaret(item);
    }
}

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
      WizardSheet::OnSetActive(index);
      for (OfferedElectrode& o : electrodes_) o.selected = false;
      if (Chapter() && Chapter()->FindItem(kVoltageItem)) Select(electrodes_, Cap()->electrodeNames);
      ComputeVoltage();
      break;
    case 2: {
      for (OfferedElectrode& o : charges_) o.selected = false;
      RecordCharge(true, false);
      if (Chapter() && Chapter()->FindItem(kEnergyItem)) Select(charges_, Cap()->chargeNames);
      ComputeCharge();
      break;
    }
    default: {
      voltage_ = ItemValueOr(kVoltageItem, electrodesPage.value);
      charge_ = ItemValueOr(kChargeItem, chargePage.value);
      resultEnergy_ = ItemValueOr(kEnergyItem, energy_);
      const values::Capacitance c = values::CapacitanceOf(charge_, voltage_, resultEnergy_);
      byCharge_ = static_cast<float>(c.byCharge);
      byEnergy_ = static_cast<float>(c.byEnergy);
      RecordResults(true, true);
      break;
    }
  }
}

void CapacitanceWizard::OnKillActive(std::size_t index) {
  if (index == 1) {
    ComputeVoltage();
    if (Chapter() && Chapter()->FindItem(kVoltageItem)) Cap()->electrodeNames = SelectedNames(electrodes_);
  } else if (index == 2) {
    ComputeCharge();
    if (Chapter() && Chapter()->FindItem(kEnergyItem)) Cap()->chargeNames = SelectedNames(charges_);
  }
}

}  // namespace kv::post::valuesview
