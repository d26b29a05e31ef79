#pragma once
// The problem tree view: the problem, its files (missing ones marked), their labels, its links
// by type and its results. Enter or a double click opens a node (the root opens the property
// sheet); the context menu opens, solves, analyses, edits the properties and sends the problem.
// Solving runs on the solve worker: the view only posts and polls, it never waits.

#include <QTreeWidget>
#include <memory>
#include <vector>

#include "data/gui/label_clipboard.h"
#include "platform/doc/view.h"
#include "problem/tree/problem_tree.h"

class CProblemDoc;
class DataLabels;
class QContextMenuEvent;

namespace ProblemGui {

class CProblemTreeView : public QTreeWidget, public kv::doc::View {
public:
  /// Context-menu entries besides Open.
  enum MenuCommand : kv::doc::CommandId { kOpenSelected = 32714, kOpenLinked = 32703 };
  /// The label commands of label nodes (of either label set).
  enum LabelCommand : kv::doc::CommandId { kLabelNew = 33101, kLabelProperties = 33102, kLabelRename = 33103,
                                           kLabelDelete = 57632, kLabelCopy = 57634, kLabelCut = 57635,
                                           kLabelPaste = 57637 };
  /// A region label's commands to the problem's 3D results: hide its regions, show only them,
  /// show them.
  enum ResultsCommand : kv::doc::CommandId { kHideInResults = 33104, kShowOnlyInResults = 33105, kShowInResults = 33106 };

  CProblemTreeView();
  /// Closing the tree closes the problem's other views (their frames are asked to close).
  ~CProblemTreeView() override;
  void OnInitialUpdate() override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  kv::doc::Frame* GetParentFrame() const override;
  bool IsShown() const override { return isVisible(); }
  void TakeFocus() override { setFocus(); }

  CProblemDoc* Problem() const;
  /// The node of the current item (null without one).
  const ProblemTree::Node* SelectedNode() const;
  /// The node shown by an item.
  const ProblemTree::Node* NodeOf(const QTreeWidgetItem* item) const;
  /// The first item showing a node of that kind (and slot, for files).
  QTreeWidgetItem* FindItem(ProblemTree::NodeKind kind, int slot = -1) const;
  /// The item of a label (or void label) in a set (0 data, 1 library data); null when none.
  QTreeWidgetItem* FindLabelItem(const std::string& name, int list, int set) const;
  /// The texts, depth-first ("parent/child").
  QStringList Lines() const;
  /// The entries of the context menu for the current node, in order ({command, text}).
  std::vector<std::pair<kv::doc::CommandId, QString>> MenuEntries() const;

  // The label commands, on the selected node's label set (0 data, 1 library data).
  /// Edits the selected label (an undefined label is made in the data file when accepted).
  void EditSelectedLabel();
  /// A new label in the selected node's list, selected with its name open for editing.
  void AddNewLabel();
  void DeleteSelectedLabel();
  /// Puts the selected label on the clipboard (the label views' format).
  void CopySelectedLabel();
  /// Appends the clipboard's label to the selected node's label set (the data set when the
  /// node belongs to neither) and selects it; false when nothing was pasted.
  bool PasteLabel();
  /// Renames the label of a node (trimmed, cut to 16 characters); false when refused.
  bool RenameLabel(QTreeWidgetItem* item, const QString& edited);
  /// Drags the selected label out of the tree (copy, or move which removes it from its set).
  void DragSelectedLabel();
  /// Whether the data can be dropped on an item: the data carry a label of the data set's
  /// kind and the item's label set has a library that is not the source of the running drag.
  bool CanDropOn(const QMimeData* data, const QTreeWidgetItem* item) const;
  /// Appends the dropped label to the item's label set; false when nothing was added.
  bool DropLabel(const QMimeData* data, const QTreeWidgetItem* item);

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  /// The keyboard's menu key; a mouse's right button shows the menu at its release (below).
  void contextMenuEvent(QContextMenuEvent* event) override;
  /// A label is dragged with either button; the right button's menu comes at its release when
  /// no drag started, so a right-button drag can end in the drop menu.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  /// Only a label node's name is edited in place; the edit is the label's rename.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void startDrag(Qt::DropActions supported) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  /// The tree's context menu at a global point, for the current node.
  void ShowMenu(const QPoint& globalPos);
  void Rebuild();
  /// An update that names a label: the texts, the links and that label's nodes only.
  void UpdateOneLabel(const std::string& name, int list, bool select);
  void RefreshTexts(const ProblemTree::Node& fresh);
  void RebuildLinks(const ProblemTree::Node& fresh);
  QTreeWidgetItem* LabelHeadItem(int list, int set) const;
  /// Shows a head's placeholder exactly when the head has no label node.
  void UpdatePlaceholder(QTreeWidgetItem* head);
  /// The label set a paste on the selected node goes to (-1 when none).
  int PasteSet() const { return SetOf(SelectedNode()); }
  /// The label set of a node: its own for label nodes, the file's for the two label files,
  /// else the data set.
  static int SetOf(const ProblemTree::Node* node);
  /// Appends a label from mime data to a set and announces it; the library's exception for a
  /// payload that cannot be read.
  std::pair<std::string, int> PasteInto(int set, const QMimeData& data);
  QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const ProblemTree::Node& node, int at = -1);
  void OpenNode(const ProblemTree::Node& node);
  void OnOpenSelected();
  void OnUpdateOpenSelected(kv::doc::CmdUI* ui);
  void OnOpenLinked();
  void OnUpdateOpenLinked(kv::doc::CmdUI* ui);
  void OnUpdateOpenStored(kv::doc::CmdUI* ui);
  void OnUpdateAnalyse(kv::doc::CmdUI* ui);
  void OnAnalyse();
  void OnSolved();
  void OnUpdateSolved(kv::doc::CmdUI* ui) { ui->Enable(true); }
  void OnLabelCommand(kv::doc::CommandId id);
  /// Tells the problem's tree-command observers (the 3D results view) about the region label.
  void OnResultsCommand(kv::doc::CommandId id);
  void OnUpdateResultsCommand(kv::doc::CmdUI* ui);
  bool HasResultsRegion() const;
  void OnUpdateLabelCommand(kv::doc::CmdUI* ui);
  /// Add-in commands (15000-19000) run for the problem tree (kind 1).
  void OnAddinCommand(kv::doc::CommandId id);
  /// The label library of a set (null when its file is not set or missing).
  std::shared_ptr<DataLabels> LabelsOf(int set) const;

  /// The label selection event of a node (label nodes: event 1 with name and list).
  void SendSelectionEvent(const ProblemTree::Node* node);

  bool initialised_ = false;
  bool rebuilding_ = false;
  /// The node whose name is being edited in place, and its name before.
  QTreeWidgetItem* renaming_ = nullptr;
  /// Counts full rebuilds (items held across a call that may rebuild are found again).
  unsigned generation_ = 0;
  std::string renamingFrom_;
  /// The drag over the view was started with the right button.
  bool rightDrag_ = false;
  kv::datagui::LabelDragGesture gesture_;
  /// The nodes shown (each without its children), by the items' data index.
  std::vector<std::unique_ptr<ProblemTree::Node>> nodes_;
};

}  // namespace ProblemGui
