#pragma once
// The data tree view, the only view of a data document: the document's labels under a head per
// list (blocks, edges, vertices), with the commands that create, edit, rename, copy, cut,
// paste and delete labels, and undo and redo of those changes through the document.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/gui/label_clipboard.h"
#include "platform/doc/view.h"
#include "platform/gui/tree_ctrl.h"
#include "ui/gui/trees/tree_view_ex.h"

class CDataDoc;
class DataLabels;
struct LabelData;
struct ProblemDescriptor;

namespace kv::datagui {

// Commands of the label view.
inline constexpr unsigned ID_NEW_BLOCK_LABEL = 32785, ID_NEW_EDGE_LABEL = 32786, ID_NEW_VERTEX_LABEL = 32787;
inline constexpr unsigned ID_NEW_LABEL_HERE = 32800, ID_LABEL_NEW = 33101, ID_LABEL_PROPERTIES = 33102,
                          ID_LABEL_RENAME = 33103;
/// The context menu of head, placeholder and label nodes.
inline constexpr unsigned kLabelMenu = 201;
inline constexpr unsigned ID_LABEL_DELETE = 57632, ID_LABEL_COPY = 57634, ID_LABEL_CUT = 57635, ID_LABEL_PASTE = 57637,
                          ID_LABEL_UNDO = 57643, ID_LABEL_REDO = 57644;

/// Node icons (the images of bitmap 188): heads closed and open (the root shows it open), then
/// per list a a label with data at 2 + 3a, an undefined label at 3 + 3a, a label without data at
/// 4 + 3a; a list's placeholder shows its label-with-data icon.
inline constexpr int kHeadClosedIcon = 0, kHeadOpenIcon = 1;
constexpr int LabelIcon(int list, bool holdsData) { return 2 + 3 * list + (holdsData ? 0 : 2); }
constexpr int UndefinedLabelIcon(int list) { return 3 + 3 * list; }

class CDataTreeView;

/// The names of a list that the models of the problems using a library use and that no label
/// file of those problems defines (the problems know; the data layer does not).
using ModelLabelSource = std::function<std::vector<std::string>(const DataLabels& labels, int list)>;
/// Installs the source; the data windows show its names as undefined labels.
void SetModelLabelSource(ModelLabelSource source);

/// The object of a head node (and of its placeholder), of a label node or of an undefined-label
/// node (a name a model uses that no label file defines) of one list.
class CLabelTreeItem : public kv::ui::CTreeViewItem {
public:
  enum class Role { kHead, kLabel, kUndefined };
  CLabelTreeItem(CDataTreeView& view, int list, Role role) : view_(view), list_(list), role_(role) { menuId = 201; }
  int GetKind() override { return list_; }
  int BeginLabelEdit() override;
  bool EndLabelEdit(const QString& text) override;
  void OnUpdateCommand(kv::doc::CmdUI& ui) override;
  void OnCommand(unsigned id) override;
  int Activate() override;

private:
  CDataTreeView& view_;
  int list_;
  Role role_;
};

class CDataTreeView : public kv::ui::CTreeViewEx, public kv::doc::View {
public:
  CDataTreeView();
  ~CDataTreeView() override;
  void OnInitialUpdate() override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  kv::doc::Frame* GetParentFrame() const override;
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;

  CDataDoc* Document() const;
  std::shared_ptr<DataLabels> GetLabels() const;
  /// The context of label edits: the default descriptor of the data kind, with kinds 1 and 2
  /// given as their transient kinds.
  ProblemDescriptor GetProblemDescriptor() const;

  // Label commands (each a change the document's history can undo).
  void AddNewLabel(int list);
  bool EditLabel(const std::string& name, int list);
  bool RenameLabel(const std::string& oldName, const QString& edited, int list);
  void RemoveLabel(const std::string& name, int list);
  void CopyLabel(const std::string& name, int list);
  bool PasteLabel();
  bool Undo();
  bool Redo();

  /// Drags a label out of the view (copy, or move which removes it here).
  void DragLabel(QTreeWidgetItem* node);
  /// Whether a drop of this data is possible here: the library's label format, not from this
  /// library's own running drag.
  bool CanDrop(const QMimeData* data) const;
  /// Appends the dropped label (to the list its payload names); false when nothing was added.
  bool DropLabel(const QMimeData* data);

  /// The node of a label, the head of a list, the placeholder of a list (null when absent).
  QTreeWidgetItem* FindLabelNode(const std::string& name, int list) const;
  QTreeWidgetItem* Head(int list) const { return heads_[static_cast<std::size_t>(list)]; }
  QTreeWidgetItem* Root() const { return root_; }
  /// The node of a name that a model uses and no label file defines (null when absent).
  QTreeWidgetItem* FindUndefinedLabelNode(const std::string& name, int list) const { return FindUndefinedNode(name, list); }
  /// The selected label's name and list (list -1 when no label node is selected).
  std::pair<std::string, int> SelectedLabel() const;

  /// The context menu of a node (menu 201; none for the root): its commands come back through
  /// the view, so they are enabled and carried out as from the keys.
  void ShowNodeMenu(int menuId, const QPoint& globalPos);

  /// The view's own keys: Ins new label, F2 rename, Del delete, Ctrl+X and Ctrl+V cut and
  /// paste, Ctrl+Z and Ctrl+Y undo and redo (Ctrl+C comes from the main window's keys).
  struct ViewKey {
    int key;
    Qt::KeyboardModifiers modifiers;
    unsigned id;
  };
  static const std::vector<ViewKey>& Keys();

protected:
  /// The keys of Keys(), each run as its menu item would be: only when enabled.
  void keyPressEvent(QKeyEvent* event) override;
  /// A label is dragged with either button; the right button's menu comes at its release when
  /// no drag started, so a right-button drag can end in the drop menu.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  bool PasteMimeData(const QMimeData& data);
  void Rebuild(int list);
  void UpdatePlaceholder(int list);
  QTreeWidgetItem* InsertLabelNode(const LabelData& record, int list);
  QTreeWidgetItem* InsertUndefinedNode(const std::string& name, int list);
  QTreeWidgetItem* FindUndefinedNode(const std::string& name, int list) const;
  /// The source's names of a list (none without a source or a library).
  std::vector<std::string> UndefinedNames(int list) const;
  void SetRootText();
  void SetIcon(QTreeWidgetItem* node, int icon);
  void Announce(int list, const std::string& name);

  QTreeWidgetItem* root_ = nullptr;
  std::array<QTreeWidgetItem*, 3> heads_{};
  std::array<std::unique_ptr<CLabelTreeItem>, 3> headItems_, labelItems_, undefinedItems_;
  std::unique_ptr<kv::ui::CTreeViewItem> rootItem_;
  kv::gui::ImageList icons_;
  /// The drag over the view was started with the right button.
  bool rightDrag_ = false;
  LabelDragGesture gesture_;
};

/// Registers the data tree view under the view class name of the data templates.
void RegisterDataViews();

}  // namespace kv::datagui
