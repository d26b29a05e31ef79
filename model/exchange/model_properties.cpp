/*
 * Turns a document and its selection into a tree of property rows, and turns one edited row back
 * into a change of the model or of a stored setting. Both directions start from the same summary
 * of the selection, so a row's text and the text an edit is compared with come from the same
 * formatting. Reading goes from the summary through the row builder, which nests rows in groups;
 * an edit is then routed by its row id and, where an id occurs in several groups, by its group id.
 * Model changes run between DoOperation and EndOperation, and a move or arc change that is refused
 * is undone and its entry discarded. Marks on the document are shared scratch state, so code that
 * sets them clears them before going on.
 */
#include "model/exchange/model_properties.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <locale>
#include <memory>
#include <sstream>

#include "common/global_names.h"
#include "common/program_settings.h"
#include "common/resource_texts.h"
#include "model/document/document_pools.h"
#include "model/document/edit_operations.h"
#include "model/document/label_names.h"
#include "model/document/selection_state.h"
#include "model/edit/closure_marks.h"
#include "model/edit/copy_operator.h"
#include "model/edit/extent_spacing.h"
#include "model/edit/labels_ops.h"
#include "model/edit/move_in_place.h"
#include "model/edit/statistics_model.h"
#include "model/exchange/dxf_import.h"
#include "model/levels/level_editing.h"

namespace ModelSpace {

using namespace props;

namespace {

// Degrees in one radian (180 / pi): multiply to show an angle, divide to get back to radians.
constexpr double kDegrees = 57.29577951308232;
const char* const kDegreeSign = "\xC2\xB0";

std::string Str(unsigned id) { return kv::common::LoadResString(id); }

// Text made up of blanks alone gives an empty string, which the edit code treats as "nothing
// typed".
std::string Trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

// Empty pieces are dropped, so a position counts the non-empty options: "a;;b" gives a at 0 and b
// at 1. At the end of the list start becomes size + 1, which ends the loop.
std::vector<std::string> SplitOptions(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Cuts by bytes to the length a label's name field can hold. Label texts are compared after this
// cut, so a new comparison has to cut its side too, or a long name will not match its list entry.
std::string Cut16(std::string s) {
  if (s.size() > static_cast<std::size_t>(maLabel::kNameChars)) s.resize(maLabel::kNameChars);
  return s;
}

/// A spacing or coordinate as the lists show it.
std::string NumberText(double v) { return Trim(kv::common::FormatNumberString(v, -8, 6)); }

/// A coordinate as the grid shows its numbers.
std::string CoordinateText(double v) { return Trim(kv::common::TrimNumberText(kv::common::FormatNumberString(v, -14, 6), 4)); }

/// A node's position in the length unit, Cartesian and polar (degrees; the origin is 0, 0).
struct NodePosition {
  double x = 0, y = 0, radius = 0, angle = 0;
};
// With unit 1 a node at (3, 4) gives radius 5 and angle 53.13 degrees.
NodePosition NodePositionOf(const maNode& n, double unit) {
  NodePosition p;
  p.x = n.x / unit;
  p.y = n.y / unit;
  // The origin keeps the zeros of the struct. atan2 of signed zeros can return pi, which would
  // show a node at the origin with an angle of 180 degrees.
  if (n.x != 0 || n.y != 0) {
    p.radius = std::hypot(double(n.x), double(n.y)) / unit;
    p.angle = std::atan2(double(n.y), double(n.x)) * kDegrees;
  }
  return p;
}

// Accepts the text only if all of it is one finite number with a decimal point, whatever the
// locale: "1,5" and "1.5 m" are refused. The leading plus is stepped over because from_chars does
// not take one, while it does read "inf" and "nan", hence the last test. Use value only on true;
// "12x" returns false after 12 was stored.
bool ReadOneNumber(const std::string& text, double& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  const char* first = t.data();
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, t.data() + t.size(), value);
  return error == std::errc() && end == t.data() + t.size() && std::isfinite(value);
}

// Searches from the end, so of two equal options the later position is returned. Empty text gives
// -1 even if the list holds an empty option.
int IndexFromLast(const std::vector<std::string>& options, const std::string& text) {
  if (text.empty()) return -1;
  for (int k = static_cast<int>(options.size()) - 1; k >= 0; --k)
    if (options[static_cast<std::size_t>(k)] == text) return k;
  return -1;
}

// The name field may be filled to its last character without a terminating zero, so its length is
// bounded by the field size. An index below zero or without a label gives an empty name.
std::string LabelNameOf(CModelDocImpl& doc, std::int32_t index) {
  const maLabel* l = index >= 0 ? LabelAt(doc, index) : nullptr;
  return l ? std::string(l->name, strnlen(l->name, maLabel::kNameChars)) : std::string();
}

// The numbers 0, 1 and 2 for blocks, edges and nodes are used throughout as kind, and they index
// the summary's label lists and label texts. The singular and plural groups of a kind map to the
// same number.
int KindOfGroup(std::uint32_t group) {
  if (group == kBlocks || group == kOneBlock) return 0;
  if (group == kEdges || group == kOneEdge) return 1;
  if (group == kNodes || group == kOneNode) return 2;
  return -1;
}

// The kind whose heights the selection shows: blocks, else edges, else nodes; -1 for none.
int ShownHeightKind(const ModelStatistics& s) {
  if (s.selectedAreas.count > 0) return 0;
  if (s.selectedEdges.count > 0) return 1;
  if (s.selectedNodes.count > 0) return 2;
  return -1;
}

// Returns pointers to the pool's own objects in pool order, so they must not outlive a change that
// removes objects. Edges and nodes must also be visible; a kind outside 0 to 2 gives an empty
// list.
std::vector<AttributableEntity*> SelectedOfKind(CModelDocImpl& doc, const SelectionContext& context, int kind) {
  std::vector<AttributableEntity*> out;
  if (kind == 0) {
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(doc.GetAreaPool()); a; a = c.Next())
      if (IsSelectedIn(*a, context)) out.push_back(a);
  } else if (kind == 1) {
    CMaEdgePool::Cursor c;
    for (maEdge* e = c.First(doc.GetEdgePool()); e; e = c.Next())
      if (IsVisibleEdge(e) && IsSelectedIn(*e, context)) out.push_back(e);
  } else if (kind == 2) {
    CMaNodePool::Cursor c;
    for (maNode* n = c.First(doc.GetNodePool()); n; n = c.Next())
      if (IsVisibleNode(n) && IsSelectedIn(*n, context)) out.push_back(n);
  }
  return out;
}

LevelTable HeightSetOf(CModelDocImpl& doc, const AttributableEntity* e) {
  switch (e->kind) {
    case kEntityArea: return doc.GetAreaAttributeSet(maArea::FromEntity(e));
    case kEntityEdge: return doc.GetEdgeAttributeSet(maEdge::FromEntity(e));
    default: return doc.GetNodeAttributeSet(maNode::FromEntity(e));
  }
}

// Two heights are the same when HeightLess puts neither before the other. Testing with == instead
// would disagree with the way MergeHeights forms its groups.
bool SameHeight(double a, double b) { return !HeightLess(a, b) && !HeightLess(b, a); }

// Handles three cases: a number in an existing row moves that height, an empty text there removes
// it, and a number in the empty last row adds one. The change goes to all selected objects of the
// shown kind. Returning the untouched outcome means nothing was done and no message is due.
PropertyEditOutcome ApplyHeightEdit(CModelDocImpl& doc, const SelectionContext& context, const PropertyEdit& edit) {
  PropertyEditOutcome out;
  const SelectionSummary g = SummariseSelection(doc, context);
  const int kind = ShownHeightKind(g.stats);
  if (!g.format.levels || kind < 0) return out;
  const std::vector<MergedHeight> merged = MergeSelectionHeights(doc, context, kind);
  // Rows run from the highest height down; the empty row after them adds one.
  const MergedHeight* old = nullptr;
  if (edit.id == kHeight) {
    if (edit.position < 0 || static_cast<std::size_t>(edit.position) >= merged.size()) return out;
    // The merged heights ascend while the rows descend, so the index is mirrored: with heights 0,
    // 5 and 10, position 0 is index 2, the height 10. The row order in AddHeightRows must stay in
    // step with this.
    old = &merged[merged.size() - 1 - static_cast<std::size_t>(edit.position)];
    if (!old->editable) return out;
  }
  const std::string text = Trim(edit.newText);
  // Compares with the text the row displays, not with the stored height, so leaving a rounded
  // number untouched does not move the height to its rounded value. For the new row the displayed
  // text is empty, so an empty entry ends here.
  if (text == (old ? NumberText(old->height / g.unit) : std::string())) return out;
  double value = 0;
  if (!text.empty() && !ReadOneNumber(text, value)) {
    out.messageId = kNotANumber;
    return out;
  }
  const double height = value * g.unit;
  std::vector<AttributableEntity*> objects = SelectedOfKind(doc, context, kind);
  if (objects.empty()) return out;
  // A different spelling of the same height, such as "5.0" for "5", must not leave an undo step
  // behind.
  if (old && !text.empty() && SameHeight(old->height, height)) return out;
  // One object without the height is enough to go on; the others may have it already.
  if (!old && std::none_of(objects.begin(), objects.end(), [&](const AttributableEntity* e) {
        const LevelTable t = HeightSetOf(doc, e);
        return t.find(LevelKey(height)) == t.end();
      }))
    return out;  // every object has it already
  doc.DoOperation(std::make_unique<SetPropertiesOperation>(), context);
  // In the empty-text case height holds 0, because no number was read. The removal therefore has
  // to use the old height.
  if (!old) AddLevel(doc, objects, height);
  else if (text.empty()) RemoveLevel(doc, objects, old->height);
  else MoveLevel(doc, objects, old->height, height);
  doc.EndOperation();
  doc.ClearMarks();
  out.modelChanged = true;
  return out;
}

// The single selected node's position typed in one of its rows: the node moves there as one
// move of the selection, refused (and taken back whole) where it would come too close to the
// rest of the model.
PropertyEditOutcome ApplyNodePositionEdit(CModelDocImpl& doc, const SelectionContext& context, const PropertyEdit& edit) {
  // The target is worked out in the length unit, turned into model units and applied as a shift of
  // the selection. All checks on the typed number come before DoOperation, so a bad entry leaves
  // no step to take back.
  PropertyEditOutcome out;
  const SelectionSummary g = SummariseSelection(doc, context);
  const ModelStatistics& s = g.stats;
  if (s.selectedAreas.count > 0) return out;
  // The single node, or an end node of the single edge (the first point is the node of its
  // side-1 tip).
  maNode* node = nullptr;
  // Stays null when the single selected node itself is edited. Set, it tells the code below that
  // the selection must be switched from the edge to its end node for the move.
  maEdge* edge = nullptr;
  if (edit.groupId == kFirstPoint || edit.groupId == kSecondPoint) {
    if (s.selectedEdges.count != 1) return out;
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc.GetEdgePool()); e && !edge; e = ec.Next())
      if (IsVisibleEdge(e) && IsSelectedIn(*e, context)) edge = e;
    if (!edge) return out;
    // The end nodes are read from the resolved copy, as AddEdgeGeometry does for the rows, so the
    // node that moves is the one whose position was shown. ReleaseQueue pairs with ResolvedCopy
    // and has to be called before the copy goes out of scope.
    maEdge copy;
    edge->ResolvedCopy(copy);
    node = edit.groupId == kFirstPoint ? copy.FirstNode() : copy.SecondNode();
    copy.ReleaseQueue();
  } else {
    if (s.selectedEdges.count > 0 || s.selectedNodes.count != 1) return out;
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc.GetNodePool()); n && !node; n = nc.Next())
      if (IsVisibleNode(n) && IsSelectedIn(*n, context)) node = n;
  }
  if (!node) return out;
  const NodePosition old = NodePositionOf(*node, g.unit);
  const double shown = edit.id == kX ? old.x : edit.id == kY ? old.y : edit.id == kPolarRadius ? old.radius : old.angle;
  const std::string text = Trim(edit.newText);
  // An entry equal to the displayed, rounded text is no edit; without this test, leaving the field
  // would shift the node by the rounding difference.
  if (text == CoordinateText(shown)) return out;
  // From here on a return without a change keeps what was typed. The flag is cleared again for a
  // zero move and on success.
  out.keepText = true;
  double value = 0;
  if (!ReadOneNumber(text, value)) {
    out.messageId = kNotANumber;
    return out;
  }
  double x = old.x, y = old.y;
  if (edit.id == kX) {
    x = value;
  } else if (edit.id == kY) {
    y = value;
  } else {
    // The polar part that was not typed is kept from the old position. A node at (3, 4) given
    // radius 10 keeps its 53.13 degrees and goes to (6, 8). At the origin the old radius is 0, so
    // typing an angle there ends as a zero move below.
    const double radius = edit.id == kPolarRadius ? value : old.radius;
    const double angle = (edit.id == kPolarAngle ? value : old.angle) / kDegrees;
    if (radius < 0) {
      out.messageId = kNegativeRadius;
      return out;
    }
    x = radius * std::cos(angle);
    y = radius * std::sin(angle);
  }
  const double mx = x * g.unit, my = y * g.unit;
  constexpr double kFloatMax = 3.4028234663852886e38;
  // Tested before the casts below, since converting a double beyond the float range is undefined.
  // The negated form also refuses infinity and NaN.
  if (!(std::fabs(mx) < kFloatMax && std::fabs(my) < kFloatMax)) {
    out.messageId = kNotANumber;
    return out;
  }
  CopyTransform move;
  // The target is rounded to float first and the difference then taken in double. An entry that
  // rounds to exactly the node's present coordinate gives a shift of zero and is dropped without
  // an undo step.
  move.vx = static_cast<float>(static_cast<double>(static_cast<float>(mx)) - node->x);
  move.vy = static_cast<float>(static_cast<double>(static_cast<float>(my)) - node->y);
  if (move.vx == 0 && move.vy == 0) {
    out.keepText = false;
    return out;
  }
  doc.DoOperation(std::make_unique<MoveOperation>(), context);
  // The selection is switched inside the operation. When the move is refused, nothing here selects
  // the edge again; that is left to the undo below.
  if (edge) {
    // The end node alone moves; the edge is selected again afterwards.
    DeselectAll(doc, context);
    SetNodeSelected(doc, node, true, context);
  }
  // An empty string means the move was made. The text of a refusal is only tested; the outcome
  // carries a fixed message id instead.
  const std::string refused = MoveSelectionInPlace(doc, move, context);
  if (refused.empty()) {
    if (edge) {
      DeselectAll(doc, context);
      SetEdgeSelected(doc, edge, true, context);
    }
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews(nullptr, 0);
  }
  // The operation must be closed before OnEditUndo, which takes back the step just completed.
  doc.EndOperation();
  if (!refused.empty()) {
    // Everything is back where it was: the step leaves nothing to undo or redo.
    doc.OnEditUndo();
    doc.DiscardUndoneEntries();
    out.messageId = kv::res::kelvane::IDS_MOVE_REFUSED;
    out.refillPosted = true;
    return out;
  }
  out.keepText = false;
  out.modelChanged = true;
  return out;
}

// The single selected arc's radius or sweep typed: the arc keeps its two nodes and takes the
// shape as one step, refused where it would come too close to the rest of the model.
PropertyEditOutcome ApplyArcEdit(CModelDocImpl& doc, const SelectionContext& context, const PropertyEdit& edit) {
  // Both inputs end as one sweep angle in radians, because the arc's end nodes are fixed and a
  // typed radius can be expressed by the sweep between them. The radius itself is not passed on.
  PropertyEditOutcome out;
  const SelectionSummary g = SummariseSelection(doc, context);
  if (g.stats.selectedAreas.count > 0 || g.stats.selectedEdges.count != 1) return out;
  maEdge* edge = nullptr;
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e && !edge; e = ec.Next())
    if (IsVisibleEdge(e) && IsSelectedIn(*e, context)) edge = e;
  if (!edge || !edge->IsArc() || !edge->FirstNode() || !edge->SecondNode()) return out;
  {
    // The arc may be changed only if resolving it leaves it between its own two nodes.
    // AddEdgeGeometry makes the radius and sweep rows editable under the same condition, so the
    // two tests have to change together.
    maEdge copy;
    edge->ResolvedCopy(copy);
    const bool own = copy.FirstNode() == edge->FirstNode() && copy.SecondNode() == edge->SecondNode();
    copy.ReleaseQueue();
    if (!own) return out;
  }
  const double sweep = edge->ArcAngleBetween();
  // The sign of the stored radius is dropped, as in the row that shows it; otherwise the
  // comparison with the displayed text would fail for a negative one.
  const double radius = std::fabs(static_cast<double>(edge->radius));
  const std::string text = Trim(edit.newText);
  if (text == CoordinateText(edit.id == kRadius ? radius / g.unit : sweep * kDegrees)) return out;
  out.keepText = true;
  double value = 0;
  if (!ReadOneNumber(text, value)) {
    out.messageId = kNotANumber;
    return out;
  }
  double angle = 0;
  if (edit.id == kArcAngle) {
    // Both ends are excluded: a sweep of 0 or of a full turn cannot join two separate nodes.
    if (!(value > 0 && value < 360)) {
      out.messageId = kArcAngleRange;
      return out;
    }
    angle = value / kDegrees;
  } else {
    const V2D<float> a = edge->FirstNode()->Pos(), b = edge->SecondNode()->Pos();
    // Half the distance between the nodes is the smallest radius an arc through both can have. The
    // differences are taken in double to avoid losing digits between large float coordinates.
    const double half = std::hypot(double(b.x) - a.x, double(b.y) - a.y) / 2;
    const double r = value * g.unit;
    if (!(r >= half) || !(r < 3.4028234663852886e38)) {
      out.messageId = kArcRadiusTooSmall;
      return out;
    }
    // The same side of the half turn as before: a minor arc stays minor.
    const double minor = 2 * std::asin(std::min(1.0, half / r));
    angle = sweep > 3.14159265358979323846 ? 2 * 3.14159265358979323846 - minor : minor;
  }
  doc.DoOperation(std::make_unique<MoveOperation>(), context);
  const std::string refused = ReshapeArcInPlace(doc, *edge, angle);
  if (refused.empty()) {
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews(nullptr, 0);
  }
  doc.EndOperation();
  // As with a node move, the refused step is undone and then discarded. No selection was changed
  // here, so there is none to restore on success either.
  if (!refused.empty()) {
    doc.OnEditUndo();
    doc.DiscardUndoneEntries();
    out.messageId = kArcRefused;
    out.refillPosted = true;
    return out;
  }
  out.keepText = false;
  out.modelChanged = true;
  return out;
}

// ---- rows ---------------------------------------------------------------------------------

PropertyRow Group(std::uint32_t id, std::string name = {}) {
  // Row ids double as string resource ids, so a row without a given name takes its name from the
  // resource of its id.
  PropertyRow r;
  r.id = id;
  r.group = true;
  r.name = name.empty() ? Str(id) : std::move(name);
  return r;
}

// A row for display: it carries the number in value and leaves text unset. The value must already
// be in the unit named, since nothing is converted here.
PropertyRow Number(std::uint32_t id, double value, const std::string& unit = {}) {
  PropertyRow r;
  r.id = id;
  r.name = unit.empty() ? Str(id) : Str(id) + ", " + unit;
  r.number = true;
  r.value = value;
  return r;
}

// Passing editable as false does not stop the row from being changed: the spacing state and
// extents rows are built that way, and ApplyModelPropertyEdit accepts one of their options for
// them.
PropertyRow Choice(std::uint32_t id, std::string name, std::vector<std::string> options, std::string text, bool editable) {
  PropertyRow r;
  r.id = id;
  r.name = std::move(name);
  r.options = std::move(options);
  r.text = std::move(text);
  r.editable = editable;
  return r;
}

// An editable number row: its text as the grid shows numbers, its value for readers.
PropertyRow Coordinate(std::uint32_t id, double value, const std::string& unit) {
  // The value keeps full precision while the text is rounded by CoordinateText. The position and
  // arc edits compare against that same function to see whether anything was typed.
  PropertyRow r;
  r.id = id;
  r.name = Str(id) + ", " + unit;
  r.value = value;
  r.text = CoordinateText(value);
  r.editable = true;
  return r;
}

// Works from one summary taken at construction, so the rows agree with each other as long as the
// model does not change during Build. The document and the context are held by reference and must
// outlive the builder.
class RowBuilder {
public:
  RowBuilder(CModelDocImpl& doc, const SelectionContext& context, const ExtraLabelNames& extra)
      : doc_(doc), context_(context), g_(SummariseSelection(doc, context, extra)) {
    if (g_.format.levels) heightChoices_ = CollectModelHeights(doc);
  }

  std::vector<PropertyRow> Build() {
    std::vector<PropertyRow> top;
    const ModelStatistics& s = g_.stats;
    // With nothing selected the selection group is left out altogether, so a reader cannot count
    // on the first row being that group.
    if (s.selectedAreas.count > 0 || s.selectedEdges.count > 0 || s.selectedNodes.count > 0) top.push_back(SelectionGroup());
    top.push_back(ModelGroup());
    top.push_back(DxfGroup());
    return top;
  }

private:
  void AddLabelRow(PropertyRow& group, int kind) {
    // Labels and heights exclude each other: a model with levels shows height rows in place of the
    // label row. ApplyModelPropertyEdit refuses label edits under the same condition.
    if (g_.format.levels) return;
    group.rows.push_back(Choice(kLabel, Str(kLabel), g_.labels[kind], g_.labelText[kind], true));
  }

  // The heights of the selected objects of the kind, highest first, then the row that adds one.
  void AddHeightRows(PropertyRow& group, int kind) {
    // Heights appear under one kind only, even in a mixed selection. With blocks and edges
    // selected they stand under the blocks, and ApplyHeightEdit picks its objects by the same
    // rule.
    if (!g_.format.levels || ShownHeightKind(g_.stats) != kind) return;
    PropertyRow heights = Group(kHeights, Str(kHeights) + ", " + g_.unitName);
    const std::vector<MergedHeight> merged = MergeSelectionHeights(doc_, context_, kind);
    // Walked backwards because the merged list ascends. ApplyHeightEdit mirrors the row position
    // to find the height again.
    for (auto it = merged.rbegin(); it != merged.rend(); ++it)
      heights.rows.push_back(Choice(kHeight, Str(kHeight), heightChoices_, NumberText(it->height / g_.unit), it->editable));
    heights.rows.push_back(Choice(kNewHeight, Str(kNewHeight), heightChoices_, {}, true));
    group.rows.push_back(std::move(heights));
  }

  // A point's rows; those of an edge's end node may be typed (the node moves).
  void AddPoint(PropertyRow& group, V2D<double> p, bool editable) {
    auto row = [&](std::uint32_t id, double value, const std::string& unit) {
      return editable ? Coordinate(id, value, unit) : Number(id, value, unit);
    };
    if (!g_.format.polar) {
      group.rows.push_back(row(kX, p.x / g_.unit, g_.unitName));
      group.rows.push_back(row(kY, p.y / g_.unit, g_.unitName));
      return;
    }
    // Tested apart for the same reason as in NodePositionOf: atan2 of signed zeros need not be 0.
    const bool origin = p.x == 0 && p.y == 0;
    group.rows.push_back(row(kPolarRadius, origin ? 0 : std::hypot(p.x, p.y) / g_.unit, g_.unitName));
    group.rows.push_back(row(kPolarAngle, origin ? 0 : std::atan2(p.y, p.x) * kDegrees, kDegreeSign));
  }

  // The same coordinate ids are used in each point's group, so the group id is what tells an edit
  // which point is meant. The default makes the rows read-only, as for an arc's centre, which no
  // edit accepts.
  PropertyRow PointGroup(std::uint32_t id, V2D<double> p, bool editable = false) {
    PropertyRow r = Group(id);
    AddPoint(r, p, editable);
    return r;
  }

  PropertyRow SelectionGroup() {
    const ModelStatistics& s = g_.stats;
    PropertyRow sel = Group(kSelection);
    // The spacing rows.
    std::vector<std::string> states = SplitOptions(Str(kSpacingOptions));
    std::string state = Str(kMixedText);
    if ((s.ownSpacingState == 0 || s.ownSpacingState == 1) && static_cast<std::size_t>(s.ownSpacingState) < states.size())
      state = states[static_cast<std::size_t>(s.ownSpacingState)];
    sel.rows.push_back(Choice(kSpacingState, Str(kSpacingState), states, state, false));
    sel.rows.push_back(Choice(kSpacing, Str(kSpacing) + ", " + g_.unitName, g_.spacings, g_.spacingText, true));

    // The first selected object, in the order blocks, edges, nodes.
    const maArea* block = nullptr;
    const maEdge* edge = nullptr;
    const maNode* node = nullptr;
    // Only the leading kind gets a first object. One edge selected together with blocks therefore
    // leaves edge null and is shown as a plural group with counts, which matches ApplyArcEdit
    // refusing while blocks are selected.
    if (s.selectedAreas.count > 0) {
      CMaAreaPool::Cursor ac;
      for (maArea* a = ac.First(doc_.GetAreaPool()); a && !block; a = ac.Next())
        if (IsSelectedIn(*a, context_)) block = a;
    } else if (s.selectedEdges.count > 0) {
      CMaEdgePool::Cursor ec;
      for (maEdge* e = ec.First(doc_.GetEdgePool()); e && !edge; e = ec.Next())
        if (IsVisibleEdge(e) && IsSelectedIn(*e, context_)) edge = e;
    } else if (s.selectedNodes.count > 0) {
      CMaNodePool::Cursor nc;
      for (maNode* n = nc.First(doc_.GetNodePool()); n && !node; n = nc.Next())
        if (IsVisibleNode(n) && IsSelectedIn(*n, context_)) node = n;
    }
    const bool oneBlock = block && s.selectedAreas.count == 1;
    const bool oneEdge = edge && s.selectedEdges.count == 1;
    const bool oneNode = node && s.selectedNodes.count == 1;
    // Areas scale with the square of the unit: with a unit of 0.01, an area of 0.5 shows as 5000.
    const double unit2 = g_.unit * g_.unit;

    if (s.selectedAreas.count > 0) {
      PropertyRow blocks = Group(oneBlock ? kOneBlock : kBlocks);
      AddLabelRow(blocks, 0);
      if (!oneBlock) {
        blocks.rows.push_back(Number(kCount, s.selectedAreas.count));
        blocks.rows.push_back(Number(kLabelled, s.selectedAreas.labelled));
        blocks.rows.push_back(Number(kMeshed, s.selectedAreas.meshed));
      }
      blocks.rows.push_back(Number(kMeshNodes, s.selectedAreas.meshNodes));
      blocks.rows.push_back(Number(kArea, s.selectedAreas.area / unit2, g_.unitName + "{+2}"));
      AddHeightRows(blocks, 0);
      sel.rows.push_back(std::move(blocks));
    }
    if (s.selectedEdges.count > 0) {
      PropertyRow edges = Group(oneEdge ? kOneEdge : kEdges);
      AddLabelRow(edges, 1);
      if (oneEdge) {
        AddEdgeGeometry(edges, *edge);
      } else {
        edges.rows.push_back(Number(kCount, s.selectedEdges.count));
        edges.rows.push_back(Number(kLabelled, s.selectedEdges.labelled));
      }
      AddHeightRows(edges, 1);
      sel.rows.push_back(std::move(edges));
    }
    if (s.selectedNodes.count > 0) {
      PropertyRow nodes = Group(oneNode ? kOneNode : kNodes);
      AddLabelRow(nodes, 2);
      if (oneNode) {
        // The single node's position may be typed, in either form.
        const NodePosition p = NodePositionOf(*node, g_.unit);
        PropertyRow c = Group(kCartesian);
        c.rows.push_back(Coordinate(kX, p.x, g_.unitName));
        c.rows.push_back(Coordinate(kY, p.y, g_.unitName));
        nodes.rows.push_back(std::move(c));
        PropertyRow polar = Group(kPolar);
        polar.rows.push_back(Coordinate(kPolarRadius, p.radius, g_.unitName));
        polar.rows.push_back(Coordinate(kPolarAngle, p.angle, kDegreeSign));
        nodes.rows.push_back(std::move(polar));
      } else {
        nodes.rows.push_back(Number(kCount, s.selectedNodes.count));
        nodes.rows.push_back(Number(kLabelled, s.selectedNodes.labelled));
        nodes.rows.push_back(Number(kIsolated, s.selectedNodes.isolated));
        nodes.rows.push_back(Number(kOwnSpacing, s.selectedNodes.ownSpacing));
      }
      AddHeightRows(nodes, 2);
      sel.rows.push_back(std::move(nodes));
    }
    return sel;
  }

  void AddEdgeGeometry(PropertyRow& group, const maEdge& e) {
    maEdge copy;
    e.ResolvedCopy(copy);
    const maNode* first = copy.FirstNode();
    const maNode* second = copy.SecondNode();
    // A missing end node shows as the origin, and its rows are then not editable, because there is
    // no node to move.
    const V2D<double> a{first ? first->x : 0.0, first ? first->y : 0.0};
    const V2D<double> b{second ? second->x : 0.0, second ? second->y : 0.0};
    group.rows.push_back(PointGroup(kFirstPoint, a, first != nullptr));
    group.rows.push_back(PointGroup(kSecondPoint, b, second != nullptr));
    if (copy.IsArc()) {
      // An arc between its own two nodes may take another radius or sweep.
      const bool own = first == e.FirstNode() && second == e.SecondNode() && first != nullptr && second != nullptr;
      const double radius = std::fabs(static_cast<double>(copy.radius)) / g_.unit, sweep = copy.ArcAngleBetween() * kDegrees;
      group.rows.push_back(own ? Coordinate(kRadius, radius, g_.unitName) : Number(kRadius, radius, g_.unitName));
      group.rows.push_back(PointGroup(kCentre, {copy.cx, copy.cy}));
      group.rows.push_back(own ? Coordinate(kArcAngle, sweep, kDegreeSign) : Number(kArcAngle, sweep, kDegreeSign));
    } else {
      // The direction runs from the first point to the second, so it depends on their order: from
      // (0, 0) to (-1, 1) it is 135 degrees, and the other way round -45. Coinciding points show 0
      // for both rows.
      const double dx = b.x - a.x, dy = b.y - a.y;
      const bool zero = dx == 0 && dy == 0;
      group.rows.push_back(Number(kLength, zero ? 0 : std::hypot(dx, dy) / g_.unit, g_.unitName));
      group.rows.push_back(Number(kDirection, zero ? 0 : std::atan2(dy, dx) * kDegrees, kDegreeSign));
    }
    copy.ReleaseQueue();
  }

  // These counts cover the whole model and do not depend on the selection.
  PropertyRow ModelGroup() {
    const ModelStatistics& s = g_.stats;
    PropertyRow model = Group(kModel);
    PropertyRow blocks = Group(kBlocks);
    blocks.rows.push_back(Number(kCount, s.areas.count));
    blocks.rows.push_back(Number(kLabelled, s.areas.labelled));
    blocks.rows.push_back(Number(kMeshed, s.areas.meshed));
    blocks.rows.push_back(Number(kMeshNodes, s.areas.meshNodes));
    model.rows.push_back(std::move(blocks));
    PropertyRow edges = Group(kEdges);
    edges.rows.push_back(Number(kCount, s.edges.count));
    edges.rows.push_back(Number(kLabelled, s.edges.labelled));
    model.rows.push_back(std::move(edges));
    PropertyRow nodes = Group(kNodes);
    nodes.rows.push_back(Number(kCount, s.nodes.count));
    nodes.rows.push_back(Number(kLabelled, s.nodes.labelled));
    nodes.rows.push_back(Number(kOwnSpacing, s.nodes.ownSpacing));
    nodes.rows.push_back(Number(kIsolated, s.nodes.isolated));
    model.rows.push_back(std::move(nodes));
    ModelExtent extent;
    const RectF r = extent.Compute(doc_);
    PropertyRow box = Group(kExtent);
    box.rows.push_back(Number(kExtentX1, r.left / g_.unit, g_.unitName));
    box.rows.push_back(Number(kExtentY1, r.top / g_.unit, g_.unitName));
    box.rows.push_back(Number(kExtentX2, r.right / g_.unit, g_.unitName));
    box.rows.push_back(Number(kExtentY2, r.bottom / g_.unit, g_.unitName));
    model.rows.push_back(std::move(box));
    return model;
  }

  PropertyRow DxfGroup() {
    // These values belong to the program's profile, not to the document, and are read afresh each
    // time the rows are built.
    const DxfImportSettings dxf = DxfImportSettings::FromProfile();
    PropertyRow group = Group(kDxf);
    PropertyRow settings = Group(kDxfSettings);
    std::vector<std::string> options = SplitOptions(Str(kExtentsOptions));
    // Option 0 means the extents are ignored. ApplyModelPropertyEdit relies on this order when it
    // turns the chosen position back into the stored flag.
    const std::size_t at = dxf.ignoreExtents ? 0 : 1;
    // Copied out of the list here because the list is moved into the row on the next line.
    std::string text = at < options.size() ? options[at] : std::string();
    settings.rows.push_back(Choice(kIgnoreExtents, Str(kIgnoreExtents), std::move(options), std::move(text), false));
    std::ostringstream tolerance;
    // The classic locale writes a decimal point, which ReadOneNumber needs in order to read the
    // text back.
    tolerance.imbue(std::locale::classic());
    tolerance << dxf.relativeTolerance;
    settings.rows.push_back(Choice(kTolerance, Str(kTolerance), {}, tolerance.str(), true));
    group.rows.push_back(std::move(settings));
    return group;
  }

  CModelDocImpl& doc_;
  const SelectionContext& context_;
  // Initialised from the constructor's arguments before the constructor body, which already reads
  // its format.
  SelectionSummary g_;
  std::vector<std::string> heightChoices_;
};

}  // namespace

SelectionSummary SummariseSelection(CModelDocImpl& doc, const SelectionContext& context, const ExtraLabelNames& extra) {
  SelectionSummary g;
  // The marks must be set before the statistics are computed and cleared straight after, so that
  // they do not leak into later work on the document.
  MarkNodesForProcessing(doc, context, true);
  ComputeModelStatistics(doc, g.stats, context);
  doc.ClearMarks();
  g.format = *doc.GetModelSettings();
  g.unit = doc.UnitFactor();
  g.unitName = kv::common::GetLengthUnitName(g.format.lengthUnit);
  const std::int32_t common[3] = {g.stats.areaLabel, g.stats.edgeLabel, g.stats.nodeLabel};
  const std::uint16_t usage[3] = {kLabelUsedByAreas, kLabelUsedByEdges, kLabelUsedByNodes};
  for (int kind = 0; kind < 3; ++kind) {
    if (!g.format.levels) {
      const std::string name = LabelNameOf(doc, common[kind]);
      // A common index of -1 shows the text that heads each list and stands for "no label". If
      // there is no name for another reason, the text stays empty.
      g.labelText[kind] = !name.empty() ? name : common[kind] == -1 ? Str(32843) : std::string();
    }
    std::vector<std::string>& list = g.labels[kind];
    list.push_back(Cut16(Str(32843)));
    // Duplicates are looked for after the cut, so two names that differ only beyond the field
    // length become one entry.
    auto add = [&list](std::string name) {
      name = Cut16(std::move(name));
      if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(std::move(name));
    };
    CLabelPool::Cursor lc;
    // A label is offered for a kind only if its flags say that kind uses it.
    for (maLabel* l = lc.First(doc.GetLabelPool()); l; l = lc.Next())
      if (l->flags & usage[kind]) add(std::string(l->name, strnlen(l->name, maLabel::kNameChars)));
    if (extra) {
      std::vector<std::string> more;
      extra(kind, more);
      for (std::string& name : more) add(std::move(name));
    }
  }
  std::vector<float> spacings;
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (n->flags & kNodeOwnSpacing) spacings.push_back(n->spacing);
  // Sorted as numbers, since sorting the texts would put "10" before "9". Spacings that print
  // alike are then merged into one entry.
  std::sort(spacings.begin(), spacings.end());
  for (float s : spacings) {
    std::string t = NumberText(static_cast<double>(s) / g.unit);
    if (std::find(g.spacings.begin(), g.spacings.end(), t) == g.spacings.end()) g.spacings.push_back(std::move(t));
  }
  g.spacingText = g.stats.spacing > 0 ? NumberText(static_cast<double>(g.stats.spacing) / g.unit) : std::string();
  return g;
}

std::string PropertyNumberText(double value) { return NumberText(value); }

std::vector<MergedHeight> MergeHeights(std::vector<LevelEntry> levels, bool dropSpacings) {
  // The sort is stable, so among equal heights the entry that came first in the input supplies the
  // texts and the spacing of the merged height.
  std::stable_sort(levels.begin(), levels.end(), [](const LevelEntry& a, const LevelEntry& b) { return a.height < b.height; });
  std::vector<MergedHeight> out;
  double first = 0;
  for (const LevelEntry& e : levels) {
    // Each entry is compared with the first height of the group, not with the one before it. A run
    // of heights, each close to the last, therefore cannot drift into one group.
    if (!out.empty() && !HeightLess(first, e.height)) {
      MergedHeight& m = out.back();
      if (e.levelText != m.levelText) m.levelTextDiffers = true;
      if (e.layerText != m.layerText) m.layerTextDiffers = true;
      // One significant entry makes the whole merged height editable.
      if (e.significant) m.editable = true;
      continue;
    }
    first = e.height;
    MergedHeight m;
    m.height = e.height;
    // A spacing that is not finite is stored as 0, the same as a dropped one, so readers cannot
    // tell the two apart.
    m.spacing = dropSpacings || !std::isfinite(e.spacing) ? 0 : e.spacing;
    m.levelText = e.levelText;
    m.layerText = e.layerText;
    m.editable = e.significant != 0;
    out.push_back(std::move(m));
  }
  return out;
}

// The result ascends by height, which both the rows and ApplyHeightEdit depend on. Spacings are
// kept for nodes alone.
std::vector<MergedHeight> MergeSelectionHeights(CModelDocImpl& doc, const SelectionContext& context, int kind) {
  std::vector<LevelEntry> levels;
  for (const AttributableEntity* e : SelectedOfKind(doc, context, kind))
    for (const LevelEntry& l : HeightSetOf(doc, e)) levels.push_back(l);
  return MergeHeights(std::move(levels), kind != 2);
}

std::vector<std::string> CollectModelHeights(CModelDocImpl& doc) {
  std::vector<double> heights;
  auto add = [&](const LevelTable& t) {
    for (const LevelEntry& e : t) heights.push_back(e.height);
  };
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (IsVisibleNode(n)) add(doc.GetNodeAttributeSet(n));
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (IsVisibleEdge(e)) add(doc.GetEdgeAttributeSet(e));
  CMaAreaPool::Cursor ac;
  // Blocks that have a container or no start are passed over.
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (!a->container && a->start) add(doc.GetAreaAttributeSet(a));
  std::sort(heights.begin(), heights.end());
  std::vector<std::string> out;
  const double unit = doc.UnitFactor();
  for (double h : heights) {
    std::string t = NumberText(h / unit);
    // The heights are sorted, so those that print alike are neighbours and comparing with the last
    // text is enough.
    if (out.empty() || out.back() != t) out.push_back(std::move(t));
  }
  return out;
}

// Searches depth first and returns the first match. Ids such as the count or a coordinate occur in
// several groups, so find the group first and search inside it. The pointer refers into this tree
// and becomes invalid when its rows change.
const PropertyRow* PropertyRow::Find(std::uint32_t rowId) const {
  for (const PropertyRow& r : rows) {
    if (r.id == rowId) return &r;
    if (const PropertyRow* inner = r.Find(rowId)) return inner;
  }
  return nullptr;
}

std::vector<PropertyRow> BuildModelPropertyRows(CModelDocImpl& doc, const SelectionContext& context,
                                                const ExtraLabelNames& extra) {
  std::vector<PropertyRow> rows = RowBuilder(doc, context, extra).Build();
  doc.ClearMarks();
  return rows;
}

std::string ModelPropertiesCaption(const CModelDocImpl& doc) {
  std::string caption = Str(kCaption);
  // Replaces the first marker only; a caption without one is returned as it is.
  if (const std::size_t at = caption.find("%1"); at != std::string::npos) caption.replace(at, 2, doc.GetTitle());
  return caption;
}

unsigned ModelPropertiesHelpId(const CModelDocImpl& doc) { return doc.GetModelSettings()->levels ? 1403 : 1402; }

// Returns 0 or the id of the message to show, leaving value untouched on an error. Empty text is
// valid and gives -1, the same value that switching own spacing on sends when there is no common
// spacing; 0 is accepted as a number.
unsigned ParseSpacingText(const std::string& text, double& value) {
  const std::string t = Trim(text);
  if (t.empty()) {
    value = -1;
    return 0;
  }
  double v = 0;
  if (!ReadOneNumber(t, v)) return kNotANumber;
  if (v < 0) return kNegative;
  // Rounded to float, the type nodes store their spacing in.
  value = static_cast<double>(static_cast<float>(v));
  return 0;
}

PropertyEditOutcome ApplyModelPropertyEdit(CModelDocImpl& doc, const SelectionContext& context, const PropertyEdit& edit) {
  PropertyEditOutcome out;
  if (edit.id == kIgnoreExtents) {
    const int index = IndexFromLast(edit.options, edit.newText);
    if (index < 0) return out;
    // The flag is the reverse of the position: option 0 (ignore) is written as 1, option 1 as 0.
    out.settingWritten = kv::common::ProfileSection().WriteInt(kv::common::kIgnoreDxfExtentsName, 1 - index);
    return out;
  }
  if (edit.id == kTolerance) {
    double v = 0;
    // A tolerance must be above zero. The text is stored as typed, not reformatted; a bad entry is
    // dropped without a message.
    if (!ReadOneNumber(edit.newText, v) || v <= 0) return out;
    out.settingWritten = kv::common::ProfileSection().WriteString(kv::common::kDxfImportToleranceName, Trim(edit.newText));
    return out;
  }
  if (edit.id == kHeight || edit.id == kNewHeight) return ApplyHeightEdit(doc, context, edit);
  // The group is checked along with the id because an arc's centre uses the same ids. An edit
  // naming that group falls through to the plain return below.
  if (((edit.id == kX || edit.id == kY) && (edit.groupId == kCartesian || edit.groupId == kFirstPoint || edit.groupId == kSecondPoint)) ||
      ((edit.id == kPolarRadius || edit.id == kPolarAngle) && (edit.groupId == kPolar || edit.groupId == kFirstPoint || edit.groupId == kSecondPoint)))
    return ApplyNodePositionEdit(doc, context, edit);
  if ((edit.id == kRadius || edit.id == kArcAngle) && edit.groupId == kOneEdge) return ApplyArcEdit(doc, context, edit);
  if (edit.id != kLabel && edit.id != kSpacingState && edit.id != kSpacing) return out;

  const SelectionSummary g = SummariseSelection(doc, context);
  // Wraps a change as one undoable step. Call it only after the checks that may return, so that a
  // refused or unchanged entry adds no step.
  auto run = [&](auto&& change) {
    doc.DoOperation(std::make_unique<SetPropertiesOperation>(), context);
    change();
    doc.EndOperation();
    out.modelChanged = true;
  };
  if (edit.id == kLabel) {
    const int kind = KindOfGroup(edit.groupId);
    if (kind < 0 || g.format.levels) return out;
    const std::string& oldText = g.labelText[kind];
    std::string text = Cut16(Trim(edit.newText));
    if (text == oldText) return out;
    // Choosing the "no label" entry sends an empty name to the label setters. The entry is cut
    // before comparing because the list holds it cut.
    if (text == Cut16(Str(32843))) text.clear();
    run([&] {
      if (kind == 0) SetAreaLabel(doc, text.c_str(), context);
      else if (kind == 1) SetEdgeLabel(doc, text.c_str(), context);
      else SetNodeLabel(doc, text.c_str(), context);
    });
    return out;
  }
  if (g.stats.ownSpacingState == kCommonNone) return out;  // no node to set
  double value = 0;
  if (edit.id == kSpacingState) {
    const int index = IndexFromLast(edit.options, edit.newText);
    if (index < 0 || index > 1 || index == g.stats.ownSpacingState) return out;
    // On: the common spacing, else each node's own stored one.
    value = index == 0 ? 0 : g.stats.spacing > 0 ? static_cast<double>(g.stats.spacing) / g.unit : -1;
  } else {
    // The spacing row's own text, empty when there is no common spacing, counts as no edit.
    // Without this, leaving the row of a mixed selection would set every node.
    if (edit.newText == g.spacingText) return out;
    out.messageId = ParseSpacingText(edit.newText, value);
    if (out.messageId != 0) return out;
  }
  run([&] { SetSelectionSpacing(doc, value, context); });
  return out;
}

}  // namespace ModelSpace
