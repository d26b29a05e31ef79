/*
 * Runs the dialog that asks for the numbers of a copy or move, then applies them to the document.
 * The checked kind and the mode decide which of the fields are shown, and one validation pass over
 * the shown fields decides whether OK is enabled. Accepting repeats that pass, gathers the entries
 * and gives them to AcceptCopyMove, whose result is kept for the caller. The command at the end
 * prepares the data, runs the dialog on it and starts the operation only when the dialog was
 * accepted and reported changes.
 */
#include "model/gui/copy_move_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/resource_texts.h"
#include "model/gui/model_dialogs.h"
#include "model/gui/view2d.h"

namespace kv::sketch2d {

using namespace ModelSpace;

namespace {

QString Text(unsigned id) { return QString::fromStdString(kv::common::LoadResString(id)); }
QString Line(unsigned id, int n) {
  return QString::fromStdString(kv::common::GetLine(kv::common::LoadResString(id), n));
}
// Nine significant digits tell any two 32-bit floats apart; a float 0.1 widened to double shows as
// 0.100000001.
QString Number(double v) { return QString::number(v, 'g', 9); }

}  // namespace

CopyMoveDialog::CopyMoveDialog(CopyMoveData& data, QWidget* parent) : QDialog(parent), data_(data) {
  setWindowTitle(Line(1007, data.mode));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QButtonGroup(this);
  // The index k is at once the button id, the line of text 31410 and the slot in kinds_, so the
  // three must stay in the same order.
  for (int k = 0; k < 4; ++k) {
    auto* b = new QRadioButton(Line(31410, k));
    b->setObjectName(QString("kind%1").arg(k));
    group->addButton(b, k);
    layout->addWidget(b);
    kinds_[static_cast<std::size_t>(k)] = b;
    if (k == data.hiddenKind) {
      b->hide();
      b->setEnabled(false);
    }
  }
  description_ = new QLabel;
  description_->setObjectName("description");
  description_->setWordWrap(true);
  layout->addWidget(description_);

  const CoordinateFormat& s = data.settings;
  const int line = (s.polar ? 1 : 0) + (s.coordinateSystem == 1 ? 2 : 0);
  auto coordinate = [&](unsigned id) {
    return QString::fromStdString(
        kv::common::ExpandCoordinateMarkersFor(kv::common::GetLine(kv::common::LoadResString(id), line),
                                               s.coordinateSystem, s.polar, s.lengthUnit));
  };
  const QString length = QString::fromStdString(kv::common::GetLengthUnitName(s.lengthUnit));
  const QString degrees = Text(31415);
  const QString captions[kFieldCount] = {coordinate(32850), coordinate(32851), coordinate(32852), coordinate(32853),
                                         Text(31411), Text(31412), Text(31413), Text(31414)};
  // Indexed by Field like captions, values and names, so a new field needs an entry at the same
  // position in all four. In polar form the second component of a point is an angle, hence
  // degrees.
  const QString units[kFieldCount] = {length, s.polar ? degrees : length, length, s.polar ? degrees : length,
                                      degrees, QString(), degrees, QString()};
  const V2D<double> v = ToDisplayPoint(data.spec.vectorX, data.spec.vectorY, data);
  const V2D<double> c = ToDisplayPoint(data.spec.centreX, data.spec.centreY, data);
  // The one stored angle fills both the rotation and the mirror field.
  const double values[kFieldCount] = {v.x, v.y, c.x, c.y, data.spec.angle, data.spec.factor, data.spec.angle,
                                      static_cast<double>(data.count)};
  const char* names[kFieldCount] = {"vectorX", "vectorY", "centreX", "centreY", "angle", "factor", "mirrorAngle", "count"};
  auto* grid = new QGridLayout;
  for (int f = 0; f < kFieldCount; ++f) {
    captions_[f] = new QLabel(captions[f]);
    edits_[f] = new QLineEdit(Number(values[f]));
    edits_[f]->setObjectName(names[f]);
    units_[f] = new QLabel(units[f]);
    grid->addWidget(captions_[f], f, 0);
    grid->addWidget(edits_[f], f, 1);
    grid->addWidget(units_[f], f, 2);
    // Connected after the initial text is set, because Revalidate uses message_ and ok_, which are
    // created further down.
    connect(edits_[f], &QLineEdit::textChanged, this, [this] { Revalidate(); });
  }
  layout->addLayout(grid);
  message_ = new QLabel;
  message_->setObjectName("message");
  message_->setWordWrap(true);
  layout->addWidget(message_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &CopyMoveDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  int start = data.spec.kind;
  if (start < 0 || start > 3 || start == data.hiddenKind) start = 0;
  kinds_[static_cast<std::size_t>(start)]->setChecked(true);
  // A change of kind toggles two buttons, the old one off and the new one on; only the second
  // updates the fields.
  connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) UpdateKind();
  });
  // The initial setChecked came before the connection, so the first update has to be made by hand.
  UpdateKind();
}

int CopyMoveDialog::kind() const {
  for (int k = 0; k < 4; ++k)
    if (kinds_[static_cast<std::size_t>(k)]->isChecked()) return k;
  return 0;
}

// The meaning of kinds 2 and 3 depends on the mode. Moving, kind 2 takes a centre and a factor and
// kind 3 no field; copying, kind 2 takes no field and kind 3 a centre and a mirror angle.
bool CopyMoveDialog::Visible(Field f, int k) const {
  const bool copy = data_.mode == kCopyMode;
  switch (f) {
    case kVectorX: case kVectorY: return k == 0;
    case kCentreX: case kCentreY: return k == 1 || k == (copy ? 3 : 2);
    case kAngle: return k == 1;
    case kFactor: return !copy && k == 2;
    case kMirrorAngle: return copy && k == 3;
    case kCount: return copy && (k == 0 || k == 1);
    default: return false;
  }
}

void CopyMoveDialog::UpdateKind() {
  const int k = kind();
  description_->setText(Line(32855, k));
  for (int f = 0; f < kFieldCount; ++f) {
    const bool shown = Visible(static_cast<Field>(f), k);
    for (QWidget* w : {static_cast<QWidget*>(captions_[f]), static_cast<QWidget*>(edits_[f]),
                       static_cast<QWidget*>(units_[f])}) {
      w->setVisible(shown);
      w->setEnabled(shown);
    }
  }
  Revalidate();
}

QString CopyMoveDialog::validate() const {
  const int k = kind();
  for (int f = 0; f < kFieldCount; ++f) {
    // Text left in a hidden field must not block OK.
    if (!Visible(static_cast<Field>(f), k)) continue;
    const std::optional<double> v = ParseNumberText(edits_[f]->text());
    if (!v) return Text(30035);
    // The check returns 0 for a good value, otherwise the id of the text to show.
    if (f == kFactor && CheckScaleFactor(*v) != 0) return Text(CheckScaleFactor(*v));
    if (f == kCount && CheckCopyCount(*v) != 0) return Text(CheckCopyCount(*v));
  }
  return {};
}

void CopyMoveDialog::Revalidate() {
  const QString why = validate();
  message_->setText(why);
  ok_->setEnabled(why.isEmpty());
}

void CopyMoveDialog::accept() {
  const QString why = validate();
  if (!why.isEmpty()) {
    message_->setText(why);
    return;
  }
  // Shown fields have parsed by now, so the fallback 0 only reaches hidden ones.
  auto value = [this](Field f) { return ParseNumberText(edits_[f]->text()).value_or(0); };
  CopyMoveEntries e;
  e.kind = kind();
  e.vector[0] = value(kVectorX);
  e.vector[1] = value(kVectorY);
  e.centre[0] = value(kCentreX);
  e.centre[1] = value(kCentreY);
  e.angle = value(kAngle);
  e.mirrorAngle = value(kMirrorAngle);
  // Kinds without a factor or count get the neutral 1, whatever their hidden fields contain.
  e.factor = Visible(kFactor, e.kind) ? value(kFactor) : 1;
  e.count = Visible(kCount, e.kind) ? value(kCount) : 1;
  changes_ = AcceptCopyMove(data_, e);
  QDialog::accept();
}

bool RunCopyMoveDialog(CopyMoveData& data, QWidget* parent) {
  CopyMoveDialog dialog(data, parent);
  return dialog.exec() == QDialog::Accepted && dialog.changes();
}

void RunCopyMoveCommand(View2d& view, std::int32_t mode) {
  CModelDocImpl& doc = view.document();
  CopyMoveData data = StartCopyMove(doc, mode);
  if (!RunCopyMoveDialog(data, &view)) return;
  RunCopyMove(doc, data, view.selectionContext());
}

}  // namespace kv::sketch2d
