/*
 * Shows a document's labels as a tree of three heads, one per list, and runs the label commands,
 * keys and drags on it. Commands enter at OnCmdMsg; those that depend on the selected node go on
 * to its CLabelTreeItem, which calls back into the view with a name and a list. Changes run inside
 * the document history's Record, then Announce sends them out and OnUpdate replaces the nodes.
 * Nodes hold names, not records, and an announced change can delete them, so names are copied and
 * nodes looked up again. OnInitialUpdate must come first, as OnUpdate does nothing without a root.
 */
#include "data/gui/label_view.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "common/resource_texts.h"
#include "data/documents/data_doc.h"
#include "data/gui/label_clipboard.h"
#include "data/gui/label_sheet.h"
#include "data/kinds/kinds.h"
#include "platform/doc/frame.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/frames.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/resource_images.h"

namespace kv::datagui {

using kv::gui::FromQString;
using kv::gui::ToQString;

namespace {
/// Label nodes keep their label's name beside the text the user may be editing.
constexpr int kLabelNameRole = Qt::UserRole + 5;
// Reads the stored name first, so a node whose text is being edited still answers with the name
// the library knows. Nodes without the role, such as heads and placeholders, answer with their
// text, and a null node gives an empty name.
std::string NodeName(const QTreeWidgetItem* item) {
  if (!item) return {};
  const QVariant name = item->data(0, kLabelNameRole);
  return FromQString(name.isValid() ? name.toString() : item->text(0));
}

// One source serves all views. As a function-local static it is built on first use, so it can be
// installed during start-up in any order; until then it is empty, which UndefinedNames tests
// before calling it.
ModelLabelSource& Source() {
  static ModelLabelSource source;
  return source;
}
}  // namespace

// Installing a source does not refresh open views; its names show at their next update.
void SetModelLabelSource(ModelLabelSource source) { Source() = std::move(source); }

// ---- items --------------------------------------------------------------------------------

// The item objects are shared by all nodes of a list: a command acts on the selected node.
int CLabelTreeItem::BeginLabelEdit() { return role_ == Role::kLabel ? 0 : 1; }

// Returns false, with nothing scheduled, for nodes that are not labels. The node is taken from the
// current item, so a label must be selected before its edit is opened, as AddNewLabel does.
bool CLabelTreeItem::EndLabelEdit(const QString& text) {
  QTreeWidgetItem* node = view_.currentItem();
  if (role_ != Role::kLabel || !node) return false;
  // The node keeps its text; the rename (or its refusal) comes back through the updates, after
  // the edit has ended.
  const std::string old = FromQString(node->data(0, kLabelNameRole).toString());
  node->setText(0, kv::gui::ToQString(old));
  // The timer's function may use neither this item nor the node, since both can be gone when it
  // runs. It holds a guarded view pointer and copies of the names and the list.
  QPointer<CDataTreeView> view(&view_);
  const int list = list_;
  QTimer::singleShot(0, &view_, [view, old, text, list] {
    if (view) view->RenameLabel(old, text, list);
  });
  return true;
}

// Without a library all commands are disabled. With one, a label node allows all of them, an
// undefined label only New and Properties, and a head or placeholder only New.
void CLabelTreeItem::OnUpdateCommand(kv::doc::CmdUI& ui) {
  const bool library = view_.GetLabels() != nullptr;
  if (role_ == Role::kLabel) ui.Enable(library);
  else if (role_ == Role::kUndefined) ui.Enable(library && (ui.Id() == ID_LABEL_NEW || ui.Id() == ID_LABEL_PROPERTIES));
  else ui.Enable(library && ui.Id() == ID_LABEL_NEW);
}

void CLabelTreeItem::OnCommand(unsigned id) {
  QTreeWidgetItem* node = view_.currentItem();
  // The name is copied before any command runs, because the commands below announce their change
  // and that deletes the node.
  const std::string name = NodeName(node);
  if (id == ID_LABEL_NEW) return view_.AddNewLabel(list_);
  // An undefined label is made in this file by its sheet, kept when the sheet is accepted.
  if (role_ == Role::kUndefined && node && id == ID_LABEL_PROPERTIES) {
    view_.EditLabel(name, list_);
    return;
  }
  if (role_ != Role::kLabel || !node) return;
  switch (id) {
    case ID_LABEL_PROPERTIES: view_.EditLabel(name, list_); break;
    // The view's own EditLabel(name, list), which opens the sheet, hides the tree's
    // EditLabel(node), which edits the text in place. The cast selects the latter.
    case ID_LABEL_RENAME: static_cast<kv::ui::CTreeViewEx&>(view_).EditLabel(node); break;
    case ID_LABEL_COPY: view_.CopyLabel(name, list_); break;
    case ID_LABEL_CUT:
      // Copying has to come first: the clipboard data is made from the library's record, which the
      // removal takes away.
      view_.CopyLabel(name, list_);
      view_.RemoveLabel(name, list_);
      break;
    case ID_LABEL_DELETE: view_.RemoveLabel(name, list_); break;
    default: break;
  }
}

// Opens the sheet for label and undefined-label nodes. The result tells only whether the node
// reacts to activation: it is 1 even when the edit changed nothing.
int CLabelTreeItem::Activate() {
  if (role_ == Role::kHead) return 0;
  view_.EditLabel(NodeName(view_.currentItem()), list_);
  return 1;
}

// ---- view ---------------------------------------------------------------------------------

CDataTreeView::CDataTreeView() {
  // Nine objects serve all nodes below the root. The view compares a node's object pointer with
  // these to learn its role and list, so a node must be inserted with the object of its own list.
  for (int k = 0; k < 3; ++k) {
    const auto at = static_cast<std::size_t>(k);
    headItems_[at] = std::make_unique<CLabelTreeItem>(*this, k, CLabelTreeItem::Role::kHead);
    labelItems_[at] = std::make_unique<CLabelTreeItem>(*this, k, CLabelTreeItem::Role::kLabel);
    undefinedItems_[at] = std::make_unique<CLabelTreeItem>(*this, k, CLabelTreeItem::Role::kUndefined);
  }
  rootItem_ = std::make_unique<kv::ui::CTreeViewItem>();
  icons_ = kv::gui::ImageList(kv::gui::LoadBitmap(188).toImage(), 16);
  SetImageList(&icons_);
  // A head shows itself open or closed; the root and the label nodes keep their icons.
  const auto headIcon = [this](QTreeWidgetItem* node) {
    // The heads are null until OnInitialUpdate has run, hence the null test. The root matches no
    // head and so keeps its open icon.
    for (QTreeWidgetItem* head : heads_)
      if (head && head == node) SetIcon(head, node->isExpanded() ? kHeadOpenIcon : kHeadClosedIcon);
  };
  connect(this, &QTreeWidget::itemExpanded, this, headIcon);
  connect(this, &QTreeWidget::itemCollapsed, this, headIcon);
  setHeaderHidden(true);
  setColumnCount(1);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  showMenu = [this](int menuId, const QPoint& at) { ShowNodeMenu(menuId, at); };
  beginDrag = [this](QTreeWidgetItem* node, bool) {
    if (!node) return;
    // DragLabel refuses a node that is not the current one, so the selection has to move first.
    setCurrentItem(node);
    DragLabel(node);
  };
}

CDataTreeView::~CDataTreeView() = default;

// Null when the view has no document or one of another class; callers test for it.
CDataDoc* CDataTreeView::Document() const { return dynamic_cast<CDataDoc*>(GetDocument()); }

// The returned pointer shares ownership, so a caller that keeps it holds the library alive to the
// end of its work, even across a modal sheet or drag.
std::shared_ptr<DataLabels> CDataTreeView::GetLabels() const {
  CDataDoc* doc = Document();
  return doc ? doc->GetLabels() : nullptr;
}

// Kind 1 becomes 7 and kind 2 becomes 3, and both results are marked transient; a library already
// of kind 7 or 3 is marked too. Kind 5, for example, passes through unchanged, and without a
// library kind 0 is used.
ProblemDescriptor CDataTreeView::GetProblemDescriptor() const {
  std::shared_ptr<DataLabels> labels = GetLabels();
  int kind = labels ? labels->Kind() : 0;
  if (kind == 1) kind = 7;
  if (kind == 2) kind = 3;
  ProblemDescriptor d(kind);
  d.transient = kind == 7 || kind == 3;
  return d;
}

kv::doc::Frame* CDataTreeView::GetParentFrame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(w)) return frame;
  return nullptr;
}

// Clearing deletes the old nodes, so the root and head pointers are all assigned anew before
// OnUpdate uses them.
void CDataTreeView::OnInitialUpdate() {
  clear();
  root_ = InsertItemObject(rootItem_.get(), {});
  SetIcon(root_, kHeadOpenIcon);
  // One string resource holds the three captions, a line per list in list order.
  const std::string heads = kv::common::LoadResString(3035);
  for (int k = 0; k < 3; ++k)
    heads_[static_cast<std::size_t>(k)] =
        InsertItemObject(headItems_[static_cast<std::size_t>(k)].get(), ToQString(kv::common::GetLine(heads, k)), root_);
  // An update without a name fills all three lists and sets the root's text.
  OnUpdate(nullptr, 0, {});
  expandAll();
  for (QTreeWidgetItem* head : heads_) SetIcon(head, head->isExpanded() ? kHeadOpenIcon : kHeadClosedIcon);
}

// The text is the document's title followed by string 3000 plus its kind, so kind 2 appends string
// 3002.
void CDataTreeView::SetRootText() {
  CDataDoc* doc = Document();
  if (!root_ || !doc) return;
  root_->setText(0, ToQString(doc->GetTitle() + kv::common::LoadResString(3000u + unsigned(doc->GetKind()))));
}

void CDataTreeView::SetIcon(QTreeWidgetItem* node, int icon) { SetItemImage(node, icon, icon); }

// Both the object and the name must match, so an undefined label of the same name is not found
// here. A list outside 0 to 2 gives null.
QTreeWidgetItem* CDataTreeView::FindLabelNode(const std::string& name, int list) const {
  QTreeWidgetItem* head = list >= 0 && list < 3 ? Head(list) : nullptr;
  if (!head) return nullptr;
  for (int k = 0; k < head->childCount(); ++k) {
    QTreeWidgetItem* child = head->child(k);
    if (ObjectOf(child) == labelItems_[static_cast<std::size_t>(list)].get() && NodeName(child) == name) return child;
  }
  return nullptr;
}

// The name is read up to 16 characters, so one that fills all 16 needs no terminator. The name is
// also stored under its role, which later lookups compare. Sorting moves the node within its head
// but leaves the returned pointer valid.
QTreeWidgetItem* CDataTreeView::InsertLabelNode(const LabelData& record, int list) {
  QTreeWidgetItem* node = InsertItemObject(labelItems_[static_cast<std::size_t>(list)].get(),
                                           ToQString(std::string(record.name, strnlen(record.name, 16))), Head(list));
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  node->setData(0, kLabelNameRole, node->text(0));
  // For list 1 the icon is 5 when the record has items and 7 when it has none.
  SetIcon(node, LabelIcon(list, !record.items.empty()));
  // Labels without data show in grey.
  if (record.items.empty()) node->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
  Head(list)->sortChildren(0, Qt::AscendingOrder);
  return node;
}

// Unlike a label node, this one is not made editable: the library has no record to rename until
// the sheet creates it.
QTreeWidgetItem* CDataTreeView::InsertUndefinedNode(const std::string& name, int list) {
  QTreeWidgetItem* node = InsertItemObject(undefinedItems_[static_cast<std::size_t>(list)].get(), ToQString(name), Head(list));
  node->setData(0, kLabelNameRole, node->text(0));
  SetIcon(node, UndefinedLabelIcon(list));
  node->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
  Head(list)->sortChildren(0, Qt::AscendingOrder);
  return node;
}

QTreeWidgetItem* CDataTreeView::FindUndefinedNode(const std::string& name, int list) const {
  QTreeWidgetItem* head = list >= 0 && list < 3 ? Head(list) : nullptr;
  for (int k = 0; head && k < head->childCount(); ++k)
    if (ObjectOf(head->child(k)) == undefinedItems_[static_cast<std::size_t>(list)].get() && NodeName(head->child(k)) == name)
      return head->child(k);
  return nullptr;
}

std::vector<std::string> CDataTreeView::UndefinedNames(int list) const {
  std::shared_ptr<DataLabels> labels = GetLabels();
  if (!labels || !Source()) return {};
  return Source()(*labels, list);
}

// A placeholder carries the head's own object, which is how it is told from labels here. Undefined
// labels count as labels, so a list showing only those has no placeholder. Call this after nodes
// were added or removed, and only with a list from 0 to 2, as the head is used unchecked.
void CDataTreeView::UpdatePlaceholder(int list) {
  QTreeWidgetItem* head = Head(list);
  QTreeWidgetItem* placeholder = nullptr;
  int labels = 0;
  for (int k = 0; k < head->childCount(); ++k) {
    if (ObjectOf(head->child(k)) == headItems_[static_cast<std::size_t>(list)].get()) placeholder = head->child(k);
    else ++labels;
  }
  if (labels > 0 && placeholder) delete placeholder;
  if (labels == 0 && !placeholder)
    SetIcon(InsertItemObject(headItems_[static_cast<std::size_t>(list)].get(), ToQString(kv::common::LoadResString(3036)), head),
            LabelIcon(list, true));
}

void CDataTreeView::Rebuild(int list) {
  DeleteChildren(Head(list));
  if (std::shared_ptr<DataLabels> labels = GetLabels()) {
    for (const LabelData& record : labels->GetList(list).Labels()) InsertLabelNode(record, list);
    // A name the source reports may be defined in this library by now; it already has a label node
    // and must not appear twice.
    for (const std::string& name : UndefinedNames(list))
      if (!labels->FindLabel(name.c_str(), list)) InsertUndefinedNode(name, list);
  }
  UpdatePlaceholder(list);
}

// Takes two forms. With a name, the hint is the list and only that label's nodes are replaced; a
// hint outside 0 to 2 is ignored. Without a name, or without a library, the hint has no meaning
// and all three lists are rebuilt.
void CDataTreeView::OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject& object) {
  if (!root_) return;
  SetRootText();
  const char* name = object.As<const char>();
  std::shared_ptr<DataLabels> labels = GetLabels();
  if (name && labels) {
    if (hint < 0 || hint > 2) return;
    const int list = static_cast<int>(hint);
    QTreeWidgetItem* node = FindLabelNode(name, list);
    LabelData* record = labels->FindLabel(name, list);
    // The undefined node goes in either case: the label may now be defined, and if it is not, the
    // node is inserted again below when still needed. Deleting null does nothing.
    delete FindUndefinedNode(name, list);
    if (!record) {
      delete node;
      // A name the file no longer defines stays shown while a model uses it.
      const std::vector<std::string> used = UndefinedNames(list);
      if (std::find(used.begin(), used.end(), std::string(name)) != used.end()) InsertUndefinedNode(name, list);
    } else {
      // The node is replaced rather than altered, so its icon, grey text and place in the order
      // all follow the record as it is now. The new node becomes the selection.
      delete node;
      setCurrentItem(InsertLabelNode(*record, list));
    }
    UpdatePlaceholder(list);
    return;
  }
  for (int k = 0; k < 3; ++k) Rebuild(k);
}

void CDataTreeView::Announce(int list, const std::string& name) {
  std::shared_ptr<DataLabels> labels = GetLabels();
  if (!labels) return;
  // An empty name is sent as no name, which makes the views rebuild all lists. The text points
  // into the caller's string and is valid only during these calls.
  const char* text = name.empty() ? nullptr : name.c_str();
  labels->UpdateAllViews(nullptr, list, text);
  // An untitled document is not among the documents of a library's path: it hears it here.
  if (CDataDoc* doc = Document(); doc && doc->GetPathName().empty())
    doc->UpdateAllViews(nullptr, list, kv::doc::HintObject::Of(text));
}

void CDataTreeView::AddNewLabel(int list) {
  std::shared_ptr<DataLabels> labels = GetLabels();
  CDataDoc* doc = Document();
  if (!labels || !doc) return;
  std::string name;
  // The name is copied out at once, since the record belongs to the library. Creating the label
  // and the renaming that may follow from the in-place edit are two separate changes in the
  // history.
  doc->History().Record(*labels, [&] { name = std::string(labels->NewLabel(list).name); });
  Announce(list, name);
  // The node exists only because Announce has just brought this view up to date. It is made
  // current because the end of the edit reads the current item.
  if (QTreeWidgetItem* node = FindLabelNode(name, list)) {
    setCurrentItem(node);
    kv::ui::CTreeViewEx::EditLabel(node);
  }
}

bool CDataTreeView::EditLabel(const std::string& name, int list) {
  std::shared_ptr<DataLabels> labels = GetLabels();
  CDataDoc* doc = Document();
  if (!labels || !doc) return false;
  bool refresh = false;
  doc->History().Record(*labels, [&] { refresh = labels->EditLabel(name.c_str(), list, GetProblemDescriptor()); });
  // When the library reports nothing to refresh, for instance, the nodes are left as they are.
  if (refresh) Announce(list, name);
  return refresh;
}

bool CDataTreeView::RenameLabel(const std::string& oldName, const QString& edited, int list) {
  std::shared_ptr<DataLabels> labels = GetLabels();
  CDataDoc* doc = Document();
  if (!labels || !doc) return false;
  std::string name = FromQString(edited.trimmed());
  // Trimming comes before the cut, so outer blanks do not use up the 16 bytes: a 17-letter name
  // loses its last letter. The comparison with the old name follows both steps, so an edit that
  // differs only in what they drop changes nothing.
  if (name.size() > 16) name.resize(16);
  if (name.empty() || name == oldName) return false;
  bool renamed = false;
  try {
    doc->History().Record(*labels, [&] {
      labels->RenameLabel(oldName.c_str(), name.c_str(), list);
      // Reached only if the library accepted the name. A taken name throws past it and is answered
      // with false, and the old text, already back in the node, stays.
      renamed = true;
    });
  } catch (const LabelNameTaken&) {
    return false;
  }
  if (!renamed) return false;
  // The old name goes first: its record is gone, so its node is removed, or shown as undefined
  // while a model uses it. The new name then adds its node, which ends up selected.
  Announce(list, oldName);
  Announce(list, name);
  return true;
}

void CDataTreeView::RemoveLabel(const std::string& name, int list) {
  std::shared_ptr<DataLabels> labels = GetLabels();
  CDataDoc* doc = Document();
  if (!labels || !doc) return;
  doc->History().Record(*labels, [&] { labels->RemoveLabel(name.c_str(), list); });
  // The lookup in OnUpdate now fails for this name, which is what removes the node.
  Announce(list, name);
}

void CDataTreeView::CopyLabel(const std::string& name, int list) {
  std::shared_ptr<DataLabels> labels = GetLabels();
  if (!labels) return;
  // The clipboard takes ownership of the data. When no data can be made, its present content
  // stays.
  if (std::unique_ptr<QMimeData> data = LabelMimeData(*labels, name, list)) QApplication::clipboard()->setMimeData(data.release());
}

bool CDataTreeView::PasteLabel() {
  std::shared_ptr<DataLabels> labels = GetLabels();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  // The format is tested before anything is recorded, so a clipboard without a label leaves the
  // history alone.
  if (!labels || !OffersLabel(*labels, data)) return false;
  return PasteMimeData(*data);
}

// Shared by paste and drop. The list comes from the payload's record, not from the selected or
// pointed-at node, so an edge label lands among the edges wherever it is dropped. Reading the
// payload may throw, which DropLabel turns into a refusal.
bool CDataTreeView::PasteMimeData(const QMimeData& data) {
  std::shared_ptr<DataLabels> labels = GetLabels();
  CDataDoc* doc = Document();
  if (!labels || !doc) return false;
  std::string name;
  int list = 0;
  doc->History().Record(*labels, [&] {
    LabelData& record = PasteLabelData(*labels, data);
    name = record.name;
    list = static_cast<int>(record.listIndex);
  });
  Announce(list, name);
  return true;
}

void CDataTreeView::DragLabel(QTreeWidgetItem* node) {
  std::shared_ptr<DataLabels> labels = GetLabels();
  // Name and list are copies because the drag runs its own event loop, in which the tree may be
  // rebuilt. For a head or an undefined label the list is -1 and no drag starts.
  const auto [name, list] = SelectedLabel();
  if (!labels || list < 0 || node != currentItem()) return;
  std::unique_ptr<QMimeData> data = LabelMimeData(*labels, name, list);
  if (!data) return;
  // No view takes the drop back into this same library.
  labels->dragging = true;
  auto* drag = new QDrag(this);
  drag->setMimeData(data.release());
  // Returns when the drag is over, with the action the target accepted. The flag must stay set
  // until then, and since it sits in the library, other views of the same library refuse the drop
  // too.
  const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  labels->dragging = false;
  // Only a completed move removes the label here; a copy, a refusal or a cancelled drag keeps it.
  if (done == Qt::MoveAction) RemoveLabel(name, list);
}

bool CDataTreeView::CanDrop(const QMimeData* data) const {
  std::shared_ptr<DataLabels> labels = GetLabels();
  return labels && !labels->dragging && OffersLabel(*labels, data);
}

bool CDataTreeView::DropLabel(const QMimeData* data) {
  if (!CanDrop(data)) return false;
  try {
    return PasteMimeData(*data);
  } catch (const std::exception&) {
    return false;  // a payload that cannot be read makes the drop fail; the source keeps its label
  }
}

void CDataTreeView::dragEnterEvent(QDragEnterEvent* event) {
  // The button is noted on entry because it has already been released by the time of the drop.
  rightDrag_ = (event->mouseButtons() & Qt::RightButton) != 0;
  if (!CanDrop(event->mimeData())) return event->ignore();
  event->setDropAction(LabelDropEffect(event->keyboardModifiers()));
  event->accept();
}

void CDataTreeView::dragMoveEvent(QDragMoveEvent* event) {
  // Scrolling comes before the tests, so it also works while the pointer is at a place that
  // refuses the drop.
  AutoScrollAt(event->pos());
  if (!CanDrop(event->mimeData()) || !itemAt(event->pos())) return event->ignore();
  event->setDropAction(LabelDropEffect(event->keyboardModifiers()));
  event->accept();
}

void CDataTreeView::dropEvent(QDropEvent* event) {
  if (!itemAt(event->pos()) || !CanDrop(event->mimeData())) return event->ignore();
  const Qt::DropAction proposed = LabelDropEffect(event->keyboardModifiers());
  // A right-button drag lets the user choose the effect in a menu, starting from the one the
  // modifier keys propose; a left-button drag takes the proposal directly.
  const Qt::DropAction effect = rightDrag_ ? ChooseDropEffect(proposed, viewport()->mapToGlobal(event->pos())) : proposed;
  rightDrag_ = false;
  // The label is added before the action is reported. If that fails the event is ignored, so a
  // source that was asked to move does not delete its label.
  if (effect == Qt::IgnoreAction || !DropLabel(event->mimeData())) return event->ignore();
  event->setDropAction(effect);
  event->accept();
}

void CDataTreeView::ShowNodeMenu(int menuId, const QPoint& globalPos) {
  kv::gui::PopupMenu menu(static_cast<unsigned>(menuId), this, "Label");
  menu.Track(globalPos);
}

void CDataTreeView::mousePressEvent(QMouseEvent* event) {
  // The gesture is told whether a node lies under the pointer. A press it takes does not reach the
  // tree's own handling.
  if (gesture_.Press(*event, itemAt(event->pos()) != nullptr)) return event->accept();
  kv::ui::CTreeViewEx::mousePressEvent(event);
}

void CDataTreeView::mouseMoveEvent(QMouseEvent* event) {
  // Once the gesture reports a drag the move is used up here, even when the pressed node is not a
  // label and nothing is dragged.
  if (gesture_.Move(*event)) {
    // The label's own drag, and no other: the tree's item drag would follow it otherwise. The
    // node is found again, as the tree may have been rebuilt since the press.
    QTreeWidgetItem* node = itemAt(gesture_.PressPoint());
    for (const auto& item : labelItems_)
      if (ObjectOf(node) == item.get()) {
        setCurrentItem(node);
        DragLabel(node);
      }
    return;
  }
  kv::ui::CTreeViewEx::mouseMoveEvent(event);
}

void CDataTreeView::mouseReleaseEvent(QMouseEvent* event) {
  if (gesture_.Release(*event)) {
    // The node is the one under the press, not the release, so a small slip of the mouse does not
    // change whose menu opens.
    RightClickAt(itemAt(gesture_.PressPoint()), event->globalPos());
    return event->accept();
  }
  kv::ui::CTreeViewEx::mouseReleaseEvent(event);
}

const std::vector<CDataTreeView::ViewKey>& CDataTreeView::Keys() {
  static const std::vector<ViewKey> keys = {
      {Qt::Key_Insert, Qt::NoModifier, ID_NEW_LABEL_HERE},   {Qt::Key_F2, Qt::NoModifier, ID_LABEL_RENAME},
      {Qt::Key_Delete, Qt::NoModifier, ID_LABEL_DELETE},     {Qt::Key_X, Qt::ControlModifier, ID_LABEL_CUT},
      {Qt::Key_V, Qt::ControlModifier, ID_LABEL_PASTE},      {Qt::Key_Z, Qt::ControlModifier, ID_LABEL_UNDO},
      {Qt::Key_Y, Qt::ControlModifier, ID_LABEL_REDO}};
  return keys;
}

void CDataTreeView::keyPressEvent(QKeyEvent* event) {
  // During an in-place edit, keys such as Del and Ctrl+Z belong to the text and must not act on
  // labels.
  if (GetEditControl()) return kv::ui::CTreeViewEx::keyPressEvent(event);
  unsigned id = 0;
  // The keypad flag is dropped so that Ins and Del on the keypad match too. The other modifiers
  // must match exactly: Ctrl+Shift+X is not Cut.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  for (const ViewKey& k : Keys())
    if (k.key == event->key() && k.modifiers == mods) id = k.id;
  if (id == 0) return kv::ui::CTreeViewEx::keyPressEvent(event);
  // As a menu would: only an enabled command runs.
  kv::doc::CmdUI ui(id, false);
  OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
  // A command whose handler never set a state counts as enabled. The key is accepted even when its
  // command is disabled, so it does not travel on to a parent widget.
  if (!ui.EnableWasSet() || ui.Enabled()) OnCommand(id, 1);
  event->accept();
}

bool CDataTreeView::Undo() {
  std::shared_ptr<DataLabels> labels = GetLabels();
  CDataDoc* doc = Document();
  if (!labels || !doc || !doc->History().Undo(*labels)) return false;
  // The empty name makes views rebuild all three lists, since the undone change may lie in any of
  // them; the 0 selects nothing. Redo does the same.
  Announce(0, {});
  return true;
}

bool CDataTreeView::Redo() {
  std::shared_ptr<DataLabels> labels = GetLabels();
  CDataDoc* doc = Document();
  if (!labels || !doc || !doc->History().Redo(*labels)) return false;
  Announce(0, {});
  return true;
}

// Heads, placeholders, undefined labels, the root and an empty selection all give list -1.
std::pair<std::string, int> CDataTreeView::SelectedLabel() const {
  QTreeWidgetItem* node = currentItem();
  for (int k = 0; k < 3; ++k)
    if (node && ObjectOf(node) == labelItems_[static_cast<std::size_t>(k)].get()) return {NodeName(node), k};
  return {{}, -1};
}

// The same switch answers three questions: an update code sets the state in ui, a query asks only
// whether the command is handled, and a command code carries it out. A new case must keep them
// apart, or asking for a state would run the command.
bool CDataTreeView::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  const bool update = code == kv::doc::kUpdateCode;
  const bool query = code == kv::doc::kHandlerQueryCode;
  if (code != kv::doc::kCommandCode && !update && !query) return kv::doc::View::OnCmdMsg(id, code, ui, extra);
  // Add-in commands run for a label view (kind 1); they have no update handler.
  if (id >= 15000 && id <= 19000) {
    if (update) return false;
    if (!query) kv::gui::RunAddinCommand(id, 1);
    return true;
  }
  CDataDoc* doc = Document();
  switch (id) {
    case ID_NEW_BLOCK_LABEL:
    case ID_NEW_EDGE_LABEL:
    case ID_NEW_VERTEX_LABEL:
      if (update && ui) ui->Enable(GetLabels() != nullptr);
      // The list is the distance from the first id, for example 32787 - 32785 = 2 for vertices, so
      // the three ids must stay consecutive and in list order.
      if (!update && !query) AddNewLabel(int(id - ID_NEW_BLOCK_LABEL));
      return true;
    case ID_NEW_LABEL_HERE: {
      kv::ui::CTreeViewItem* object = GetSelectedItemData();
      // The list is that of the selected node, be it head, placeholder, label or undefined label;
      // with no selection it is -1 and the command is disabled.
      const int list = object ? object->GetKind() : -1;
      if (update && ui) ui->Enable(list >= 0 && GetLabels() != nullptr);
      if (!update && !query && list >= 0) AddNewLabel(list);
      return true;
    }
    case ID_LABEL_PASTE:
      if (update && ui) {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ui->Enable(GetLabels() && OffersLabel(*GetLabels(), data));
      }
      if (!update && !query) PasteLabel();
      return true;
    case ID_LABEL_UNDO:
      if (update && ui) ui->Enable(doc && doc->History().CanUndo());
      if (!update && !query) Undo();
      return true;
    case ID_LABEL_REDO:
      if (update && ui) ui->Enable(doc && doc->History().CanRedo());
      if (!update && !query) Redo();
      return true;
    case ID_LABEL_NEW:
    case ID_LABEL_PROPERTIES:
    case ID_LABEL_RENAME:
    case ID_LABEL_COPY:
    case ID_LABEL_CUT:
    case ID_LABEL_DELETE:
      // These commands need a selected node: its object decides by role which are enabled and what
      // they do.
      if (query) return GetSelectedItemData() != nullptr;
      if (update && ui) {
        RouteUpdate(*ui);
        return true;
      }
      return RouteCommand(id);
    default: return kv::doc::View::OnCmdMsg(id, code, ui, extra);
  }
}

void RegisterDataViews() { kv::doc::RuntimeClass::Register<CDataTreeView>("CDataTreeView"); }

}  // namespace kv::datagui
