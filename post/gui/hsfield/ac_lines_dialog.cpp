/*
 * Edits a contour in place from typed coordinates. Both public constructors wrap their document in
 * a picker and delegate to the private one, which builds the form and connects the buttons.
 * AddPoint, RemoveLastStep and Reverse work on the caller's contour through a reference, so it
 * must outlive the dialog, and they report changes through onContourChanged. The arc angle is read
 * while it is being typed; a refused text sets angleRefused_, which blocks those three methods
 * until the entry can be read again.
 */
#include "post/gui/hsfield/ac_lines_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/geometry_helpers.h"
#include "common/resource_texts.h"
#include "platform/base/services/prompt.h"
#include "post/acvalues/ac_pick.h"
#include "post/gui/hsfield/settings_dialog_parts.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"

namespace kv::post::gui {

using namespace DavuZaduzEddy;

namespace {
QString Text(int id) { return QString::fromStdString(kv::common::LoadResString(static_cast<unsigned>(id))); }
bool ReadNumber(const QLineEdit* edit, double& v) {
  bool ok = false;
  v = edit->text().trimmed().toDouble(&ok);
  return ok && std::isfinite(v);
}
}  // namespace

// The two %c catch whatever follows the number: "90" converts one item and passes, "90 x" converts
// two and is refused. fmod keeps the sign, so 450 becomes 90 and -450 becomes -90.
bool AcLinesDialog::ParseAngle(const QString& text, double& out) {
  const QByteArray bytes = text.toUtf8();
  double value = 0;
  char c1 = 0, c2 = 0;
  if (std::sscanf(bytes.constData(), "%lf %c %c", &value, &c1, &c2) != 1 || !std::isfinite(value)) return false;
  out = std::fmod(value, 360.0);
  return true;
}

// The picker keeps a reference to the document, so the document must outlive the dialog too.
AcLinesDialog::AcLinesDialog(const ShowDoc& doc, AcContour& contour, double tolerance, double arcAngle, QWidget* parent)
    : AcLinesDialog(
          [&doc](double& x, double& y, double t) { return PickModelObject(doc, x, y, t, t, true); }, doc.PolarCoordinates(),
          doc.LengthUnit(), contour, tolerance, arcAngle, parent) {}

AcLinesDialog::AcLinesDialog(const DavuZaduzStress::ShowDoc& doc, AcContour& contour, double tolerance, double arcAngle,
                             QWidget* parent)
    : AcLinesDialog(
          [&doc](double& x, double& y, double t) {
            // With a closed document x and y stay untouched and the point is used as typed.
            if (!doc.IsOpen()) return PickResult{};
            return PickModelObjectIn(doc.Model(), x, y, t, t, true, [&doc](int block, double px, double py) {
              return doc.Model().LocateInBlock(block, px, py).block == block;
            });
          },
          doc.PolarCoordinates(), doc.LengthUnit(), contour, tolerance, arcAngle, parent) {}

AcLinesDialog::AcLinesDialog(Picker pick, bool polar, int lengthUnit, AcContour& contour, double tolerance, double arcAngle,
                             QWidget* parent)
    : QDialog(parent), pick_(std::move(pick)), contour_(contour), tolerance_(tolerance), angle_(arcAngle), polar_(polar) {
  setObjectName(QStringLiteral("ac-lines-dialog"));
  setWindowTitle(QStringLiteral("Lines"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  first = new QLineEdit, second = new QLineEdit;
  const QString unit = QString::fromStdString(kv::common::GetLine(kv::common::LoadResString(799), lengthUnit));
  form->addRow((polar_ ? QStringLiteral("r (") : QStringLiteral("x (")) + unit + QStringLiteral("):"), first);
  form->addRow(polar_ ? QStringLiteral("Angle (") + Text(810) + QStringLiteral("):") : QStringLiteral("y (") + unit + QStringLiteral("):"),
               second);
  angle = new QComboBox;
  angle->setEditable(true);
  angle->setInsertPolicy(QComboBox::NoInsert);
  for (int k = 0; k < 4; ++k) angle->addItem(Text(32822 + k), 90 * k);
  // The cast drops the fraction, so the item found is compared again with the full angle: 90.5
  // finds the item for 90, fails the comparison and is shown as text.
  const int item = angle->findData(static_cast<int>(angle_));
  if (item >= 0 && angle->itemData(item).toDouble() == angle_) angle->setCurrentIndex(item);
  else angle->setEditText(DialogNumber(angle_) + QStringLiteral("\u00b0"));
  form->addRow(QStringLiteral("Arc angle:"), angle);
  layout->addLayout(form);
  error = new QLabel;
  error->setWordWrap(true);
  layout->addWidget(error);
  auto* buttons = new QHBoxLayout;
  ok = new QPushButton, remove = new QPushButton(QStringLiteral("Remove last")), reverse = new QPushButton(QStringLiteral("Reverse")),
  cancel = new QPushButton(QStringLiteral("Close"));
  // Without auto-default, Enter in an entry field presses none of these buttons.
  for (QPushButton* b : {ok, remove, reverse, cancel}) buttons->addWidget(b), b->setAutoDefault(false);
  layout->addLayout(buttons);

  // Connected only after the initial angle is shown, because a text such as "45°" would not pass
  // ParseAngle.
  QObject::connect(angle, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    if (i >= 0) angle_ = angle->itemData(i).toInt(), angleRefused_ = false, error->clear();
  });
  // A text from the list takes the item's stored angle; other text must parse. On refusal angle_
  // keeps its last good value.
  QObject::connect(angle, &QComboBox::editTextChanged, this, [this](const QString& text) {
    const int i = angle->findText(text);
    if (i >= 0) {
      angle_ = angle->itemData(i).toInt(), angleRefused_ = false;
      return;
    }
    double a = 0;
    angleRefused_ = !ParseAngle(text, a);
    if (!angleRefused_) angle_ = a, error->clear();
  });
  QObject::connect(ok, &QPushButton::clicked, this, [this] { AddPoint(); });
  QObject::connect(remove, &QPushButton::clicked, this, [this] { RemoveLastStep(); });
  QObject::connect(reverse, &QPushButton::clicked, this, [this] { Reverse(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  ShowLastPoint();
  UpdateOkText();
}

// In polar mode an end at (0, 2) is shown as radius 2 and angle 90. The origin gets angle 0
// explicitly, since atan2 can return 180 degrees for a negative zero.
void AcLinesDialog::ShowLastPoint() {
  Vec2 p;
  if (!contour_.Empty() && !contour_.Branches().front().parts.empty()) p = contour_.Branches().front().parts.back().end;
  if (polar_) {
    const double r = std::hypot(p.x, p.y), t = p.x == 0 && p.y == 0 ? 0.0 : std::atan2(p.y, p.x) * 180 / std::numbers::pi;
    first->setText(DialogNumber(r)), second->setText(DialogNumber(t));
  } else {
    first->setText(DialogNumber(p.x)), second->setText(DialogNumber(p.y));
  }
}

void AcLinesDialog::UpdateOkText() {
  ok->setText(QString::fromStdString(kv::common::GetLine(kv::common::LoadResString(35540), contour_.Empty() ? 0 : 1)));
}

// Derives the step code from what is left, so that RemoveLastStep can judge the next removal.
// Several branches or no parts give kNone.
int AcLinesDialog::StepOfLastPart() const {
  if (contour_.BranchCount() != 1 || contour_.Branches().front().parts.empty()) return ContourAction::kNone;
  return contour_.Branches().front().parts.back().Drawn() ? ContourAction::kDrawn : ContourAction::kEdge;
}

// The marker is the zero-length part AddPoint makes from the first point, with equal start and
// end.
bool AcLinesDialog::OnlyMarker() const {
  return contour_.BranchCount() == 1 && contour_.Branches().front().parts.size() == 1 &&
         contour_.Branches().front().parts.front().Length() == 0;
}

bool AcLinesDialog::AddPoint() {
  if (angleRefused_) {
    error->setText(Text(32775));
    return false;
  }
  double a = 0, b = 0;
  if (!ReadNumber(first, a) || !ReadNumber(second, b)) {
    error->setText(Text(32775));
    return false;
  }
  error->clear();
  double x = a, y = b;
  if (polar_) x = a * kv::common::CosDeg(b), y = a * kv::common::SinDeg(b);
  // Snapped to the model object near the point (a vertex gives its position).
  const PickResult pick = pick_(x, y, 0.01 * tolerance_);
  // Built after the pick, which takes x and y by reference and may move them.
  const Vec2 point{x, y};
  if (contour_.Empty()) {
    contour_.AddPart(point, pick, point, pick, angle_ * std::numbers::pi / 180);
  } else {
    // A copy, because removing the marker below destroys the part it comes from.
    AcContourPart last = contour_.Branches().front().parts.back();
    if (last.end.x == point.x && last.end.y == point.y) return true;
    // The marker gives way to the first real part: after (0, 0) and (1, 0) one part between them
    // remains.
    if (OnlyMarker()) contour_.RemoveLastStep();
    contour_.AddPart(last.end, last.endAnchor, point, pick, angle_ * std::numbers::pi / 180);
    contour_.Update(tolerance_);
    contour_.lastAction = ContourAction::kDrawn;
  }
  if (onContourChanged) onContourChanged();
  UpdateOkText();
  // The base class's reject is called directly, because the override would report the angle a
  // second time.
  if (!contour_.Empty() && contour_.Branches().front().closed) {
    if (onClosed) onClosed();
    if (onArcAngle) onArcAngle(angle_);
    QDialog::reject();
  }
  return true;
}

void AcLinesDialog::RemoveLastStep() {
  if (angleRefused_) {
    error->setText(Text(32775));
    return;
  }
  const int a = contour_.lastAction;
  if (a == ContourAction::kDrawn || a == ContourAction::kEdge || a == ContourAction::kClosed) {
    contour_.RemoveLastStep();
    contour_.lastAction = StepOfLastPart();
    if (onContourChanged) onContourChanged();
  }
  ShowLastPoint();
  UpdateOkText();
}

void AcLinesDialog::Reverse() {
  if (angleRefused_) {
    error->setText(Text(32775));
    return;
  }
  contour_.Reverse();
  contour_.lastAction = StepOfLastPart();
  if (onContourChanged) onContourChanged();
  ShowLastPoint();
}

// Escape and the window's close button arrive here as well. With only the marker left, Yes keeps
// the dialog open; another answer removes the marker and closes. A refused angle is not reported.
void AcLinesDialog::reject() {
  if (OnlyMarker()) {
    kv::base::Prompt prompt;
    prompt.text = kv::common::LoadResString(35541);
    prompt.title = "Lines";
    prompt.buttons = kv::base::Buttons::YesNo;
    prompt.icon = kv::base::Icon::Question;
    if (kv::base::AskPrompt(prompt) == kv::base::IDYES) return;
    contour_.RemoveLastStep();
    if (onContourChanged) onContourChanged();
  }
  if (!angleRefused_ && onArcAngle) onArcAngle(angle_);
  QDialog::reject();
}

}  // namespace kv::post::gui
