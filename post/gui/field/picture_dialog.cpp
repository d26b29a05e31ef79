/*
 * Two dialogs that work on a FieldView: the first edits the settings of its picture, the second
 * builds its contour from typed points. The picture dialog edits a private copy, working_, checks
 * the fields into a fresh copy and hands that to the view; leaving it by any way but OK sends back
 * the settings held at opening. The contour dialog keeps no copy: its buttons change the view's
 * contour at once, then the fields and the Add caption are set from the result. A start point that
 * has no part yet lives in the contour's pendingStart, where x equal to FLT_MAX means there is
 * none.
 */
#include "post/gui/field/picture_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/geometry_helpers.h"
#include "common/problem_kind.h"
#include "common/resource_texts.h"
#include "platform/base/services/prompt.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_view.h"
#include "post/picture/field_painter.h"
#include "post/picture/picture_defaults.h"

namespace kv::post::gui {

// Each inner vector is one row of the first combo box, and its numbers are the quantity codes
// offered in the second, in that order. Callers take front() of a row for its name and as a
// fallback, so no row may be empty. The codes also index the range array of the settings. The
// tables are function statics, so the returned reference stays valid.
const std::vector<std::vector<int>>& QuantityTableOfKind(int kind) {
  static const std::vector<std::vector<int>> electric = {{0}, {1, 2, 3}, {9, 10, 11, 12, 13}, {4, 5, 6}, {7, 8}};
  static const std::vector<std::vector<int>> transientElectric = {
      {0}, {1, 2, 3}, {17, 18, 19, 20, 21, 22}, {9, 10, 11, 12, 13}, {4, 5, 6}, {7, 24, 8, 23}};
  static const std::vector<std::vector<int>> transientMagnetic = {{0, 26}, {1, 2, 3}, {4, 5, 6}, {14, 15, 16}, {7, 8, 23, 24, 25}};
  // Same rows as the transient magnetic table, with the last two exchanged; any kind not tested
  // below gets this one, which makes a failed lookup impossible.
  static const std::vector<std::vector<int>> others = {{0, 26}, {1, 2, 3}, {4, 5, 6}, {7, 8, 23, 24, 25}, {14, 15, 16}};
  if (kind == KindCode(ProblemKind::Electrostatics)) return electric;
  if (kind == KindCode(ProblemKind::TransientElectric)) return transientElectric;
  if (kind == KindCode(ProblemKind::TransientMagnetics)) return transientMagnetic;
  return others;
}

namespace {

QLineEdit* NumberEdit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// Writes out only on success, so callers can pass a stored setting directly and keep its old value
// when the text is bad. QString::toFloat reads "inf" and "nan" as numbers, hence the test for
// finite values. It uses the C locale: "1.5" is read, "1,5" is refused.
bool ReadFloat(const QLineEdit* e, float& out) {
  bool ok = false;
  const float v = e->text().trimmed().toFloat(&ok);
  if (ok && std::isfinite(v)) out = v;
  return ok && std::isfinite(v);
}

// Six significant digits: 1234567 appears as 1.23457e+06, which ReadFloat turns into 1234570.
QString Text(float v) { return QString::number(static_cast<double>(v), 'g', 6); }

}  // namespace

// Both copies start from the view's current settings: working_ follows the edits, opening_ is what
// done() restores. The widgets are built first, then filled in an order that matters, because the
// component list depends on the chosen row and the limits depend on the chosen component.
PictureDialog::PictureDialog(FieldView& view, QWidget* parent)
    : QDialog(parent), view_(view), opening_(view.Settings()), working_(view.Settings()) {
  setObjectName(QStringLiteral("picture-dialog"));
  setWindowTitle(QStringLiteral("Field Picture"));
  auto* layout = new QVBoxLayout(this);
  auto* colourBox = new QGroupBox(this);
  auto* colourForm = new QFormLayout(colourBox);
  colourMap = new QCheckBox(QStringLiteral("Colour map"), this);
  colourMap->setObjectName(QStringLiteral("colour-map"));
  row = new QComboBox(this);
  row->setObjectName(QStringLiteral("quantity-row"));
  component = new QComboBox(this);
  component->setObjectName(QStringLiteral("quantity"));
  minimum = NumberEdit("minimum", this);
  maximum = NumberEdit("maximum", this);
  colours = NumberEdit("colours", this);
  colourForm->addRow(colourMap);
  colourForm->addRow(QStringLiteral("Quantity"), row);
  colourForm->addRow(QStringLiteral("Component"), component);
  colourForm->addRow(QStringLiteral("Minimum"), minimum);
  colourForm->addRow(QStringLiteral("Maximum"), maximum);
  colourForm->addRow(QStringLiteral("Colours"), colours);
  layout->addWidget(colourBox);
  auto* lineBox = new QGroupBox(this);
  auto* lineForm = new QFormLayout(lineBox);
  isolines = new QCheckBox(QStringLiteral("Isolines"), this);
  isolines->setObjectName(QStringLiteral("isolines"));
  isolineStep = NumberEdit("isoline-step", this);
  firstIsoline = NumberEdit("first-isoline", this);
  lineForm->addRow(isolines);
  lineForm->addRow(QStringLiteral("Step"), isolineStep);
  lineForm->addRow(QStringLiteral("First line"), firstIsoline);
  layout->addWidget(lineBox);
  auto* vectorBox = new QGroupBox(this);
  auto* vectorForm = new QFormLayout(vectorBox);
  vectors = new QCheckBox(QStringLiteral("Vectors"), this);
  vectors->setObjectName(QStringLiteral("vectors"));
  vectorKind = new QComboBox(this);
  vectorKind->setObjectName(QStringLiteral("vector-kind"));
  // The position of an item is the value stored as vectorKind and the index into vectorScale, so
  // the order must not change.
  vectorKind->addItems({QStringLiteral("Field"), QStringLiteral("Flux"), QStringLiteral("Conduction"),
                        QStringLiteral("Displacement")});
  if (view.Results() == nullptr || view.Results()->Kind() != KindCode(ProblemKind::TransientElectric)) {
    // Removed from the end: taking out item 2 first would move item 3 into its place, and the
    // second removal would then miss it.
    vectorKind->removeItem(3);
    vectorKind->removeItem(2);
  }
  vectorScale = NumberEdit("vector-scale", this);
  gridStep = NumberEdit("grid-step", this);
  vectorForm->addRow(vectors);
  vectorForm->addRow(QStringLiteral("Kind"), vectorKind);
  vectorForm->addRow(QStringLiteral("Scale"), vectorScale);
  vectorForm->addRow(QStringLiteral("Grid step"), gridStep);
  layout->addWidget(vectorBox);
  mesh = new QCheckBox(QStringLiteral("Mesh"), this);
  mesh->setObjectName(QStringLiteral("mesh"));
  layout->addWidget(mesh);
  error = new QLabel(this);
  error->setObjectName(QStringLiteral("error"));
  layout->addWidget(error);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  apply = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::ApplyRole);
  apply->setObjectName(QStringLiteral("apply"));
  defaults = buttons->addButton(QStringLiteral("Default"), QDialogButtonBox::ResetRole);
  defaults->setObjectName(QStringLiteral("default"));
  defaults->setEnabled(false);
  // Without this a click on Default would take the focus away from the edit it is meant to fill.
  defaults->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(buttons);
  // OK closes the dialog only if the fields were accepted; otherwise it stays open with the reason
  // in the error label.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (Apply()) QDialog::done(QDialog::Accepted);
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
  connect(defaults, &QPushButton::clicked, this, [this] { FillDefault(target_); });
  for (QLineEdit* e : {minimum, maximum, isolineStep, firstIsoline, vectorScale, gridStep}) {
    e->installEventFilter(this);
    connect(e, &QLineEdit::selectionChanged, this, [] {});
  }
  for (QCheckBox* c : {colourMap, isolines, vectors}) connect(c, &QCheckBox::toggled, this, [this] { EnableGroups(); });
  // The combo box already shows the new row here, but shownQuantity_ still names the quantity
  // whose limits are in the edits. They are stored there first, then the fields are refilled.
  // Going from quantity 1 to 4, typed limits go to range[1] and range[4] is shown. Unreadable text
  // leaves the stored limit alone. The activated signal comes from user choices only, so filling
  // the boxes in code does not trigger this.
  connect(row, qOverload<int>(&QComboBox::activated), this, [this](int) {
    ReadFloat(minimum, working_.range[static_cast<std::size_t>(std::max(0, shownQuantity_))][0]);
    ReadFloat(maximum, working_.range[static_cast<std::size_t>(std::max(0, shownQuantity_))][1]);
    FillComponents();
    Load();
  });
  // As for the row, but the component list stays as it is.
  connect(component, qOverload<int>(&QComboBox::activated), this, [this](int) {
    ReadFloat(minimum, working_.range[static_cast<std::size_t>(std::max(0, shownQuantity_))][0]);
    ReadFloat(maximum, working_.range[static_cast<std::size_t>(std::max(0, shownQuantity_))][1]);
    Load();
  });
  // The typed scale belongs to the kind shown until now, so it is stored under shownVector_ before
  // Load moves on.
  connect(vectorKind, qOverload<int>(&QComboBox::activated), this, [this](int) {
    ReadFloat(vectorScale, working_.vectorScale[static_cast<std::size_t>(std::max(0, shownVector_))]);
    Load();
  });
  // The row and component of the colour-map quantity: the first match in row order.
  const ResultsDocument* doc = view.Results();
  const auto& table = QuantityTableOfKind(doc != nullptr ? doc->Kind() : 0);
  int foundRow = 0;
  for (std::size_t r = 0; r < table.size(); ++r)
    if (std::find(table[r].begin(), table[r].end(), working_.colourQuantity) != table[r].end()) {
      foundRow = static_cast<int>(r);
      break;
    }
  for (std::size_t r = 0; r < table.size(); ++r) {
    // A row is named after its first quantity; without results, or with an empty name, it becomes
    // "Row 1", "Row 2" and so on.
    QString name = doc != nullptr ? QString::fromStdString(doc->GetQuantityName(table[r].front())) : QString();
    row->addItem(name.isEmpty() ? QStringLiteral("Row %1").arg(r + 1) : name);
  }
  // Must come before FillComponents, which reads the current row.
  row->setCurrentIndex(foundRow);
  colourMap->setChecked(working_.displayFlags & picture::Layers::kColourMap);
  isolines->setChecked(working_.displayFlags & picture::Layers::kIsolines);
  vectors->setChecked(working_.displayFlags & picture::Layers::kVectors);
  mesh->setChecked(working_.displayFlags & picture::Layers::kMesh);
  // The settings may hold a kind that is not on offer: with two items left, a stored 3 selects
  // item 1.
  vectorKind->setCurrentIndex(std::clamp(working_.vectorKind, 0, vectorKind->count() - 1));
  colours->setText(QString::number(working_.colourCount));
  isolineStep->setText(Text(working_.isolineStep));
  firstIsoline->setText(Text(working_.firstIsoline));
  gridStep->setText(Text(working_.gridStep));
  FillComponents();
  Load();
  EnableGroups();
  // The Default button serves the number edit that had the focus last.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // A null widget means that the application lost the focus, for instance to another program;
    // the target is kept for the return.
    if (now == defaults || now == nullptr) return;
    auto* edit = qobject_cast<QLineEdit*>(now);
    // The signal covers the whole application, so edits of other windows are sorted out here. The
    // colour count is left out because FillDefault has no value for it.
    const bool served = edit != nullptr && edit != colours && edit->window() == this;
    target_ = served ? edit : nullptr;
    defaults->setEnabled(served);
  });
}

// Lists the quantities of the current row that the results define. Since undefined ones are
// skipped, the position in the box can differ from the position in the table, so the code travels
// as item data. The colour quantity of working_ is selected if it is in the list, else the first
// item.
void PictureDialog::FillComponents() {
  const ResultsDocument* doc = view_.Results();
  const auto& table = QuantityTableOfKind(doc != nullptr ? doc->Kind() : 0);
  const std::size_t r = static_cast<std::size_t>(std::clamp(row->currentIndex(), 0, static_cast<int>(table.size()) - 1));
  component->clear();
  for (int q : table[r]) {
    if (doc != nullptr && doc->IsQuantityUndefined(q, -1)) continue;
    const QString text = doc != nullptr ? QString::fromStdString(doc->GetQuantityName(q) + " " + doc->GetQuantitySymbol(q)).trimmed()
                                        : QString::number(q);
    component->addItem(text, q);
  }
  int select = 0;
  for (int i = 0; i < component->count(); ++i)
    if (component->itemData(i).toInt() == working_.colourQuantity) select = i;
  component->setCurrentIndex(select);
}

// The code chosen in the component box, or the first code of the current row when that box is
// empty because all its quantities are undefined.
int PictureDialog::Quantity() const {
  if (component->count() > 0 && component->currentIndex() >= 0) return component->currentData().toInt();
  const ResultsDocument* doc = view_.Results();
  const auto& table = QuantityTableOfKind(doc != nullptr ? doc->Kind() : 0);
  return table[static_cast<std::size_t>(std::clamp(row->currentIndex(), 0, static_cast<int>(table.size()) - 1))].front();
}

// Shows the limits and the vector scale of the current choices and records which ones they are. It
// has to run after each change of quantity or vector kind, or the next switch would store the
// typed values in the wrong slot.
void PictureDialog::Load() {
  shownQuantity_ = Quantity();
  const auto& r = working_.range[static_cast<std::size_t>(std::max(0, shownQuantity_))];
  minimum->setText(Text(r[0]));
  maximum->setText(Text(r[1]));
  shownVector_ = std::max(0, vectorKind->currentIndex());
  vectorScale->setText(Text(working_.vectorScale[static_cast<std::size_t>(shownVector_)]));
}

void PictureDialog::EnableGroups() {
  for (QWidget* w : std::initializer_list<QWidget*>{row, component, minimum, maximum, colours}) w->setEnabled(colourMap->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{isolineStep, firstIsoline}) w->setEnabled(isolines->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{vectorKind, vectorScale, gridStep}) w->setEnabled(vectors->isChecked());
}

// Starts from working_, so the limits of other quantities and settings without a field here carry
// over. Checking stops at the first bad field, which gets the focus and supplies the reason. By
// then out may be partly filled, so a caller must discard it on false.
bool PictureDialog::Collect(values::PictureSettings& out, QString* why) const {
  out = working_;
  auto refuse = [&](QLineEdit* e, const QString& text) {
    if (why != nullptr) *why = text;
    e->setFocus();
    return false;
  };
  out.colourQuantity = Quantity();
  out.vectorKind = std::max(0, vectorKind->currentIndex());
  // A reference into out, so the reads below write the limits of the chosen quantity straight into
  // the result.
  std::array<float, 2>& r = out.range[static_cast<std::size_t>(std::max(0, out.colourQuantity))];
  if (!ReadFloat(minimum, r[0])) return refuse(minimum, QStringLiteral("The minimum is not a number."));
  if (!ReadFloat(maximum, r[1])) return refuse(maximum, QStringLiteral("The maximum is not a number."));
  bool ok = false;
  const int n = colours->text().trimmed().toInt(&ok);
  // The count is checked only while the colour map is on; otherwise the previous one stays. "3"
  // passes, while "2" and "2.5" are refused, the latter because it is not an integer.
  if (colourMap->isChecked()) {
    if (colours->text().trimmed().isEmpty()) return refuse(colours, QStringLiteral("Enter the number of colours."));
    if (!ok || n <= 2) return refuse(colours, QStringLiteral("The colour map needs at least 3 colours."));
    out.colourCount = n;
  }
  if (!ReadFloat(isolineStep, out.isolineStep)) return refuse(isolineStep, QStringLiteral("The isoline step is not a number."));
  if (!(out.isolineStep > 0)) return refuse(isolineStep, QStringLiteral("The isoline step must be greater than 0."));
  if (!ReadFloat(firstIsoline, out.firstIsoline)) return refuse(firstIsoline, QStringLiteral("The first isoline is not a number."));
  if (!ReadFloat(vectorScale, out.vectorScale[static_cast<std::size_t>(out.vectorKind)]))
    return refuse(vectorScale, QStringLiteral("The vector scale is not a number."));
  if (!ReadFloat(gridStep, out.gridStep)) return refuse(gridStep, QStringLiteral("The grid step is not a number."));
  out.displayFlags = (colourMap->isChecked() ? picture::Layers::kColourMap : 0) |
                     (isolines->isChecked() ? picture::Layers::kIsolines : 0) |
                     (vectors->isChecked() ? picture::Layers::kVectors : 0) | (mesh->isChecked() ? picture::Layers::kMesh : 0);
  return true;
}

// Validates into a local copy, so a refused field leaves both working_ and the view untouched. On
// success working_ takes the applied values and becomes the base for the next Collect. The dialog
// stays open: Apply followed by Cancel still ends with the opening settings.
bool PictureDialog::Apply() {
  values::PictureSettings s;
  QString why;
  if (!Collect(s, &why)) {
    error->setText(why);
    return false;
  }
  error->clear();
  working_ = s;
  view_.ApplyViewSettings(s);
  return true;
}

// Puts a default into the given edit only; the view sees it at the next Apply. The defaults are
// computed at the first use, from the part of the model visible then, and kept in defaults_ for
// later presses. Without results the working settings serve instead. The limits are those of the
// quantity chosen now.
void PictureDialog::FillDefault(QLineEdit* edit) {
  if (edit == nullptr) return;
  if (!haveDefaults_) {
    const kv::ui::ModelRect v = view_.GetVisibleRect();
    if (view_.Results() != nullptr)
      defaults_ = picture::ComputeVisibleDefaults(*view_.Results(), {v.left, v.bottom, v.right, v.top}, working_.colourCount);
    else
      defaults_ = working_;
    haveDefaults_ = true;
  }
  const auto& r = defaults_.range[static_cast<std::size_t>(std::max(0, Quantity()))];
  float value = 0;
  if (edit == isolineStep) value = defaults_.isolineStep;
  else if (edit == firstIsoline) value = defaults_.firstIsoline;
  else if (edit == vectorScale) value = defaults_.vectorScale[static_cast<std::size_t>(std::max(0, vectorKind->currentIndex()))];
  else if (edit == gridStep) value = defaults_.gridStep;
  else if (edit == minimum) value = r[0];
  else if (edit == maximum) value = r[1];
  edit->setText(Text(value));
  edit->setFocus();
  edit->selectAll();
  error->clear();
}

// QDialog::reject ends here too, so Cancel and Escape also take back what Apply has already sent
// to the view.
void PictureDialog::done(int result) {
  // Cancel (or closing) puts back the settings of the moment the dialog opened.
  if (result != QDialog::Accepted) view_.ApplyViewSettings(opening_);
  QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------

ContourPointDialog::ContourPointDialog(FieldView& view, QWidget* parent) : QDialog(parent), view_(view) {
  setObjectName(QStringLiteral("contour-point-dialog"));
  setWindowTitle(QStringLiteral("Contour Points"));
  auto* form = new QFormLayout(this);
  // Read once: for the life of the dialog the edits x and y hold either coordinates or a radius
  // and an angle.
  polar_ = view.Results() != nullptr && view.Results()->DisplayPolar();
  x = NumberEdit("x", this);
  y = NumberEdit("y", this);
  angle = new QComboBox(this);
  angle->setObjectName(QStringLiteral("angle"));
  angle->setEditable(true);
  angle->setInsertPolicy(QComboBox::NoInsert);
  // The item data are the degrees 0, 90, 180 and 270, which ShowAngle searches for.
  for (int k = 0; k < 4; ++k) angle->addItem(QString::fromStdString(kv::common::LoadResString(32822 + k)), 90 * k);
  // The view gives the angle in radians; the dialog keeps it in degrees and converts back when it
  // builds a part.
  arcAngle_ = view.ArcAngle() * 180 / std::numbers::pi;
  ShowAngle();
  connect(angle, QOverload<int>::of(&QComboBox::activated), this, [this](int item) {
    if (item >= 0) arcAngle_ = angle->itemData(item).toInt(), angleRefused_ = false, error->clear();
  });
  connect(angle, &QComboBox::editTextChanged, this, [this](const QString& text) { OnAngleText(text); });
  // In an editable combo box the inner line edit holds the focus, so the filter has to watch that.
  angle->lineEdit()->installEventFilter(this);
  form->addRow(polar_ ? QStringLiteral("r") : QStringLiteral("x"), x);
  form->addRow(polar_ ? QStringLiteral("Angle (degrees)") : QStringLiteral("y"), y);
  form->addRow(QStringLiteral("Arc angle"), angle);
  error = new QLabel(this);
  error->setObjectName(QStringLiteral("error"));
  form->addRow(error);
  auto* buttons = new QHBoxLayout;
  add = new QPushButton(this);
  add->setObjectName(QStringLiteral("add"));
  close = new QPushButton(QStringLiteral("Close contour"), this);
  close->setObjectName(QStringLiteral("close-contour"));
  undo = new QPushButton(QStringLiteral("Undo"), this);
  undo->setObjectName(QStringLiteral("undo"));
  reverse = new QPushButton(QStringLiteral("Reverse"), this);
  reverse->setObjectName(QStringLiteral("reverse"));
  done = new QPushButton(QStringLiteral("Done"), this);
  done->setObjectName(QStringLiteral("done"));
  buttons->addWidget(add);
  buttons->addWidget(undo);
  buttons->addWidget(reverse);
  buttons->addWidget(close);
  buttons->addWidget(done);
  form->addRow(buttons);
  connect(add, &QPushButton::clicked, this, [this] { AddPoint(); });
  connect(close, &QPushButton::clicked, this, [this] { CloseContour(); });
  connect(undo, &QPushButton::clicked, this, [this] { UndoPoint(); });
  connect(reverse, &QPushButton::clicked, this, [this] { Reverse(); });
  LoadLastPoint();
  UpdateAddText();
  // Done takes the same way out as Escape, so the question about a lone start point and the return
  // of the angle happen in one place.
  connect(done, &QPushButton::clicked, this, &ContourPointDialog::reject);
}

void ContourPointDialog::UpdateAddText() {
  // Line 0 while the contour has no part yet, line 1 once it has one.
  const values::Contour& c = view_.ContourOf();
  const bool hasPart = c.BranchCount() > 0 && !c.Branches().front().parts.empty();
  add->setText(QString::fromStdString(kv::common::GetLine(kv::common::LoadResString(35540), hasPart ? 1 : 0)));
}

// True when a start point is waiting and no open contour uses it. After the first typed point this
// holds; after the second there is an open part, and it no longer does, although pendingStart is
// still set. A closed branch counts as none, since a point after it would begin something new.
bool ContourPointDialog::OnlyStartPoint() const {
  const values::Contour& c = view_.ContourOf();
  if (c.pendingStart.x == FLT_MAX) return false;
  const values::Branch* b = c.BranchCount() > 0 ? &c.Branches().front() : nullptr;
  return b == nullptr || b->parts.empty() || b->Closed();
}

void ContourPointDialog::ShowAngle() {
  // Setting the text emits editTextChanged. Without this flag OnAngleText would parse the text
  // written here and refuse it for its degree sign.
  showingAngle_ = true;
  const int item = angle->findData(static_cast<int>(arcAngle_));
  // The cast above cuts off decimals: 90.5 finds the item for 90, and this test sends it to the
  // other branch, where it is shown as 90.5.
  if (item >= 0 && arcAngle_ == std::floor(arcAngle_)) {
    angle->setCurrentIndex(item);
    angle->setEditText(angle->itemText(item));
  } else {
    angle->setCurrentIndex(-1);
    angle->setEditText(QString::number(arcAngle_, 'g', 6) + QChar(0xB0));
  }
  showingAngle_ = false;
}

// Runs at each change of the text. A refused text only sets angleRefused_ and leaves the last good
// angle in arcAngle_; the message waits until a button asks AngleAccepted.
void ContourPointDialog::OnAngleText(const QString& text) {
  if (showingAngle_) return;
  // Choosing an item puts its text in the edit.
  const int item = angle->findText(text);
  if (item >= 0) {
    arcAngle_ = angle->itemData(item).toInt(), angleRefused_ = false;
    return;
  }
  // A number alone, blanks around it allowed.
  const QByteArray bytes = text.toUtf8();
  double value = 0;
  char c1 = 0, c2 = 0;
  // The two %c catch anything after the number: "45 " yields 1 and passes, "45 x" yields 2 and is
  // refused, as is an empty text.
  if (std::sscanf(bytes.constData(), "%lf %c %c", &value, &c1, &c2) != 1 || !std::isfinite(value)) {
    angleRefused_ = true;
    return;
  }
  angleRefused_ = false;
  error->clear();
  // Full turns are dropped and the sign is kept: 450 becomes 90, -450 becomes -90 and 360 becomes
  // 0.
  arcAngle_ = std::fmod(value, 360.0);
}

// The buttons that change the contour ask this first, so none of them works with an older angle
// while the edit shows a refused text.
bool ContourPointDialog::AngleAccepted() {
  if (!angleRefused_) return true;
  error->setText(QString::fromStdString(kv::common::LoadResString(32775)) + QStringLiteral(" (arc angle)"));
  return false;
}

bool ContourPointDialog::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the combo shows the accepted angle again; a refused text stays to be mended.
  if (watched == angle->lineEdit() && event->type() == QEvent::FocusOut && !angleRefused_) ShowAngle();
  return QDialog::eventFilter(watched, event);
}

void ContourPointDialog::reject() {
  if (OnlyStartPoint()) {
    kv::base::Prompt prompt;
    prompt.text = kv::common::LoadResString(35541);
    prompt.title = "Contour Points";
    prompt.buttons = kv::base::Buttons::YesNo;
    prompt.icon = kv::base::Icon::Question;
    // Yes returns to the dialog with the start point kept; any other answer drops the point and
    // goes on closing.
    if (kv::base::AskPrompt(prompt) == kv::base::IDYES) return;
    view_.ContourOf().pendingStart = {FLT_MAX, FLT_MAX};
  }
  // The angle goes back to the frame's tool bar, unless its text was refused.
  if (!angleRefused_)
    if (FieldFrame* frame = view_.Frame()) frame->SetArcAngle(arcAngle_);
  QDialog::reject();
}

// Adds the typed point to the contour. With nothing to continue from, it becomes the pending
// start; otherwise a part is drawn to it from the end of the open branch or from the pending
// start. On an empty contour (0, 0) is only remembered, and (1, 0) then makes the first part.
// False means a field was refused and nothing was added.
bool ContourPointDialog::AddPoint() {
  float px = 0, py = 0;
  if (!AngleAccepted()) return false;
  const double a = arcAngle_ * std::numbers::pi / 180;
  if (!ReadFloat(x, px)) {
    error->setText(polar_ ? QStringLiteral("The radius is not a number.") : QStringLiteral("x is not a number."));
    return false;
  }
  if (!ReadFloat(y, py)) {
    error->setText(polar_ ? QStringLiteral("The angle is not a number.") : QStringLiteral("y is not a number."));
    return false;
  }
  if (polar_) {
    // Radius and angle in degrees; exact on the axes.
    const double r = px, theta = py;
    // Radius 2 at 90 degrees becomes (0, 2).
    px = static_cast<float>(r * kv::common::CosDeg(theta)), py = static_cast<float>(r * kv::common::SinDeg(theta));
  }
  error->clear();
  // A typed point is meant as typed: it goes onto a model vertex only when it lies within a
  // hundredth of the view's pick distance, closer than any pixel.
  const double snap = 0.01 * view_.PickTolerance();
  values::Vec2f point{px, py};
  const values::Snap pointSnap = view_.SnapToModel(point, snap);
  values::Contour& c = view_.ContourOf();
  const values::Branch* b = c.BranchCount() > 0 ? &c.Branches().front() : nullptr;
  values::Vec2f start;
  values::Snap startSnap;
  // An open branch takes precedence over pendingStart. Its last part already carries the snap of
  // its end, while a pending start has to be snapped again.
  if (b != nullptr && !b->parts.empty() && !b->Closed()) {
    start = b->parts.back().end, startSnap = b->parts.back().endSnap;
  } else if (c.pendingStart.x != FLT_MAX) {
    start = c.pendingStart;
    startSnap = view_.SnapToModel(start, snap);
  } else {
    // No part was made, so the Add caption stays valid.
    c.pendingStart = point;
    return true;
  }
  // A part needs two different ends, whatever the arc angle; only exact equality is refused.
  if (std::hypot(point.x - start.x, point.y - start.y) == 0) {
    error->setText(QStringLiteral("The point is where the contour ends."));
    return false;
  }
  view_.AddPartToContour(start, startSnap, point, pointSnap, a);
  view_.ContourOf().pendingStart = point;
  UpdateAddText();
  // Comes last because it may close the dialog.
  CloseWhenClosed();
  return true;
}

// Ends the dialog once the first branch is closed. The pending start is cleared beforehand: next
// to a closed branch OnlyStartPoint would take it for a lone point, and reject would ask about it.
void ContourPointDialog::CloseWhenClosed() {
  const values::Contour& c = view_.ContourOf();
  if (c.BranchCount() == 0 || !c.Branches().front().Closed()) return;
  view_.ContourOf().pendingStart = {FLT_MAX, FLT_MAX};
  reject();
}

// Fills the edits with the end of the last part, or with zeros when there is none. In polar
// display (0, 2) gives 2 and 90, and (0, -2) gives 2 and -90, as atan2 stays within 180 degrees
// either way. At the origin the angle is set to 0.
void ContourPointDialog::LoadLastPoint() {
  const values::Contour& c = view_.ContourOf();
  values::Vec2f end{0, 0};
  if (c.BranchCount() > 0 && !c.Branches().front().parts.empty()) end = c.Branches().front().parts.back().end;
  if (polar_) {
    const double r = std::hypot(static_cast<double>(end.x), static_cast<double>(end.y));
    const double theta = r > 0 ? std::atan2(static_cast<double>(end.y), static_cast<double>(end.x)) * 180 / std::numbers::pi : 0;
    x->setText(QString::number(r, 'g', 6));
    y->setText(QString::number(theta, 'g', 6));
    return;
  }
  x->setText(QString::number(static_cast<double>(end.x), 'g', 6));
  y->setText(QString::number(static_cast<double>(end.y), 'g', 6));
}

void ContourPointDialog::UndoPoint() {
  if (!AngleAccepted()) return;
  view_.UndoContourStep();
  // A leftover start point would otherwise serve as the beginning of the next part once no part
  // remains. Without it, the next point continues from the last remaining part or starts afresh.
  view_.ContourOf().pendingStart = {FLT_MAX, FLT_MAX};
  LoadLastPoint();
  UpdateAddText();
}

void ContourPointDialog::Reverse() {
  if (!AngleAccepted()) return;
  view_.ReverseContour();
  view_.ContourOf().pendingStart = {FLT_MAX, FLT_MAX};
  // The last part can end at another point after the reversal, so the edits are read again.
  LoadLastPoint();
  UpdateAddText();
}

// Passes the arc angle on in radians for the closing part. The dialog goes away only if the branch
// then reports itself closed; otherwise it stays open for more points.
void ContourPointDialog::CloseContour() {
  if (!AngleAccepted()) return;
  view_.CloseContour(arcAngle_ * std::numbers::pi / 180);
  view_.ContourOf().pendingStart = {FLT_MAX, FLT_MAX};
  CloseWhenClosed();
}

}  // namespace kv::post::gui
