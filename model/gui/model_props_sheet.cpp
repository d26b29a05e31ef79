/*
 * The sheet takes one summary and one tree of rows from the document when it is built, and its
 * pages fill their widgets from these. Edits arrive as control notifications and are kept in the
 * page's own fields, so the document stays as it was until ApplyResult collects them. The sheet's
 * activeSpacing_ carries the spacing choice: OnSetActive copies it from the element page shown
 * before, and ApplyResult reads it at the end. A spacing text that does not read leaves its
 * message in the page's errors, which stops OnKillActive while the spacing is switched on.
 */
#include "model/gui/model_props_sheet.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>

#include "common/resource_texts.h"
#include "model/edit/property_changes.h"
#include "model/gui/model_props_pane.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/qt_text.h"

namespace kv::sketch2d {

using namespace ModelSpace;
using namespace sheet;
using kv::gui::ToQString;

namespace {

namespace p = ModelSpace::props;

std::string Str(unsigned id) { return kv::common::LoadResString(id); }

/// A name without the pane's markup: the superscripts of squared and cubed units as such.
QString PlainName(const std::string& name) {
  QString text = ToQString(name);
  text.replace(QStringLiteral("{+2}"), QString::fromUtf8("\u00B2"));
  text.replace(QStringLiteral("{+3}"), QString::fromUtf8("\u00B3"));
  return text;
}

std::string Trimmed(const QString& text) { return text.trimmed().toStdString(); }

/// Templates of the pages: one object, several, and the model's page.
int TemplateOf(int kind, int count) {
  switch (kind) {
    case 0: return count == 1 ? 1007 : 1013;
    case 1: return count == 1 ? 1011 : 1014;
    case 2: return count == 1 ? 1012 : 1015;
    default: return 1019;
  }
}

// A whole number below 1e9 in size prints without decimals, so 12.0 gives "12", unless the row's
// name contains a comma; those rows and fractions go through the number formatter. The bound also
// keeps the cast to long long in range, and infinities and NaN fail the test and reach the
// formatter too. A mesh node count of 0 shows a resource text instead of a digit.
std::string ValueText(const PropertyRow& row) {
  if (!row.number) return row.text;
  if (row.id == p::kMeshNodes && row.value == 0) return Str(30030);
  const double v = row.value;
  if (v == std::floor(v) && std::fabs(v) < 1e9 && row.name.find(',') == std::string::npos)
    return std::to_string(static_cast<long long>(v));
  return kv::common::TrimNumberText(PropertyNumberText(v), 3);
}

/// The read-only rows of a group as name and value lines; sub-groups as a heading over theirs.
void AddInfoRows(QGridLayout& grid, const PropertyRow& group, int indent) {
  for (const PropertyRow& row : group.rows) {
    // The editable rows are the page's own controls; the pane's row that adds a height has no
    // value to show.
    if (row.id == p::kLabel || row.id == p::kSpacing || row.id == p::kSpacingState || row.id == p::kNewHeight) continue;
    // The count is read afresh for each row because the nested call below adds lines of its own; a
    // row after a sub-group then lands under the last of them.
    const int line = grid.rowCount();
    auto* name = new QLabel(PlainName(row.name));
    name->setContentsMargins(12 * indent, 0, 0, 0);
    if (row.group) {
      QFont bold = name->font();
      bold.setBold(true);
      name->setFont(bold);
      // The heading spans both columns, as a group has no value label beside it.
      grid.addWidget(name, line, 0, 1, 2);
      AddInfoRows(grid, row, indent + 1);
      continue;
    }
    auto* value = new QLabel(ToQString(ValueText(row)));
    value->setObjectName(QString("value-%1").arg(row.id));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid.addWidget(name, line, 0);
    grid.addWidget(value, line, 1);
  }
}

void SelectText(QComboBox* combo, const QString& text) {
  // Without an exact match the index is -1, which leaves no item chosen. The text is set after the
  // index because changing the index overwrites the edit field.
  const int at = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  combo->setCurrentIndex(at);
  combo->setEditText(text);
}

}  // namespace

// ---- pages ----------------------------------------------------------------------------------

ModelPropertyPage::ModelPropertyPage(ModelPropsSheet& sheet, int kind, int count, const PropertyRow* info)
    : CKVPropertyPage(TemplateOf(kind, count)), sheet_(sheet), kind_(kind) {
  const unsigned captions[] = {p::kBlocks, p::kEdges, p::kNodes, p::kModel};
  SetCaption(ToQString(Str(captions[kind])));
  kv::gui::DialogBuilder b(this, TemplateOf(kind, count));
  auto* box = new QWidget;
  box->setObjectName("info");
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  if (info) AddInfoRows(*grid, *info, 0);
  b.AddUnaddressed(box);
  // The model page ends here, so its label_, spacing_, off_ and on_ stay null. The other methods
  // test for kind 3 or a null pointer before they touch a control.
  if (kind == 3) return;
  b.AddUnaddressed(new QLabel(ToQString(Str(p::kLabel))));
  label_ = qobject_cast<QComboBox*>(b.AddCombo(kLabelCombo, {}, true));
  label_->lineEdit()->setMaxLength(maLabel::kNameChars);
  const std::string options = Str(p::kSpacingOptions);
  // One resource text holds both captions, the one for off before the semicolon and the one for on
  // after it. Without a semicolon the whole text goes to the off button and the on button stays
  // blank.
  const std::size_t semi = options.find(';');
  b.AddUnaddressed(new QLabel(ToQString(Str(p::kSpacingState))));
  off_ = qobject_cast<QRadioButton*>(b.AddRadio(kSpacingOff, ToQString(options.substr(0, semi)), true));
  on_ = qobject_cast<QRadioButton*>(b.AddRadio(kSpacingOn, ToQString(semi == std::string::npos ? "" : options.substr(semi + 1))));
  b.AddUnaddressed(new QLabel(ToQString(Str(p::kSpacing) + ", " + sheet.Summary().unitName)));
  spacing_ = qobject_cast<QComboBox*>(b.AddCombo(kSpacingCombo, {}, true));
}

bool ModelPropertyPage::OnInitDialog() {
  CKVPropertyPage::OnInitDialog();
  // Marks that the fields below hold the selection's data. ApplyResult skips the label of a page
  // without this mark, whose empty label would otherwise pass for a cleared one.
  filled_ = true;
  if (kind_ == 3) return true;
  const SelectionSummary& s = sheet_.Summary();
  const int labelKind = kind_;  // the pages' kinds are the summary's: 0 blocks, 1 edges, 2 nodes
  for (const std::string& name : s.labels[labelKind]) label_->addItem(ToQString(name));
  if (s.format.levels) {
    // Objects of a model with levels carry their labels on the levels: the combo shows none.
    SelectText(label_, QString());
    label_->setEnabled(false);
  } else {
    initialLabel = label = s.labelText[labelKind];
    SelectText(label_, ToQString(label));
  }
  for (const std::string& t : s.spacings) spacing_->addItem(ToQString(t));
  initialState = state = s.stats.ownSpacingState;
  // The stored spacing is divided by the unit factor to give the length unit shown in the box: 50
  // with a factor of 100 becomes 0.5. The value and its initial copy use the same unit, so the two
  // can be compared.
  value = initialValue = static_cast<double>(s.stats.spacing) / s.unit;
  spacing_->setCurrentIndex(-1);
  spacing_->setEditText(value > 0 ? ToQString(s.spacingText) : QString());
  UpdateSpacingControls(false);
  return true;
}

// Brings the buttons and the spacing box in line with state: 0 is off, 1 is on, and any other
// value leaves both buttons clear and the box disabled. With focus set, switching on also puts the
// cursor in the box with its text selected, ready to be overtyped.
void ModelPropertyPage::UpdateSpacingControls(bool focus) {
  if (!spacing_) return;
  off_->setChecked(state == 0);
  on_->setChecked(state == 1);
  if (state != 0 && state != 1) {
    // No button set: an exclusive group lets both go only while it is not exclusive.
    QButtonGroup* group = off_->group();
    if (group) group->setExclusive(false);
    off_->setAutoExclusive(false), on_->setAutoExclusive(false);
    off_->setChecked(false), on_->setChecked(false);
    off_->setAutoExclusive(true), on_->setAutoExclusive(true);
    if (group) group->setExclusive(true);
  }
  const SelectionSummary& s = sheet_.Summary();
  if (state == 0) {
    // While off, the box shows the summary's text only if the selection was already off when the
    // sheet opened. If the user has just switched it off, the box is emptied, because that text
    // belongs to the earlier state.
    spacing_->setEditText(s.stats.ownSpacingState == 0 ? ToQString(s.spacingText) : QString());
  } else if (state == 1) {
    spacing_->setEditText(value > 0 ? ToQString(PropertyNumberText(value)) : QString());
  }
  spacing_->setEnabled(state == 1);
  if (state == 1 && focus) {
    spacing_->setFocus();
    spacing_->lineEdit()->selectAll();
  }
}

// The value changes only when the text reads, so after a failed parse it still holds the last good
// number. The entry in errors is what tells the two cases apart.
void ModelPropertyPage::ParseSpacing() {
  double v = 0;
  const unsigned message = ParseSpacingText(spacing_->currentText().toStdString(), v);
  if (message != 0) {
    errors[kSpacingCombo] = message;
    return;
  }
  value = v;
  errors.erase(kSpacingCombo);
}

bool ModelPropertyPage::OnControlNotify(int id, int code) {
  if (kind_ == 3) return false;
  using kv::gui::BN_CLICKED;
  if (code == BN_CLICKED && (id == kSpacingOff || id == kSpacingOn)) {
    errors.erase(kSpacingCombo);
    const int now = id == kSpacingOn ? 1 : 0;
    // A click on the button that is already set must not rewrite the box, so the controls are
    // updated only on a real change.
    if (now != state) {
      state = now;
      UpdateSpacingControls(true);
    }
    return true;
  }
  if (id == kLabelCombo && (code == kv::gui::CBN_EDITCHANGE || code == kv::gui::CBN_SELCHANGE)) {
    label = Trimmed(label_->currentText());
    return true;
  }
  if (id == kLabelCombo && code == kv::gui::CBN_KILLFOCUS) {
    // A selection that came with a label cannot be left with an empty one: leaving the box empty
    // picks the first listed name. If the initial label was empty, the text may stay empty.
    if (label.empty() && label_->isEnabled() && !initialLabel.empty()) {
      label_->setCurrentIndex(0);
      label = Trimmed(label_->currentText());
    }
    return true;
  }
  if (id == kSpacingCombo && (code == kv::gui::CBN_EDITCHANGE || code == kv::gui::CBN_SELCHANGE)) {
    ParseSpacing();
    return true;
  }
  if (id == kSpacingCombo && code == kv::gui::CBN_KILLFOCUS) {
    // Typing 0 and leaving the box switches the spacing off.
    if (!errors.count(kSpacingCombo) && state == 1 && value == 0) {
      state = 0;
      UpdateSpacingControls(false);
    }
    return true;
  }
  return false;
}

bool ModelPropertyPage::OnSetActive() {
  if (kind_ != 3) {
    // The spacing choice comes along from the element page shown before.
    if (ModelPropertyPage* before = sheet_.activeSpacing_; before && before != this) {
      state = before->state;
      value = before->value;
      errors.erase(kSpacingCombo);
      // The index goes first because it also replaces the edit text; UpdateSpacingControls then
      // writes the text that belongs to the copied state and value.
      spacing_->setCurrentIndex(before->spacing_->currentIndex());
      UpdateSpacingControls(false);
    }
    sheet_.activeSpacing_ = this;
  }
  return CKVPropertyPage::OnSetActive();
}

bool ModelPropertyPage::OnKillActive() {
  // An unreadable text matters only while the spacing is on, since ApplyResult sends 0 as the
  // value for the other states.
  if (kind_ != 3 && state == 1) {
    if (const auto it = errors.find(kSpacingCombo); it != errors.end()) {
      // The page stays until its spacing reads; the user is told why, the text kept.
      kv::base::Prompt prompt;
      prompt.text = Str(it->second);
      prompt.icon = kv::base::Icon::Warning;
      kv::base::AskPrompt(prompt);
      spacing_->setFocus();
      spacing_->lineEdit()->selectAll();
      return false;
    }
  }
  return CKVPropertyPage::OnKillActive();
}

// ---- sheet ----------------------------------------------------------------------------------

ModelPropsSheet::ModelPropsSheet(CModelDocImpl& doc, const SelectionContext& context, QWidget* parent)
    : CKVPropertySheet(ToQString(Str(1006)), parent), doc_(doc), context_(context) {
  ShowApplyButton(false);
  const ExtraLabelNames problems = [&doc](int kind, std::vector<std::string>& names) { AddProblemLabelNames(doc, kind, names); };
  // The summary has to exist before any page is made, because the page constructor takes the unit
  // name from it. Both calls get the same source of extra labels, so the combos and the rows draw
  // on the same names.
  summary_ = SummariseSelection(doc, context, problems);
  rows_ = BuildModelPropertyRows(doc, context, problems);
  // Finds the selection's group for one kind, whose id depends on whether one or several objects
  // are selected. A null result is allowed: the page then has no information rows.
  auto groupOf = [this](std::uint32_t one, std::uint32_t several) -> const PropertyRow* {
    for (const PropertyRow& top : rows_)
      if (top.id == p::kSelection)
        for (const PropertyRow& g : top.rows)
          if (g.id == one || g.id == several) return &g;
    return nullptr;
  };
  const ModelStatistics& s = summary_.stats;
  // Outside a view no element pages are made. The sheet then has just the model page,
  // activeSpacing_ stays null and ApplyResult changes nothing.
  if (context.isView) {
    const int counts[3] = {s.selectedAreas.count, s.selectedEdges.count, s.selectedNodes.count};
    const std::uint32_t ids[3][2] = {{p::kOneBlock, p::kBlocks}, {p::kOneEdge, p::kEdges}, {p::kOneNode, p::kNodes}};
    for (int kind = 0; kind < 3; ++kind)
      if (counts[kind] > 0) {
        pages_[kind] = std::make_unique<ModelPropertyPage>(*this, kind, counts[kind], groupOf(ids[kind][0], ids[kind][1]));
        AddPage(pages_[kind].get());
      }
  }
  const PropertyRow* model = nullptr;
  for (const PropertyRow& top : rows_)
    if (top.id == p::kModel) model = &top;
  pages_[3] = std::make_unique<ModelPropertyPage>(*this, 3, 1, model);
  AddPage(pages_[3].get());
}

// The pages are owned by pages_, which is destroyed after this body and before the base class.
// Removing them here means the base no longer lists pages that are gone.
ModelPropsSheet::~ModelPropsSheet() {
  for (auto& page : pages_)
    if (page) RemovePage(page.get());
}

ModelPropertyPage* ModelPropsSheet::PageOf(int kind) const {
  return kind >= 0 && kind < 4 ? pages_[kind].get() : nullptr;
}

bool ModelPropsSheet::ApplyResult(int result) {
  bool ran = false;
  if (result == kv::base::IDOK && activeSpacing_) {
    PropertyChanges changes;
    changes.hasSpacing = true;
    const ModelPropertyPage& a = *activeSpacing_;
    // Current and initial values go together so that a change can be recognised. Switching off a
    // spacing of 0.5 gives state 0, initial state 1, value 0 and initial value 0.5.
    changes.spacing = {a.state, a.initialState, a.state == 1 ? a.value : 0, a.initialValue};
    LabelChoice* choices[3] = {&changes.blocks, &changes.edges, &changes.nodes};
    for (int kind = 0; kind < 3; ++kind)
      if (const ModelPropertyPage* page = pages_[kind].get(); page && page->Filled() && page->labelCombo()->isEnabled())
        *choices[kind] = {true, page->initialLabel, page->label};
    ran = ApplyPropertyChanges(doc_, changes, context_);
  }
  doc_.ClearMarks();
  return ran;
}

void ShowModelPropertySheet(CModelDocImpl& doc, const SelectionContext& context, QWidget* parent) {
  ModelPropsSheet sheet(doc, context, parent);
  // The sheet is still alive after DoModal returns, so the fields of its pages can be read here.
  sheet.ApplyResult(sheet.DoModal());
}

}  // namespace kv::sketch2d
