/*
 * Fills the properties pane from the rows built for a 2D model and passes the user's edits back to
 * it. FillPane turns the row tree into grid items; ApplyProperty packs an edited item into a
 * PropertyEdit and acts on the outcome. After a change to the model a refresh is posted, which
 * fills the pane again. PaneControllerOf keeps one controller per document, and a controller
 * checks that its document is alive before using it.
 */
#include "model/gui/model_props_pane.h"

#include <QHeaderView>
#include <algorithm>
#include <map>
#include <utility>

#include "common/resource_texts.h"
#include "model/document/model_doc.h"
#include "model/exchange/model_properties.h"

namespace kv::sketch2d {

using namespace ModelSpace;
using kv::ui::CPropertiesPane;
using kv::ui::PropertyGridBuilder;
using kv::ui::PropertyItem;

namespace {

// Builds the list form that MakeChoiceItem is given: "A" and "B" become "A;B".
std::string Join(const std::vector<std::string>& options) {
  std::string out;
  for (const std::string& o : options) out += (out.empty() ? "" : ";") + o;
  return out;
}

// A row takes one of three forms: a group, which recurses into its own rows, a read-only number,
// or a text with choices that is editable as the row says.
void AddRow(PropertyGridBuilder& b, const PropertyRow& row) {
  if (row.group) {
    b.BeginGroupByName(row.name, row.id);
    for (const PropertyRow& r : row.rows) AddRow(b, r);
    b.EndSubGroup();
    return;
  }
  if (row.number) {
    b.SetEditable(false);
    b.AddFloatByName(row.name, row.id, static_cast<float>(row.value));
    return;
  }
  PropertyItem* top = b.Top();
  if (!top) return;
  PropertyItem* item = top->AddSubItem(kv::ui::MakeChoiceItem(row.name, row.id, Join(row.options), -1, row.text));
  item->AllowEdit(row.editable);
  item->Enable(true);
}

}  // namespace

namespace {
ProblemLabelNames& LabelNameSource() {
  // Created on first use, so a source can be registered at any time, even during the start-up of
  // static objects.
  static ProblemLabelNames source;
  return source;
}
}  // namespace

void SetProblemLabelNames(ProblemLabelNames source) { LabelNameSource() = std::move(source); }

void AddProblemLabelNames(const CModelDocImpl& model, int kind, std::vector<std::string>& names) {
  // Without a registered source the names stay as they are.
  if (LabelNameSource()) LabelNameSource()(model, kind, names);
}

PropsController2d::PropsController2d(CModelDocImpl& doc) : doc_(&doc), alive_(doc.LivenessToken()) {}

void PropsController2d::FillPane(CPropertiesPane& pane, std::uint16_t) {
  // Every fill rebuilds every group, also for a refresh of the selection only.
  pane.Grid().RemoveAll();
  // The grid is already cleared at this point, so a pane whose document is gone ends up empty.
  if (!Alive()) return;
  const std::vector<PropertyRow> rows = BuildModelPropertyRows(
      *doc_, doc_->GetSelectionContext(), [this](int kind, std::vector<std::string>& names) { AddProblemLabelNames(*doc_, kind, names); });
  PropertyGridBuilder b(pane);
  for (const PropertyRow& group : rows) {
    b.BeginGroupByName(group.name, group.id);
    for (const PropertyRow& r : group.rows) AddRow(b, r);
    b.EndGroup();
  }
  pane.Grid().SetHeaderTexts(QString::fromStdString(kv::common::LoadResString(31421)),
                             QString::fromStdString(kv::common::LoadResString(31422)));
  pane.Grid().setHeaderHidden(false);
  // The names get their room once; after that the user's own widths stay.
  kv::ui::CKVPropertyGridCtrl& grid = pane.Grid();
  // The mark is kept on the grid and not in this controller, so it also holds when another
  // document's controller fills the same pane.
  if (!grid.property("kvNamesSized").toBool()) {
    grid.setProperty("kvNamesSized", true);
    grid.resizeColumnToContents(0);
    grid.header()->resizeSection(0, std::max(grid.columnWidth(0) + 12, grid.viewport()->width() / 2));
  }
  pane.SetCaption(ModelPropertiesCaption(*doc_));
  // A refused text stays in its row through the refresh that the refused step posted.
  if (kept_.id != 0) {
    if (PropertyItem* group = pane.Grid().FindItemByData(kept_.groupId))
      if (PropertyItem* row = group->FindByData(kept_.id)) row->SetValue(kept_.text);
    // Used for one fill only, so that an old refused text does not come back later.
    kept_ = {};
  }
}

void PropsController2d::ApplyProperty(CPropertiesPane& pane, PropertyItem& property) {
  if (!Alive()) return;
  PropertyEdit edit;
  edit.id = property.Data();
  edit.groupId = property.Parent() ? property.Parent()->Data() : 0;
  edit.newText = property.ValueText();
  edit.options = property.Options();
  // The position is the row's index among its parent's items; it keeps its default when there is
  // no parent.
  if (const PropertyItem* parent = property.Parent())
    for (std::size_t i = 0; i < parent->SubItemCount(); ++i)
      if (parent->SubItem(i) == &property) edit.position = static_cast<int>(i);
  const PropertyEditOutcome out = ApplyModelPropertyEdit(*doc_, doc_->GetSelectionContext(), edit);
  if (out.Refused()) {
    // A refused edit goes back to the old value unless the text is to be kept. If a refill was
    // posted, it will rebuild the rows, so the text is stored for FillPane to put back.
    if (!out.keepText) property.ResetOriginalValue();
    else if (out.refillPosted) kept_ = {edit.id, edit.groupId, edit.newText};
    if (out.messageId != 0) pane.PostMessageBoxText(kv::common::LoadResString(out.messageId));
    return;
  }
  if (out.settingWritten) {
    // The written value becomes the one that a later refusal resets to. No refill is needed here.
    property.SetOriginalValue(property.Value());
    return;
  }
  // The model changed: the rows follow it.
  pane.PostRefresh(true, 0);
}

unsigned PropsController2d::GetHelpId() { return Alive() ? ModelPropertiesHelpId(*doc_) : 0; }

kv::ui::PropertyPaneController* PaneControllerOf(kv::doc::Document* document) {
  static std::map<const void*, std::unique_ptr<PropsController2d>> controllers;
  // Controllers of closed documents are removed before the lookup: a new document may get the
  // address of an old one and would otherwise find its dead controller.
  for (auto it = controllers.begin(); it != controllers.end();) {
    if (it->second->Alive()) {
      ++it;
      continue;
    }
    // The pane is told while the controller still exists; erase destroys it.
    CPropertiesPane::ControllerGone(it->second.get());
    it = controllers.erase(it);
  }
  auto* model = dynamic_cast<CModelDocImpl*>(document);
  if (!model || !model->Is2d()) return nullptr;
  // The map owns the controller. The returned pointer stays valid until a call after the
  // document's end removes the entry.
  std::unique_ptr<PropsController2d>& slot = controllers[model];
  if (!slot) slot = std::make_unique<PropsController2d>(*model);
  return slot.get();
}

}  // namespace kv::sketch2d
