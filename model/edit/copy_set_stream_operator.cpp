/*
 * Converts between the copy operator's own records and the pointer-free CopySetData. Writing goes
 * from CopyOperator::Write through the WriteCopySet overload, which adds the document's unit
 * value, to CopySetOf and then the stream writer. Reading runs the other way: CopyOperator::Read
 * fills a local set, builds new node and edge lists from it and replaces the operator's lists
 * last.
 */
#include "model/edit/copy_set_stream_operator.h"

#include <algorithm>
#include <cstring>

namespace ModelSpace {

namespace {

std::string NameOf(const maLabel& record) {
  // A name that fills all kNameChars bytes need not end in a zero, so the length search stops at
  // that bound.
  return std::string(record.name, ::strnlen(record.name, maLabel::kNameChars));
}

void PutLabelName(maLabel& record, const std::string& name) {
  // Zeroing first ends a shorter name and leaves no stray bytes behind it; a longer name is cut at
  // kNameChars.
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, name.data(), std::min<std::size_t>(name.size(), maLabel::kNameChars));
}

}  // namespace

CopySetData CopySetOf(const CopyOperator& op, double unitValue) {
  CopySetData set;
  set.maxId = op.MaxId();
  set.unitValue = unitValue;
  set.nodes.reserve(op.Nodes().size());
  for (const CopyOperator::CopiedNode& c : op.Nodes()) {
    CopySetNode& n = set.nodes.emplace_back();
    n.id = c.image.id;
    n.flags = c.image.flags;
    n.stamp = c.image.stamp;
    n.x = c.image.x;
    n.y = c.image.y;
    n.spacing = c.image.spacing;
    n.tipIndex = c.tipIndex;
    n.label = NameOf(c.labelRecord);
    n.heights = c.heights;
  }
  set.edges.reserve(op.Edges().size());
  for (const CopyOperator::CopiedEdge& c : op.Edges()) {
    CopySetEdge& e = set.edges.emplace_back();
    e.id = c.image.id;
    e.flags = c.image.flags;
    e.stamp = c.image.stamp;
    e.radius = c.image.radius;
    e.cx = c.image.cx;
    e.cy = c.image.cy;
    e.firstNodeIndex = c.firstNodeIndex;
    e.secondNodeIndex = c.secondNodeIndex;
    e.area0Label = NameOf(c.area0LabelRecord);
    e.edgeLabel = NameOf(c.edgeLabelRecord);
    e.area1Label = NameOf(c.area1LabelRecord);
    e.area0Heights = c.area0Heights;
    e.edgeHeights = c.edgeHeights;
    e.area1Heights = c.area1Heights;
  }
  return set;
}

void WriteCopySet(kv::base::File& file, const CopyOperator& op, const CModelDocImpl& document) {
  // The stored value is the reciprocal of the factor: 0.001 metres per unit is written as 1000.
  WriteCopySet(file, CopySetOf(op, 1.0 / document.UnitFactor()));
}

void CopyOperator::Write(kv::base::File& file) const { WriteCopySet(file, *this, doc_); }

void CopyOperator::Read(kv::base::File& file) {
  CopySetData set;
  ReadCopySet(file, set);  // checks the whole stream before anything changes
  std::deque<CopiedNode> nodes;
  for (std::size_t i = 0; i < set.nodes.size(); ++i) {
    const CopySetNode& n = set.nodes[i];
    CopiedNode& c = nodes.emplace_back();
    c.image.kind = kEntityNode;
    c.image.id = n.id;
    c.image.flags = n.flags;
    c.image.stamp = n.stamp;
    c.image.x = n.x;
    c.image.y = n.y;
    c.image.spacing = n.spacing;
    // The ordinal is not a stream field but the position in the list, so the order must be kept: a
    // tipIndex of 7 names edge 3, tip 1 (3 x 2 + 1).
    c.index = static_cast<std::int32_t>(i);
    c.tipIndex = n.tipIndex;
    PutLabelName(c.labelRecord, n.label);
    c.heights = n.heights;
  }
  std::deque<CopiedEdge> edges;
  for (std::size_t i = 0; i < set.edges.size(); ++i) {
    const CopySetEdge& e = set.edges[i];
    CopiedEdge& c = edges.emplace_back();
    c.image.kind = kEntityEdge;
    c.image.id = e.id;
    c.image.flags = e.flags;
    c.image.stamp = e.stamp;
    c.image.radius = e.radius;
    c.image.cx = e.cx;
    c.image.cy = e.cy;
    c.index = static_cast<std::int32_t>(i);
    c.firstNodeIndex = e.firstNodeIndex;
    c.secondNodeIndex = e.secondNodeIndex;
    PutLabelName(c.area0LabelRecord, e.area0Label);
    PutLabelName(c.edgeLabelRecord, e.edgeLabel);
    PutLabelName(c.area1LabelRecord, e.area1Label);
    c.area0Heights = e.area0Heights;
    c.edgeHeights = e.edgeHeights;
    c.area1Heights = e.area1Heights;
  }
  // The members change only once both lists are complete, so an exception while building them
  // leaves the old copy set whole.
  nodes_ = std::move(nodes);
  edges_ = std::move(edges);
  maxId_ = set.maxId;
}

}  // namespace ModelSpace
