#include "problem/gui/problem_tree_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <tuple>

#include "data/gui/label_clipboard.h"
#include "data/kinds/kinds.h"
#include "data/library/data_labels.h"
#include "data/records/label_data.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"
#include "platform/doc/application.h"
#include "platform/doc/frame.h"
#include "platform/gui/frames.h"
#include "platform/gui/qt_text.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/problem_doc.h"
#include "problem/gui/problem_summary.h"
#include "problem/problem_texts.h"
#include "problem/solve/policies.h"
#include "problem/solve/solving_state.h"
#include "problem/status/results_status.h"
#include "res/kelvane.h"

namespace ProblemGui {
namespace {

using kv::gui::FromQString;
using kv::gui::ToQString;
using ProblemTree::Node;
using ProblemTree::NodeKind;

constexpr int kNodeRole = Qt::UserRole + 1;

/// Label nodes, heads and placeholders take the label commands.
bool IsLabelNode(const Node& node) {
  return node.kind == NodeKind::Label || node.kind == NodeKind::VoidLabel || node.kind == NodeKind::LabelHead ||
         node.kind == NodeKind::Placeholder;
}

QIcon IconOf(const Node& node) {
  QStyle* style = QApplication::style();
  switch (node.image) {
    case ProblemTree::kImageModel: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case ProblemTree::kImageData: return style->standardIcon(QStyle::SP_FileIcon);
    case ProblemTree::kImageCircuit: return style->standardIcon(QStyle::SP_DriveNetIcon);
    case ProblemTree::kImageLink: return style->standardIcon(QStyle::SP_FileLinkIcon);
    case ProblemTree::kImageMissing: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case ProblemTree::kImageResults: return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case ProblemTree::kImageLabel: return style->standardIcon(QStyle::SP_ArrowRight);
    case ProblemTree::kImageVoidLabel: return style->standardIcon(QStyle::SP_TitleBarContextHelpButton);
    default: return style->standardIcon(QStyle::SP_DirIcon);
  }
}

}  // namespace

CProblemTreeView::CProblemTreeView() {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setExpandsOnDoubleClick(false);
  // A label's name is edited in place (F2, or the Rename command); the label decides.
  setEditTriggers(QAbstractItemView::EditKeyPressed);
  // Label nodes are dragged to and from the label views (of this and other documents).
  setDragEnabled(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (rebuilding_ || item == nullptr || item != renaming_) return;
    renaming_ = nullptr;
    const QString edited = item->text(0);
    // The tree never keeps the typed text itself: the rename puts the name that holds.
    {
      const QSignalBlocker block(this);
      item->setText(0, ToQString(renamingFrom_));
    }
    RenameLabel(item, edited);
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    if (const Node* node = NodeOf(item)) OpenNode(*node);
  });
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
    if (!rebuilding_) SendSelectionEvent(NodeOf(now));
  });
}

void CProblemTreeView::SendSelectionEvent(const Node* node) {
  CProblemDoc* problem = Problem();
  if (problem == nullptr) return;
  // A label of the data file is always told; one of the library data file only when the data
  // file does not define that label too. Other nodes tell that no label is selected.
  if (node == nullptr || (node->kind != NodeKind::Label && node->kind != NodeKind::VoidLabel)) {
    problem->NotifyLabelEvent(TypedLabelEvent::Make({}, -1, 1));
    return;
  }
  if (node->set == 1)
    if (const auto data = problem->GetDataLabels(); data && data->HasLabel(node->text, node->list)) return;
  problem->NotifyLabelEvent(TypedLabelEvent::Make(node->text, node->list, 1));
}

CProblemDoc* CProblemTreeView::Problem() const { return dynamic_cast<CProblemDoc*>(GetDocument()); }

CProblemTreeView::~CProblemTreeView() {
  // The summary of a problem that closes with its tree goes once it has closed.
  if (qApp != nullptr) QTimer::singleShot(0, qApp, [] { SummaryOf(nullptr); });
  kv::doc::Document* document = GetDocument();
  if (document == nullptr) return;
  // The other views' frames are closed once this tree has gone (posted: they may be going
  // already, as when the document closes them all).
  kv::doc::Frame* own = GetParentFrame();
  std::vector<QPointer<QObject>> frames;
  for (kv::doc::View* view : document->Views()) {
    if (view == this) continue;
    kv::doc::Frame* frame = view->GetParentFrame();
    if (auto* object = dynamic_cast<QObject*>(frame); object != nullptr && frame != own) frames.emplace_back(object);
  }
  if (frames.empty()) return;
  QTimer::singleShot(0, qApp, [frames] {
    for (const QPointer<QObject>& object : frames)
      if (auto* frame = dynamic_cast<kv::doc::Frame*>(object.data()))
        // A frame already destroyed (its window not yet gone) holds no view.
        if (kv::doc::View* view = frame->GetActiveView(); view != nullptr && view->GetDocument() != nullptr)
          kv::doc::CloseFrame(*frame);
  });
}

kv::doc::Frame* CProblemTreeView::GetParentFrame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(w)) return frame;
  return nullptr;
}

void CProblemTreeView::OnInitialUpdate() {
  initialised_ = true;
  Rebuild();
}

void CProblemTreeView::OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject& object) {
  if (!initialised_ || hint < 0) return;
  // An update that names a label changes that label's nodes (a hint of 4 or more: in list
  // hint - 4, selecting it); any other rebuilds the tree.
  const char* name = object.As<const char>();
  if (const TypedLabelEvent* event = object.As<const TypedLabelEvent>()) name = event->name;
  if (name != nullptr && *name != 0) {
    const bool select = hint >= 4;
    UpdateOneLabel(std::string(name, strnlen(name, 16)), static_cast<int>(select ? hint - 4 : hint), select);
    return;
  }
  Rebuild();
}

QTreeWidgetItem* CProblemTreeView::AddNode(QTreeWidgetItem* parent, const Node& node, int at) {
  auto* item = new QTreeWidgetItem;
  if (parent == nullptr) addTopLevelItem(item);
  else if (at < 0 || at >= parent->childCount()) parent->addChild(item);
  else parent->insertChild(at, item);
  item->setText(0, ToQString(node.text));
  item->setIcon(0, IconOf(node));
  item->setData(0, kNodeRole, static_cast<int>(nodes_.size()));
  if (node.kind == NodeKind::Label) item->setFlags(item->flags() | Qt::ItemIsEditable);
  if (node.missing) item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
  auto stored = std::make_unique<Node>(node);
  stored->children.clear();
  nodes_.push_back(std::move(stored));
  for (const Node& child : node.children) AddNode(item, child);
  return item;
}

QTreeWidgetItem* CProblemTreeView::LabelHeadItem(int list, int set) const {
  QTreeWidgetItem* file = FindItem(NodeKind::File, set == 0 ? kDataSlot : kLibrarySlot);
  for (int k = 0; file != nullptr && k < file->childCount(); ++k)
    if (const Node* node = NodeOf(file->child(k)); node && node->kind == NodeKind::LabelHead && node->list == list) return file->child(k);
  return nullptr;
}

void CProblemTreeView::UpdatePlaceholder(QTreeWidgetItem* head) {
  const Node* headNode = NodeOf(head);
  if (headNode == nullptr) return;
  Node shown = *headNode;
  QTreeWidgetItem* placeholder = nullptr;
  for (int k = 0; k < head->childCount(); ++k)
    if (const Node* node = NodeOf(head->child(k))) {
      if (node->kind == NodeKind::Placeholder) placeholder = head->child(k);
      else shown.children.push_back(*node);
    }
  const bool want = ProblemTree::NeedsPlaceholder(shown);
  if (!want && placeholder != nullptr) delete placeholder;
  if (want && placeholder == nullptr) AddNode(head, ProblemTree::PlaceholderNode(headNode->list, headNode->set));
}

QTreeWidgetItem* CProblemTreeView::FindLabelItem(const std::string& name, int list, int set) const {
  QTreeWidgetItem* head = LabelHeadItem(list, set);
  for (int k = 0; head != nullptr && k < head->childCount(); ++k)
    if (const Node* node = NodeOf(head->child(k));
        node && (node->kind == NodeKind::Label || node->kind == NodeKind::VoidLabel) && node->text == name)
      return head->child(k);
  return nullptr;
}

void CProblemTreeView::RefreshTexts(const Node& fresh) {
  for (const Node& child : fresh.children)
    if (child.kind == NodeKind::File || child.kind == NodeKind::Results)
      if (QTreeWidgetItem* item = FindItem(child.kind, child.kind == NodeKind::File ? child.slot : -1)) {
        item->setText(0, ToQString(child.text));
        item->setIcon(0, IconOf(child));
        if (NodeOf(item) != nullptr) {
          Node& stored = *nodes_[static_cast<std::size_t>(item->data(0, kNodeRole).toInt())];
          stored.text = child.text;
          stored.path = child.path;
          stored.missing = child.missing;
          stored.image = child.image;
        }
      }
  if (QTreeWidgetItem* root = topLevelItem(0)) root->setText(0, ToQString(fresh.text));
}

void CProblemTreeView::RebuildLinks(const Node& fresh) {
  QTreeWidgetItem* links = FindItem(NodeKind::Links);
  if (links == nullptr) return;
  qDeleteAll(links->takeChildren());
  for (const Node& child : fresh.children)
    if (child.kind == NodeKind::Links)
      for (const Node& group : child.children) AddNode(links, group)->setExpanded(true);
}

void CProblemTreeView::UpdateOneLabel(const std::string& name, int list, bool select) {
  CProblemDoc* problem = Problem();
  if (problem == nullptr) return;
  const Node fresh = ProblemTree::Build(*problem);   // loads the label libraries again
  // A change of the files shown (another kind, a file named or dropped) needs the whole tree.
  int files = 0;
  for (const Node& child : fresh.children) files += child.kind == NodeKind::File ? 1 : 0;
  int shownFiles = 0;
  if (QTreeWidgetItem* root = topLevelItem(0))
    for (int k = 0; k < root->childCount(); ++k)
      if (const Node* node = NodeOf(root->child(k)); node && node->kind == NodeKind::File) ++shownFiles;
  if (files != shownFiles) return Rebuild();
  ++generation_;   // items may go
  rebuilding_ = true;
  RefreshTexts(fresh);
  if (!select) RebuildLinks(fresh);
  const ProblemTree::LabelNodes want = ProblemTree::LabelNodesAfterChange(*problem, name, list, select);
  QTreeWidgetItem* chosen = nullptr;
  for (int set = 0; set < 2; ++set) {
    QTreeWidgetItem* head = LabelHeadItem(list, set);
    if (head == nullptr) continue;
    QTreeWidgetItem* item = FindLabelItem(name, list, set);
    const bool label = want.label[set], isVoid = set == 0 && !want.label[0] && !want.label[1] && want.voidNode;
    if (!label && !isVoid) {
      delete item;
      continue;
    }
    const Node node = ProblemTree::LabelNode(name, list, set, isVoid);
    if (item != nullptr && NodeOf(item)->kind != node.kind) {
      delete item;
      item = nullptr;
    }
    if (item == nullptr) {
      // In the order of the fresh tree, where it places the label.
      int at = -1;
      for (const Node& file : fresh.children)
        for (const Node& h : file.children)
          if (h.kind == NodeKind::LabelHead && h.set == set && h.list == list)
            for (std::size_t k = 0; k < h.children.size(); ++k)
              if (h.children[k].text == name) at = static_cast<int>(k);
      item = AddNode(head, node, at);
    }
    if (chosen == nullptr) chosen = item;
  }
  for (int set = 0; set < 2; ++set)
    if (QTreeWidgetItem* head = LabelHeadItem(list, set)) UpdatePlaceholder(head);
  rebuilding_ = false;
  if (select && chosen != nullptr) {
    for (QTreeWidgetItem* up = chosen->parent(); up != nullptr; up = up->parent()) up->setExpanded(true);
    setCurrentItem(chosen);
  }
}

void CProblemTreeView::Rebuild() {
  CProblemDoc* problem = Problem();
  if (problem == nullptr) return;
  // Keep the selection by its place among the nodes (kind and slot), which rebuilding keeps.
  const Node* before = SelectedNode();
  const NodeKind kind = before ? before->kind : NodeKind::Root;
  const int slot = before ? before->slot : -1;
  const int link = before ? before->linkIndex : -1;
  rebuilding_ = true;
  ++generation_;
  renaming_ = nullptr;
  clear();
  nodes_.clear();
  AddNode(nullptr, ProblemTree::Build(*problem));
  // The label lists stay folded; the rest is open.
  std::function<void(QTreeWidgetItem*)> expand = [&](QTreeWidgetItem* item) {
    const Node* node = NodeOf(item);
    if (node && node->kind != NodeKind::LabelHead) item->setExpanded(true);
    for (int k = 0; k < item->childCount(); ++k) expand(item->child(k));
  };
  for (int k = 0; k < topLevelItemCount(); ++k) expand(topLevelItem(k));
  QTreeWidgetItem* select = topLevelItem(0);
  for (QTreeWidgetItemIterator it(this); *it; ++it)
    if (const Node* node = NodeOf(*it); node && before && node->kind == kind && node->slot == slot && node->linkIndex == link) {
      select = *it;
      break;
    }
  setCurrentItem(select);
  rebuilding_ = false;
}

const Node* CProblemTreeView::NodeOf(const QTreeWidgetItem* item) const {
  if (item == nullptr) return nullptr;
  bool ok = false;
  const int index = item->data(0, kNodeRole).toInt(&ok);
  return ok && index >= 0 && index < static_cast<int>(nodes_.size()) ? nodes_[static_cast<std::size_t>(index)].get() : nullptr;
}

const Node* CProblemTreeView::SelectedNode() const { return NodeOf(currentItem()); }

QTreeWidgetItem* CProblemTreeView::FindItem(NodeKind kind, int slot) const {
  for (QTreeWidgetItemIterator it(const_cast<CProblemTreeView*>(this)); *it; ++it)
    if (const Node* node = NodeOf(*it); node && node->kind == kind && (slot < 0 || node->slot == slot)) return *it;
  return nullptr;
}

QStringList CProblemTreeView::Lines() const {
  QStringList lines;
  std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* item, const QString& path) {
    const QString here = path.isEmpty() ? item->text(0) : path + "/" + item->text(0);
    lines << here;
    for (int k = 0; k < item->childCount(); ++k) walk(item->child(k), here);
  };
  for (int k = 0; k < topLevelItemCount(); ++k) walk(topLevelItem(k), {});
  return lines;
}

const kv::doc::CommandMap& CProblemTreeView::GetCommandMap() const {
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<CProblemTreeView>(View::GetCommandMap())
          .On(kOpenSelected, &CProblemTreeView::OnOpenSelected)
          .OnUpdate(kOpenSelected, &CProblemTreeView::OnUpdateOpenSelected)
          .On(kOpenLinked, &CProblemTreeView::OnOpenLinked)
          .OnUpdate(kOpenLinked, &CProblemTreeView::OnUpdateOpenLinked)
          .OnUpdateRange(ProblemCommands::kOpenStoredFirst, ProblemCommands::kOpenCircuit, &CProblemTreeView::OnUpdateOpenStored)
          .On(ProblemCommands::kAnalyse, &CProblemTreeView::OnAnalyse)
          .OnUpdate(ProblemCommands::kAnalyse, &CProblemTreeView::OnUpdateAnalyse)
          .On(ProblemCommands::kSolved, &CProblemTreeView::OnSolved)
          .OnUpdate(ProblemCommands::kSolved, &CProblemTreeView::OnUpdateSolved)
          .OnRange(kLabelNew, kLabelRename, &CProblemTreeView::OnLabelCommand)
          .OnUpdateRange(kLabelNew, kLabelRename, &CProblemTreeView::OnUpdateLabelCommand)
          .OnRange(kLabelDelete, kLabelDelete, &CProblemTreeView::OnLabelCommand)
          .OnUpdateRange(kLabelDelete, kLabelDelete, &CProblemTreeView::OnUpdateLabelCommand)
          .OnRange(kLabelCopy, kLabelCut, &CProblemTreeView::OnLabelCommand)
          .OnUpdateRange(kLabelCopy, kLabelCut, &CProblemTreeView::OnUpdateLabelCommand)
          .OnRange(kLabelPaste, kLabelPaste, &CProblemTreeView::OnLabelCommand)
          .OnUpdateRange(kLabelPaste, kLabelPaste, &CProblemTreeView::OnUpdateLabelCommand)
          .OnRange(kHideInResults, kShowInResults, &CProblemTreeView::OnResultsCommand)
          .OnUpdateRange(kHideInResults, kShowInResults, &CProblemTreeView::OnUpdateResultsCommand)
          .OnRange(15000, 19000, &CProblemTreeView::OnAddinCommand);
  return map;
}

void CProblemTreeView::OnAddinCommand(kv::doc::CommandId id) { kv::gui::RunAddinCommand(id, 1); }

void CProblemTreeView::OpenNode(const Node& node) {
  if (node.kind == NodeKind::Label || node.kind == NodeKind::VoidLabel) {
    if (kv::doc::Application* application = kv::doc::Application::Current())
      application->PostCommand(this, kLabelProperties, 1);
    return;
  }
  const kv::doc::CommandId id = ProblemTree::OpenCommandOf(node);
  if (id == 0) return;
  // Posted, as a key or a double click would post it, so the event that asked has ended.
  if (kv::doc::Application* application = kv::doc::Application::Current())
    application->PostCommand(this, id, 1);
}

void CProblemTreeView::OnOpenSelected() {
  if (const Node* node = SelectedNode()) OpenNode(*node);
}

void CProblemTreeView::OnUpdateOpenSelected(kv::doc::CmdUI* ui) {
  const Node* node = SelectedNode();
  CProblemDoc* problem = Problem();
  ui->Enable(problem != nullptr && ProblemTree::IsCommandEnabled(*problem, node, kOpenSelected));
  if (node && ui->IsMenuItem()) {
    const std::string text = ProblemTree::OpenCommandText(*node);
    if (!text.empty()) ui->SetText(text);
  }
}

void CProblemTreeView::OnOpenLinked() {
  const Node* node = SelectedNode();
  if (node == nullptr || node->kind != NodeKind::Link || node->path.empty()) return;
  // The document manager opens it, or activates it when it is open already.
  if (kv::doc::Application* application = kv::doc::Application::Current()) application->OpenDocumentFile(node->path);
}

void CProblemTreeView::OnUpdateOpenLinked(kv::doc::CmdUI* ui) {
  CProblemDoc* problem = Problem();
  ui->Enable(problem != nullptr && ProblemTree::IsCommandEnabled(*problem, SelectedNode(), kOpenLinked));
}

void CProblemTreeView::OnUpdateOpenStored(kv::doc::CmdUI* ui) {
  CProblemDoc* problem = Problem();
  ui->Enable(problem != nullptr && ProblemTree::IsCommandEnabled(*problem, SelectedNode(), ui->Id()));
}

void CProblemTreeView::OnUpdateAnalyse(kv::doc::CmdUI* ui) {
  CProblemDoc* problem = Problem();
  ui->Enable(problem != nullptr && !problem->IsSolving());
}

void CProblemTreeView::OnAnalyse() {
  CProblemDoc* problem = Problem();
  if (problem == nullptr || problem->IsSolving()) return;
  std::string reason;
  problem->LoadDataLabels();
  problem->LoadLibraryLabels();
  if (problem->GetResultsDocument() != nullptr || CheckResultsStatus(*problem, &reason) == 0) {
    problem->OpenResultsDocument();
    return;
  }
  // Stale or missing results are solved first, on the solve worker; the finished solve offers
  // the results (the solved command), so this thread never waits for it.
  kv::base::Prompt prompt;
  std::string text = kv::base::LoadResString(kMsgSolveBeforeAnalysis);
  if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, reason);
  prompt.text = text;
  prompt.buttons = kv::base::Buttons::YesNo;
  prompt.icon = kv::base::Icon::Question;
  if (kv::base::AskPrompt(prompt) != kv::base::IDYES) return;
  ProblemSpace::COneStepController policy;
  problem->SetNoAnalyse(false);
  problem->SolveChecked(true, &policy);
}

void CProblemTreeView::OnSolved() {
  CProblemDoc* problem = Problem();
  if (problem == nullptr) return;
  if (std::shared_ptr<Autoplex::CoSolvingState> state = problem->GetSolvingState()) state->Detach(nullptr);
  Rebuild();
  kv::doc::Application* application = kv::doc::Application::Current();
  if ((application && application->IsQuiet()) || kv::base::PromptsQuiet()) return;
  kv::base::Prompt prompt;
  prompt.text = kv::base::LoadResString(kv::res::kelvane::IDS_SHOW_RESULTS);
  prompt.buttons = kv::base::Buttons::YesNo;
  prompt.icon = kv::base::Icon::Warning;
  if (kv::base::AskPrompt(prompt) == kv::base::IDYES) problem->OpenResultsDocument();
}

std::vector<std::pair<kv::doc::CommandId, QString>> CProblemTreeView::MenuEntries() const {
  std::vector<std::pair<kv::doc::CommandId, QString>> entries;
  if (const Node* node = SelectedNode()) {
    const std::string open = ProblemTree::OpenCommandText(*node);
    if (!open.empty()) entries.push_back({kOpenSelected, ToQString(open)});
    // The label commands on a label node or a head of either label set.
    if (IsLabelNode(*node)) {
      if (node->kind == NodeKind::Label || node->kind == NodeKind::VoidLabel)
        entries.push_back({kLabelProperties, QStringLiteral("Label &Properties...")});
      entries.push_back({kLabelNew, QStringLiteral("&New Label")});
      if (node->kind == NodeKind::Label) {
        entries.push_back({kLabelRename, QStringLiteral("Re&name Label")});
        entries.push_back({kLabelCopy, QStringLiteral("&Copy Label")});
        entries.push_back({kLabelCut, QStringLiteral("Cu&t Label")});
        entries.push_back({kLabelDelete, QStringLiteral("&Delete Label")});
      }
      entries.push_back({kLabelPaste, QStringLiteral("&Paste Label")});
    }
    if (HasResultsRegion()) {
      entries.push_back({kHideInResults, QStringLiteral("&Hide in the 3D Results")});
      entries.push_back({kShowOnlyInResults, QStringLiteral("Show &Only in the 3D Results")});
      entries.push_back({kShowInResults, QStringLiteral("Sho&w in the 3D Results")});
    }
  }
  entries.push_back({ProblemCommands::kSolve, QStringLiteral("&Solve")});
  entries.push_back({ProblemCommands::kRefine, QStringLiteral("Solve with Mesh Re&finement...")});
  entries.push_back({ProblemCommands::kAnalyse, QStringLiteral("&Analyse Results")});
  entries.push_back({ProblemCommands::kSaveAll, QStringLiteral("Sa&ve All")});
  entries.push_back({ProblemCommands::kProperties, QStringLiteral("P&roperties...")});
  entries.push_back({ProblemCommands::kSendMail, QStringLiteral("Send by &E-mail...")});
  return entries;
}

bool CProblemTreeView::HasResultsRegion() const {
  const Node* node = SelectedNode();
  CProblemDoc* problem = Problem();
  // A region label (list 0) of a problem that holds a 3D solution.
  return node && node->kind == NodeKind::Label && node->list == 0 && problem && problem->Get3DSolution();
}

void CProblemTreeView::OnResultsCommand(kv::doc::CommandId id) {
  if (!HasResultsRegion()) return;
  const std::string name = SelectedNode()->text;
  Problem()->TreeCommandSource().Notify(ModelSpace::TreeCommandEvent{static_cast<std::int32_t>(id), &name, name, 0});
}

void CProblemTreeView::OnUpdateResultsCommand(kv::doc::CmdUI* ui) { ui->Enable(HasResultsRegion()); }

std::shared_ptr<DataLabels> CProblemTreeView::LabelsOf(int set) const {
  CProblemDoc* problem = Problem();
  if (problem == nullptr || set < 0 || set > 1) return nullptr;
  return UnwrapDataLabels((set == 0 ? problem->GetDataLabels() : problem->GetLibraryLabels()).get());
}

int CProblemTreeView::SetOf(const Node* node) {
  if (node == nullptr) return 0;
  if (node->kind == NodeKind::VoidLabel) return 0;
  if (IsLabelNode(*node)) return node->set;
  if (node->kind == NodeKind::File && (node->slot == kDataSlot || node->slot == kLibrarySlot)) return node->slot == kDataSlot ? 0 : 1;
  return 0;
}

void CProblemTreeView::OnUpdateLabelCommand(kv::doc::CmdUI* ui) {
  const Node* node = SelectedNode();
  bool on = false;
  if (ui->Id() == kLabelPaste) {
    const std::shared_ptr<DataLabels> labels = LabelsOf(PasteSet());
    on = labels && state() != QAbstractItemView::EditingState &&
         kv::datagui::OffersLabel(*labels, QApplication::clipboard()->mimeData());
  } else if (node != nullptr && IsLabelNode(*node)) {
    // An undefined label is made in the data file.
    const bool library = LabelsOf(node->kind == NodeKind::VoidLabel ? 0 : node->set) != nullptr;
    switch (ui->Id()) {
      case kLabelNew: on = library; break;
      case kLabelProperties: on = library && (node->kind == NodeKind::Label || node->kind == NodeKind::VoidLabel); break;
      default: on = library && node->kind == NodeKind::Label; break;
    }
  }
  ui->Enable(on && Problem() != nullptr && !Problem()->IsSolving());
}

void CProblemTreeView::OnLabelCommand(kv::doc::CommandId id) {
  CProblemDoc* problem = Problem();
  if (problem == nullptr || problem->IsSolving()) return;
  switch (id) {
    case kLabelNew: return AddNewLabel();
    case kLabelProperties: return EditSelectedLabel();
    case kLabelRename:
      if (QTreeWidgetItem* item = currentItem(); item && NodeOf(item) && NodeOf(item)->kind == NodeKind::Label) editItem(item);
      return;
    case kLabelDelete: return DeleteSelectedLabel();
    case kLabelCopy: return CopySelectedLabel();
    case kLabelCut:
      CopySelectedLabel();
      return DeleteSelectedLabel();
    case kLabelPaste: PasteLabel(); return;
    default: return;
  }
}

bool CProblemTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  QTreeWidgetItem* item = itemFromIndex(index);
  const Node* node = NodeOf(item);
  if (node == nullptr || node->kind != NodeKind::Label) return false;
  const std::string name = node->text;
  if (!QTreeWidget::edit(index, trigger, event)) return false;
  renaming_ = item;
  renamingFrom_ = name;
  return true;
}

void CProblemTreeView::EditSelectedLabel() {
  CProblemDoc* problem = Problem();
  const Node* node = SelectedNode();
  if (problem == nullptr || node == nullptr || (node->kind != NodeKind::Label && node->kind != NodeKind::VoidLabel)) return;
  const int set = node->kind == NodeKind::VoidLabel ? 0 : node->set, list = node->list;
  const std::string name = node->text;
  std::shared_ptr<DataLabels> labels = LabelsOf(set);
  if (!labels) return;
  if (!labels->EditLabel(name.c_str(), list, ProblemDescriptor(*problem))) return;
  labels->UpdateAllViews(nullptr, list, name.c_str());
  if (QTreeWidgetItem* item = FindLabelItem(name, list, set)) setCurrentItem(item);
}

void CProblemTreeView::AddNewLabel() {
  const Node* node = SelectedNode();
  if (node == nullptr || !IsLabelNode(*node)) return;
  const int set = node->kind == NodeKind::VoidLabel ? 0 : node->set, list = node->list;
  std::shared_ptr<DataLabels> labels = LabelsOf(set);
  if (!labels) return;
  const LabelData& record = labels->NewLabel(list);
  const std::string name(record.name, strnlen(record.name, 16));
  labels->UpdateAllViews(nullptr, list, name.c_str());
  if (QTreeWidgetItem* item = FindLabelItem(name, list, set)) {
    for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) up->setExpanded(true);
    setCurrentItem(item);
    editItem(item);
  }
}

void CProblemTreeView::DeleteSelectedLabel() {
  const Node* node = SelectedNode();
  if (node == nullptr || node->kind != NodeKind::Label) return;
  const int list = node->list;
  const std::string name = node->text;
  std::shared_ptr<DataLabels> labels = LabelsOf(node->set);
  if (!labels) return;
  labels->RemoveLabel(name.c_str(), list);
  labels->UpdateAllViews(nullptr, list, name.c_str());
}

void CProblemTreeView::CopySelectedLabel() {
  const Node* node = SelectedNode();
  if (node == nullptr || node->kind != NodeKind::Label) return;
  const std::shared_ptr<DataLabels> labels = LabelsOf(node->set);
  if (!labels) return;
  if (std::unique_ptr<QMimeData> data = kv::datagui::LabelMimeData(*labels, node->text, node->list))
    QApplication::clipboard()->setMimeData(data.release());
}

bool CProblemTreeView::PasteLabel() {
  const int set = PasteSet();
  const std::shared_ptr<DataLabels> labels = LabelsOf(set);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!labels || !kv::datagui::OffersLabel(*labels, data)) return false;
  std::string name;
  int list = 0;
  try {
    std::tie(name, list) = PasteInto(set, *data);
  } catch (const std::exception&) {
    // Clipboard data that cannot be read adds nothing; the user is told.
    kv::base::Prompt prompt;
    prompt.text = "The label on the clipboard cannot be read.";
    prompt.icon = kv::base::Icon::Warning;
    kv::base::AskPrompt(prompt);
    return false;
  }
  if (QTreeWidgetItem* item = FindLabelItem(name, list, set)) {
    for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) up->setExpanded(true);
    setCurrentItem(item);
  }
  return true;
}

std::pair<std::string, int> CProblemTreeView::PasteInto(int set, const QMimeData& data) {
  const std::shared_ptr<DataLabels> labels = LabelsOf(set);
  if (!labels) throw std::invalid_argument("no label library");
  const LabelData& record = kv::datagui::PasteLabelData(*labels, data);
  std::pair<std::string, int> pasted{std::string(record.name, strnlen(record.name, 16)), static_cast<int>(record.listIndex)};
  labels->UpdateAllViews(nullptr, pasted.second, pasted.first.c_str());
  return pasted;
}

void CProblemTreeView::DragSelectedLabel() {
  const Node* node = SelectedNode();
  if (node == nullptr || node->kind != NodeKind::Label || Problem() == nullptr || Problem()->IsSolving()) return;
  const std::string name = node->text;
  const int list = node->list;
  const std::shared_ptr<DataLabels> labels = LabelsOf(node->set);
  if (!labels) return;
  std::unique_ptr<QMimeData> data = kv::datagui::LabelMimeData(*labels, name, list);
  if (!data) return;
  // No view takes the drop back into this same library.
  labels->dragging = true;
  auto* drag = new QDrag(this);
  drag->setMimeData(data.release());
  const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  labels->dragging = false;
  if (done == Qt::MoveAction && labels->FindLabel(name.c_str(), list) != nullptr) {
    labels->RemoveLabel(name.c_str(), list);
    labels->UpdateAllViews(nullptr, list, name.c_str());
  }
}

bool CProblemTreeView::CanDropOn(const QMimeData* data, const QTreeWidgetItem* item) const {
  const Node* node = NodeOf(item);
  const std::shared_ptr<DataLabels> first = LabelsOf(0);
  if (node == nullptr || !first || !kv::datagui::OffersLabel(*first, data) || Problem()->IsSolving()) return false;
  const std::shared_ptr<DataLabels> target = LabelsOf(SetOf(node));
  return target && !target->dragging && kv::datagui::OffersLabel(*target, data);
}

bool CProblemTreeView::DropLabel(const QMimeData* data, const QTreeWidgetItem* item) {
  if (!CanDropOn(data, item)) return false;
  try {
    PasteInto(SetOf(NodeOf(item)), *data);
    return true;
  } catch (const std::exception&) {
    return false;  // a payload that cannot be read makes the drop fail; the source keeps its label
  }
}

void CProblemTreeView::startDrag(Qt::DropActions) { DragSelectedLabel(); }

void CProblemTreeView::dragEnterEvent(QDragEnterEvent* event) {
  rightDrag_ = (event->mouseButtons() & Qt::RightButton) != 0;
  const std::shared_ptr<DataLabels> first = LabelsOf(0);
  if (!first || !kv::datagui::OffersLabel(*first, event->mimeData())) return event->ignore();
  event->setDropAction(kv::datagui::LabelDropEffect(event->keyboardModifiers()));
  event->accept();
}

void CProblemTreeView::dragMoveEvent(QDragMoveEvent* event) {
  if (!CanDropOn(event->mimeData(), itemAt(event->pos()))) return event->ignore();
  event->setDropAction(kv::datagui::LabelDropEffect(event->keyboardModifiers()));
  event->accept();
}

void CProblemTreeView::dropEvent(QDropEvent* event) {
  // The target is taken again after the menu: the tree may have been rebuilt meanwhile.
  if (!CanDropOn(event->mimeData(), itemAt(event->pos()))) return event->ignore();
  const Qt::DropAction proposed = kv::datagui::LabelDropEffect(event->keyboardModifiers());
  const Qt::DropAction effect =
      rightDrag_ ? kv::datagui::ChooseDropEffect(proposed, viewport()->mapToGlobal(event->pos())) : proposed;
  rightDrag_ = false;
  if (effect == Qt::IgnoreAction || !DropLabel(event->mimeData(), itemAt(event->pos()))) return event->ignore();
  event->setDropAction(effect);
  event->accept();
}

bool CProblemTreeView::RenameLabel(QTreeWidgetItem* item, const QString& edited) {
  CProblemDoc* problem = Problem();
  const Node* found = NodeOf(item);
  if (problem == nullptr || found == nullptr || found->kind != NodeKind::Label) return false;
  const Node node = *found;
  std::string name = FromQString(edited.trimmed());
  if (name.size() > 16) name.resize(16);
  std::shared_ptr<DataLabels> labels = LabelsOf(node.set);
  bool renamed = false;
  if (labels && !name.empty() && name != node.text) {
    try {
      labels->RenameLabel(node.text.c_str(), name.c_str(), node.list);
      renamed = true;
    } catch (const LabelNameTaken&) {
      // The library said why; the node keeps its name.
    }
  }
  if (!renamed) {
    SendSelectionEvent(&node);
    return false;
  }
  // The model follows the rename (its label references), so it is opened for it unless the old
  // name is the default name a new label gets (with or without its number).
  std::string stem = node.text;
  if (const std::size_t open = stem.rfind(" ("); open != std::string::npos && stem.back() == ')' &&
      stem.find_first_not_of("0123456789", open + 2) == stem.size() - 1)
    stem.resize(open);
  const unsigned generation = generation_;
  if (problem->GetModelDocument() == nullptr && stem != kv::base::LoadResString(2001)) problem->LoadModel();
  problem->NotifyLabelEvent(TypedLabelEvent::Make(node.text, -1, 3));
  // Opening the model may have rebuilt the tree (from the renamed library): the node is found
  // again by its old name, if it is still there.
  if (generation_ != generation) item = FindLabelItem(node.text, node.list, node.set);
  // A name the list already shows merges the nodes.
  QTreeWidgetItem* result = item;
  bool merged = false;
  if (QTreeWidgetItem* other = FindLabelItem(name, node.list, node.set); other != nullptr && other != item) {
    if (item == nullptr) {
      result = other;
    } else {
      rebuilding_ = true;
      delete item;
      rebuilding_ = false;
      result = other;
      merged = true;
    }
  } else if (item != nullptr) {
    const QSignalBlocker block(this);
    item->setText(0, ToQString(name));
    nodes_[static_cast<std::size_t>(item->data(0, kNodeRole).toInt())]->text = name;
  }
  if (result != nullptr) setCurrentItem(result);
  const bool tell = node.set == 0 || !(problem->GetDataLabels() && problem->GetDataLabels()->HasLabel(name, node.list));
  if (tell) problem->NotifyLabelEvent(TypedLabelEvent::Make(name, node.list, 2));
  labels->UpdateAllViews(nullptr, node.list, name.c_str());
  labels->UpdateAllViews(merged ? nullptr : this, node.list, node.text.c_str());
  return true;
}

void CProblemTreeView::contextMenuEvent(QContextMenuEvent* event) {
  // The mouse's menu comes at the right button's release (mouseReleaseEvent).
  if (event->reason() == QContextMenuEvent::Mouse) return event->accept();
  ShowMenu(event->globalPos());
}

void CProblemTreeView::mousePressEvent(QMouseEvent* event) {
  if (gesture_.Press(*event, itemAt(event->pos()) != nullptr)) return event->accept();
  QTreeWidget::mousePressEvent(event);
}

void CProblemTreeView::mouseMoveEvent(QMouseEvent* event) {
  if (gesture_.Move(*event)) {
    // The node is found again at the press point: the tree may have been rebuilt since.
    if (QTreeWidgetItem* item = itemAt(gesture_.PressPoint())) {
      setCurrentItem(item);
      DragSelectedLabel();
    }
    return;
  }
  QTreeWidget::mouseMoveEvent(event);
}

void CProblemTreeView::mouseReleaseEvent(QMouseEvent* event) {
  if (gesture_.Release(*event)) {
    if (QTreeWidgetItem* item = itemAt(gesture_.PressPoint())) setCurrentItem(item);
    ShowMenu(event->globalPos());
    return event->accept();
  }
  QTreeWidget::mouseReleaseEvent(event);
}

void CProblemTreeView::ShowMenu(const QPoint& globalPos) {
  QMenu menu(this);
  for (const auto& [id, text] : MenuEntries()) {
    kv::doc::CmdUI ui(id, true);
    OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
    QAction* action = menu.addAction(text);
    action->setEnabled(ui.Handled() ? ui.Enabled() : true);
    action->setData(static_cast<unsigned>(id));
  }
  // The add-in commands of the "Problem" context menu follow the tree's own.
  if (const kv::gui::AddinMerger& merge = kv::gui::CurrentAddinMerger()) merge(menu, 0, 0, "Problem");
  const kv::doc::CommandId id = kv::gui::PopupMenu::Exec(menu, globalPos);
  if (id == 0) return;
  if (kv::doc::Application* application = kv::doc::Application::Current()) application->PostCommand(this, id, 0);
}

void CProblemTreeView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter that ends the edit of a name (passed on by the editor) opens nothing.
    if (state() == QAbstractItemView::EditingState) return;
    OnOpenSelected();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void CProblemTreeView::focusInEvent(QFocusEvent* event) {
  if (CProblemDoc* problem = Problem()) {
    problem->MakeCurrent();
    // A file saved or removed meanwhile (a new data file saved in its own window): the tree
    // shows it as it is now, with the labels it holds.
    bool stale = false;
    for (const auto& node : nodes_)
      if (node->kind == NodeKind::File && node->slot >= 0 && node->missing != ProblemTree::IsFileMissing(*problem, node->slot))
        stale = true;
    if (stale) Rebuild();
    // The properties pane shows the problem in use.
    if (kv::doc::Application* application = kv::doc::Application::Current())
      application->PostCommand(nullptr, ProblemCommands::kRefreshPane);
  }
  QTreeWidget::focusInEvent(event);
}

}  // namespace ProblemGui
