#include "model/edit/copy_set_stream_operator.h"

#include <cstring>

namespace ModelSpace {

namespace {

std::string NameOf(const maLabel& record) {
  return std::string(record.name, ::strnlen(record.name, maLabel::kNameChars));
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
  WriteCopySet(file, CopySetOf(op, 1.0 / document.UnitFactor()));
}

}  // namespace ModelSpace
