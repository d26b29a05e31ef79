#pragma once
// The problem tree as data: the problem, its files (a file that is set but absent is marked
// missing), the labels its data files define with the model's labels that none defines, its
// links grouped by type, and its results; with the open command of each node and whether it
// is enabled. The tree view shows this and routes the commands.

#include <string>
#include <vector>

#include "platform/doc/command.h"

class CProblemDoc;
struct ProblemProps;

namespace ProblemTree {

/// A Placeholder stands under a label head whose list shows no label.
enum class NodeKind { Root, File, LabelHead, Label, VoidLabel, Links, LinkType, NoLinks, Link, Results, Placeholder };

/// Image numbers of the tree's image list.
enum Image : int { kImageFolder = 1, kImageModel = 14, kImageData = 15, kImageLink = 16, kImageCircuit = 17,
                   kImageMissing = 18, kImageResults = 19, kImageLabel = 20, kImageVoidLabel = 21 };

struct Node {
  NodeKind kind = NodeKind::Root;
  std::string text;
  int image = kImageFolder;
  int slot = -1;       ///< file nodes: 0 model, 1 data, 2 library data, 3 circuit
  int list = -1;       ///< label heads and labels: 0 blocks, 1 edges, 2 vertices (3 with 3D)
  int set = -1;        ///< label heads and labels: 0 data, 1 library data
  int linkIndex = -1;  ///< link nodes
  int linkType = -1;   ///< link-type and link nodes
  std::string path;    ///< file and link nodes: the full path (empty when not set)
  bool missing = false;
  std::vector<Node> children;
};

/// Whether a slot's file is named but neither on disk nor open as an attached document.
bool IsFileMissing(CProblemDoc& problem, int slot);
/// The file node's text: line `slot` of the node texts and the name relative to the problem's
/// folder, "(not set)" for an empty name, marked when missing.
std::string FileNodeText(CProblemDoc& problem, int slot);
/// The status line of the results node.
std::string ResultsText(CProblemDoc& problem);

/// The whole tree. Loads the problem's label libraries unless it is being solved (a missing
/// data file leaves its node without labels).
Node Build(CProblemDoc& problem);

/// The nodes one label has after a change of it (an update that names the label): a label
/// node in each set (0 data, 1 library data) whose file defines it; where neither defines it,
/// a void node under the data file's head when the model uses the name (compared over 16
/// characters) or when the node is to be selected; no node otherwise.
struct LabelNodes {
  bool label[2] = {false, false};
  bool voidNode = false;
};
LabelNodes LabelNodesAfterChange(CProblemDoc& problem, const std::string& name, int list, bool select);
/// The node of a label in a set (kind Label or VoidLabel), as Build makes it.
Node LabelNode(const std::string& name, int list, int set, bool isVoid);

/// The node a head shows while its list has no label (it carries the head's list and set).
Node PlaceholderNode(int list, int set);
/// Whether a head (with its children as shown) is to show the placeholder: it has no label
/// or undefined-label node.
bool NeedsPlaceholder(const Node& head);

/// The open command of a node (33203 root, 32704 + slot for a set file, 32703 for a link with
/// a file; 0 none) and its menu text (lines of 32715).
kv::doc::CommandId OpenCommandOf(const Node& node);
std::string OpenCommandText(const Node& node);

/// Commands the tree routes: whether they are enabled for the selected node (null: none).
/// 32703 open linked problem; 32704-32706 open a stored file when named; 32707 open the circuit
/// when the problem has one; 32714 open the selected node.
bool IsCommandEnabled(CProblemDoc& problem, const Node* selected, kv::doc::CommandId id);

}  // namespace ProblemTree
