/*
 * Builds a page row by row while it is constructed, and attaches the edit controls later, when the
 * dialog starts. Each field helper places a caption and an edit at row_, keeps the control in a
 * list the page owns, and queues a closure that OnInitDialog runs to subclass it. The helper also
 * registers a change handler, which records the edit's own error first and looks at the value only
 * if that passes. Captions draw their ids from a queue, so ids must be queued before the fields
 * that use them.
 */
#include "data/gui/field_page.h"

#include <algorithm>

#include "common/resource_texts.h"
#include "data/items/data_item_rw.h"
#include "platform/gui/qt_text.h"

namespace kv::datagui {

// The queue is used up as fields are added; coordinateCaptions_ keeps the ids so that
// SetCoordinateCaptions can change the texts again later.
void FieldPage::CoordinateCaptions(std::vector<int> ids) {
  coordinateCaptions_.insert(coordinateCaptions_.end(), ids.begin(), ids.end());
  queuedCaptions_.insert(queuedCaptions_.end(), ids.begin(), ids.end());
}

int FieldPage::NextCaption() {
  if (queuedCaptions_.empty()) return 0;
  const int id = queuedCaptions_.front();
  queuedCaptions_.erase(queuedCaptions_.begin());
  return id;
}

void FieldPage::SetCoordinateCaptions(int geometryClass, int polar) {
  for (int id : coordinateCaptions_) SetItemTextFromString(id, (geometryClass == 1 ? 2 : 0) + (polar ? 1 : 0));
}

kv::ui::CEditFloat& FieldPage::FloatField(int id, const QString& caption, float* bound, FloatCheck check) {
  layout_.Static(NextCaption(), caption, row_, 0);
  layout_.Edit(id, row_++, 1);
  auto edit = std::make_unique<kv::ui::CEditFloat>();
  if (bound) edit->value = bound;
  // The closures keep this raw pointer. It stays valid because edits_ owns the object and a
  // growing vector moves only the unique_ptr.
  kv::ui::CEditFloat* e = edit.get();
  edits_.push_back(std::move(edit));
  subclass_.push_back([this, e, id] { e->SubclassDlgItem(id, *this); });
  OnNotify(kv::gui::EN_CHANGE, id, id, [this, e, check](int id) {
    if (!RecordEditError(id, *e)) return;
    // A check returns a message id, with 0 for an accepted value.
    if (check)
      if (unsigned m = check(*e->value)) FailRes(id, m);
  });
  return *e;
}

CEditFormula& FieldPage::FormulaField(int id, const QString& caption, DataItemSingleRW<float>* item, FloatCheck check) {
  layout_.Static(NextCaption(), caption, row_, 0);
  layout_.Edit(id, row_++, 1);
  auto edit = std::make_unique<CEditFormula>(item);
  CEditFormula* e = edit.get();
  formulaIds_.push_back(id);
  edits_.push_back(std::move(edit));
  subclass_.push_back([this, e, id] { e->SubclassDlgItem(id, *this); });
  OnNotify(kv::gui::EN_CHANGE, id, id, [this, e, item, check](int id) {
    if (!RecordEditError(id, *e)) return;
    // Only a plain value is range-checked; a formula is not.
    if (check && item && !item->IsFormula())
      if (unsigned m = check(*e->value)) FailRes(id, m);
  });
  return *e;
}

CEditTemperature& FieldPage::TemperatureField(int id, const QString& caption, DataItemSingleRW<float>* item, int unitId) {
  layout_.Static(NextCaption(), caption, row_, 0);
  layout_.Edit(id, row_, 1);
  // The row advances only here, so caption, edit and unit label share it.
  layout_.Static(unitId, "", row_++, 2);
  auto edit = std::make_unique<CEditTemperature>(item, 0, unitId);
  CEditTemperature* e = edit.get();
  edits_.push_back(std::move(edit));
  subclass_.push_back([this, e, id, unitId] {
    e->SubclassDlgItem(id, *this);
    // Follows the subclassing because SetCompanion fills the label only once the edit is attached.
    e->SetCompanion(unitId, this);
  });
  OnNotify(kv::gui::EN_CHANGE, id, id, [this, e](int id) { RecordEditError(id, *e); });
  return *e;
}

kv::ui::CEditSync& FieldPage::PairField(int first, const QString& caption1, const QString& caption2, float* values,
                                        std::function<unsigned(float, bool)> check, const int* anisotropic) {
  return SyncField(first, {caption1, caption2}, values, std::move(check), anisotropic);
}

kv::ui::CEditSync& FieldPage::SyncField(int first, const std::vector<QString>& captions, float* values,
                                        std::function<unsigned(float, bool)> check, const int* anisotropic,
                                        std::function<void()> after) {
  const int n = static_cast<int>(captions.size());
  for (int k = 0; k < n; ++k) {
    layout_.Static(NextCaption(), captions[static_cast<std::size_t>(k)], row_, 0);
    layout_.Edit(first + k, row_++, 1);
  }
  auto group = std::make_unique<kv::ui::CEditSync>(first, first + n - 1, values);
  kv::ui::CEditSync* g = group.get();
  pairs_.push_back(std::move(group));
  subclass_.push_back([this, g] { g->SubclassAll(*this); });
  OnNotify(kv::gui::EN_CHANGE, first, first + n - 1, [this, g, first, check, anisotropic, after](int id) {
    // The ids of a group must be consecutive: with first = 1500, a change in 1502 reaches
    // edits[2].
    auto& e = *g->edits[static_cast<std::size_t>(id - first)];
    if (!RecordEditError(id, e)) return;
    if (check)
      if (unsigned m = check(*e.value, anisotropic && *anisotropic)) return FailRes(id, m);
    // Reached without a check too, but not after a failed one, so the callback can use the new
    // value.
    if (after) after();
  });
  return *g;
}

QWidget* FieldPage::CheckRow(int id, const QString& text) { return layout_.Check(id, text, row_++, 0, 2); }
QWidget* FieldPage::ButtonRow(int id, const QString& text) { return layout_.Button(id, text, row_++, 1); }
void FieldPage::RadioRow(int first, const QString& a, const QString& b) {
  layout_.Radio(first, a, row_, 0, true);
  layout_.Radio(first + 1, b, row_++, 1);
}
void FieldPage::StaticRow(int id, const QString& text) { layout_.Static(id, text, row_++, 0, 2); }

QString FieldPage::GetToolTipText(int id) const {
  if (std::find(formulaIds_.begin(), formulaIds_.end(), id) != formulaIds_.end())
    return kv::gui::ToQString(kv::common::LoadResString(40050));
  return CLabelPage::GetToolTipText(id);
}

bool FieldPage::OnInitDialog() {
  // A page that overrides OnInitDialog must still call this one, or its edits stay unattached.
  for (auto& f : subclass_) f();
  return CLabelPage::OnInitDialog();
}

}  // namespace kv::datagui
