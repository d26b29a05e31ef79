/*
 * Turns a problem document into a tree of plain nodes and answers questions about those nodes.
 * Build works from the top down: it loads the label libraries, adds a node for each file slot with
 * the labels under the data files, then the links grouped by type, and the results last. The
 * remaining functions work on single nodes or labels, so a view can update one label or route a
 * command without building the tree again. Nothing is stored here between calls; what lasts is
 * held by the document.
 */
#include "problem/tree/problem_tree.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "kit/format/file_signature.h"
#include "platform/base/res/resource_module.h"
#include "problem/document/problem_doc.h"
#include "problem/status/results_status.h"
#include "res/kelvane.h"

namespace ProblemTree {
namespace {

using namespace kv::res::kelvane;

std::string Line(unsigned id, int line) { return kv::base::GetLine(kv::base::LoadResString(id), line); }

// Replaces the first "%1" only and does not scan the inserted value, so a path that itself
// contains "%1" stays intact. A text without the mark comes back unchanged.
std::string Format1(unsigned id, const std::string& value) {
  std::string text = kv::base::LoadResString(id);
  if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// A problem without a path of its own has no folder to be relative to, so the path is shown as
// stored.
std::string RelativeToProblem(const CProblemDoc& problem, const std::string& path) {
  const std::string base = problem.GetPathName().string();
  return base.empty() ? path : MakeRelativePath(path, base);
}

int FileImage(int slot) {
  switch (slot) {
    case kModelSlot: return kImageModel;
    case kCircuitSlot: return kImageCircuit;
    default: return kImageData;
  }
}

// Adds one head for each label list, with its labels below. A library that is not loaded adds no
// heads at all, which differs from a loaded but empty one, whose heads each get a placeholder.
void AddLabels(CProblemDoc& problem, Node& fileNode, int set) {
  const std::shared_ptr<ProblemLabelLibrary> labels = set == 0 ? problem.GetDataLabels() : problem.GetLibraryLabels();
  if (!labels) return;
  const bool is3d = problem.Is3D();
  const int lists = is3d ? 4 : 3;
  for (int list = 0; list < lists; ++list) {
    Node head;
    head.kind = NodeKind::LabelHead;
    head.text = Line(is3d ? IDS_TREE_LABEL_HEADS_3D : IDS_TREE_LABEL_HEADS_2D, list);
    head.list = list;
    head.set = set;
    head.image = kImageFolder;
    std::vector<LabelNameRecord> names;
    AppendLabelNames(labels.get(), list, names);
    // Names already under this head. It is shared by the defined labels and the model's undefined
    // ones, so a name appears once even if both sources list it or one repeats it.
    std::set<std::string> shown;
    for (const LabelNameRecord& record : names) {
      if (!shown.insert(record.Name()).second) continue;
      head.children.push_back(LabelNode(record.Name(), list, set, false));
    }
    // The labels the model uses and neither file defines, under the data file's heads.
    if (set == 0 && list < 3) {
      // Limited to lists 0 to 2; the fourth list of a 3D problem gets defined labels only.
      std::vector<LabelNameRecord> used;
      problem.CollectModelLabelNames(used, list);
      for (const LabelNameRecord& record : used) {
        const std::string name = record.Name();
        if (name.empty() || problem.FindLabel(name, list) != nullptr || !shown.insert(name).second) continue;
        head.children.push_back(LabelNode(name, list, set, true));
      }
    }
    if (head.children.empty()) head.children.push_back(PlaceholderNode(list, set));
    fileNode.children.push_back(std::move(head));
  }
}

}  // namespace

// An empty path means "not set", not missing. A model or circuit that is open as a document counts
// as present even with no file on disk. The error code overload keeps a failing disk query from
// throwing; such a file is then reported as missing.
bool IsFileMissing(CProblemDoc& problem, int slot) {
  const std::string path = problem.GetStoredPath(slot);
  if (path.empty()) return false;
  if (slot == kModelSlot && problem.GetModelDocument() != nullptr) return false;
  if (slot == kCircuitSlot && problem.GetCircuitDocument() != nullptr) return false;
  std::error_code ignored;
  return !std::filesystem::is_regular_file(path, ignored);
}

std::string FileNodeText(CProblemDoc& problem, int slot) {
  const std::string path = problem.GetStoredPath(slot);
  std::string name = path.empty() ? kv::base::LoadResString(IDS_TREE_NOT_SET) : RelativeToProblem(problem, path);
  // The missing text wraps the name alone; the slot's caption is put in front afterwards.
  if (IsFileMissing(problem, slot)) name = Format1(IDS_TREE_FILE_MISSING, name);
  return Line(IDS_TREE_FILE_NODES, slot) + name;
}

// While a solve runs, its text is chosen first and the results check is not called. Otherwise a
// check result of 0 gives the up-to-date text, and for any other result the text that the check
// wrote into status is shown.
std::string ResultsText(CProblemDoc& problem) {
  std::string status;
  if (problem.IsSolving())
    status = kv::base::LoadResString(IDS_TREE_RESULTS_SOLVING);
  else if (CheckResultsStatus(problem, &status) == 0)
    status = kv::base::LoadResString(IDS_TREE_RESULTS_UP_TO_DATE);
  return Format1(IDS_TREE_RESULTS, status);
}

Node Build(CProblemDoc& problem) {
  // A running solve reads the label libraries on its worker: they are not replaced under it.
  if (!problem.IsSolving()) {
    // Loaded before any node is made, because AddLabels reads the libraries through the document.
    problem.LoadDataLabels();
    problem.LoadLibraryLabels();
  }
  Node root;
  root.kind = NodeKind::Root;
  root.text = problem.GetDisplayName();
  root.image = kImageFolder;
  const int fileCount = problem.IsCircuitKind() ? 4 : 3;
  for (int slot = 0; slot < fileCount; ++slot) {
    Node file;
    file.kind = NodeKind::File;
    file.slot = slot;
    file.path = problem.GetStoredPath(slot);
    file.missing = IsFileMissing(problem, slot);
    file.text = FileNodeText(problem, slot);
    file.image = file.missing ? kImageMissing : FileImage(slot);
    // Slot 1 becomes label set 0 and slot 2 becomes set 1. A missing file gets no label heads,
    // even if a library is still loaded for it.
    if ((slot == kDataSlot || slot == kLibrarySlot) && !file.missing) AddLabels(problem, file, slot - 1);
    root.children.push_back(std::move(file));
  }

  Node links;
  links.kind = NodeKind::Links;
  links.text = Line(IDS_TREE_FILE_NODES, 4);
  // The count is limited to 0..3 because it bounds the index into links below.
  const int count = std::clamp(problem.linkCount, 0, 3);
  if (count == 0) {
    Node none;
    none.kind = NodeKind::NoLinks;
    none.text = kv::base::LoadResString(IDS_TREE_NO_LINKS);
    none.image = kImageLink;
    links.children.push_back(std::move(none));
  } else {
    // The set removes repeats and sorts, so each type forms one group in ascending order. Links of
    // types 2, 1, 2 give group 1 with link 1, then group 2 with links 0 and 2.
    std::set<int> types;
    for (int k = 0; k < count; ++k) types.insert(LinkTypeOf(problem.links[static_cast<std::size_t>(k)]));
    for (int type : types) {
      Node group;
      group.kind = NodeKind::LinkType;
      group.linkType = type;
      group.text = LinkTypeName(type);
      for (int k = 0; k < count; ++k) {
        const ProblemLink& link = problem.links[static_cast<std::size_t>(k)];
        if (LinkTypeOf(link) != type) continue;
        Node node;
        node.kind = NodeKind::Link;
        // This is the index in the problem's own list, not the position within the group, so it
        // still names the right link after grouping.
        node.linkIndex = k;
        node.linkType = type;
        node.path = problem.GetLinkPath(k);
        std::error_code ignored;
        // As with files, a link without a path is shown as not set rather than missing.
        node.missing = !node.path.empty() && !std::filesystem::is_regular_file(node.path, ignored);
        node.text = node.path.empty() ? kv::base::LoadResString(IDS_TREE_NOT_SET) : RelativeToProblem(problem, node.path);
        if (node.missing) node.text = Format1(IDS_TREE_FILE_MISSING, node.text);
        node.image = node.missing ? kImageMissing : kImageLink;
        group.children.push_back(std::move(node));
      }
      links.children.push_back(std::move(group));
    }
  }
  root.children.push_back(std::move(links));

  Node results;
  results.kind = NodeKind::Results;
  results.text = ResultsText(problem);
  results.image = kImageResults;
  results.path = problem.GetResultsPath();
  root.children.push_back(std::move(results));
  return root;
}

// Returns 0 where there is nothing to open, and IsCommandEnabled relies on that. For files the
// slot is added to the first id: slot 3 gives 32704 + 3 = 32707, the circuit command.
kv::doc::CommandId OpenCommandOf(const Node& node) {
  switch (node.kind) {
    case NodeKind::Root: return ProblemCommands::kProperties;
    case NodeKind::File: return node.path.empty() ? 0 : ProblemCommands::kOpenStoredFirst + static_cast<kv::doc::CommandId>(node.slot);
    case NodeKind::Link: return node.path.empty() ? 0 : 32703;
    case NodeKind::Results: return ProblemCommands::kAnalyse;
    default: return 0;
  }
}

std::string OpenCommandText(const Node& node) {
  switch (node.kind) {
    case NodeKind::Root: return Line(IDS_TREE_OPEN_TEXTS, 0);
    case NodeKind::File: return Line(IDS_TREE_OPEN_TEXTS, node.slot + 1);
    case NodeKind::Link: return Line(IDS_TREE_OPEN_TEXTS, 5);
    default: return {};
  }
}

Node LabelNode(const std::string& name, int list, int set, bool isVoid) {
  Node label;
  label.kind = isVoid ? NodeKind::VoidLabel : NodeKind::Label;
  label.text = name;
  label.list = list;
  label.set = set;
  label.image = isVoid ? kImageVoidLabel : kImageLabel;
  return label;
}

Node PlaceholderNode(int list, int set) {
  Node placeholder;
  placeholder.kind = NodeKind::Placeholder;
  placeholder.text = kv::base::LoadResString(3036);
  placeholder.list = list;
  placeholder.set = set;
  placeholder.image = kImageLabel;
  return placeholder;
}

// A placeholder among the children is not counted as a label, so a head that already shows one
// still answers true, as does a head without children.
bool NeedsPlaceholder(const Node& head) {
  return std::none_of(head.children.begin(), head.children.end(),
                      [](const Node& n) { return n.kind == NodeKind::Label || n.kind == NodeKind::VoidLabel; });
}

LabelNodes LabelNodesAfterChange(CProblemDoc& problem, const std::string& name, int list, bool select) {
  LabelNodes nodes;
  const std::shared_ptr<ProblemLabelLibrary> sets[2] = {problem.GetDataLabels(), problem.GetLibraryLabels()};
  // A library that is not loaded counts as not defining the label.
  for (int set = 0; set < 2; ++set) nodes.label[set] = sets[set] && sets[set]->HasLabel(name, list);
  // A definition in either set rules out the void node. Lists outside 0..2 never get one, in step
  // with AddLabels.
  if (nodes.label[0] || nodes.label[1] || list < 0 || list > 2) return nodes;
  // A node that is to be selected has to exist, so the model's names need not be collected.
  if (select) {
    nodes.voidNode = true;
    return nodes;
  }
  std::vector<LabelNameRecord> used;
  problem.CollectModelLabelNames(used, list);
  // Both sides are cut to 16 characters: two 18-character names that differ only in the last two
  // count as the same label.
  const std::string key = name.substr(0, 16);
  nodes.voidNode = std::any_of(used.begin(), used.end(), [&](const LabelNameRecord& r) { return r.Name().substr(0, 16) == key; });
  return nodes;
}

bool IsCommandEnabled(CProblemDoc& problem, const Node* selected, kv::doc::CommandId id) {
  if (id == 32703) return selected != nullptr && selected->kind == NodeKind::Link && !selected->path.empty();
  // Covers 32704 to 32706; the upper bound leaves 32707 to the circuit test below. Only the name
  // is looked at, so the command stays enabled for a file that is missing on disk.
  if (id >= ProblemCommands::kOpenStoredFirst && id < ProblemCommands::kOpenCircuit)
    return !problem.GetFileName(static_cast<int>(id - ProblemCommands::kOpenStoredFirst)).empty();
  if (id == ProblemCommands::kOpenCircuit) return problem.HasCircuit();
  // The null test has to come first, since the selected node is dereferenced right after it.
  if (id == 32714) return selected != nullptr && OpenCommandOf(*selected) != 0;
  return false;
}

}  // namespace ProblemTree
