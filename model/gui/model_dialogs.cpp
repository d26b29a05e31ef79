/*
 * Implements the nodes and grid dialogs and the number parsing they share. Entries are typed in
 * the model's display unit and multiplied by UnitFactor() on the way to the model or the grid; the
 * grid's values are divided by it when shown. Both dialogs parse all the entries they need before
 * changing anything, so a refused entry leaves model and grid as they were.
 */
#include "model/gui/model_dialogs.h"

#include <charconv>
#include <cmath>
#include <optional>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/document/edit_operations.h"
#include "model/edit/insert.h"
#include "model/gui/view2d.h"
#include "platform/base/res/resource_module.h"

namespace kv::sketch2d {

using namespace ModelSpace;

namespace {

// Degrees per radian, 180 / pi; the helpers below divide by it.
constexpr double kDegree = 57.29577951308232;

// Returns exact values at multiples of 90 degrees, where std::cos of a rounded radian value would
// leave a tiny remainder instead of 0. For 450, fmod gives 90 and the result is exactly 0. fmod
// keeps the sign of a, hence the fabs.
double CosDeg(double a) {
  const double r = std::fmod(a, 360.0);
  if (r == 0) return 1;
  if (std::fabs(r) == 180) return -1;
  if (std::fabs(r) == 90 || std::fabs(r) == 270) return 0;
  return std::cos(a / kDegree);
}

// Sine changes sign with the angle, so the signed remainder matters here: -270 gives 1 while 270
// gives -1.
double SinDeg(double a) {
  const double r = std::fmod(a, 360.0);
  if (r == 0 || std::fabs(r) == 180) return 0;
  if (r == 90 || r == -270) return 1;
  if (r == -90 || r == 270) return -1;
  return std::sin(a / kDegree);
}

QString Text(unsigned id) { return QString::fromStdString(kv::base::LoadResString(id)); }

// Nine significant digits: a third is shown as 0.333333333, so reading a shown value back can
// differ slightly from the stored one.
QString Number(double v) { return QString::number(v, 'g', 9); }

}  // namespace

std::optional<double> ParseNumberText(const QString& text) {
  const std::string s = text.trimmed().toStdString();
  if (s.empty()) return std::nullopt;
  double v = 0;
  // from_chars ignores the locale and stops at the first character it cannot use. The whole text
  // must be consumed, so "1,5" and "5 mm" are refused, as is a leading plus sign. "inf" and "nan"
  // do parse, and are turned down by the isfinite test.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

NodesDialog::NodesDialog(View2d& view, QWidget* parent) : QDialog(parent), view_(view) {
  setWindowTitle(Text(35042));
  auto* form = new QFormLayout;
  first_ = new QLineEdit("0");
  second_ = new QLineEdit("0");
  first_->setObjectName("first");
  second_->setObjectName("second");
  const bool polar = view.document().GetModelSettings()->polar;
  form->addRow(Text(polar ? 35045 : 35040), first_);
  form->addRow(Text(polar ? 35046 : 35041), second_);
  message_ = new QLabel;
  message_->setObjectName("message");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close);
  // OK leads to addNode and not to QDialog::accept, which is what keeps the dialog open for the
  // next node.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { addNode(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(message_);
  layout->addWidget(buttons);
}

bool NodesDialog::addNode() {
  const auto a = ParseNumberText(first_->text());
  const auto b = ParseNumberText(second_->text());
  if (!a || !b) {
    // When both entries are bad, the first one gets the focus.
    QLineEdit* bad = !a ? first_ : second_;
    message_->setText(Text(30035));
    bad->setFocus();
    bad->selectAll();
    return false;
  }
  message_->clear();
  CModelDocImpl& doc = view_.document();
  const CoordinateFormat& f = *doc.GetModelSettings();
  double x = *a, y = *b;
  // The comma keeps both assignments under the if. They read *a and *b, not x and y, because x is
  // already overwritten when y is computed. Radius 2 at 90 degrees gives x = 0, y = 2.
  if (f.polar) x = *a * CosDeg(*b), y = *a * SinDeg(*b);
  const double unit = doc.UnitFactor();
  const V2D<float> p{static_cast<float>(x * unit), static_cast<float>(y * unit)};
  // The operation is opened before the insertion and closed after it, so that the change belongs
  // to one undo step. The refusals above return before this point and leave no operation open.
  doc.DoOperation(std::make_unique<AddNodeOperation>(), view_.selectionContext());
  ModelInsertion(doc).FindOrAddNode(p, doc.StoredTolerance(), view_.selectionContext());
  doc.EndOperation();
  return true;
}

GridDialog::GridDialog(View2d& view, QWidget* parent) : QDialog(parent), view_(view) {
  setWindowTitle(Text(35043));
  const SketchGrid& g = view.grid();
  const double unit = view.document().UnitFactor();
  shown_ = new QCheckBox(Text(35047));
  snap_ = new QCheckBox(Text(35048));
  automatic_ = new QCheckBox(Text(31400));
  separate_ = new QCheckBox(Text(31401));
  shown_->setChecked(g.isShown());
  snap_->setChecked(g.snaps());
  automatic_->setChecked(g.automatic());
  // There is no stored flag for separate steps; it is derived from the two steps being different.
  separate_->setChecked(g.stepX() != g.stepY());
  stepX_ = new QLineEdit(Number(g.stepX() / unit));
  stepY_ = new QLineEdit(Number(g.stepY() / unit));
  originX_ = new QLineEdit(Number(g.originX() / unit));
  originY_ = new QLineEdit(Number(g.originY() / unit));
  auto* form = new QFormLayout;
  form->addRow(shown_);
  form->addRow(snap_);
  form->addRow(automatic_);
  form->addRow(separate_);
  form->addRow(Text(31402), stepX_);
  form->addRow(Text(31403), stepY_);
  form->addRow(Text(31404), originX_);
  form->addRow(Text(31405), originY_);
  message_ = new QLabel;
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &GridDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(shown_, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  connect(separate_, &QCheckBox::toggled, this, [this] {
    // Going back to a common step drops the typed Y step in favour of the X step.
    if (!separate_->isChecked()) stepY_->setText(stepX_->text());
    UpdateEnabling();
  });
  // textEdited fires for the user's typing only, not for setText, so Y follows X keystroke by
  // keystroke while the steps are common.
  connect(stepX_, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (!separate_->isChecked()) stepY_->setText(t);
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(message_);
  layout->addWidget(buttons);
  UpdateEnabling();
}

void GridDialog::UpdateEnabling() {
  const bool on = shown_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(snap_), static_cast<QWidget*>(automatic_), static_cast<QWidget*>(separate_),
                     static_cast<QWidget*>(stepX_), static_cast<QWidget*>(originX_), static_cast<QWidget*>(originY_)})
    w->setEnabled(on);
  // The Y step needs both the grid shown and separate steps, so it is kept out of the loop above.
  stepY_->setEnabled(on && separate_->isChecked());
  if (!on) message_->clear();
}

bool GridDialog::applyToGrid() {
  const double unit = view_.document().UnitFactor();
  // The grid's present values are the starting point. With the grid hidden the edits are not
  // parsed, and these values go back unchanged, while the check boxes are still applied.
  double values[4] = {view_.grid().stepX() / unit, view_.grid().stepY() / unit, view_.grid().originX() / unit,
                      view_.grid().originY() / unit};
  if (shown_->isChecked()) {
    // With a common step the X edit also stands in for Y, so a message never points to the
    // disabled Y edit.
    QLineEdit* edits[4] = {stepX_, separate_->isChecked() ? stepY_ : stepX_, originX_, originY_};
    for (int k = 0; k < 4; ++k) {
      const auto v = ParseNumberText(edits[k]->text());
      // Entries 0 and 1 are steps and must be above zero; 2 and 3 are the origin, where zero and
      // negative numbers are fine.
      if (!v || (k < 2 && *v <= 0)) {
        message_->setText(Text(k < 2 ? 30034 : 30035));
        edits[k]->setFocus();
        edits[k]->selectAll();
        return false;
      }
      values[k] = *v;
    }
  }
  message_->clear();
  view_.grid().apply(shown_->isChecked(), snap_->isChecked(), automatic_->isChecked(), values[0] * unit, values[1] * unit,
                     values[2] * unit, values[3] * unit);
  return true;
}

void GridDialog::accept() {
  if (applyToGrid()) QDialog::accept();
}

void RunGridDialog(View2d& view) {
  GridDialog dialog(view, &view);
  dialog.exec();
}

void RunNodesDialog(View2d& view) {
  NodesDialog dialog(view, &view);
  dialog.exec();
}

}  // namespace kv::sketch2d
