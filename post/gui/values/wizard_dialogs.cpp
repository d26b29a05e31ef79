/*
 * Builds two step-by-step dialogs, for capacitance and for inductance, over sheet objects that
 * hold the selections, the page position and the computed values. A constructor lays out the pages
 * in the sheet's order, connects the signals, calls Start on the sheet and then ShowPage, which
 * refills the current page from the sheet. User input travels the other way: a handler reads a
 * tree or text field, hands names or numbers to the sheet and then refreshes the labels from it.
 * Next and Back ask the sheet to move, and ShowPage runs when it agrees. Tree items are tied to
 * entries by a name kept in an item role, while filling_ marks the time when the code itself
 * changes widgets.
 */
#include "post/gui/values/wizard_dialogs.h"

#include <QButtonGroup>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/resource_texts.h"
#include "post/values/integrals.h"
#include "post/valuesview/values_model.h"

namespace kv::post::gui {

namespace vv = kv::post::valuesview;

// The label is made without a parent, so the caller must put it into a layout or give it a parent,
// as Page does. When the string yields no font description the label keeps the default font.
QLabel* WizardHeadingLabel(const QString& text, unsigned fontString, const char* objectName) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromUtf8(objectName));
  label->setWordWrap(true);
  if (const auto spec = vv::FontSpecOfString(fontString)) {
    QFont font(QString::fromStdString(spec->face), spec->points, spec->bold ? QFont::Bold : QFont::Normal, spec->italic);
    font.setUnderline(spec->underline);
    font.setStrikeOut(spec->strikeOut);
    label->setFont(font);
  }
  return label;
}

namespace {
// Six significant digits, a space and the unit: 1.23456789e-12 with "F" gives "1.23457e-12 F".
QString Number(double value, const char* unit) {
  char text[96];
  std::snprintf(text, sizeof text, "%.6g %s", value, unit);
  return QString::fromUtf8(text);
}

// A page: the wizard's title, the page's subtitle, then its controls.
QWidget* Page(QWidget* parent, const QString& heading, std::initializer_list<QWidget*> widgets) {
  // The page belongs to the parent and takes over the given widgets, which the constructors create
  // without a parent.
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  // The title is read from the dialog at this moment. The dialog must therefore have its window
  // title, and the stacked widget must already be a child of the dialog, before the first page is
  // made; a later title change does not reach the page.
  layout->addWidget(WizardHeadingLabel(parent->window()->windowTitle(), vv::kWizardTitleFont, "page-title"));
  layout->addWidget(WizardHeadingLabel(heading, vv::kWizardSubtitleFont, "page-subtitle"));
  for (QWidget* w : widgets) {
    w->setParent(page);
    layout->addWidget(w);
  }
  layout->addStretch(1);
  return page;
}

// Holds an entry's plain name, apart from the shown text, which may also carry a number. Group
// items and the "nothing to offer" item have no such data, and that is how the selection readers
// tell them from entries.
constexpr int kEntryRole = Qt::UserRole + 1;

/// A wizard's image strip: 2 and 3 a group closed and open, and a mark of its colour at each
/// of the other given indices (a circle for the contour entry, 11).
std::vector<QIcon> WizardImages(const QStyle* style, std::initializer_list<std::pair<int, QColor>> marks) {
  // The strip must reach index 3 for the group images and also the highest mark: a highest mark of
  // 16 gives 17 images. Indices without a mark or group image stay as empty icons.
  int size = 4;
  for (const auto& m : marks) size = std::max(size, m.first + 1);
  std::vector<QIcon> images(static_cast<std::size_t>(size));
  images[2] = style->standardIcon(QStyle::SP_DirClosedIcon);
  images[3] = style->standardIcon(QStyle::SP_DirOpenIcon);
  for (const auto& [index, colour] : marks) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(colour);
    if (index == 11) painter.drawEllipse(2, 2, 11, 11);
    else painter.drawRect(2, 2, 11, 11);
    images[static_cast<std::size_t>(index)] = QIcon(pixmap);
  }
  return images;
}

/// A group item at the top (its place among the groups given), shown with the group image.
QTreeWidgetItem* AddGroup(MultiTree* tree, const QString& title, int at) {
  auto* group = new QTreeWidgetItem(QStringList{title});
  tree->insertTopLevelItem(at, group);
  tree->SetItemImage(group, 2);
  return group;
}

/// An entry item inserted by its text among its siblings (under the group, or at the top).
QTreeWidgetItem* AddSortedEntry(MultiTree* tree, QTreeWidgetItem* group, const QString& text, const std::string& name,
                                int image) {
  // The item is in the tree before it is returned, because callers select it at once and
  // setSelected has no effect on an item outside a tree.
  auto* item = new QTreeWidgetItem(QStringList{text});
  item->setData(0, kEntryRole, QString::fromStdString(name));
  const int count = group != nullptr ? group->childCount() : tree->topLevelItemCount();
  auto sibling = [&](int i) { return group != nullptr ? group->child(i) : tree->topLevelItem(i); };
  // Stops at the first sibling whose text is not smaller: with "a" and "c" present, "b" goes to
  // index 1. A text equal to an existing one lands before it. The order is by character, so "10"
  // comes before "9". The scan relies on the siblings being sorted already, thus entries must not
  // be mixed with items added in another way.
  int at = 0;
  while (at < count && sibling(at)->text(0) < text) ++at;
  if (group != nullptr) group->insertChild(at, item);
  else tree->insertTopLevelItem(at, item);
  tree->SetItemImage(item, image);
  return item;
}

/// A tree with nothing to offer says so in its one item.
void AddNothingItem(MultiTree* tree) {
  // Must run after the filling, since it acts on an empty tree alone. The item gets no entry name,
  // so selecting it contributes nothing to the sheet.
  if (tree->topLevelItemCount() != 0) return;
  auto* item = new QTreeWidgetItem(tree, QStringList{QString::fromStdString(vv::StringOfId(46602))});
  tree->SetItemImage(item, 0);
}

/// "name" + line 0 of the string + the number of kind 0 + line 1.
QString EntryText(const std::string& name, unsigned textId, double value) {
  const std::string around = vv::StringOfId(static_cast<int>(textId));
  // A string without a line break is placed whole before the number and nothing follows it. With a
  // break, "x\ny" around an entry n gives n, x, the number, y.
  const std::size_t cut = around.find('\n');
  const std::string before = around.substr(0, cut), after = cut == std::string::npos ? std::string() : around.substr(cut + 1);
  return QString::fromStdString(name + before + kv::common::FormatNumberOfKind(value, 0, true, false) + after);
}

/// The capacitance wizard's images: 0 nothing to offer; 6 and 7 an edge electrode at a given
/// potential (non-zero, zero); 8 and 9 a floating edge electrode (with, without charge); 11
/// the contour; 14 and 15 a vertex at a given potential (non-zero, zero); 13 a point charge;
/// 16 another vertex.
std::vector<QIcon> ElectrodeImages(const QStyle* style) {
  return WizardImages(style, {{0, QColor(255, 255, 255)},
                              {6, QColor(200, 40, 40)},
                              {7, QColor(240, 170, 170)},
                              {8, QColor(40, 120, 200)},
                              {9, QColor(170, 200, 240)},
                              {11, QColor(120, 60, 160)},
                              {13, QColor(200, 160, 40)},
                              {14, QColor(40, 160, 60)},
                              {15, QColor(170, 225, 180)},
                              {16, QColor(160, 160, 160)}});
}

/// The flat, full-row look of the capacitance wizard's trees.
MultiTree* ElectrodeTreeWidget(const std::vector<QIcon>& images, const char* name) {
  // The tree has no parent yet; Page gives it one when the tree is placed.
  auto* tree = new MultiTree;
  tree->setObjectName(QString::fromUtf8(name));
  tree->SetImages(images);
  tree->setRootIsDecorated(false);
  // This stops the user from collapsing a group. Expanding from code still works, and
  // FillElectrodes depends on that to show the entries.
  tree->setItemsExpandable(false);
  tree->setHeaderHidden(true);
  tree->setMinimumHeight(90);
  return tree;
}
}  // namespace

// The sheet is created before any widget, and ShowPage needs every label, tree and button, so it
// comes last. The pages are addressed by the sheet's index: 0 introduction, 1 electrodes, 2
// charges and energy, 3 result. A page inserted here needs the matching change in the switch of
// ShowPage.
CapacitanceWizardDialog::CapacitanceWizardDialog(const ResultsDocument& doc, const values::Contour& contour,
                                                 vv::CapacitanceChapter* chapter, int startItem, QWidget* parent)
    : QDialog(parent), sheet_(std::make_unique<vv::CapacitanceWizard>(doc, contour, chapter)) {
  setObjectName(QStringLiteral("capacitance-wizard"));
  setWindowTitle(QString::fromStdString(vv::StringOfId(vv::WizardIds::kCapacitance)));
  auto* layout = new QVBoxLayout(this);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_, 1);

  const std::vector<QIcon> images = ElectrodeImages(style());
  electrodes_ = ElectrodeTreeWidget(images, "electrode-tree");
  voltage_ = new QLabel;
  charges_ = ElectrodeTreeWidget(images, "charge-tree");
  charge_ = new QLabel;
  energy_ = new QLabel;
  computeEnergy = new QPushButton(QStringLiteral("Compute field energy"));
  result_ = new QLabel;
  // Lets the user mark the result with the mouse and copy it.
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  result_->setWordWrap(true);
  pages_->addWidget(Page(pages_,
                         QStringLiteral("This wizard finds the capacitance between electrodes: from the voltage and "
                                        "the charge (C = Q / U) and from the field energy (C = 2W / U\u00b2)."),
                         {}));
  pages_->addWidget(Page(pages_, QStringLiteral("Select the electrodes whose potentials make the voltage U:"),
                         {electrodes_, voltage_}));
  pages_->addWidget(Page(pages_, QStringLiteral("Select the charges that make Q; the field energy W is taken over the model:"),
                         {charges_, charge_, computeEnergy, energy_}));
  pages_->addWidget(Page(pages_, QStringLiteral("The capacitance:"), {result_}));

  failure_ = new QLabel(this);
  failure_->setObjectName(QStringLiteral("wizard-failure"));
  layout->addWidget(failure_);
  auto* buttons = new QHBoxLayout;
  back = new QPushButton(QStringLiteral("< Back"), this);
  next = new QPushButton(QStringLiteral("Next >"), this);
  finish = new QPushButton(QStringLiteral("Finish"), this);
  cancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addStretch(1);
  for (QPushButton* b : {back, next, finish, cancel}) buttons->addWidget(b);
  layout->addLayout(buttons);

  QObject::connect(back, &QPushButton::clicked, this, [this] { OnBack(); });
  QObject::connect(next, &QPushButton::clicked, this, [this] { OnNext(); });
  QObject::connect(finish, &QPushButton::clicked, this, [this] { accept(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  electrodes_->onUserSelection = [this] { ApplyElectrodes(); };
  charges_->onUserSelection = [this] { ApplyCharges(); };
  QObject::connect(computeEnergy, &QPushButton::clicked, this, [this] {
    // The label is written here even when the energy is 0, giving "W = 0 J", whereas ShowPage
    // leaves the line blank for 0 on entering the page.
    sheet_->ComputeEnergy();
    energy_->setText(QStringLiteral("W = ") + Number(sheet_->Energy(), "J"));
  });

  // Start settles which page is current from the given item, and ShowPage then reads that index,
  // so the two cannot change places.
  sheet_->Start(startItem);
  ShowPage();
}

CapacitanceWizardDialog::~CapacitanceWizardDialog() = default;

// Group items and the "nothing to offer" item may be selected too; they carry no entry name and
// are skipped.
QStringList CapacitanceWizardDialog::SelectedEntries(const MultiTree* tree) {
  QStringList names;
  for (QTreeWidgetItem* item : tree->SelectedItems())
    if (item->data(0, kEntryRole).isValid()) names << item->data(0, kEntryRole).toString();
  return names;
}

// Walks the tree item by item and compares the stored name, not the shown text, so the number in
// the text does not matter. Items without a stored name read as empty text, so the name asked for
// must not be empty. Returns null when no item matches.
QTreeWidgetItem* CapacitanceWizardDialog::EntryItem(const MultiTree* tree, const QString& name) {
  for (QTreeWidgetItem* item = tree->NextItem(nullptr, true); item != nullptr; item = tree->NextItem(item, true))
    if (item->data(0, kEntryRole).toString() == name) return item;
  return nullptr;
}

namespace {
std::vector<std::string> Names(const QStringList& list) {
  std::vector<std::string> names;
  for (const QString& n : list) names.push_back(n.toStdString());
  return names;
}
}  // namespace

void CapacitanceWizardDialog::FillElectrodes() {
  // Clearing deletes the items, so pointers to items from an earlier fill are invalid from here
  // on.
  electrodes_->clear();
  QTreeWidgetItem* groups[2] = {};
  for (const vv::OfferedElectrode& o : sheet_->Electrodes()) {
    // Vertices go to group 1 with title string 46601, the rest to group 0 with 46600. A new group
    // is inserted at position 0, so the group made last stands on top: for an edge, a vertex and
    // another edge, the vertex group ends up above the edge group, and the third entry joins the
    // existing edge group.
    const int g = (o.entry.flags & values::ElectrodeFlags::kVertex) ? 1 : 0;
    // Each group is made with its first entry, as the first item at the top.
    if (groups[g] == nullptr) groups[g] = AddGroup(electrodes_, QString::fromStdString(vv::StringOfId(46600 + g)), 0);
    QTreeWidgetItem* item =
        AddSortedEntry(electrodes_, groups[g], EntryText(o.entry.name, 46603, o.entry.potential), o.entry.name, o.entry.image);
    // The sheet's choice is restored from its own flag, so leaving the page and coming back keeps
    // the selection.
    item->setSelected(o.selected);
  }
  // Expanded once the children are in. The user cannot open a group by hand in this tree, so a
  // group left closed would hide its entries.
  for (QTreeWidgetItem* group : groups)
    if (group != nullptr) group->setExpanded(true);
  AddNothingItem(electrodes_);
}

// Charges have no groups: the null group makes AddSortedEntry sort them at the top level.
void CapacitanceWizardDialog::FillCharges() {
  charges_->clear();
  for (const vv::OfferedElectrode& o : sheet_->Charges())
    AddSortedEntry(charges_, nullptr, EntryText(o.entry.name, 46604, o.entry.charge), o.entry.name, o.entry.image)
        ->setSelected(o.selected);
  AddNothingItem(charges_);
}

void CapacitanceWizardDialog::ApplyElectrodes() {
  // While ShowPage rebuilds the tree, its selection is incomplete. Passing it on then would
  // overwrite the sheet's selection with a part of it.
  if (filling_) return;
  sheet_->SelectElectrodes(Names(SelectedEntries(electrodes_)));
  ShowVoltage();
}

// The voltage is the one the sheet derived from the last selection, so SelectElectrodes has to run
// first. The added note separates an empty selection from selected electrodes whose voltage is 0.
void CapacitanceWizardDialog::ShowVoltage() {
  voltage_->setText(QStringLiteral("U = ") + Number(sheet_->electrodesPage.value, "V") +
                    (sheet_->AnyElectrodeSelected() ? QString() : QStringLiteral(" (no electrode is selected)")));
}

void CapacitanceWizardDialog::ApplyCharges() {
  // Same guard as for the electrodes: selections set by FillCharges must not travel back to the
  // sheet.
  if (filling_) return;
  sheet_->SelectCharges(Names(SelectedEntries(charges_)));
  charge_->setText(QStringLiteral("Q = ") + Number(sheet_->chargePage.value, "C"));
}

// Brings the visible page in line with the sheet; the tree pages are rebuilt on each visit, so no
// state needs to survive in the widgets. It must run after every successful change of page, as it
// also sets which buttons are enabled.
void CapacitanceWizardDialog::ShowPage() {
  filling_ = true;
  const std::size_t index = sheet_->CurrentIndex();
  pages_->setCurrentIndex(static_cast<int>(index));
  switch (index) {
    case 1:
      FillElectrodes();
      ShowVoltage();
      break;
    case 2:
      FillCharges();
      charge_->setText(sheet_->Charges().empty() ? QStringLiteral("No charge is offered: draw a contour around an electrode.")
                                                 : QStringLiteral("Q = ") + Number(sheet_->chargePage.value, "C"));
      // An energy of 0 is shown as a blank line, which also covers the time before the energy has
      // been computed.
      energy_->setText(sheet_->Energy() != 0 ? QStringLiteral("W = ") + Number(sheet_->Energy(), "J") : QString());
      break;
    case 3: {
      // A capacitance of 0 was not taken (U or W is 0); the energy line names the formula used.
      const QString none = QString::fromStdString(vv::StringOfId(3042));
      // A zero capacitance is replaced by a text, so that "0 F" is never shown as if it were a
      // result.
      auto capacitance = [&](double c) { return c != 0 ? Number(c, "F") : none; };
      // With U = 10 V, Q = 2e-09 C and W = 1e-08 J, Q / U gives 2e-10 F. Both energy formulas give
      // the same: 2W / U² = 2e-08 / 100 and Q² / 2W = 4e-18 / 2e-08. The sheet says which of the
      // two it used, and the label has to follow that choice.
      QStringList lines{QStringLiteral("U = ") + Number(sheet_->U(), "V"),
                        QStringLiteral("Q = ") + Number(sheet_->Q(), "C"),
                        QStringLiteral("W = ") + Number(sheet_->W(), "J"),
                        QStringLiteral("C = Q / U = ") + capacitance(sheet_->CByCharge()),
                        (sheet_->CByEnergyFromCharge() ? QStringLiteral("C = Q\u00b2 / 2W = ")
                                                       : QStringLiteral("C = 2W / U\u00b2 = ")) +
                            capacitance(sheet_->CByEnergy())};
      // Explains the missing value of C = Q / U, and tells a forgotten selection, which the user
      // can mend by going back, from selected electrodes that give 0 V.
      if (sheet_->U() == 0)
        lines << (sheet_->AnyElectrodeSelected() ? QStringLiteral("U is 0 V: C = Q / U cannot be taken.")
                                                 : QStringLiteral("No electrode is selected, so U is 0 V and C = Q / U cannot be taken: "
                                                                  "go back to select the electrodes."));
      // The note is added only when the document yields one. It names Q, W and C but not U,
      // because a voltage does not scale with the depth of the model.
      if (const std::string depth = values::DepthNoteOf(sheet_->Document()); !depth.empty())
        lines << QStringLiteral("Q, W and C are ") + QString::fromStdString(depth) + QStringLiteral(".");
      result_->setText(lines.join(QLatin1Char('\n')));
      break;
    }
    default:
      break;
  }
  // The sheet returns a bit mask for its current page; a set bit enables the button.
  const unsigned b = sheet_->Buttons();
  back->setEnabled(b & vv::WizardButtons::kBack);
  next->setEnabled(b & vv::WizardButtons::kNext);
  finish->setEnabled(b & vv::WizardButtons::kFinish);
  // Reset last, with no return on the way. A return added above without this reset would make
  // ApplyElectrodes and ApplyCharges ignore the user from then on.
  filling_ = false;
}

void CapacitanceWizardDialog::OnNext() {
  // An old message must not outlive the attempt it belongs to, so it goes before the sheet is
  // asked again.
  failure_->clear();
  if (!sheet_->Next()) {
    // The sheet may refuse without giving a reason; message id 0 leaves the line empty and the
    // page as it is.
    if (const int id = sheet_->FailureMessage()) failure_->setText(QString::fromStdString(vv::StringOfId(id)));
    return;
  }
  ShowPage();
}

void CapacitanceWizardDialog::OnBack() {
  failure_->clear();
  // A refused step back leaves the page unchanged and shows no message.
  if (sheet_->Back()) ShowPage();
}

// The inductance wizard.

namespace {
/// The inductance wizard's image strip: 4 a block without source, 6 a block with source, 7 an
/// edge, 8 a vertex, 9 and 10 blocks counted by region, 11 the contour entry, 12 the doubling
/// entry.
std::vector<QIcon> InductanceImages(const QStyle* style) {
  // Index 5 shares the grey of 4, and 10 shares the colour of 9, so those pairs look alike. Index
  // 0 stays empty because this wizard does not use AddNothingItem.
  return WizardImages(style, {{4, QColor(160, 160, 160)}, {5, QColor(160, 160, 160)}, {6, QColor(200, 90, 40)},
                              {7, QColor(40, 120, 200)},   {8, QColor(40, 160, 60)},   {9, QColor(200, 160, 40)},
                              {10, QColor(200, 160, 40)},  {11, QColor(120, 60, 160)}, {12, QColor(0, 0, 0)}});
}

MultiTree* FlatTree(QWidget* parent, const std::vector<QIcon>& images) {
  auto* tree = new MultiTree(parent);
  tree->SetImages(images);
  tree->setRootIsDecorated(false);
  tree->setMinimumHeight(90);
  return tree;
}
}  // namespace

QString InductanceWizardDialog::CurrentEntryText(const values::ConductorEntry& e) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", e.current);
  return QString::fromStdString(e.name) + QStringLiteral(" (") + QString::fromUtf8(text) + QStringLiteral(" A)");
}

// Pages are added as welcome, energy, flux, current and result. This order has to agree with the
// sheet's page index, which ShowPage passes straight to the stacked widget. The signals are
// connected before Start and ShowPage, so changes made by the first fill already run through the
// handlers and need the filling_ guard.
InductanceWizardDialog::InductanceWizardDialog(const ResultsDocument& doc, const values::Contour& contour,
                                               vv::InductanceChapter* chapter, int startItem, QWidget* parent)
    : QDialog(parent), sheet_(std::make_unique<vv::InductanceWizard>(doc, contour, chapter)) {
  setObjectName(QStringLiteral("inductance-wizard"));
  setWindowTitle(QString::fromStdString(vv::StringOfId(vv::WizardIds::kInductance)));
  const std::vector<QIcon> images = InductanceImages(style());
  auto* layout = new QVBoxLayout(this);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_, 1);

  // Welcome: the method.
  byFlux = new QRadioButton(QStringLiteral("By flux linkage: L = |\u03a8 / I|"));
  byEnergy = new QRadioButton(QStringLiteral("By field energy: L = 2W / I\u00b2"));
  auto* methods = new QButtonGroup(this);
  methods->addButton(byFlux);
  methods->addButton(byEnergy);
  pages_->addWidget(Page(pages_,
                         QStringLiteral("This wizard finds the inductance of a system of conductors from its flux "
                                        "linkage or from the model's field energy. Choose the method:"),
                         {byFlux, byEnergy}));
  // Energy.
  computeEnergy = new QPushButton(QStringLiteral("Compute field energy"));
  energy_ = new QLabel;
  pages_->addWidget(Page(pages_, QStringLiteral("The magnetic field energy W of the whole model:"), {computeEnergy, energy_}));
  // Flux: the list and the two groups whose flux linkages are subtracted.
  auto* fluxBox = new QWidget;
  auto* grid = new QGridLayout(fluxBox);
  grid->setContentsMargins(0, 0, 0, 0);
  // The array index is the numeric value of Tree: 0 is the conductor list, 1 group A, 2 group B.
  // FillFluxTrees and the drop handler cast between the two, so the placing in the grid below must
  // keep these numbers.
  for (int t = 0; t < 3; ++t) {
    fluxTrees_[t] = FlatTree(fluxBox, images);
    fluxTrees_[t]->setObjectName(QStringLiteral("flux-tree-%1").arg(t));
  }
  toA = new QPushButton(QStringLiteral("< Add"), fluxBox);
  fromA = new QPushButton(QStringLiteral("Remove >"), fluxBox);
  toB = new QPushButton(QStringLiteral("< Add"), fluxBox);
  fromB = new QPushButton(QStringLiteral("Remove >"), fluxBox);
  grid->addWidget(new QLabel(QStringLiteral("Group A"), fluxBox), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Conductors"), fluxBox), 0, 2);
  grid->addWidget(fluxTrees_[1], 1, 0);
  auto* buttonsA = new QVBoxLayout;
  buttonsA->addWidget(toA);
  buttonsA->addWidget(fromA);
  grid->addLayout(buttonsA, 1, 1);
  // The list spans rows 1 to 3 and so stands beside both groups. It is to the right of them, which
  // is why the Add arrows point left and the Remove arrows right.
  grid->addWidget(fluxTrees_[0], 1, 2, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Group B"), fluxBox), 2, 0);
  grid->addWidget(fluxTrees_[2], 3, 0);
  auto* buttonsB = new QVBoxLayout;
  buttonsB->addWidget(toB);
  buttonsB->addWidget(fromB);
  grid->addLayout(buttonsB, 3, 1);
  fluxTurns = new QLineEdit(QStringLiteral("1"));
  fluxTurns->setObjectName(QStringLiteral("flux-turns"));
  auto* fluxTurnsRow = new QWidget;
  auto* fluxTurnsLayout = new QHBoxLayout(fluxTurnsRow);
  fluxTurnsLayout->setContentsMargins(0, 0, 0, 0);
  fluxTurnsLayout->addWidget(new QLabel(QStringLiteral("Turns:")));
  fluxTurnsLayout->addWidget(fluxTurns);
  flux_ = new QLabel;
  pages_->addWidget(Page(pages_,
                         QStringLiteral("Move the conductors of the circuit into group A and those of its return into "
                                        "group B (the doubling entry in a group counts the other group twice):"),
                         {fluxBox, fluxTurnsRow, flux_}));
  // Current.
  currentTree_ = new MultiTree;
  currentTree_->setObjectName(QStringLiteral("current-tree"));
  currentTree_->SetImages(images);
  currentTurns = new QLineEdit(QStringLiteral("1"));
  currentTurns->setObjectName(QStringLiteral("current-turns"));
  auto* currentTurnsRow = new QWidget;
  auto* currentTurnsLayout = new QHBoxLayout(currentTurnsRow);
  currentTurnsLayout->setContentsMargins(0, 0, 0, 0);
  currentTurnsLayout->addWidget(new QLabel(QStringLiteral("Turns:")));
  currentTurnsLayout->addWidget(currentTurns);
  current_ = new QLabel;
  pages_->addWidget(Page(pages_, QStringLiteral("Select the conductors whose current I drives the circuit:"),
                         {currentTree_, currentTurnsRow, current_}));
  // Result.
  result_ = new QLabel;
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pages_->addWidget(Page(pages_, QStringLiteral("The inductance:"), {result_}));

  failure_ = new QLabel(this);
  failure_->setObjectName(QStringLiteral("wizard-failure"));
  failure_->setWordWrap(true);
  layout->addWidget(failure_);
  auto* buttons = new QHBoxLayout;
  back = new QPushButton(QStringLiteral("< Back"), this);
  next = new QPushButton(QStringLiteral("Next >"), this);
  finish = new QPushButton(QStringLiteral("Finish"), this);
  cancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addStretch(1);
  for (QPushButton* b : {back, next, finish, cancel}) buttons->addWidget(b);
  layout->addLayout(buttons);

  QObject::connect(back, &QPushButton::clicked, this, [this] { OnBack(); });
  QObject::connect(next, &QPushButton::clicked, this, [this] { OnNext(); });
  QObject::connect(finish, &QPushButton::clicked, this, [this] { accept(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  // A change of method toggles both radio buttons, one off and one on; reacting to the one
  // switched on tells the sheet once. The filling_ test skips the check mark that ShowPage sets
  // itself.
  QObject::connect(byFlux, &QRadioButton::toggled, this, [this](bool on) {
    if (!filling_ && on) sheet_->ChooseEnergyMethod(false);
  });
  QObject::connect(byEnergy, &QRadioButton::toggled, this, [this](bool on) {
    if (!filling_ && on) sheet_->ChooseEnergyMethod(true);
  });
  QObject::connect(computeEnergy, &QPushButton::clicked, this, [this] {
    sheet_->ComputeEnergy();
    ShowValues();
  });
  QObject::connect(toA, &QPushButton::clicked, this, [this] { MoveSelected(Tree::List, Tree::A); });
  QObject::connect(toB, &QPushButton::clicked, this, [this] { MoveSelected(Tree::List, Tree::B); });
  QObject::connect(fromA, &QPushButton::clicked, this, [this] { MoveSelected(Tree::A, Tree::List); });
  QObject::connect(fromB, &QPushButton::clicked, this, [this] { MoveSelected(Tree::B, Tree::List); });
  for (int t = 0; t < 3; ++t) {
    MultiTree* tree = fluxTrees_[t];
    tree->onUserSelection = [this] { UpdateMoveButtons(); };
    // Entries move by drag and drop as by the buttons.
    tree->EnableDragAndDrop(true);
    // The lambda keeps its own copy of t, the receiving tree. The source is looked up among the
    // three flux trees, and a drop from any other tree matches none and is ignored. What moves is
    // the selection of the source tree, just as with the buttons.
    tree->onDrop = [this, t](MultiTree* source) {
      for (int from = 0; from < 3; ++from)
        if (fluxTrees_[from] == source) MoveSelected(static_cast<Tree>(from), static_cast<Tree>(t));
    };
  }
  // A double click in the conductor list recomputes the flux linkage and refreshes the labels; it
  // moves nothing.
  QObject::connect(fluxTrees_[0], &QTreeWidget::itemDoubleClicked, this, [this] {
    sheet_->ComputeFlux();
    ShowValues();
  });
  currentTree_->onUserSelection = [this] { ApplyCurrentSelection(); };
  // textEdited fires for the user's typing but not for setText, so the corrections that ShowValues
  // writes into the field do not call this handler again.
  QObject::connect(fluxTurns, &QLineEdit::textEdited, this, [this] {
    unsigned turns = 0;
    if (ReadTurns(fluxTurns, turns) && sheet_->SetFluxTurns(turns)) failure_->clear();
    ShowValues();
  });
  QObject::connect(currentTurns, &QLineEdit::textEdited, this, [this] {
    unsigned turns = 0;
    // The message is cleared only after both the parser and the sheet accept the number. A refusal
    // by ReadTurns thus keeps its text on screen, and the sheet keeps its earlier number of turns.
    if (ReadTurns(currentTurns, turns) && sheet_->SetCurrentTurns(turns)) failure_->clear();
    ShowValues();
  });

  sheet_->Start(startItem);
  ShowPage();
}

InductanceWizardDialog::~InductanceWizardDialog() = default;

// Writes to turns on success alone and sets the failure line on refusal. It does not clear that
// line on success; the caller does so where it fits.
bool InductanceWizardDialog::ReadTurns(QLineEdit* edit, unsigned& turns) {
  bool ok = false;
  // Spaces around the number are allowed. "1.5", letters and an empty field fail to parse.
  const qulonglong n = edit->text().trimmed().toULongLong(&ok);
  if (!ok || n == 0 || n > 2000000000ull) {
    // The typed text stays; the line under the pages says why it is not taken.
    failure_->setText(QStringLiteral("The number of turns must be a whole number from 1 to 2000000000."));
    return false;
  }
  // The upper limit of 2000000000 is below 4294967295, so the conversion to a 32-bit unsigned
  // loses nothing.
  turns = static_cast<unsigned>(n);
  return true;
}

// Rebuilds all three trees from the sheet, since a move changes at least the source and the
// target. The moved names are looked up in the target tree alone; an empty list leaves everything
// unselected.
void InductanceWizardDialog::FillFluxTrees(Tree target, const std::vector<std::string>& moved) {
  for (int t = 0; t < 3; ++t) {
    MultiTree* tree = fluxTrees_[t];
    tree->clear();
    for (const values::ConductorEntry* e : sheet_->FluxTree(static_cast<Tree>(t))) {
      // Entries are appended in the sheet's order, without the sorting used in the current tree.
      auto* item = new QTreeWidgetItem(tree, QStringList{QString::fromStdString(e->name)});
      item->setData(0, kEntryRole, QString::fromStdString(e->name));
      tree->SetItemImage(item, e->image);
      // The moved entries arrive selected in their new tree.
      if (static_cast<Tree>(t) == target && std::find(moved.begin(), moved.end(), e->name) != moved.end())
        item->setSelected(true);
    }
  }
  // The buttons depend on the selections, so they are updated after the last tree has its final
  // one.
  UpdateMoveButtons();
}

// The names are copied out first because FillFluxTrees deletes the items they come from. The trees
// are refilled from the sheet rather than edited in place, so they show what the sheet holds after
// the move. Keeping the moved entries selected lets the user take them back with one click.
void InductanceWizardDialog::MoveSelected(Tree from, Tree to) {
  std::vector<std::string> names;
  for (QTreeWidgetItem* item : FluxTree(from)->SelectedItems())
    names.push_back(item->data(0, kEntryRole).toString().toStdString());
  if (names.empty()) return;
  sheet_->Move(from, to, names);
  FillFluxTrees(to, names);
  ShowValues();
}

void InductanceWizardDialog::UpdateMoveButtons() {
  // Both Add buttons take from the conductor list and share its selection; each Remove button
  // depends on its own group.
  const bool list = !FluxTree(Tree::List)->SelectedItems().empty();
  toA->setEnabled(list);
  toB->setEnabled(list);
  fromA->setEnabled(!FluxTree(Tree::A)->SelectedItems().empty());
  fromB->setEnabled(!FluxTree(Tree::B)->SelectedItems().empty());
}

void InductanceWizardDialog::FillCurrentTree() {
  currentTree_->clear();
  QTreeWidgetItem* groups[3] = {};
  const char* titles[3] = {"Block labels", "Edge labels", "Vertex labels"};
  // The names selected earlier are taken from the chapter, provided it still has the item this
  // page made. Without a chapter or that item the pointer stays null and the tree opens with
  // nothing selected.
  const std::vector<std::string>* kept =
      sheet_->Chapter() != nullptr && sheet_->Chapter()->FindItem(sheet_->currentPage.itemId) != nullptr
          ? &static_cast<vv::InductanceChapter*>(sheet_->Chapter())->currentNames
          : nullptr;
  for (const values::ConductorEntry* e : sheet_->CurrentEntries()) {
    // Block is tested first, then edge; an entry with neither flag counts as a vertex.
    const int g = (e->flags & values::ConductorFlags::kBlock) ? 0 : (e->flags & values::ConductorFlags::kEdge) ? 1 : 2;
    if (groups[g] == nullptr) {
      // Blocks first, then edges and vertices.
      int at = 0;
      // Counts the groups already present that belong before this one. If blocks and vertices
      // exist and the first edge arrives, at becomes 1 and the edge group goes between them,
      // whatever order the entries come in.
      for (int k = 0; k < g; ++k) at += groups[k] != nullptr;
      groups[g] = AddGroup(currentTree_, QString::fromUtf8(titles[g]), at);
    }
    // Sorted by text under the group.
    QTreeWidgetItem* item = AddSortedEntry(currentTree_, groups[g], CurrentEntryText(*e), e->name, e->image);
    if (kept != nullptr && std::find(kept->begin(), kept->end(), e->name) != kept->end()) item->setSelected(true);
  }
  for (QTreeWidgetItem* group : groups)
    if (group != nullptr) group->setExpanded(true);
}

void InductanceWizardDialog::ApplyCurrentSelection() {
  std::vector<std::string> names;
  for (QTreeWidgetItem* item : currentTree_->SelectedItems())
    if (item->data(0, kEntryRole).isValid()) names.push_back(item->data(0, kEntryRole).toString().toStdString());
  // The typed turns are handed over before the selection, so any turns that follow from the
  // selected conductors have the last word. If the text is not a valid number, the sheet keeps its
  // old turns, the failure line says why, and the selection is still applied.
  unsigned turns = 0;
  if (ReadTurns(currentTurns, turns)) sheet_->SetCurrentTurns(turns);
  sheet_->SelectCurrents(names);
  ShowValues();
}

// Refreshes the labels of all pages, not just the visible one, so any handler can call it after
// changing the sheet.
void InductanceWizardDialog::ShowValues() {
  energy_->setText(sheet_->energyPage.value != 0 ? QStringLiteral("W = ") + Number(sheet_->energyPage.value, "J")
                                                 : QString());
  flux_->setText(QStringLiteral("\u03a8 = ") + Number(sheet_->fluxPage.value, "Wb"));
  current_->setText(QStringLiteral("I = ") + Number(sheet_->currentPage.value, "A"));
  // Separate-turn conductors set the turns themselves.
  const QString shownTurns = QString::number(sheet_->FluxTurns());
  // The field is rewritten when it differs from the sheet's number: with 5 in the sheet, "05"
  // becomes "5". An empty field or letters read as 0 and are left alone, so the user can clear the
  // field and type anew. Skipping equal text also keeps the cursor where it is.
  if (fluxTurns->text() != shownTurns && fluxTurns->text().toUInt() != 0) fluxTurns->setText(shownTurns);
  const QString shownCurrentTurns = QString::number(sheet_->CurrentTurns());
  if (currentTurns->text() != shownCurrentTurns && currentTurns->text().toUInt() != 0)
    currentTurns->setText(shownCurrentTurns);
}

void InductanceWizardDialog::ShowPage() {
  // Setting the radio button below fires its toggled signal, and the flag keeps that from being
  // taken as the user's choice of method.
  filling_ = true;
  const std::size_t index = sheet_->CurrentIndex();
  pages_->setCurrentIndex(static_cast<int>(index));
  switch (index) {
    case kWelcome:
      (sheet_->EnergyMethod() ? byEnergy : byFlux)->setChecked(true);
      break;
    case kFlux:
      // No moved names are given, so the page opens without a selection and with all four move
      // buttons disabled.
      FillFluxTrees(Tree::List, {});
      // Set without the conditions of ShowValues, so that unusable text left from an earlier visit
      // gives way to the number the sheet really uses.
      fluxTurns->setText(QString::number(sheet_->FluxTurns()));
      break;
    case kCurrent:
      FillCurrentTree();
      currentTurns->setText(QString::number(sheet_->CurrentTurns()));
      break;
    case kComplete: {
      const bool energy = sheet_->EnergyMethod();
      // SecondValue is the energy or the flux linkage, depending on the method, so its unit and
      // label must switch together. With I = 2 A, an energy of 0.01 J gives 2 * 0.01 / 4 = 0.005
      // H, and a flux linkage of 0.01 Wb gives 0.01 / 2 = 0.005 H as well.
      QStringList lines{QStringLiteral("I = ") + Number(sheet_->Current(), "A"),
                        energy ? QStringLiteral("W = ") + Number(sheet_->SecondValue(), "J")
                               : QStringLiteral("\u03a8 = ") + Number(sheet_->SecondValue(), "Wb"),
                        (energy ? QStringLiteral("L = 2W / I\u00b2 = ") : QStringLiteral("L = |\u03a8 / I| = ")) +
                            Number(sheet_->completePage.value, "H")};
      if (const std::string depth = values::DepthNoteOf(sheet_->Document()); !depth.empty())
        lines << (energy ? QStringLiteral("W and L are ") : QStringLiteral("\u03a8 and L are ")) +
                     QString::fromStdString(depth) + QStringLiteral(".");
      result_->setText(lines.join(QLatin1Char('\n')));
      break;
    }
    default:
      break;
  }
  // The energy page has no case above because its one label is filled here.
  ShowValues();
  const unsigned b = sheet_->Buttons();
  back->setEnabled(b & vv::WizardButtons::kBack);
  next->setEnabled(b & vv::WizardButtons::kNext);
  finish->setEnabled(b & vv::WizardButtons::kFinish);
  filling_ = false;
}

void InductanceWizardDialog::OnNext() {
  failure_->clear();
  const std::size_t index = sheet_->CurrentIndex();
  unsigned turns = 0;
  // Refused text never reached the sheet, which still holds the earlier number; without this test
  // the wizard would go on with turns the user no longer sees. Only the field of the current page
  // is read, and ReadTurns has already written the message.
  if ((index == kFlux && !ReadTurns(fluxTurns, turns)) || (index == kCurrent && !ReadTurns(currentTurns, turns))) return;
  if (!sheet_->Next()) {
    if (const int id = sheet_->FailureMessage()) failure_->setText(QString::fromStdString(vv::StringOfId(id)));
    return;
  }
  ShowPage();
}

void InductanceWizardDialog::OnBack() {
  failure_->clear();
  // Here a refused step back can carry a message, which is shown while the page stays as it is.
  if (!sheet_->Back()) {
    if (const int id = sheet_->FailureMessage()) failure_->setText(QString::fromStdString(vv::StringOfId(id)));
    return;
  }
  ShowPage();
}

}  // namespace kv::post::gui
