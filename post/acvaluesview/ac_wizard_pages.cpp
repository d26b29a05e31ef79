/*
 * Turns the selections made on the impedance and inductance wizard pages into numbers and files
 * them in the wizard's results chapter. Constructors build the conductor lists once, and the pages
 * then pass around pointers into those lists. The inductance steps compute flux or energy and a
 * current, store each one, and the last step reads them back from the chapter to form the
 * inductance. The chapter pointer may be null, in which case values are still computed but nothing
 * is kept.
 */
#include "post/acvaluesview/ac_wizard_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/resource_texts.h"

namespace DavuZaduzEddy {

namespace {
std::string ResString(int id) { return kv::common::LoadResString(static_cast<unsigned>(id)); }
std::string Number(double v) { return kv::common::FormatNumberOfKind(v, 0, true, false); }
}  // namespace

// The resource holds two lines that go around the number: the first between name and current, the
// second after it. The magnitude of the complex current is shown, so its phase is lost here.
std::string ConductorEntryText(const std::string& name, Phasor current) {
  const std::string t = ResString(35473);
  return name + kv::common::GetLine(t, 0) + Number(std::abs(current)) + kv::common::GetLine(t, 1);
}

std::string ImpedanceEntryText(const ImpedanceConductor& c) {
  const std::string v = ResString(35475);
  return ConductorEntryText(c.name, c.current) + kv::common::GetLine(v, 0) + Number(std::abs(c.voltage)) +
         kv::common::GetLine(v, 1);
}

AcImpedancePage::AcImpedancePage(const ShowDoc& doc, AcWizardChapter* chapter)
    : doc_(doc), chapter_(chapter), conductors_(BuildImpedanceConductorList(doc)) {
  // listed_ points into conductors_, so that container must not be resized or reordered once this
  // loop has run. Conductors with exactly zero current are not offered.
  for (const ImpedanceConductor& c : conductors_)
    if (c.current != Phasor(0)) listed_.push_back(&c);
  // Orders by the displayed text, compared character by character, so "Coil 10" comes before "Coil
  // 2". Equal texts keep their build order.
  std::stable_sort(listed_.begin(), listed_.end(),
                   [](const ImpedanceConductor* a, const ImpedanceConductor* b) { return ImpedanceEntryText(*a) < ImpedanceEntryText(*b); });
}

ImpedanceResult AcImpedancePage::Update(const std::vector<const ImpedanceConductor*>& selected) {
  result_ = ComputeImpedance(selected, doc_.Props().frequency);
  if (chapter_ != nullptr) {
    // z is used again after more items are added, so the reference SetResult returns must survive
    // later insertions.
    vv::ValuesItem& z = chapter_->SetResult(WizardItems::kImpedance, nullptr, "Impedance", "|Z|", "Ohm", result_.magnitude, 18);
    chapter_->SetResult(WizardItems::kResistance, &z, "Resistance", "R", "Ohm", result_.resistance, 8);
    chapter_->SetResult(WizardItems::kReactance, &z, "Reactance", "X", "Ohm", result_.reactance, 9);
    chapter_->SetResult(WizardItems::kInductance, nullptr, "Inductance", "L", "H", result_.inductance, 4);
    z.expanded = true;
    chapter_->ExpandRoot(true);
  }
  return result_;
}

// Recomputes first so that the chapter matches the final selection. Names are kept rather than
// pointers, because the pointers refer to a list owned by this page.
void AcImpedancePage::Leave(const std::vector<const ImpedanceConductor*>& selected) {
  Update(selected);
  if (chapter_ == nullptr) return;
  chapter_->selected.clear();
  for (const ImpedanceConductor* c : selected) chapter_->selected.push_back(c->name);
}

std::string InductanceEntry::Text() const {
  switch (kind) {
    case kInsideContour: return ResString(35464);
    case kDoubling: return ResString(35460);
    default: return ConductorEntryText(conductor.name, conductor.current);
  }
}

AcInductanceWizard::AcInductanceWizard(const ShowDoc& doc, const AcContour& contour, AcWizardChapter* chapter)
    : doc_(doc), contour_(contour), chapter_(chapter) {
  for (InductanceConductor& c : BuildInductanceConductorList(doc)) {
    InductanceEntry e;
    e.conductor = std::move(c);
    entries_.push_back(std::move(e));
  }
  // These two entries stand for no conductor. They are added unconditionally, and FluxEntries
  // decides whether the contour one is offered.
  InductanceEntry inside, doubling;
  inside.kind = InductanceEntry::kInsideContour;
  doubling.kind = InductanceEntry::kDoubling;
  entries_.push_back(inside);
  entries_.push_back(doubling);
}

AcInductanceWizard::Page AcInductanceWizard::Next(Page p) const {
  switch (p) {
    case kWelcome: return energyMethod ? kEnergy : kFlux;
    case kEnergy: case kFlux: return kCurrent;
    default: return kComplete;
  }
}

AcInductanceWizard::Page AcInductanceWizard::Back(Page p) const {
  switch (p) {
    case kComplete: return kCurrent;
    case kCurrent: return energyMethod ? kEnergy : kFlux;
    default: return kWelcome;
  }
}

// Besides picking a page this can switch energyMethod, which Next, Back, Store and Complete read,
// so call it before them when reopening.
AcInductanceWizard::Page AcInductanceWizard::PageForItem(int code) {
  using namespace WizardItems;
  if (code == kByEnergy || (code >= kEnergy && code <= kEnergyResult)) energyMethod = true;
  if (code == kByFlux || (code >= kFlux && code <= kResult)) energyMethod = false;
  switch (code) {
    case kCurrent: case kEnergyCurrent: return kCurrent;
    case kResult: case kEnergyResult: return kComplete;
    case kEnergy: return kEnergy;
    case kFlux: return kFlux;
    default: return kWelcome;
  }
}

// The method item is only a heading with empty texts; Store puts the results beneath it. Results
// under the other method's heading are left alone.
void AcInductanceWizard::ChooseMethod(bool energy) {
  energyMethod = energy;
  if (chapter_ != nullptr) {
    const int code = energy ? WizardItems::kByEnergy : WizardItems::kByFlux;
    chapter_->SetResult(code, nullptr, "", "", "", 0, 2).expanded = true;
    chapter_->ExpandRoot(true);
  }
}

// The contour entry needs at least one closed branch, and conductors need bit 0x1 in their kind.
// The doubling entry is always offered.
std::vector<const InductanceEntry*> AcInductanceWizard::FluxEntries() const {
  std::vector<const InductanceEntry*> out;
  const bool closed = contour_.AnyClosed();
  for (const InductanceEntry& e : entries_) {
    if (e.kind == InductanceEntry::kInsideContour && !closed) continue;
    if (e.kind == InductanceEntry::kConductor && !(e.conductor.kind & 0x1)) continue;
    out.push_back(&e);
  }
  std::stable_sort(out.begin(), out.end(), [](const InductanceEntry* a, const InductanceEntry* b) { return a->Text() < b->Text(); });
  return out;
}

std::vector<const InductanceEntry*> AcInductanceWizard::CurrentEntries() const {
  std::vector<const InductanceEntry*> out;
  for (const InductanceEntry& e : entries_)
    if (e.kind == InductanceEntry::kConductor && e.conductor.current != Phasor(0)) out.push_back(&e);
  return out;
}

void AcInductanceWizard::Store(int code, int image, const std::string& name, const std::string& symbol,
                               const std::string& unit, double value) {
  if (chapter_ == nullptr) return;
  vv::ValuesItem* method = chapter_->FindItem(energyMethod ? WizardItems::kByEnergy : WizardItems::kByFlux);
  if (method == nullptr) method = &chapter_->SetResult(energyMethod ? WizardItems::kByEnergy : WizardItems::kByFlux, nullptr, "", "", "", 0, 2);
  method->expanded = true;
  chapter_->SetResult(code, method, name, symbol, unit, value, image);
  chapter_->ExpandRoot(true);
}

// Prefers the chapter's value to the member, so a wizard reopened at a late page can use results
// from an earlier run.
double AcInductanceWizard::Kept(int code, double fallback) const {
  if (chapter_ == nullptr) return fallback;
  const vv::ValuesItem* item = chapter_->FindItem(code);
  return item != nullptr && item->HasValue() ? item->value : fallback;
}

// turns goes both ways: it is the caller's number unless the selection itself supplies more than
// one turn. Currents are added as complex numbers before the magnitude is taken, so opposite
// phases cancel.
double AcInductanceWizard::UpdateCurrent(const std::vector<const InductanceEntry*>& selected, unsigned& turns) {
  Phasor sum;
  unsigned counted = 0;
  for (const InductanceEntry* e : selected) {
    if (e->kind != InductanceEntry::kConductor) continue;
    sum += e->conductor.current;
    // Both bits of 0x9 must be set, and such a conductor counts as at least one turn even when no
    // blocks are found.
    if ((e->conductor.kind & 0x9) == 0x9) counted += static_cast<unsigned>(std::max(1, doc_.CountConductorBlocks(e->conductor.record)));
  }
  // One conductor of 5 A with three blocks sets turns to 3 and leaves the current at 5 A.
  // Otherwise the total is divided: 100 A with 20 turns gives 5 A, and zero turns gives 0.
  if (counted > 1) {
    turns = counted;
    current = std::abs(sum);
  } else {
    current = turns > 0 ? std::abs(sum) / turns : 0.0;
  }
  Store(energyMethod ? WizardItems::kEnergyCurrent : WizardItems::kCurrent, 4, "Current", "I", "A", current);
  if (chapter_ != nullptr) chapter_->currentTurns = turns;
  return current;
}

Phasor AcInductanceWizard::Side(const std::vector<const InductanceEntry*>& side, bool& valid) const {
  Phasor sum;
  valid = true;
  for (const InductanceEntry* e : side) {
    // A doubling entry makes the side invalid whatever else is selected, and the caller then uses
    // twice the other side.
    if (e->kind == InductanceEntry::kDoubling) {
      valid = false;
      break;
    }
    if (e->kind == InductanceEntry::kInsideContour) {
      // Each closed branch is integrated separately and added; open branches enclose nothing and
      // are skipped.
      for (const AcBranch& b : contour_.Branches()) {
        if (!b.closed) continue;
        const IntegralResult r = IntegrateInsideContour(doc_, 17, contour_.PartsOf(b));
        sum += Phasor(r.value[2], r.value[3]);
      }
    } else {
      sum += SideFlux(doc_, {e->conductor.record});
    }
  }
  return sum;
}

double AcInductanceWizard::UpdateFlux(const std::vector<const InductanceEntry*>& a,
                                      const std::vector<const InductanceEntry*>& b, unsigned turns) {
  bool va = true, vb = true;
  const Phasor A = Side(a, va), B = Side(b, vb);
  // Doubling treats the missing side as the negative of the other; the sign vanishes in the
  // magnitude below. With B = 0.5 Wb and 10 turns the linkage is 10 Wb.
  const Phasor c = !va ? 2.0 * B : !vb ? 2.0 * A : A - B;
  flux = std::abs(static_cast<double>(turns) * c);
  Store(WizardItems::kFlux, 4, "Flux linkage", "{gY}", "Wb", flux);
  if (chapter_ != nullptr) chapter_->fluxTurns = turns;
  return flux;
}

double AcInductanceWizard::ComputeEnergy() {
  energy = FieldEnergy(doc_);
  Store(WizardItems::kEnergy, 4, "Magnetic field energy", "W", "J", energy);
  return energy;
}

double AcInductanceWizard::Complete() {
  const double i = Kept(energyMethod ? WizardItems::kEnergyCurrent : WizardItems::kCurrent, current);
  if (energyMethod) {
    const double w = Kept(WizardItems::kEnergy, energy);
    // The current is an amplitude, and L i²/2 averaged over a period of a sine is L I²/4, hence
    // the factor 4. For example, 0.5 J at 2 A gives 0.5 H.
    inductance = 4 * w / (i * i);
  } else {
    const double psi = Kept(WizardItems::kFlux, flux);
    inductance = std::fabs(psi / i);
  }
  Store(energyMethod ? WizardItems::kEnergyResult : WizardItems::kResult, 4, "Inductance", "L", "H", inductance);
  return inductance;
}

}  // namespace DavuZaduzEddy
