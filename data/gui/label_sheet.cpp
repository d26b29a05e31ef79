/*
 * Builds the sheets and pages that edit a label and picks the editor for a data kind. PageLayout
 * creates the widgets and tags them with their ids, while CLabelPage works on controls by id,
 * records validation failures and keeps a set of check boxes that stands for one condition number.
 * A click on such a box saves the page and loads it again, so that boxes_, before_ and the
 * controls stay in step. The editor template at the end sends each label type of a kind to its
 * sheet, and InstallDataEditors registers the factory that creates it.
 */
#include "data/gui/label_sheet.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>

#include "common/resource_texts.h"
#include "data/editing/label_edits.h"
#include "platform/gui/qt_text.h"
#include "ui/gui/controls/control_span.h"
#include "ui/gui/controls/edit_controls.h"

namespace kv::datagui {

using kv::gui::ToQString;

// The title joins a resource text chosen by the label's list with the label's name: list 2 reads
// string 1005, or 31382 when three is set. The name may fill all 16 bytes without a terminator,
// hence strnlen here and the zero added at labelName[16].
CDataPropertySheet::CDataPropertySheet(const LabelData& label, bool three)
    : CKVPropertySheet(ToQString(kv::common::LoadResString((three ? 31380u : 1003u) + label.listIndex) + " - " +
                                 std::string(label.name, strnlen(label.name, 16)))),
      threeD(three) {
  std::memcpy(labelName, label.name, 16);
  labelName[16] = 0;
  ShowApplyButton(false);
}

PageLayout::PageLayout(QWidget* root, int templateId) : root_(root) {
  root_->setProperty("kvTemplate", templateId);
  grid_ = new QGridLayout(root_);
}

// Gives the widget to the root, which then owns it, and numbers it by creation order, so the order
// of the Add calls on a page matters. The kvGroup property is set only on a widget that starts a
// group and is absent elsewhere.
QWidget* PageLayout::Add(QWidget* widget, int id, int row, int col, int colSpan, bool groupStart) {
  widget->setParent(root_);
  widget->setProperty("kvId", id);
  widget->setProperty("kvOrder", ++order_);
  if (groupStart) widget->setProperty("kvGroup", true);
  grid_->addWidget(widget, row, col, 1, colSpan);
  grid_->setRowStretch(row + 1, 0);
  return widget;
}

QWidget* PageLayout::Static(int id, const QString& text, int row, int col, int colSpan) {
  return Add(new QLabel(text), id, row, col, colSpan);
}
QWidget* PageLayout::Edit(int id, int row, int col, int colSpan) { return Add(new QLineEdit, id, row, col, colSpan); }
QWidget* PageLayout::Check(int id, const QString& text, int row, int col, int colSpan) {
  return Add(new QCheckBox(text), id, row, col, colSpan);
}
QWidget* PageLayout::Radio(int id, const QString& text, int row, int col, bool groupStart) {
  return Add(new QRadioButton(text), id, row, col, 1, groupStart);
}
QWidget* PageLayout::Button(int id, const QString& text, int row, int col) {
  auto* b = new QPushButton(text);
  // A push button in a dialog is auto-default unless told otherwise, and Enter could then press
  // it.
  b->setAutoDefault(false);
  return Add(b, id, row, col);
}

CLabelPage::CLabelPage(int templateId, QString caption) : CKVPropertyPage(templateId, std::move(caption)) {}

// Only records the failure for later checks of validation; nothing is shown from here.
void CLabelPage::Fail(int id, const std::string& message) {
  validation.failed = 1;
  validation.failingControlId = id;
  validation.message = message;
}

void CLabelPage::FailRes(int id, unsigned messageId) { Fail(id, kv::common::LoadResString(messageId)); }

// The message text stays behind, so it has meaning only while failed is set.
void CLabelPage::ClearFailure() {
  validation.failed = 0;
  validation.failingControlId = -1;
  validation.warned = 0;
}

// A good edit clears whatever failure is recorded, even one of another control, so a caller that
// checks several edits has to stop at the first false.
bool CLabelPage::RecordEditError(int id, kv::ui::CEditFloat& edit) {
  std::string message;
  if (edit.GetError(&message)) {
    Fail(id, message);
    return false;
  }
  ClearFailure();
  return true;
}

// Zero for last means that no end control is given and the span has just its stop mask to go by.
void CLabelPage::EnableSpan(int first, int last, int stopMask, bool on) {
  kv::ui::ControlSpan(GetDlgItem(first), stopMask, last ? GetDlgItem(last) : nullptr).EnableAll(on);
}

void CLabelPage::HideSpan(int first, int last, int stopMask, bool hide) {
  kv::ui::ControlSpan(GetDlgItem(first), stopMask, last ? GetDlgItem(last) : nullptr).HideAll(hide);
}

bool CLabelPage::SpanContains(int first, int last, int stopMask, int id) {
  return kv::ui::ControlSpan(GetDlgItem(first), stopMask, last ? GetDlgItem(last) : nullptr).Contains(id);
}

// For controls whose text is stored under a string id equal to their own id.
void CLabelPage::SetItemTextFromString(int id, int line) { SetItemTextFromString(id, unsigned(id), line); }

void CLabelPage::SetItemTextFromString(int id, unsigned stringId, int line) {
  // The check lets one caller serve pages that lack the control.
  if (GetDlgItem(id)) SetDlgItemText(id, ToQString(kv::common::GetLine(kv::common::LoadResString(stringId), line)));
}

void CLabelPage::EnableControl(int id, bool on) {
  if (auto* c = GetDlgItem(id)) c->Enable(on);
}

// Showing also enables and hiding also disables, so an earlier EnableControl(id, false) is lost
// when the control is shown again.
void CLabelPage::ShowControl(int id, bool on) {
  if (auto* c = GetDlgItem(id)) {
    c->Show(on);
    c->Enable(on);
  }
}

// Conditions count from 1 in the order of ids: with three ids, condition 2 gives the marks 0, 1,
// 0. Zero or a number beyond the list leaves every box clear.
void CLabelPage::SetConditionBoxes(std::vector<int> ids, int condition) {
  boxIds_ = std::move(ids);
  boxes_.assign(boxIds_.size(), 0);
  if (condition >= 1 && condition <= static_cast<int>(boxes_.size())) boxes_[static_cast<std::size_t>(condition - 1)] = 1;
  before_ = boxes_;
}

// Moves the marks between boxes_ and the check boxes and returns the resolved condition when
// saving, or -1 when loading. Boxes that the page does not have are skipped and keep their marks.
int CLabelPage::ExchangeBoxes(kv::gui::DataExchange& dx) {
  for (std::size_t k = 0; k < boxIds_.size(); ++k)
    if (GetDlgItem(boxIds_[k])) kv::gui::DDX_Check(dx, boxIds_[k], boxes_[k]);
  int condition = -1;
  // This has to come before before_ is overwritten, or the marks from before the click would be
  // gone and both arguments equal.
  if (dx.Saving()) condition = kv::data::ResolveExclusiveBoxes(boxes_, before_);
  before_ = boxes_;
  if (!dx.Saving()) EnableBoxSpans();
  return condition;
}

void CLabelPage::EnableBoxSpans() {
  for (std::size_t k = 0; k < boxIds_.size(); ++k)
    if (GetDlgItem(boxIds_[k])) EnableSpan(boxIds_[k], 0, kv::gui::DLGC_BUTTON, boxes_[k] != 0);
}

bool CLabelPage::IsBox(int id) const { return std::find(boxIds_.begin(), boxIds_.end(), id) != boxIds_.end(); }

// The reverse of SetConditionBoxes: the first marked box counts, so 0, 1, 0 gives 2, and no mark
// gives 0.
int CLabelPage::Condition() const {
  for (std::size_t k = 0; k < boxes_.size(); ++k)
    if (boxes_[k]) return static_cast<int>(k) + 1;
  return 0;
}

void CLabelPage::OnBoxClicked(int id) {
  UpdateData(true);
  // After a failed save the page is not reloaded, so what the user entered stays in the controls.
  if (validation.failed) return;
  // Loading again writes the marks back to the boxes; it comes before the focus change because a
  // disabled edit cannot take the focus.
  UpdateData(false);
  const auto it = std::find(boxIds_.begin(), boxIds_.end(), id);
  // A box that ended up clear, or an id outside the set, moves no focus.
  if (it == boxIds_.end() || !boxes_[static_cast<std::size_t>(it - boxIds_.begin())]) return;
  kv::gui::Control* edit = kv::ui::ControlSpan(GetDlgItem(id), kv::gui::DLGC_BUTTON, nullptr).FindNext(kv::gui::DLGC_HASSETSEL);
  if (edit) edit->SetFocusSelectAll();
}

// Focus on a box drops a pending failure if the failing control lies in that box's span, or in any
// case with anyFailure, and the engine is then not told. This lets the user reach the box that
// governs a bad value.
void CLabelPage::OnBoxSetFocus(int id, bool anyFailure) {
  if (validation.failed && (anyFailure || SpanContains(id, 0, kv::gui::DLGC_BUTTON, validation.failingControlId))) {
    ClearFailure();
    return;
  }
  engine.OnButtonSetFocus(id);
}

// Clicks and focus changes of the condition boxes end here; their other codes, and all other
// controls, go on to the base class.
void CLabelPage::OnUnmappedNotify(int id, int code) {
  if (IsBox(id)) {
    if (code == kv::gui::BN_CLICKED) return OnBoxClicked(id);
    if (code == kv::gui::BN_SETFOCUS) return OnBoxSetFocus(id, false);
  }
  CKVPropertyPage::OnUnmappedNotify(id, code);
}

}  // namespace kv::datagui

// ---- editors ------------------------------------------------------------------------------

#include "data/gui/label_page_ids.h"
#include "data/gui/pages.h"
#include "data/kinds/kinds.h"

namespace kv::datagui {

namespace {

/// The editor of one data kind: the sheets of its block, edge and vertex labels.
template <int N>
class DataEditorT final : public ILabelDataEditor {
public:
  explicit DataEditorT(std::shared_ptr<DataLabels> labels) : labels_(std::move(labels)) {}
  // A kind without a sheet of its own falls through to EditOther, whose last argument tells the
  // label type: 0 block, 1 edge, 2 vertex.
  int EditBlockLabel(LabelData& label, const ProblemDescriptor& problem) override {
    if constexpr (N == 0) return EditBlockES(label, problem);
    if constexpr (N == 1) return EditBlockMS(label, problem);
    return EditOther(label, problem, 0);
  }
  // Kinds 0, 5 and 9 share one edge editor and differ in the template id passed to it; the vertex
  // labels follow the same scheme.
  int EditEdgeLabel(LabelData& label, const ProblemDescriptor& problem) override {
    if constexpr (N == 0) return EditEdgeES(label, problem, ids::kEdgeES);
    if constexpr (N == 5) return EditEdgeES(label, problem, ids::kEdgeCF);
    if constexpr (N == 9) return EditEdgeES(label, problem, ids::kEdgeTV);
    if constexpr (N == 1) return EditEdgeMS(label, problem);
    return EditOther(label, problem, 1);
  }
  int EditVertexLabel(LabelData& label, const ProblemDescriptor& problem) override {
    if constexpr (N == 0) return EditVertexES(label, problem, ids::kVertexES);
    if constexpr (N == 5) return EditVertexES(label, problem, ids::kVertexCF);
    if constexpr (N == 9) return EditVertexES(label, problem, ids::kVertexTV);
    if constexpr (N == 1) return EditVertexMS(label, problem);
    return EditOther(label, problem, 2);
  }
  int GetKind() const { return N; }
  std::shared_ptr<DataLabels> GetLabelLibrary() const { return labels_; }

private:
  static int EditOther(LabelData& label, const ProblemDescriptor& problem, int type) {
    return EditOtherKind(N, label, problem, type);
  }
  std::shared_ptr<DataLabels> labels_;
};

}  // namespace

// The kind is a template argument and must be known at compile time, so each one needs its own
// case. Kinds 3 and 7 have none and give null here unless the caller maps them first.
std::unique_ptr<ILabelDataEditor> createDataEditor(int kind, std::shared_ptr<DataLabels> labels) {
  switch (kind) {
    case 0: return std::make_unique<DataEditorT<0>>(std::move(labels));
    case 1: return std::make_unique<DataEditorT<1>>(std::move(labels));
    case 2: return std::make_unique<DataEditorT<2>>(std::move(labels));
    case 4: return std::make_unique<DataEditorT<4>>(std::move(labels));
    case 5: return std::make_unique<DataEditorT<5>>(std::move(labels));
    case 6: return std::make_unique<DataEditorT<6>>(std::move(labels));
    case 8: return std::make_unique<DataEditorT<8>>(std::move(labels));
    case 9: return std::make_unique<DataEditorT<9>>(std::move(labels));
    default: return nullptr;
  }
}

void InstallDataEditors() {
  SetDataEditorFactory([](int kind, std::shared_ptr<DataLabels> labels) {
    // Transient heat transfer and transient magnetics edit the data of their steady kinds.
    if (kind == 3) kind = 2;
    if (kind == 7) kind = 1;
    // Only the number is mapped, the library is passed on as it came: for kind 3 the editor's
    // GetKind answers 2.
    return createDataEditor(kind, std::move(labels));
  });
}

}  // namespace kv::datagui
