/*
 * Shows a wizard for exporting field values, with the page logic and settings held by
 * GridExportWizard and the saving done by two callbacks in GridExportRun. Edits go through signal
 * handlers straight into the wizard's fields, and ShowPage and ShowButtons bring the wizard's
 * state back into the widgets. Finish checks the target, collects the settings, hands them to keep
 * and then to write. Because the dialog knows only these callbacks, it serves general results as
 * well as hs sources, whose settings record is translated by FromHs and ToHs. While filling_ is
 * raised, the handlers that check it ignore changes made by code.
 */
#include "post/gui/values/grid_export_dialog.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QProgressDialog>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"
#include "common/resource_texts.h"
#include "post/generaldoc/general_document.h"
#include "post/hsexport/hs_export.h"
#include "post/valuesview/values_model.h"
#include "post/valuesview/wizards.h"

namespace kv::post::gui {

namespace vv = kv::post::valuesview;

namespace {
QString Text(int id) { return QString::fromStdString(vv::StringOfId(id)); }

constexpr int kExporting = 31424, kCancelText = 31425;

// Seven significant digits hide the noise of a float: 0.1f shows as "0.1", and 12345678 becomes
// "1.234568e+07". ReadNumbers parses this text again, so the format has to stay one that toFloat
// understands.
QString FloatText(float v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.7g", v);
  return QString::fromUtf8(text);
}

// The page's layout takes over the body layout and makes the page the parent of widgets that were
// created without one. The stretch at the end keeps the controls at the top.
QWidget* Page(QWidget* parent, const QString& heading, QLayout* body) {
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  auto* title = new QLabel(heading, page);
  title->setWordWrap(true);
  layout->addWidget(title);
  layout->addLayout(body);
  layout->addStretch(1);
  return page;
}

/// A stretching field with its button.
QHBoxLayout* FieldRow(QWidget* field, QWidget* button) {
  auto* row = new QHBoxLayout;
  row->addWidget(field, 1);
  row->addWidget(button);
  return row;
}

// The trailing stretch keeps the widgets together on the left instead of spreading them over the
// width.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
  auto* row = new QHBoxLayout;
  for (QWidget* w : widgets) row->addWidget(w);
  row->addStretch(1);
  return row;
}
}  // namespace

// Delegates to the general constructor with callbacks for a results document. keep stores the
// settings for the run, and write holds doc by reference, so the document must outlive the dialog.
GridExportDialog::GridExportDialog(const ResultsDocument& doc, QWidget* parent)
    : GridExportDialog(std::make_unique<vv::GridExportWizard>(doc, vv::PrepareGeneralExport(doc)),
                       GridExportRun{[](const values::ExportSettings& s) { vv::GeneralRunExportSettings() = s; },
                                     [&doc](const values::ExportSettings& s, const values::ExportProgress& progress) {
                                       return vv::WriteExportFile(doc, s, progress);
                                     }},
                       parent) {}

GridExportDialog::GridExportDialog(std::unique_ptr<vv::GridExportWizard> wizard, GridExportRun run, QWidget* parent)
    : QDialog(parent), wizard_(std::move(wizard)), run_(std::move(run)) {
  setObjectName(QStringLiteral("grid-export"));
  setWindowTitle(QStringLiteral("Export Field Values"));
  auto* layout = new QVBoxLayout(this);
  // ShowPage uses the wizard's Current() value as an index into this stack. The pages therefore
  // have to be added in the order of the wizard's page values: choice, quantities, grid file, mesh
  // file.
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_, 1);

  // Welcome.
  {
    meshChoice = new QRadioButton(QStringLiteral("The mesh with its node values (mesh file)"));
    gridChoice = new QRadioButton(QStringLiteral("Values at the points of a rectangular grid (grid file)"));
    auto* group = new QButtonGroup(this);
    group->addButton(meshChoice);
    group->addButton(gridChoice);
    auto* body = new QVBoxLayout;
    body->addWidget(meshChoice);
    body->addWidget(gridChoice);
    pages_->addWidget(Page(pages_, QStringLiteral("What do you want to export?"), body));
  }
  // Quantities.
  {
    quantities_ = new QListWidget;
    quantities_->setObjectName(QStringLiteral("export-quantities"));
    checkAll = new QPushButton(QStringLiteral("Check all"));
    clearAll = new QPushButton(QStringLiteral("Clear all"));
    auto* form = new QFormLayout;
    x1 = new QLineEdit, y1 = new QLineEdit, x2 = new QLineEdit, y2 = new QLineEdit, dx = new QLineEdit, dy = new QLineEdit;
    form->addRow(QStringLiteral("Left, bottom:"), Row({x1, y1}));
    form->addRow(QStringLiteral("Right, top:"), Row({x2, y2}));
    form->addRow(QStringLiteral("Steps:"), Row({dx, dy}));
    gridSize_ = new QLabel;
    gridSize_->setObjectName(QStringLiteral("grid-size"));
    countsLine = new QCheckBox(QStringLiteral("Counts line first"));
    zerosWithoutValue = new QRadioButton(QStringLiteral("Points without value: zeros"));
    skipWithoutValue = new QRadioButton(QStringLiteral("Points without value: left out"));
    auto* group = new QButtonGroup(this);
    group->addButton(zerosWithoutValue);
    group->addButton(skipWithoutValue);
    auto* body = new QVBoxLayout;
    body->addWidget(quantities_);
    body->addLayout(Row({checkAll, clearAll}));
    body->addLayout(form);
    body->addWidget(gridSize_);
    body->addWidget(countsLine);
    body->addWidget(zerosWithoutValue);
    body->addWidget(skipWithoutValue);
    pages_->addWidget(Page(pages_, QStringLiteral("Choose the quantities and the grid (in the model's length unit):"), body));
  }
  // File.
  {
    text = new QRadioButton(QStringLiteral("Text"));
    binary = new QRadioButton(QStringLiteral("Binary"));
    // The format and order buttons end up with the same parent page, where Qt would treat all four
    // as one exclusive set. A group for each pair keeps a choice of row order from unchecking the
    // format.
    auto* formats = new QButtonGroup(this);
    formats->addButton(text);
    formats->addButton(binary);
    separators_ = new QListWidget;
    separators_->setMaximumHeight(70);
    // The number format and the headings sit in a widget of their own so that FillSeparators can
    // disable them together for a binary file.
    textOnly_ = new QWidget;
    auto* textLayout = new QFormLayout(textOnly_);
    textLayout->setContentsMargins(0, 0, 0, 0);
    letter = new QComboBox;
    letter->addItems({QStringLiteral("e"), QStringLiteral("g"), QStringLiteral("f")});
    width = new QComboBox;
    // Offers the even widths 8 to 24, the first as " 8" with a leading blank. The same "%2d" is
    // used below to find the item of the current width, so both formats must change together;
    // sscanf skips the blank when reading it back.
    for (int w = 8; w <= 24; w += 2) width->addItem(QString::asprintf("%2d", w));
    precision = new QComboBox;
    for (int p = 1; p <= 9; ++p) precision->addItem(QString::asprintf("%1d", p));
    textLayout->addRow(QStringLiteral("Number format:"), Row({letter, width, precision}));
    names = new QCheckBox(QStringLiteral("Names"));
    symbols = new QCheckBox(QStringLiteral("Symbols"));
    units = new QCheckBox(QStringLiteral("Units"));
    joiner = new QCheckBox(QStringLiteral("Join with \"_\""));
    textLayout->addRow(QStringLiteral("Headings:"), Row({names, symbols, units, joiner}));
    rowOrder = new QRadioButton(QStringLiteral("Row by row"));
    columnOrder = new QRadioButton(QStringLiteral("Column by column"));
    auto* orders = new QButtonGroup(this);
    orders->addButton(rowOrder);
    orders->addButton(columnOrder);
    fileName = new QLineEdit;
    fileName->setObjectName(QStringLiteral("export-file-name"));
    fileName->setMaxLength(256);
    folder = new QLineEdit;
    folder->setMaxLength(256);
    browse = new QPushButton(QStringLiteral("Browse..."));
    auto* body = new QVBoxLayout;
    body->addLayout(Row({text, binary}));
    body->addWidget(separators_);
    body->addWidget(textOnly_);
    body->addLayout(Row({rowOrder, columnOrder}));
    auto* target = new QFormLayout;
    target->addRow(QStringLiteral("File name:"), fileName);
    target->addRow(QStringLiteral("Folder:"), FieldRow(folder, browse));
    body->addLayout(target);
    pages_->addWidget(Page(pages_, QStringLiteral("The grid file:"), body));
  }
  // Mesh.
  {
    meshName = new QLineEdit;
    meshName->setMaxLength(256);
    meshFolder = new QLineEdit;
    meshFolder->setMaxLength(256);
    meshBrowse = new QPushButton(QStringLiteral("Browse..."));
    auto* target = new QFormLayout;
    target->addRow(QStringLiteral("File name:"), meshName);
    target->addRow(QStringLiteral("Folder:"), FieldRow(meshFolder, meshBrowse));
    pages_->addWidget(Page(pages_, QStringLiteral("The mesh file:"), target));
  }

  failure_ = new QLabel(this);
  failure_->setObjectName(QStringLiteral("export-failure"));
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

  // The handlers keep this reference beyond the constructor. It refers to the object owned by
  // wizard_, so wizard_ must not be replaced while the dialog lives.
  vv::GridExportWizard& w = *wizard_;
  QObject::connect(back, &QPushButton::clicked, this, [this] { OnBack(); });
  QObject::connect(next, &QPushButton::clicked, this, [this] { OnNext(); });
  QObject::connect(finish, &QPushButton::clicked, this, [this] { OnFinish(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  // One handler covers both buttons of the group: checking the grid button unchecks this one,
  // which sets the choice to 1. The buttons for points without value, binary format and column
  // order work the same way.
  QObject::connect(meshChoice, &QRadioButton::toggled, this, [&w](bool on) { w.choice = on ? 0 : 1; });
  // The row in the list is the index into w.quantities, so the list may not be sorted or filtered.
  // itemChanged also fires for check states set by code, hence the filling_ test.
  QObject::connect(quantities_, &QListWidget::itemChanged, this, [this, &w](QListWidgetItem* item) {
    if (filling_) return;
    w.quantities[static_cast<std::size_t>(quantities_->row(item))].checked = item->checkState() == Qt::Checked;
  });
  // The wizard is changed first, then the list is made to match. filling_ keeps each item's change
  // from being written back one by one.
  auto checkEvery = [this, &w](bool on) {
    w.CheckAll(on);
    filling_ = true;
    for (int i = 0; i < quantities_->count(); ++i) quantities_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
  };
  QObject::connect(checkAll, &QPushButton::clicked, this, [checkEvery] { checkEvery(true); });
  QObject::connect(clearAll, &QPushButton::clicked, this, [checkEvery] { checkEvery(false); });
  // textEdited reports typing only, not setText, so the rewriting of these fields in OnNext does
  // not come back here. The old message is cleared first because neither ReadNumbers nor
  // UpdateGridSize clears it on success.
  for (QLineEdit* e : {x1, y1, x2, y2, dx, dy})
    QObject::connect(e, &QLineEdit::textEdited, this, [this] {
      failure_->clear();
      if (ReadNumbers()) UpdateGridSize();
    });
  QObject::connect(countsLine, &QCheckBox::toggled, this, [&w](bool on) { w.countsLine = on; });
  QObject::connect(skipWithoutValue, &QRadioButton::toggled, this, [&w](bool on) { w.withoutValue = on ? 1 : 0; });
  // A change of format can change the file name in the wizard, so the field is read back from it,
  // and the separator list is exchanged for the one of the new format.
  QObject::connect(binary, &QRadioButton::toggled, this, [this, &w](bool on) {
    if (filling_) return;
    w.SetBinary(on);
    fileName->setText(QString::fromStdString(w.fileName));
    FillSeparators();
  });
  // Row -1 means that no row is current, as after the list is cleared, and must not reach the
  // settings as a separator.
  QObject::connect(separators_, &QListWidget::currentRowChanged, this, [this, &w](int row) {
    if (!filling_ && row >= 0) w.separator = row;
  });
  QObject::connect(letter, qOverload<int>(&QComboBox::currentIndexChanged), this, [&w](int i) { w.letter = i; });
  QObject::connect(width, qOverload<int>(&QComboBox::currentIndexChanged), this,
                   [this, &w](int) { std::sscanf(width->currentText().toLatin1().constData(), "%d", &w.width); });
  QObject::connect(precision, qOverload<int>(&QComboBox::currentIndexChanged), this,
                   [this, &w](int) { std::sscanf(precision->currentText().toLatin1().constData(), "%d", &w.precision); });
  QObject::connect(names, &QCheckBox::toggled, this, [&w](bool on) { w.names = on; });
  QObject::connect(symbols, &QCheckBox::toggled, this, [&w](bool on) { w.symbols = on; });
  QObject::connect(units, &QCheckBox::toggled, this, [&w](bool on) { w.units = on; });
  QObject::connect(joiner, &QCheckBox::toggled, this, [&w](bool on) { w.joiner = on; });
  QObject::connect(columnOrder, &QRadioButton::toggled, this, [&w](bool on) { w.order = on ? 1 : 0; });
  // The buttons are asked for again after every keystroke, as the wizard's answer may depend on
  // the name.
  QObject::connect(fileName, &QLineEdit::textEdited, this, [this, &w](const QString& t) {
    w.SetFileName(t.toStdString());
    ShowButtons();
  });
  // Another folder means another target, so a confirmation given for the old one no longer holds.
  QObject::connect(folder, &QLineEdit::textEdited, this, [&w](const QString& t) {
    w.folder = t.toStdString();
    w.fileConfirmed = false;
  });
  QObject::connect(meshName, &QLineEdit::textEdited, this, [this, &w](const QString& t) {
    w.SetMeshName(t.toStdString());
    ShowButtons();
  });
  QObject::connect(meshFolder, &QLineEdit::textEdited, this, [&w](const QString& t) {
    w.meshFolder = t.toStdString();
    w.meshConfirmed = false;
  });
  QObject::connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(false); });
  QObject::connect(meshBrowse, &QPushButton::clicked, this, [this] { OnBrowse(true); });

  // The fields from the settings.
  const int startWidth = w.width, startPrecision = w.precision;
  // Handlers that check filling_ stay silent from here on. The others write back the value their
  // widget was just given, which leaves the settings unchanged.
  filling_ = true;
  (w.choice == 0 ? meshChoice : gridChoice)->setChecked(true);
  for (const vv::OfferedQuantity& q : w.quantities) {
    auto* item = new QListWidgetItem(QString::fromStdString(q.text), quantities_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(q.checked ? Qt::Checked : Qt::Unchecked);
  }
  x1->setText(FloatText(w.x1)), y1->setText(FloatText(w.y1)), x2->setText(FloatText(w.x2));
  y2->setText(FloatText(w.y2)), dx->setText(FloatText(w.dx)), dy->setText(FloatText(w.dy));
  countsLine->setChecked(w.countsLine);
  (w.withoutValue == 1 ? skipWithoutValue : zerosWithoutValue)->setChecked(true);
  (w.binary ? binary : text)->setChecked(true);
  letter->setCurrentIndex(w.letter);
  // Looks for the item that begins with the formatted width. A width that is not offered, such as
  // 9, matches none, so the combo stays as it is and the settings keep 9 until the user picks
  // another.
  for (int i = 0; i < width->count(); ++i)
    if (width->itemText(i).startsWith(QString::asprintf("%2d", w.width))) { width->setCurrentIndex(i); break; }
  for (int i = 0; i < precision->count(); ++i)
    if (precision->itemText(i).startsWith(QString::asprintf("%1d", w.precision))) { precision->setCurrentIndex(i); break; }
  names->setChecked(w.names), symbols->setChecked(w.symbols), units->setChecked(w.units), joiner->setChecked(w.joiner);
  (w.order == 1 ? columnOrder : rowOrder)->setChecked(true);
  folder->setText(QString::fromStdString(w.folder));
  meshFolder->setText(QString::fromStdString(w.meshFolder));
  filling_ = false;
  // The combos' signals above may have read their first items: the settings' values stand.
  w.width = startWidth, w.precision = startPrecision;
  ShowPage();
}

GridExportDialog::~GridExportDialog() = default;

// Copies the six fields into the wizard in order and stops at the first that is not a number. With
// "1" for x1 and "a" for y1, x1 is stored while y1 and the rest keep their former values, so
// callers must not go on after false. toFloat expects a decimal point whatever the locale, so
// "1,5" is refused.
bool GridExportDialog::ReadNumbers() {
  QLineEdit* fields[] = {x1, y1, x2, y2, dx, dy};
  float* values[] = {&wizard_->x1, &wizard_->y1, &wizard_->x2, &wizard_->y2, &wizard_->dx, &wizard_->dy};
  for (int i = 0; i < 6; ++i) {
    bool ok = false;
    const float v = fields[i]->text().trimmed().toFloat(&ok);
    if (!ok) {
      // The typed text stays in its field.
      failure_->setText(QStringLiteral("\"%1\" is not a number.").arg(fields[i]->text()));
      fields[i]->setFocus();
      return false;
    }
    *values[i] = v;
  }
  return true;
}

// Shows either the size of the grid or the reason why there is none. It does not remove an earlier
// message on success; the callers clear failure_ beforehand.
void GridExportDialog::UpdateGridSize() {
  const vv::GridSize size = wizard_->ComputeGridSize();
  if (size.error != 0) {
    gridSize_->clear();
    ShowFailure(size.error);
    return;
  }
  // Each arg call fills the lowest numbered placeholder that is left, so the text gets the two
  // counts and then their total in this order.
  gridSize_->setText(Text(vv::GridExportTexts::kGridSize)
                         .arg(size.nx)
                         .arg(size.ny)
                         .arg(size.Count()));
}

void GridExportDialog::FillSeparators() {
  // clear and setCurrentRow would otherwise report rows to the separator handler. The flag is
  // lowered again at the end, even when ShowPage had raised it, so in ShowPage this call has to
  // stay the last step of filling the file page.
  filling_ = true;
  const int kept = wizard_->separator;
  separators_->clear();
  const std::string lines = vv::StringOfId(wizard_->binary ? 35441 : 35442);
  // The choices are the lines of one text, read until the first empty line; an empty line in the
  // middle would cut the list short.
  for (int i = 0;; ++i) {
    const std::string line = kv::base::GetLine(lines, i);
    if (line.empty()) break;
    separators_->addItem(QString::fromStdString(line));
  }
  // The position is carried over between the formats when the new list is long enough: row 1 stays
  // 1 in a list of two, while row 3 falls back to 0. The wizard gets the corrected row directly
  // because its handler is silent here.
  const int row = kept >= 0 && kept < separators_->count() ? kept : 0;
  separators_->setCurrentRow(row);
  wizard_->separator = row;
  textOnly_->setEnabled(!wizard_->binary);
  filling_ = false;
}

void GridExportDialog::ShowFailure(int id) { failure_->setText(Text(id)); }

// The wizard returns a set of bits, and each button is enabled when its own bit is set. Call this
// after anything that may change the answer, such as a new page or file name.
void GridExportDialog::ShowButtons() {
  const unsigned b = wizard_->Buttons();
  back->setEnabled(b & vv::WizardButtons::kBack);
  next->setEnabled(b & vv::WizardButtons::kNext);
  finish->setEnabled(b & vv::WizardButtons::kFinish);
}

// The current page is kept by the wizard alone and this method only mirrors it, so it must follow
// each successful Next or Back. File names are fetched on entry, since the wizard may have changed
// them meanwhile.
void GridExportDialog::ShowPage() {
  filling_ = true;
  pages_->setCurrentIndex(static_cast<int>(wizard_->Current()));
  switch (wizard_->Current()) {
    case vv::GridExportWizard::kQuantities:
      UpdateGridSize();
      break;
    case vv::GridExportWizard::kFile:
      fileName->setText(QString::fromStdString(wizard_->fileName));
      FillSeparators();
      break;
    case vv::GridExportWizard::kMesh:
      meshName->setText(QString::fromStdString(wizard_->meshName));
      break;
    default:
      break;
  }
  filling_ = false;
  ShowButtons();
}

void GridExportDialog::OnNext() {
  failure_->clear();
  // A number that could not be read was never stored, so without this check the page could be left
  // with the former value in use while the field shows something else.
  if (wizard_->Current() == vv::GridExportWizard::kQuantities && !ReadNumbers()) return;
  // A refusal may come without a message, when the id is 0. The failure field counts from 0 to 3
  // over x2, y2, dx and dy, so 2 puts the focus on dx; a number outside that range moves no focus.
  if (!wizard_->Next()) {
    if (const int id = wizard_->FailureMessage()) ShowFailure(id);
    QLineEdit* fields[] = {x2, y2, dx, dy};
    if (const int f = wizard_->FailureField(); f >= 0 && f < 4) fields[f]->setFocus();
    return;
  }
  // The area may have been put in order.
  x1->setText(FloatText(wizard_->x1)), y1->setText(FloatText(wizard_->y1));
  x2->setText(FloatText(wizard_->x2)), y2->setText(FloatText(wizard_->y2));
  ShowPage();
}

void GridExportDialog::OnBack() {
  failure_->clear();
  // The number fields are not read here, because valid edits have already reached the wizard while
  // typing. At the first page Back returns false and the display stays.
  if (wizard_->Back()) ShowPage();
}

void GridExportDialog::OnBrowse(bool mesh) {
  const std::string extension = vv::GridExportExtension(wizard_->binary, mesh);
  const QString filter = QString::fromStdString(
      kv::base::GetLine(vv::StringOfId(mesh ? 35440 : 35439), mesh ? 0 : (wizard_->binary ? 1 : 0)));
  const QString start = QString::fromStdString(
      (std::filesystem::path(mesh ? wizard_->meshFolder : wizard_->folder) / (mesh ? wizard_->meshName : wizard_->fileName))
          .string());
  const QString chosen = QFileDialog::getSaveFileName(this, Text(35443), start,
                                                      filter + QStringLiteral(" (*") + QString::fromStdString(extension) + ")");
  // A cancelled file dialog returns an empty name; nothing has been changed up to here.
  if (chosen.isEmpty()) return;
  const std::filesystem::path p = chosen.toStdString();
  if (mesh) {
    wizard_->meshFolder = p.parent_path().string();
    // The stem is joined with the extension of the chosen format, so whatever extension was picked
    // gives way: "a.b.dat" keeps "a.b" and gets the extension of the export.
    wizard_->SetMeshName(p.stem().string() + extension);
    // setText does not raise textEdited, so the folder handler does not run and cannot withdraw
    // the confirmation that is given below.
    meshFolder->setText(QString::fromStdString(wizard_->meshFolder));
    meshName->setText(QString::fromStdString(wizard_->meshName));
  } else {
    wizard_->folder = p.parent_path().string();
    wizard_->SetFileName(p.stem().string() + extension);
    folder->setText(QString::fromStdString(wizard_->folder));
    fileName->setText(QString::fromStdString(wizard_->fileName));
  }
  // The save dialog asked about replacing the file.
  wizard_->ConfirmTarget();
  // The name was set by code, so the textEdited handler that normally refreshes the buttons has
  // not run.
  ShowButtons();
}

// Everything up to the accept at the end can return early and leave the wizard open with its
// fields as they are: a refused overwrite, a target that cannot be created, a cancelled run or a
// failed write.
void GridExportDialog::OnFinish() {
  failure_->clear();
  switch (wizard_->CheckTarget()) {
    case vv::GridExportWizard::Target::Accept:
      break;
    case vv::GridExportWizard::Target::Exists: {
      kv::base::Prompt prompt;
      prompt.text = Text(vv::GridExportTexts::kOverwrite)
                        .replace(QStringLiteral("%1"), QString::fromStdString(wizard_->TargetPath().string()))
                        .toStdString();
      prompt.title = windowTitle().toStdString();
      prompt.buttons = kv::base::Buttons::YesNo;
      prompt.icon = kv::base::Icon::Warning;
      // Any answer but Yes counts as a refusal, including closing the prompt.
      if (kv::base::AskPrompt(prompt) != kv::base::IDYES) return;
      break;
    }
    case vv::GridExportWizard::Target::CannotCreate:
      ShowFailure(vv::GridExportTexts::kCannotCreate);
      return;
  }
  // The settings are kept before writing, so the choices survive even if the export is cancelled
  // or fails. keep may be left empty, whereas write is called without a check and has to be set.
  const values::ExportSettings run = wizard_->Collect();
  if (run_.keep) run_.keep(run);
  // A large grid shows its progress; Cancel stops it and nothing is written.
  QProgressDialog progress(Text(kExporting), Text(kCancelText), 0, 1000, this);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(400);
  bool stopped = false;
  const std::string why = run_.write(run, [&](double share) {
    progress.setValue(static_cast<int>(share * 1000));
    // The export runs in the GUI thread, so a click on Cancel is seen only when events are
    // processed here. Returning false tells the writer to stop.
    QCoreApplication::processEvents();
    stopped = progress.wasCanceled();
    return !stopped;
  });
  // Hides the progress box before the outcome is handled. stopped is tested ahead of the writer's
  // text, so a message that comes back after Cancel is not shown as a failure.
  progress.reset();
  if (stopped) return;  // the wizard stays as it was
  if (!why.empty()) {
    // The wizard stays open so that another target can be chosen.
    failure_->setText(QString::fromStdString(why));
    return;
  }
  accept();
}

// exec returns only after the dialog has closed, so the reference to doc held by the write
// callback stays valid. The result is not needed, as OnFinish has already done the writing.
void RunGridExport(const ResultsDocument& doc, QWidget* parent) {
  GridExportDialog dialog(doc, parent);
  dialog.exec();
}

namespace {

// The harmonic and stress records hold the same choices as the general one under other names.
values::ExportSettings FromHs(const hs::ExportSettings& h) {
  // FromHs and ToHs are mirror images, and the settings pass through both on each run. A field
  // added to one must be added to the other, or the user's choice is lost on the way back.
  values::ExportSettings s;
  s.mode = h.type;
  s.x0 = h.originX, s.y0 = h.originY;
  s.dx = h.stepX, s.dy = h.stepY;
  s.area = {h.left, h.top, h.right, h.bottom};
  s.quantityMask = h.mask;
  s.flags = h.flags;
  s.separator = h.separator;
  s.width = h.width, s.precision = h.precision;
  s.conversion = h.letter;
  s.fileName = h.fileName;
  return s;
}

void ToHs(const values::ExportSettings& s, hs::ExportSettings& h) {
  h.type = s.mode;
  h.originX = s.x0, h.originY = s.y0;
  h.stepX = s.dx, h.stepY = s.dy;
  // The area is indexed as left, top, right, bottom, the order in which FromHs fills it.
  h.left = s.area[0], h.top = s.area[1], h.right = s.area[2], h.bottom = s.area[3];
  h.mask = s.quantityMask;
  h.flags = s.flags;
  h.separator = s.separator;
  h.width = s.width, h.precision = s.precision;
  h.letter = s.conversion;
  h.fileName = s.fileName.string();
}

}  // namespace

// run is both input and output: its settings are prepared for this document, shown in the dialog,
// and overwritten with the user's choices when Finish reaches the keep callback. Cancelling the
// dialog leaves the prepared values in it.
void RunHsGridExport(const hs::ExportSource& doc, hs::ExportSettings& run, const std::string& documentPath,
                     QWidget* parent) {
  float bounds[4];
  doc.Bounds(bounds);
  hs::PrepareRunSettings(run, bounds, documentPath);
  std::vector<vv::OfferedQuantity> offered;
  // At most 32 quantities are offered; of 40, those with index 32 to 39 would be left out. The
  // index i goes along with the text.
  for (int i = 0; i < doc.ExportQuantityCount() && i < 32; ++i) {
    std::string text = doc.QuantityName(i) + " " + doc.QuantitySymbol(i);
    // Strips the markup in place after name and symbol have been joined, so both parts are covered
    // by one call.
    kv::common::StripLabelMarkup(text);
    offered.push_back({i, text, false});
  }
  // Puts the corners in ascending order whichever way the document gives them: bounds of 10, 0, 2,
  // 5 become an extent of 2, 0, 10, 5.
  const std::array<float, 4> extent{std::min(bounds[0], bounds[2]), std::min(bounds[1], bounds[3]),
                                    std::max(bounds[0], bounds[2]), std::max(bounds[1], bounds[3])};
  // keep writes into the caller's record, while write fills a new one for the export. Both
  // callbacks hold references, to run and doc, which last because exec below blocks until the
  // dialog is closed.
  GridExportRun target{[&run](const values::ExportSettings& s) { ToHs(s, run); },
                       [&doc](const values::ExportSettings& s, const values::ExportProgress&) {
                         hs::ExportSettings h;
                         ToHs(s, h);
                         return hs::RunExport(doc, h);
                       }};
  GridExportDialog dialog(std::make_unique<vv::GridExportWizard>(std::move(offered), extent, FromHs(run)),
                          std::move(target), parent);
  dialog.exec();
}

}  // namespace kv::post::gui
