/*
 * Copies part of a model by way of a detached set of node and edge images. Collect fills the set
 * from the closure marks, Relink ties its pointers and labels to the target document, and Run puts
 * the transformed images back. Run goes over the copies twice: the first pass inserts the bare
 * geometry of all of them, the second finds the resulting records again and gives them labels,
 * level texts, spacing, selection and ids. SetSteps must come before placing, and nodes must be
 * placed before edges, because edges look up their ends in CopiedNode::copy.
 */
#include "model/edit/copy_operator.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "common/geometry_helpers.h"
#include "model/document/document_pools.h"
#include "model/edit/closure_marks.h"
#include "model/edit/insert.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/edit/topology.h"

namespace ModelSpace {

namespace {

/// Degrees per radian, as the copy command converts its angle.
constexpr double kDegreesPerRadian = 57.29577951308232;
/// Hint: a node was placed by a copy.
constexpr long kHintNodeCopied = 44;
/// Bound of the walk along the pieces of one inserted edge.
constexpr int kMaxPieces = 1 << 20;

// A null name leaves the record all zeros, which ResolveLabel reads as no label.
void PutName(maLabel& record, const char* name) {
  std::memset(record.name, 0, sizeof record.name);
  if (name) std::strncpy(record.name, name, maLabel::kNameChars);
}

// Works from the name, not the source's label number, so the set can go into a document that
// numbers its labels differently. The result is -1 for an empty name; an unknown name is added to
// the document.
std::int16_t ResolveLabel(CModelDocImpl& doc, const maLabel& record) {
  if (record.name[0] == '\0') return -1;
  return static_cast<std::int16_t>(FindOrAddLabel(doc, std::string_view(record.name)));
}

}  // namespace

TransformSteps TransformStepFactors(const CopyTransform& t, int i) {
  TransformSteps s;
  switch (t.kind) {
    // Each copy starts from the source, not from the copy before it: with vx = 2, copy 3 gets
    // stepA = 6.
    case kTransformTranslate:
      s.stepA = static_cast<float>(i * double(t.vx));
      s.stepB = static_cast<float>(i * double(t.vy));
      break;
    case kTransformRotate:
      s.stepA = static_cast<float>(kv::common::CosDeg(i * t.angle));
      s.stepB = static_cast<float>(kv::common::SinDeg(i * t.angle));
      break;
    case kTransformScale:
      // The factor does not grow with i: a scale of 2 gives 2 for i = 1 and for i = 3, and 0.5 for
      // i = -1.
      s.stepA = s.stepB = static_cast<float>(i > 0 ? t.scale : 1.0 / t.scale);
      break;
    case kTransformMirror:
      // These are the cosine and sine of twice the axis angle. An axis at 90 degrees has cos 0 and
      // sin 1, which gives -1 and 0, so TransformPoint negates dx and keeps dy. A mirror is its
      // own inverse, so i plays no part.
      s.stepA = static_cast<float>(2 * t.cos * t.cos - 1);
      s.stepB = static_cast<float>(2 * t.sin * t.cos);
      break;
    default:
      break;
  }
  return s;
}

V2D<float> TransformPoint(const CopyTransform& t, V2D<float> p, float stepA, float stepB) {
  const double dx = double(p.x) - t.centreX;
  const double dy = double(p.y) - t.centreY;
  double a = stepA, b = stepB;
  switch (t.kind) {
    case kTransformTranslate:
      return {static_cast<float>(double(p.x) + a), static_cast<float>(double(p.y) + b)};
    case kTransformRotate: {
      // The pair (0, 0) has no direction and would divide by zero below.
      if (a == 0 && b == 0) return p;
      // The factors were rounded to float, so their length is not quite 1; dividing by it keeps
      // the point's distance from the centre.
      const double r = std::sqrt(a * a + b * b);
      a /= r;
      b /= r;
      return {static_cast<float>(t.centreX + dx * a - dy * b), static_cast<float>(t.centreY + dy * a + dx * b)};
    }
    case kTransformScale:
      return {static_cast<float>(t.centreX + dx * a), static_cast<float>(t.centreY + dy * b)};
    case kTransformMirror:
      return {static_cast<float>(t.centreX + dx * a + dy * b), static_cast<float>(t.centreY + dx * b - dy * a)};
    default:
      return p;
  }
}

CopyOperator::CopyOperator(const CopyTransform& transform, int count, CModelDocImpl& document, double tolerance,
                           const SelectionContext& context)
    : doc_(document), transform_(transform), tolerance_(tolerance), context_(context), count_(count) {}

void CopyOperator::CollectSelected() { Collect(false); }
void CopyOperator::CollectDragged() { Collect(true); }

// The index must equal the position in nodes_, since edges and Relink find the node through it.
void CopyOperator::CopyNode(maNode& node) {
  CopiedNode& c = nodes_.emplace_back();
  c.image.CopyFrom(node);
  c.image.kind = kEntityNode;
  c.image.id = node.id;
  c.index = static_cast<std::int32_t>(nodes_.size() - 1);
  c.source = &node;
  PutName(c.labelRecord, GetNodeLabelName(doc_, &node));
  c.heights = doc_.ReadLevelText(&node);
  if (node.id > maxId_) maxId_ = node.id;
}

void CopyOperator::CopyEdge(maEdge& edge) {
  CopiedEdge& c = edges_.emplace_back();
  maEdge& im = c.image;
  edge.ResolvedCopy(im);
  // The top four bits are emptied because the image uses them for the kCopied marks, 0x1000 to
  // 0x8000.
  im.flags &= static_cast<std::uint16_t>(~(kEdgeFixed | 0xF000));
  im.id = edge.id;
  im.SetInnerCount(0);
  im.innerQueue.clear();
  c.index = static_cast<std::int32_t>(edges_.size() - 1);
  c.arcAngle = im.ArcAngleBetween();
  for (int k = 0; k < 2; ++k) {
    maArea* outer = OuterLoop(im.tips[k].area);
    im.tips[k].area = outer;
    if (outer && (outer->flags & kFlagMark2)) im.flags |= k == 0 ? kCopiedArea0 : kCopiedArea1;
    // The names and texts of both sides are stored even when the area is not copied along;
    // FinishEdgePiece looks at the kCopiedArea bits before using them.
    PutName(k == 0 ? c.area0LabelRecord : c.area1LabelRecord, outer ? GetAreaLabelName(doc_, outer) : nullptr);
    (k == 0 ? c.area0Heights : c.area1Heights) = outer ? doc_.ReadLevelText(outer) : std::u16string();
  }
  PutName(c.edgeLabelRecord, GetEdgeLabelName(doc_, &edge));
  c.edgeHeights = doc_.ReadLevelText(&edge);
  if (edge.id > maxId_) maxId_ = edge.id;
}

// Nodes go first, so that the edge loop can look up its ends. The set is added to, not emptied,
// and its elements point into one another, which relies on a deque leaving existing elements in
// place when it grows at the end.
void CopyOperator::Collect(bool dragged) {
  std::unordered_map<const maNode*, std::int32_t> copies;
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc_.GetNodePool()); n; n = nc.Next())
    if ((n->flags & kFlagMark1) && IsVisibleNode(n)) {
      CopyNode(*n);
      copies.emplace(n, nodes_.back().index);
    }
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc_.GetEdgePool()); e; e = ec.Next()) {
    if (!IsVisibleEdge(e)) continue;
    // A dragged edge is involved but not taken; a selected one is taken.
    const bool take = dragged ? (e->flags & kFlagMark1) && !(e->flags & kFlagMark2) : (e->flags & kFlagMark2) != 0;
    if (!take) continue;
    CopyEdge(*e);
    CopiedEdge& c = edges_.back();
    for (int k = 0; k < 2; ++k) {
      auto it = copies.find(c.image.tips[k].node);
      // An end that was not copied keeps pointing at the document's node, so the new edge stays
      // attached there.
      if (it == copies.end()) continue;
      CopiedNode& end = nodes_[static_cast<std::size_t>(it->second)];
      c.image.flags |= k == 0 ? kCopiedSecondNode : kCopiedFirstNode;
      c.image.tips[k].node = &end.image;
    }
  }
  // Drops the links taken over from the source, which do not belong to the set. A node without a
  // copied edge keeps null and -1.
  for (CopiedNode& c : nodes_) {
    c.image.first = nullptr;
    c.tipIndex = -1;
  }
  std::unordered_map<const maNode*, std::int32_t> images;
  for (CopiedNode& c : nodes_) images.emplace(&c.image, c.index);
  for (CopiedEdge& e : edges_) {
    if (e.image.flags & kCopiedSecondNode) {
      CopiedNode& c = nodes_[static_cast<std::size_t>(images.at(e.image.tips[0].node))];
      // A tip's node is the one it leads to, so the tip that leaves tip 0's node is tip 1. Where
      // several copied edges meet, the last one is kept.
      c.image.first = &e.image.tips[1];
      // For edge 3 this gives 7, which Relink splits again into edge 7 / 2 = 3 and tip 7 % 2 = 1.
      c.tipIndex = 2 * e.index + 1;
      e.secondNodeIndex = c.index;
    }
    if (e.image.flags & kCopiedFirstNode) {
      CopiedNode& c = nodes_[static_cast<std::size_t>(images.at(e.image.tips[1].node))];
      c.image.first = &e.image.tips[0];
      c.tipIndex = 2 * e.index;
      e.firstNodeIndex = c.index;
    }
  }
}

// Indices are the lasting form of the links and pointers are derived from them. A tip index out of
// range gives a null first, and an end index out of range leaves the tip's node as it was.
void CopyOperator::Relink() {
  const auto nodeCount = static_cast<std::int32_t>(nodes_.size());
  const auto edgeCount = static_cast<std::int32_t>(edges_.size());
  for (CopiedNode& c : nodes_) {
    const bool valid = c.tipIndex >= 0 && c.tipIndex / 2 < edgeCount;
    c.image.first = valid ? &edges_[static_cast<std::size_t>(c.tipIndex / 2)].image.tips[c.tipIndex % 2] : nullptr;
    c.image.label = ResolveLabel(doc_, c.labelRecord);
  }
  for (CopiedEdge& e : edges_) {
    maEdge& im = e.image;
    if ((im.flags & kCopiedSecondNode) && e.secondNodeIndex >= 0 && e.secondNodeIndex < nodeCount)
      im.tips[0].node = &nodes_[static_cast<std::size_t>(e.secondNodeIndex)].image;
    if ((im.flags & kCopiedFirstNode) && e.firstNodeIndex >= 0 && e.firstNodeIndex < nodeCount)
      im.tips[1].node = &nodes_[static_cast<std::size_t>(e.firstNodeIndex)].image;
    // Needs the end nodes set just above; with one missing the edge counts as straight.
    e.arcAngle = im.FirstNode() && im.SecondNode() ? im.ArcAngleBetween() : 0;
    e.area0Label = ResolveLabel(doc_, e.area0LabelRecord);
    im.label = ResolveLabel(doc_, e.edgeLabelRecord);
    e.area1Label = ResolveLabel(doc_, e.area1LabelRecord);
  }
}

void CopyOperator::SetSteps(int i) {
  const TransformSteps s = TransformStepFactors(transform_, i);
  stepA_ = s.stepA;
  stepB_ = s.stepB;
}

void CopyOperator::PlaceNode(CopiedNode& c) {
  // Starts from the untouched image position, so rounding does not add up from copy to copy.
  const V2D<float> p = TransformPoint(transform_, c.image.Pos(), stepA_, stepB_);
  // Finds a node within tolerance before adding one, which is how the second pass of Run gets back
  // to the nodes of the first.
  c.copy = ModelInsertion(doc_).FindOrAddNode(p, tolerance_, context_);
  if (c.copy && !(c.image.flags & kFlagHidden) && (c.image.flags & kNodeOwnSpacing)) UnmeshAroundNode(doc_, c.copy);
}

// A copied end gives the node placed last, any other the node the image points to. The pair is
// first, second, which is tip 1, tip 0.
std::pair<maNode*, maNode*> CopyOperator::Ends(const CopiedEdge& e) const {
  const maEdge& im = e.image;
  auto end = [&](int k, std::uint16_t copied, std::int32_t index) -> maNode* {
    if ((im.flags & copied) && index >= 0 && index < static_cast<std::int32_t>(nodes_.size()))
      return nodes_[static_cast<std::size_t>(index)].copy;
    return im.tips[k].node;
  };
  return {end(1, kCopiedFirstNode, e.firstNodeIndex), end(0, kCopiedSecondNode, e.secondNodeIndex)};
}

std::pair<maNode*, maNode*> CopyOperator::InsertionEnds(const CopiedEdge& e) const {
  auto ends = Ends(e);
  const std::uint16_t both = kCopiedFirstNode | kCopiedSecondNode;
  // Mirroring turns an arc's bulge to the other side of its direction. Running from the second end
  // to the first puts it right with the same arcAngle.
  if (transform_.kind == kTransformMirror && (e.image.flags & both) == both) std::swap(ends.first, ends.second);
  return ends;
}

template <class Record>
static void TakeOverId(CModelDocImpl& doc, Record& target, std::int32_t id) {
  // While some record of the document holds the id, the target keeps its own; ids of zero or less
  // are never handed over.
  if (id <= 0 || target.id == id || doc.FindEntity(id)) return;
  AttributableModel& store = doc.Attributes();
  store.RekeyEntity(&target, nullptr);
  target.BeforeChange();
  store.RegisterEntity(&target, id);
}

void CopyOperator::FinishNode(CopiedNode& c) {
  maNode* n = c.copy;
  if (!n) return;
  // A source without a label leaves the label of a node that was already there.
  if (c.image.label != -1 && c.image.label != n->label) n->SetLabel(c.image.label);
  if (!c.heights.empty()) doc_.WriteLevelText(n, c.heights);
  if (c.image.flags & kNodeOwnSpacing) {
    n->SetFlags(n->flags | kNodeOwnSpacing);
    // Spacing is a length and grows with the part: 0.5 under a scale of 2 becomes 1.0.
    const double factor = transform_.kind == kTransformScale ? stepA_ : 1.0;
    n->SetSpacing(static_cast<float>(c.image.spacing * factor));
  }
  // The image still shows the source's selection, because it was taken before CopyWithTransform
  // deselected everything.
  if (IsSelectedIn(c.image, context_)) SetNodeSelected(doc_, n, true, context_);
  TakeOverId(doc_, *n, c.image.id);
  doc_.UpdateAllViews(nullptr, kHintNodeCopied, kv::doc::HintObject::Of(n));
}

void CopyOperator::FinishEdgePiece(maEdge& p, CopiedEdge& e) {
  const auto [P, Q] = Ends(e);
  double dx = double(Q->x) - P->x, dy = double(Q->y) - P->y;
  // A mirror exchanges left and right, so the reference direction is turned round to keep tip 0's
  // area on its side.
  if (transform_.kind == kTransformMirror) {
    dx = -dx;
    dy = -dy;
  }
  const double px = double(p.SecondNode()->x) - p.FirstNode()->x;
  const double py = double(p.SecondNode()->y) - p.FirstNode()->y;
  // A straight piece may run against the copied edge. With P (0, 0), Q (4, 0) and a piece from (3,
  // 0) to (1, 0) the product is -2 * 4 = -8, so the sides change places. Arcs keep their order.
  const bool same = p.IsArc() || px * dx + py * dy >= 0;
  maArea* side0 = same ? p.tips[0].area : p.tips[1].area;
  maArea* side1 = same ? p.tips[1].area : p.tips[0].area;
  auto carry = [&](maArea* side, std::int16_t label, const std::u16string& heights) {
    maArea* a = OuterLoop(side);
    if (!a) return;
    SetAreaSelected(doc_, a, true, context_);
    if (label != -1) a->SetLabel(label);
    if (!heights.empty()) doc_.WriteLevelText(a, heights);
  };
  if (e.image.flags & kCopiedArea0) carry(side0, e.area0Label, e.area0Heights);
  if (e.image.flags & kCopiedArea1) carry(side1, e.area1Label, e.area1Heights);
  if (e.image.label != -1 && e.image.label != p.label) p.SetLabel(e.image.label);
  if (!e.edgeHeights.empty()) doc_.WriteLevelText(&p, e.edgeHeights);
  if (IsSelectedIn(e.image, context_)) SetEdgeSelected(doc_, &p, true, context_);
  TakeOverId(doc_, p, e.image.id);
}

void CopyOperator::FinishEdge(CopiedEdge& e) {
  const auto [a, b] = InsertionEnds(e);
  // Both ends can land on one node within tolerance, which leaves no edge to insert.
  if (!a || !b || a == b) return;
  // Inserts the edge again over the geometry of the first pass, this time marking the pieces it
  // consists of, so that the loop below can follow them from a.
  ModelInsertion(doc_).InsertEdgeMarked(a, b, e.arcAngle, tolerance_, true);
  maNode* n = a;
  for (int pieces = 0; pieces < kMaxPieces; ++pieces) {
    if (!n || (n->flags & kNodeIsolated) || !n->first) return;
    maTip* found = nullptr;
    maTip* t = n->FirstTip();
    for (int steps = 0; t && steps < kMaxPieces; ++steps) {
      if (t->edge && (t->edge->flags & kEdgeInsertMark)) {
        found = t;
        break;
      }
      t = t->next;
      if (t == n->FirstTip()) break;
    }
    if (!found) return;
    maEdge& piece = *found->edge;
    FinishEdgePiece(piece, e);
    // Must be cleared before moving on: the next node also has a tip of this piece, and a mark
    // left on it would lead the walk back.
    piece.flags &= static_cast<std::uint16_t>(~kEdgeInsertMark);
    n = found->node;
  }
}

void CopyOperator::Run() {
  // Comes before the count test, so labels and pointers are resolved even when nothing is placed.
  Relink();
  if (count_ <= 0) return;
  for (int i = 1; i <= count_; ++i) {
    SetSteps(i);
    for (CopiedNode& c : nodes_) PlaceNode(c);
    for (CopiedEdge& e : edges_) {
      const auto [a, b] = InsertionEnds(e);
      if (a && b && a != b) ModelInsertion(doc_).InsertEdge(a, b, e.arcAngle, tolerance_);
    }
  }
  // Starts only when the geometry of every copy is in, so a piece that a later copy split is
  // finished in its final parts. Nodes are placed again because CopiedNode::copy still holds those
  // of the last copy.
  for (int i = 1; i <= count_; ++i) {
    SetSteps(i);
    for (CopiedNode& c : nodes_) {
      PlaceNode(c);
      FinishNode(c);
    }
    for (CopiedEdge& e : edges_) FinishEdge(e);
  }
}

void CopySelection(CModelDocImpl& doc, int kind, V2D<double> point, double value, int count,
                   const SelectionContext& context) {
  CopyTransform t;
  t.kind = kind;
  const double factor = doc.UnitFactor();
  // One point serves as translation vector and as centre; the kind decides which of them is read.
  t.vx = t.centreX = static_cast<float>(point.x * factor);
  t.vy = t.centreY = static_cast<float>(point.y * factor);
  if (kind == kTransformScale) {
    t.scale = value;
    t.angle = 0;
    t.sin = 0;
    t.cos = 1;
  } else {
    t.scale = 1;
    // The value is in radians here, so 1.5707963 becomes 90 degrees.
    t.angle = value * kDegreesPerRadian;
    t.sin = kv::common::SinDeg(t.angle);
    t.cos = kv::common::CosDeg(t.angle);
  }
  CopyWithTransform(doc, t, count, context);
}

void CopyWithTransform(CModelDocImpl& doc, const CopyTransform& transform, int count,
                       const SelectionContext& context) {
  CopyOperator op(transform, count, doc, doc.GetTolerance(), context);
  // Collecting reads these marks, and they come from the selection, so deselecting has to wait
  // until the set is filled. Run then selects the copies in its place.
  SelectionClosure(doc, context).Mark();
  op.CollectSelected();
  DeselectAll(doc, context);
  op.Run();
}

}  // namespace ModelSpace
