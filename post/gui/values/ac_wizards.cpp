/*
 * Runs two Qt dialogs that turn AC results into impedance and inductance values, leaving the
 * arithmetic to AcImpedancePage and AcInductanceWizard. Each constructor ends by computing or
 * showing its first page, once widgets, trees and handlers are in place. Tree items carry an index
 * or an entry address, which Selected and EntriesOf turn back into conductors for the calculation.
 * In the inductance dialog, Back and Next go through LeavePage, the wizard's choice of page and
 * then ShowPage. Two pieces of state are shared there: a text in the failure label blocks leaving
 * a page, and filling_ silences handlers while fields are filled.
 */
#include "post/gui/values/ac_wizards.h"

#include <QButtonGroup>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "post/gui/hsfield/settings_dialog_parts.h"
#include "post/gui/values/wizard_dialogs.h"
#include "post/values/integrals.h"
#include "post/valuesview/values_model.h"

namespace kv::post::gui {

namespace vv = kv::post::valuesview;
using namespace DavuZaduzEddy;

namespace {

// Impedance items store an int index into Listed() under this role, inductance items the address
// of their InductanceEntry as an integer. Group headings and the placeholder row store nothing, so
// data() gives an invalid QVariant, by which Selected and EntriesOf tell them from conductors.
constexpr int kEntryRole = Qt::UserRole + 1;

QLineEdit* ResultEdit(const char* name) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromUtf8(name));
  e->setReadOnly(true);
  return e;
}

QLabel* HeadingLabel(const QString& text, unsigned fontString, const char* name) {
  return WizardHeadingLabel(text, fontString, name);
}

// A page: the wizard's title, the page's subtitle, then its controls.
QWidget* PageOf(const QString& title, const QString& text, std::initializer_list<QWidget*> widgets) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(HeadingLabel(title, kWizardTitleFont, "page-title"));
  layout->addWidget(HeadingLabel(text, kWizardSubtitleFont, "page-subtitle"));
  // The widgets arrive without a parent and belong to the page once its layout takes them. The
  // stretch that follows keeps them at the top when the dialog grows.
  for (QWidget* w : widgets) layout->addWidget(w);
  layout->addStretch(1);
  return page;
}

QWidget* Row(const QString& label, QWidget* w) {
  auto* row = new QWidget;
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(new QLabel(label));
  l->addWidget(w, 1);
  return row;
}

// Common set-up for lists without a hierarchy. The inductance dialog's current tree starts from it
// too and turns the root decoration back on, because its conductors sit under headings that can be
// folded.
MultiTree* FlatTree(const char* name) {
  auto* tree = new MultiTree;
  tree->setObjectName(QString::fromUtf8(name));
  tree->setHeaderHidden(true);
  tree->setRootIsDecorated(false);
  tree->setMinimumHeight(80);
  return tree;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Impedance

AcImpedanceWizardDialog::AcImpedanceWizardDialog(const ShowDoc& doc, AcWizardChapter* chapter, QWidget* parent)
    : QDialog(parent), page_(std::make_unique<AcImpedancePage>(doc, chapter)), chapter_(chapter) {
  setObjectName(QStringLiteral("impedance-wizard"));
  setWindowTitle(QString::fromStdString(vv::StringOfId(AcItems::kImpedanceChapter)));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(HeadingLabel(windowTitle(), kWizardTitleFont, "page-title"));
  layout->addWidget(HeadingLabel(QString::fromStdString(vv::StringOfId(35476)), kWizardSubtitleFont, "page-subtitle"));
  tree_ = FlatTree("impedance-conductors");
  // Each item keeps its position in Listed() rather than its text, so the display may be reordered
  // but Listed() must keep its order for as long as the dialog lives.
  for (std::size_t i = 0; i < page_->Listed().size(); ++i) {
    auto* item = new QTreeWidgetItem(tree_, QStringList{QString::fromStdString(ImpedanceEntryText(*page_->Listed()[i]))});
    item->setData(0, kEntryRole, static_cast<int>(i));
  }
  // With no conductors the tree shows one message row. It has no kEntryRole data, so selecting it
  // still gives an empty selection.
  if (page_->Listed().empty()) new QTreeWidgetItem(tree_, QStringList{QString::fromStdString(vv::StringOfId(35478))});
  layout->addWidget(tree_, 1);
  auto* form = new QFormLayout;
  magnitude = ResultEdit("impedance-magnitude");
  resistance = ResultEdit("impedance-resistance");
  reactance = ResultEdit("impedance-reactance");
  inductance = ResultEdit("impedance-inductance");
  form->addRow(QStringLiteral("|Z| (Ohm):"), magnitude);
  form->addRow(QStringLiteral("R (Ohm):"), resistance);
  form->addRow(QStringLiteral("X (Ohm):"), reactance);
  form->addRow(QStringLiteral("L (H):"), inductance);
  layout->addLayout(form);
  // An empty note means that the values refer to no particular depth. The label then gets a text
  // without content, but it is hidden.
  const std::string depth = kv::post::values::DepthNote(doc.Props().geometryClass, doc.Props().zLength);
  depthNote = new QLabel(QStringLiteral("Z, R, X and L are ") + QString::fromStdString(depth) + QStringLiteral("."));
  depthNote->setObjectName(QStringLiteral("impedance-depth"));
  depthNote->setVisible(!depth.empty());
  layout->addWidget(depthNote);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  finish = new QPushButton(QStringLiteral("Finish"));
  cancel = new QPushButton(QStringLiteral("Cancel"));
  buttons->addWidget(finish);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Activation: the conductors selected when the page was last left.
  if (chapter_ != nullptr)
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
      // The earlier selection is matched by conductor name; a remembered name that is no longer
      // listed is passed over. This runs before the handlers are attached, so the restored items
      // cause a single Recompute at the end of the constructor instead of one for each item.
      QTreeWidgetItem* item = tree_->topLevelItem(i);
      const QVariant d = item->data(0, kEntryRole);
      if (d.isValid() && std::find(chapter_->selected.begin(), chapter_->selected.end(),
                                   page_->Listed()[static_cast<std::size_t>(d.toInt())]->name) != chapter_->selected.end())
        item->setSelected(true);
    }
  // Both notifications lead to Recompute, the second also covering selection changes made by code.
  // Recompute takes the whole selection anew, so two calls for one change pass the same
  // conductors.
  tree_->onUserSelection = [this] { Recompute(); };
  QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { Recompute(); });
  // Leave gets the selection before the dialog closes. Cancel skips Leave and only rejects, so the
  // selection is handed over on Finish alone.
  QObject::connect(finish, &QPushButton::clicked, this, [this] {
    page_->Leave(Selected());
    accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  Recompute();
}

std::vector<const ImpedanceConductor*> AcImpedanceWizardDialog::Selected() const {
  std::vector<const ImpedanceConductor*> out;
  for (QTreeWidgetItem* item : tree_->SelectedItems())
    if (const QVariant d = item->data(0, kEntryRole); d.isValid()) out.push_back(page_->Listed()[static_cast<std::size_t>(d.toInt())]);
  return out;
}

// All four fields come from one Update result and therefore belong to the same selection. An empty
// selection is passed on as well, so the fields follow when the last conductor is deselected.
void AcImpedanceWizardDialog::Recompute() {
  const ImpedanceResult r = page_->Update(Selected());
  magnitude->setText(DialogNumber(r.magnitude));
  resistance->setText(DialogNumber(r.resistance));
  reactance->setText(DialogNumber(r.reactance));
  inductance->setText(DialogNumber(r.inductance));
}

// ---------------------------------------------------------------------------------------------
// Inductance

AcInductanceWizardDialog::AcInductanceWizardDialog(const ShowDoc& doc, const AcContour& contour, AcWizardChapter* chapter,
                                                   int startItem, QWidget* parent)
    : QDialog(parent), wizard_(std::make_unique<AcInductanceWizard>(doc, contour, chapter)), chapter_(chapter),
      depthNote_(kv::post::values::DepthNote(doc.Props().geometryClass, doc.Props().zLength)) {
  setObjectName(QStringLiteral("ac-inductance-wizard"));
  setWindowTitle(QString::fromStdString(vv::StringOfId(AcItems::kInductanceChapter)));
  auto* layout = new QVBoxLayout(this);
  // ShowPage casts the Page value to an index of this stack. The pages must be added in the order
  // of the enum: method, energy, flux, current, result. A page inserted in one place only would
  // show the wrong controls.
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_, 1);

  // The factor 4 belongs to the time-averaged energy of a current given by its amplitude, W = L I²
  // / 4. With W = 0.5 J and I = 2 A the energy method gives 4 * 0.5 / 4 = 0.5 H; with a flux
  // linkage of 3 Wb the flux method gives 3 / 2 = 1.5 H.
  byFlux = new QRadioButton(QString::fromStdString(vv::StringOfId(WizardItems::kByFlux)) + QStringLiteral(": L = |\u03a8 / I|"));
  byEnergy = new QRadioButton(QString::fromStdString(vv::StringOfId(WizardItems::kByEnergy)) + QStringLiteral(": L = 4W / I\u00b2"));
  auto* methods = new QButtonGroup(this);
  methods->addButton(byFlux);
  methods->addButton(byEnergy);
  pages_->addWidget(PageOf(windowTitle(), QStringLiteral("The inductance of a system of conductors from its flux linkage or from the "
                                          "field energy (amplitudes of the AC currents). Choose the method:"),
                           {byFlux, byEnergy}));
  computeEnergy = new QPushButton(QStringLiteral("Compute field energy"));
  energyText = new QLabel;
  pages_->addWidget(PageOf(windowTitle(), QStringLiteral("The time-averaged magnetic field energy W of the whole model:"), {computeEnergy, energyText}));

  auto* fluxBox = new QWidget;
  auto* grid = new QGridLayout(fluxBox);
  grid->setContentsMargins(0, 0, 0, 0);
  // The names are indexed by Side, so their order has to match kSource, kSideA, kSideB.
  const char* names[] = {"flux-source", "flux-side-a", "flux-side-b"};
  for (int s = 0; s < 3; ++s) {
    flux_[s] = FlatTree(names[s]);
    flux_[s]->EnableDragAndDrop(true);
    flux_[s]->onUserSelection = [this] { UpdateButtons(); };
  }
  toA = new QPushButton(QStringLiteral("< A"));
  fromA = new QPushButton(QStringLiteral("A >"));
  toB = new QPushButton(QStringLiteral("< B"));
  fromB = new QPushButton(QStringLiteral("B >"));
  grid->addWidget(new QLabel(QStringLiteral("Side A")), 0, 0);
  grid->addWidget(flux_[kSideA], 1, 0);
  auto* a = new QVBoxLayout;
  a->addWidget(toA);
  a->addWidget(fromA);
  grid->addLayout(a, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Conductors")), 0, 2);
  // The source list spans rows 1 to 3 of the right column, beside both sides. The arrows on the
  // buttons follow this layout: "< A" moves left into side A, "A >" moves back to the right.
  grid->addWidget(flux_[kSource], 1, 2, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Side B")), 2, 0);
  grid->addWidget(flux_[kSideB], 3, 0);
  auto* b = new QVBoxLayout;
  b->addWidget(toB);
  b->addWidget(fromB);
  grid->addLayout(b, 3, 1);
  fluxTurns = new QLineEdit(QStringLiteral("1"));
  fluxTurns->setObjectName(QStringLiteral("flux-turns"));
  fluxText = new QLabel;
  pages_->addWidget(PageOf(windowTitle(), QString::fromStdString(vv::StringOfId(35477)), {fluxBox, Row(QStringLiteral("Turns:"), fluxTurns), fluxText}));

  currentTree_ = FlatTree("current-tree");
  currentTree_->setRootIsDecorated(true);
  currentTurns = new QLineEdit(QStringLiteral("1"));
  currentTurns->setObjectName(QStringLiteral("current-turns"));
  currentText = new QLabel;
  pages_->addWidget(PageOf(windowTitle(), QStringLiteral("Select the conductors whose current I drives the circuit:"),
                           {currentTree_, Row(QStringLiteral("Turns:"), currentTurns), currentText}));
  resultText = new QLabel;
  resultText->setObjectName(QStringLiteral("inductance-result"));
  resultText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pages_->addWidget(PageOf(windowTitle(), QStringLiteral("The inductance:"), {resultText}));

  // The label lies below the page stack, so all pages share it. It is more than display: LeavePage
  // refuses to go on while it holds a text, so whatever sets it must have a way to clear it.
  failure = new QLabel(this);
  failure->setObjectName(QStringLiteral("wizard-failure"));
  failure->setWordWrap(true);
  layout->addWidget(failure);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  back = new QPushButton(QStringLiteral("< Back"));
  next = new QPushButton(QStringLiteral("Next >"));
  finish = new QPushButton(QStringLiteral("Finish"));
  cancel = new QPushButton(QStringLiteral("Cancel"));
  for (QPushButton* p : {back, next, finish, cancel}) buttons->addWidget(p);
  layout->addLayout(buttons);

  // The lists: every conductor of the flux page, the conductors with a current in groups.
  FillTree(flux_[kSource], wizard_->FluxEntries());
  {
    const QString groups[] = {QString::fromStdString(vv::StringOfId(35470)), QString::fromStdString(vv::StringOfId(35471)),
                              QString::fromStdString(vv::StringOfId(35472))};
    QTreeWidgetItem* heads[3] = {};
    for (const InductanceEntry* e : wizard_->CurrentEntries()) {
      // Bit 0x2 is tested before 0x4, so a kind of 0x6 lands in group 1, 0x4 in group 2 and a kind
      // with neither bit in group 0. A heading is created with its first conductor, which keeps
      // empty groups out of the tree.
      const int g = (e->conductor.kind & 0x2) ? 1 : (e->conductor.kind & 0x4) ? 2 : 0;
      if (heads[g] == nullptr) heads[g] = new QTreeWidgetItem(currentTree_, QStringList{groups[g]});
      auto* item = new QTreeWidgetItem(heads[g], QStringList{QString::fromStdString(e->Text())});
      // The item holds the address of the entry, not a copy, so the wizard's entries must stay in
      // place while the trees are in use.
      item->setData(0, kEntryRole, QVariant::fromValue(static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(e))));
      heads[g]->setExpanded(true);
    }
    for (QTreeWidgetItem* h : heads)
      if (h) h->sortChildren(0, Qt::AscendingOrder);
  }

  // Switching the method toggles both radio buttons, one off and one on; only the one going on
  // reports to the wizard. ShowPage checks a button with filling_ raised, which must not count as
  // a choice by the user.
  QObject::connect(byFlux, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !filling_) wizard_->ChooseMethod(false);
  });
  QObject::connect(byEnergy, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !filling_) wizard_->ChooseMethod(true);
  });
  QObject::connect(computeEnergy, &QPushButton::clicked, this, [this] {
    energyText->setText(QStringLiteral("W = ") + DialogNumber(wizard_->ComputeEnergy()) + QStringLiteral(" J"));
  });
  QObject::connect(toA, &QPushButton::clicked, this, [this] { MoveSelected(kSource, kSideA); });
  QObject::connect(toB, &QPushButton::clicked, this, [this] { MoveSelected(kSource, kSideB); });
  QObject::connect(fromA, &QPushButton::clicked, this, [this] { MoveSelected(kSideA, kSource); });
  QObject::connect(fromB, &QPushButton::clicked, this, [this] { MoveSelected(kSideB, kSource); });
  for (int s = 0; s < 3; ++s)
    flux_[s]->onDrop = [this, s](MultiTree* from) {
      for (int f = 0; f < 3; ++f)
        if (flux_[f] == from && f != s) MoveSelected(static_cast<Side>(f), static_cast<Side>(s));
    };
  QObject::connect(fluxTurns, &QLineEdit::textChanged, this, [this] { UpdateFlux(); });
  QObject::connect(currentTurns, &QLineEdit::textChanged, this, [this] {
    if (!filling_) UpdateCurrent();
  });
  currentTree_->onUserSelection = [this] { UpdateCurrent(); };
  // Back passes through LeavePage just as Next does, so the page is checked and its choices are
  // kept in both directions.
  QObject::connect(back, &QPushButton::clicked, this, [this] {
    if (LeavePage()) ShowPage(wizard_->Back(page_));
  });
  QObject::connect(next, &QPushButton::clicked, this, [this] {
    if (page_ == Page::kWelcome && !byFlux->isChecked() && !byEnergy->isChecked()) byFlux->setChecked(true);
    if (LeavePage()) ShowPage(wizard_->Next(page_));
  });
  QObject::connect(finish, &QPushButton::clicked, this, [this] {
    if (LeavePage()) accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  // A start item of 0 or less opens the method page, any other the page the wizard names for it.
  // ShowPage comes last because it restores selections from the filled trees.
  const Page start = startItem > 0 ? wizard_->PageForItem(startItem) : Page::kWelcome;
  ShowPage(start);
}

void AcInductanceWizardDialog::FillTree(MultiTree* tree, const std::vector<const InductanceEntry*>& entries) {
  for (const InductanceEntry* e : entries) {
    auto* item = new QTreeWidgetItem(tree, QStringList{QString::fromStdString(e->Text())});
    item->setData(0, kEntryRole, QVariant::fromValue(static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(e))));
  }
  tree->sortItems(0, Qt::AscendingOrder);
}

// Walks the tree in display order through headings and conductors alike. Headings carry no entry
// and drop out even when they are selected, so selecting a heading adds none of its conductors
// here.
std::vector<const InductanceEntry*> AcInductanceWizardDialog::EntriesOf(MultiTree* tree, bool selectedOnly) const {
  std::vector<const InductanceEntry*> out;
  for (QTreeWidgetItem* item = tree->NextItem(nullptr, true); item != nullptr; item = tree->NextItem(item, true)) {
    if (selectedOnly && !item->isSelected()) continue;
    const QVariant d = item->data(0, kEntryRole);
    if (d.isValid()) out.push_back(reinterpret_cast<const InductanceEntry*>(static_cast<std::uintptr_t>(d.toULongLong())));
  }
  return out;
}

void AcInductanceWizardDialog::MoveSelected(Side from, Side to) {
  MultiTree* source = flux_[from];
  MultiTree* target = flux_[to];
  // The selection is copied first, because taking items out of the source changes it. The target's
  // old selection is cleared so that afterwards just the moved items are selected there and can be
  // sent back with one click.
  std::vector<QTreeWidgetItem*> moved;
  for (QTreeWidgetItem* item : source->SelectedItems()) moved.push_back(item);
  if (moved.empty()) return;
  for (QTreeWidgetItem* item : target->SelectedItems()) item->setSelected(false);
  for (QTreeWidgetItem* item : moved) {
    // Taking an item hands its ownership to the caller and adding it passes it to the target, so
    // the same item with its entry address changes lists. It is selected after insertion, since an
    // item outside a tree has no selection.
    source->takeTopLevelItem(source->indexOfTopLevelItem(item));
    target->addTopLevelItem(item);
    item->setSelected(true);
  }
  target->sortItems(0, Qt::AscendingOrder);
  // A side that holds the doubling entry holds nothing else.
  if (to != kSource) {
    // The rule holds whichever came first. If side A holds the doubling entry and a conductor is
    // moved in, the conductor goes back to the source at once; if the doubling entry is moved onto
    // two conductors, both go back. The loop runs from the end because taking an item shifts the
    // indexes after it.
    const std::vector<const InductanceEntry*> entries = EntriesOf(target, false);
    const bool doubling = std::any_of(entries.begin(), entries.end(), [](const InductanceEntry* e) { return e->kind == InductanceEntry::kDoubling; });
    if (doubling && entries.size() > 1)
      for (int i = target->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = target->topLevelItem(i);
        const auto* e = reinterpret_cast<const InductanceEntry*>(static_cast<std::uintptr_t>(item->data(0, kEntryRole).toULongLong()));
        if (e->kind != InductanceEntry::kDoubling) flux_[kSource]->addTopLevelItem(target->takeTopLevelItem(i));
      }
    flux_[kSource]->sortItems(0, Qt::AscendingOrder);
  }
  UpdateButtons();
  UpdateFlux();
}

void AcInductanceWizardDialog::UpdateButtons() {
  const bool source = !flux_[kSource]->SelectedItems().empty();
  toA->setEnabled(source);
  toB->setEnabled(source);
  fromA->setEnabled(!flux_[kSideA]->SelectedItems().empty());
  fromB->setEnabled(!flux_[kSideB]->SelectedItems().empty());
}

// Accepts whole numbers from 1 to 2000000000, which fit a 32-bit unsigned. Empty text, "abc" and
// "-1" give the first message, "0" and "2000000001" the second. On failure the caller's turns stay
// untouched; on success the failure label is cleared, which lets LeavePage pass again.
bool AcInductanceWizardDialog::ReadTurns(QLineEdit* edit, unsigned& turns) {
  const QString text = edit->text().trimmed();
  bool ok = false;
  const qulonglong n = text.toULongLong(&ok);
  if (text.isEmpty() || !ok) {
    failure->setText(QString::fromStdString(vv::StringOfId(32775)));
    return false;
  }
  if (n == 0 || n > 2000000000ull) {
    failure->setText(QString::fromStdString(vv::StringOfId(30024)));
    return false;
  }
  failure->clear();
  turns = static_cast<unsigned>(n);
  return true;
}

// With an unreadable turn count the wizard is not asked and the old value stays on the page, while
// the failure text keeps the user from leaving it.
void AcInductanceWizardDialog::UpdateFlux() {
  if (filling_) return;
  unsigned turns = 1;
  if (!ReadTurns(fluxTurns, turns)) return;
  const double psi = wizard_->UpdateFlux(EntriesOf(flux_[kSideA], false), EntriesOf(flux_[kSideB], false), turns);
  fluxText->setText(QStringLiteral("\u03a8 = ") + DialogNumber(psi) + QStringLiteral(" Wb"));
}

void AcInductanceWizardDialog::UpdateCurrent() {
  if (filling_) return;
  unsigned turns = 1;
  if (!ReadTurns(currentTurns, turns)) return;
  // The turn count goes to the wizard by reference and may come back changed. The field is then
  // rewritten under filling_, without which its textChanged handler would call this method again.
  const unsigned before = turns;
  const double i = wizard_->UpdateCurrent(EntriesOf(currentTree_, true), turns);
  if (turns != before) {
    filling_ = true;
    currentTurns->setText(QString::number(turns));
    filling_ = false;
  }
  currentText->setText(QStringLiteral("I = ") + DialogNumber(i) + QStringLiteral(" A"));
}

bool AcInductanceWizardDialog::LeavePage() {
  if (!failure->text().isEmpty()) return false;
  switch (page_) {
    case Page::kWelcome:
      wizard_->ChooseMethod(byEnergy->isChecked());
      break;
    case Page::kFlux:
      if (chapter_ != nullptr) {
        chapter_->sideA.clear(), chapter_->sideB.clear();
        for (const InductanceEntry* e : EntriesOf(flux_[kSideA], false)) chapter_->sideA.push_back(e->Text());
        for (const InductanceEntry* e : EntriesOf(flux_[kSideB], false)) chapter_->sideB.push_back(e->Text());
      }
      break;
    case Page::kCurrent:
      // Recomputes first so that the check sees the current of the present selection and turns. A
      // zero current is refused because both formulas divide by it. The next valid selection or
      // turn count clears the message through ReadTurns.
      UpdateCurrent();
      if (!failure->text().isEmpty()) return false;
      if (wizard_->current == 0) {
        failure->setText(QString::fromStdString(vv::StringOfId(35463)));
        return false;
      }
      if (chapter_ != nullptr) {
        chapter_->selected.clear();
        for (const InductanceEntry* e : EntriesOf(currentTree_, true)) chapter_->selected.push_back(e->Text());
      }
      break;
    default:
      break;
  }
  return true;
}

void AcInductanceWizardDialog::ShowPage(Page p) {
  page_ = p;
  // A message left from the previous page has to go, or LeavePage would hold the new page for it.
  failure->clear();
  filling_ = true;
  switch (p) {
    case Page::kWelcome:
      (wizard_->energyMethod ? byEnergy : byFlux)->setChecked(true);
      break;
    case Page::kFlux:
      if (chapter_ != nullptr) {
        if (chapter_->fluxTurns > 0) fluxTurns->setText(QString::number(chapter_->fluxTurns));
        // Each side is rebuilt by selecting its remembered names in the source list and moving
        // them, so the doubling rule applies here too. The source selection is cleared first, or
        // leftovers would move along. On a return to this page the items already sit in their
        // side, are not found in the source, and nothing moves. filling_ is lowered around the
        // move because UpdateFlux returns early while it is raised.
        for (auto [names, side] : {std::pair{&chapter_->sideA, kSideA}, std::pair{&chapter_->sideB, kSideB}}) {
          for (int i = 0; i < flux_[kSource]->topLevelItemCount(); ++i) flux_[kSource]->topLevelItem(i)->setSelected(false);
          for (const std::string& n : *names)
            if (QTreeWidgetItem* item = flux_[kSource]->FindItemByText(QString::fromStdString(n))) item->setSelected(true);
          filling_ = false;
          MoveSelected(kSource, side);
          filling_ = true;
        }
      }
      break;
    case Page::kCurrent:
      if (chapter_ != nullptr) {
        // A stored count of 0 means that none was kept, and the field keeps its text. The loop
        // sets every item, so conductors missing from the remembered names are deselected.
        if (chapter_->currentTurns > 0) currentTurns->setText(QString::number(chapter_->currentTurns));
        for (QTreeWidgetItem* item = currentTree_->NextItem(nullptr, true); item; item = currentTree_->NextItem(item, true))
          item->setSelected(std::find(chapter_->selected.begin(), chapter_->selected.end(), item->text(0).toStdString()) !=
                            chapter_->selected.end());
      }
      break;
    default:
      break;
  }
  // The updates follow after the flag is lowered, since both would return at once while it is
  // raised.
  filling_ = false;
  if (p == Page::kFlux) UpdateFlux(), UpdateButtons();
  if (p == Page::kCurrent) UpdateCurrent();
  if (p == Page::kComplete) {
    // The text lists the inputs with the result, for example I = 2 A, W = 0.5 J, L = 0.5 H. The
    // depth note names only the energy or flux and L, not the current.
    const double L = wizard_->Complete();
    resultText->setText(QStringLiteral("I = ") + DialogNumber(wizard_->current) + QStringLiteral(" A\n") +
                        (wizard_->energyMethod ? QStringLiteral("W = ") + DialogNumber(wizard_->energy) + QStringLiteral(" J\n")
                                               : QStringLiteral("\u03a8 = ") + DialogNumber(wizard_->flux) + QStringLiteral(" Wb\n")) +
                        QStringLiteral("L = ") + DialogNumber(L) + QStringLiteral(" H") +
                        (depthNote_.empty() ? QString()
                                            : (wizard_->energyMethod ? QStringLiteral("\nW and L are ") : QStringLiteral("\n\u03a8 and L are ")) +
                                                  QString::fromStdString(depthNote_) + QStringLiteral(".")));
  }
  pages_->setCurrentIndex(static_cast<int>(p));
  back->setVisible(p != Page::kWelcome);
  next->setVisible(p != Page::kComplete);
  finish->setVisible(p == Page::kComplete);
}

}  // namespace kv::post::gui
