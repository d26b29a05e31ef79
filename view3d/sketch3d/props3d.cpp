/*
 * Supplies the property pane of the 3D model window: it builds the rows for the selection, the
 * surrounding box, the inserted vertices and the whole model, and applies an edited row back to
 * the model. Lengths are kept in metres and converted to the document's unit only when a row is
 * made or read. Rows are recognised by their own id together with the id of their group, so
 * building and applying must agree on both. Model3dValuesChange records labels and spacings of
 * chosen entities around an edit, so that it can be undone and redone.
 */
#include "view3d/sketch3d/props3d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "common/resource_texts.h"
#include "geom3d/model/model.h"
#include "geom3d/model/tank_edit.h"
#include "model/document/model_doc.h"
#include "view3d/sketch3d/sketch_model.h"

namespace kv::sketch3d {

using ModelSpace::PropertyRow;
using namespace props3d;

namespace {

constexpr std::size_t kNameChars = 16;

std::string Str(unsigned id) { return kv::common::LoadResString(id); }

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Labels are shown, compared and stored at this length, so every side of a comparison has to pass
// through here. The limit counts bytes.
std::string Cut16(std::string s) {
  if (s.size() > kNameChars) s.resize(kNameChars);
  return s;
}

// Empty pieces are dropped, so ";a;;b" gives a and b, and positions in the result count only the
// non-empty ones. The last piece needs no separator: its end is set to the list's size, and start
// then moves past it and ends the loop.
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

PropertyRow Group(std::uint32_t id) {
  PropertyRow g;
  g.id = id;
  g.name = Str(id);
  g.group = true;
  return g;
}

// The result is a plain display row; a caller that wants it edited sets editable afterwards, as
// the box factor does.
PropertyRow Number(std::uint32_t id, double value, const std::string& unit = {}) {
  PropertyRow r;
  r.id = id;
  r.name = unit.empty() ? Str(id) : Str(id) + ", " + unit;
  r.number = true;
  r.value = value;
  return r;
}

PropertyRow Choice(std::uint32_t id, std::string name, std::vector<std::string> options, std::string text, bool editable) {
  PropertyRow r;
  r.id = id;
  r.name = std::move(name);
  r.options = std::move(options);
  r.text = std::move(text);
  r.editable = editable;
  return r;
}

/// 3 volumes, 2 faces, 1 edges, 0 vertices of a sub-group's data id; -1 for any other.
int DimensionOfGroup(std::uint32_t id) {
  switch (id) {
    case kVolumes: case kOneVolume: return 3;
    case kFaces: case kOneFace: return 2;
    case kEdges: case kOneEdge: return 1;
    case kVertices: case kOneVertex: return 0;
    default: return -1;
  }
}

/// Reads exactly one number with nothing after it.
bool ReadOneNumber(const std::string& text, double& value) {
  const std::string t = Trim(text);
  char extra = 0;
  // The extra %c catches trailing text: "2.5" converts one item and passes, "2.5x" converts two
  // and fails, and empty text converts none. Infinity and NaN are read by %lf, so they are refused
  // separately.
  return std::sscanf(t.c_str(), "%lf%c", &value, &extra) == 1 && std::isfinite(value);
}

}  // namespace

// Gathers the selected vertices and those bounding the selected edges, faces and volumes. The set
// removes duplicates: two edges that share an end give three vertices, not four. Entities without
// a user entity contribute nothing.
std::set<int> CollectSelectionVertices(SketchModel& sketch) {
  std::set<int> out;
  for (int v : sketch.selectedVertices()) out.insert(v);
  for (int d = 1; d <= 3; ++d)
    for (int i : sketch.selected(d))
      if (const geom3d::UserEntity* e = sketch.at(d, static_cast<std::size_t>(i)).userEntity)
        for (geom3d::UserEntity* v : sketch.model().adjacentUserEntities(*e, 0)) out.insert(v->index);
  return out;
}

std::vector<PropertyRow> BuildModel3dRows(const Props3dContext& c) {
  std::vector<PropertyRow> top;
  const double unit = ModelSpace::LengthUnitFactor(c.lengthUnit);
  const std::string unitName = kv::common::GetLengthUnitName(c.lengthUnit);
  const auto& user = c.model.userModel();
  auto numberText = [&](double metres) { return ModelSpace::PropertyNumberText(metres / unit); };

  bool anySelected = false;
  for (int d = 0; d <= 3; ++d) anySelected = anySelected || !c.sketch.selected(d).empty();
  if (anySelected) {
    PropertyRow sel = Group(kSelection);
    const std::set<int> vertices = CollectSelectionVertices(c.sketch);
    if (!vertices.empty()) {
      // The state text depends on how many vertices have their own spacing: all gives the second
      // option, none gives the first, and anything between gives the mixed text, which is not
      // itself an option.
      int on = 0;
      std::set<double> values;
      for (int v : vertices) {
        const geom3d::UserVertex* uv = user.vertices().at(static_cast<std::size_t>(v));
        on += uv->hasSpacing() ? 1 : 0;
        // Zero stands for a vertex without its own spacing. If one vertex has 0.1 and another
        // none, the set holds two values and the spacing field stays empty; it is filled only when
        // all share one positive value.
        values.insert(uv->hasSpacing() ? uv->spacing() : 0.0);
      }
      const auto options = SplitOptions(Str(kSpacingOptions));
      const std::string state = on == static_cast<int>(vertices.size()) ? (options.size() > 1 ? options[1] : "")
                                : on == 0                                 ? (options.empty() ? "" : options[0])
                                                                          : Str(kMixed);
      sel.rows.push_back(Choice(kSpacingState, Str(kSpacingState), options, state, false));
      // The offered spacings come from the whole model, not just the selection, and are sorted by
      // their value in metres.
      std::set<double> all;
      for (const geom3d::UserVertex* uv : user.vertices())
        if (uv->hasSpacing()) all.insert(uv->spacing());
      std::vector<std::string> spacingOptions;
      for (double s : all) spacingOptions.push_back(numberText(s));
      const std::string common = values.size() == 1 && *values.begin() > 0 ? numberText(*values.begin()) : std::string();
      sel.rows.push_back(Choice(kSpacing, Str(kSpacing) + ", " + unitName, spacingOptions, common, true));
    }
    for (int d : {3, 2, 1, 0}) {
      const std::vector<int> chosen = c.sketch.selected(d);
      if (chosen.empty()) continue;
      static const std::uint32_t kOne[4] = {kOneVertex, kOneEdge, kOneFace, kOneVolume};
      static const std::uint32_t kMany[4] = {kVertices, kEdges, kFaces, kVolumes};
      // One selected entity gets the singular heading, several get the plural one.
      // DimensionOfGroup accepts both when an edit comes back.
      PropertyRow g = Group(chosen.size() == 1 ? kOne[d] : kMany[d]);
      // Label choices: no label, then the model's labels of that dimension and the names its
      // problems' data hold for that kind.
      std::set<std::string> names;
      for (std::size_t i = 0; i < user.entityCount(d); ++i)
        if (!user.entity(d, i)->label.empty()) names.insert(Cut16(user.entity(d, i)->label));
      if (c.problemLabels) {
        std::vector<std::string> held;
        // The label source numbers its kinds the other way round: volumes are 0, faces 1, edges 2
        // and vertices 3.
        c.problemLabels(3 - d, held);
        for (const std::string& n : held)
          if (!n.empty()) names.insert(Cut16(n));
      }
      std::vector<std::string> options{Str(kNoLabel)};
      options.insert(options.end(), names.begin(), names.end());
      std::set<std::string> labels;
      for (int i : chosen) labels.insert(Cut16(user.entity(d, static_cast<std::size_t>(i))->label));
      // A label is shown only when the whole selection shares it. If all are unlabelled the "no
      // label" text appears, while differing labels leave the field empty.
      std::string text = labels.size() == 1 ? *labels.begin() : std::string();
      if (labels.size() == 1 && text.empty()) text = Str(kNoLabel);
      g.rows.push_back(Choice(kLabel, Str(kLabel), options, text, true));
      double sum = 0;
      for (int i : chosen) {
        const geom3d::UserEntity* e = user.entity(d, static_cast<std::size_t>(i));
        if (d == 1) sum += geom3d::edgeLength(*static_cast<const geom3d::UserEdge*>(e));
        if (d == 2) sum += geom3d::faceArea(*static_cast<const geom3d::UserFace*>(e));
        if (d == 3) sum += geom3d::solidVolume(*static_cast<const geom3d::UserRegion*>(e));
      }
      if (d == 1) g.rows.push_back(Number(kLength, sum / unit, unitName));
      // Areas divide by the unit squared and volumes by its cube. With millimetres the unit is
      // 0.001, so 0.000006 square metres are shown as 6.
      if (d == 2) g.rows.push_back(Number(kArea, sum / (unit * unit), unitName + "{+2}"));
      if (d == 3 && c.model3dDocument) g.rows.push_back(Number(kVolume, sum / (unit * unit * unit), unitName + "{+3}"));
      if (chosen.size() > 1) g.rows.push_back(Number(kCount, static_cast<double>(chosen.size())));
      sel.rows.push_back(std::move(g));
    }
    top.push_back(std::move(sel));
  }

  if (c.model3dDocument && !user.regions().empty()) {
    PropertyRow box = Group(kBox);
    const bool hasBox = c.model.tank().factor > 0;
    const auto options = SplitOptions(Str(kBoxOptions));
    // Here the first option means that the box is present, the reverse of the spacing options,
    // where the second one means on. A factor above zero is what marks a box as present.
    box.rows.push_back(Choice(kBoxState, Str(kBoxState), options, options.size() > 1 ? options[hasBox ? 0 : 1] : "", false));
    if (hasBox) {
      box.rows.push_back(Number(kBoxFactor, c.model.tank().factor * 100, "%"));
      box.rows.back().editable = true;
    }
    top.push_back(std::move(box));
  }

  if (!c.model.placedVertices().empty()) {
    PropertyRow inserted = Group(kInserted);
    const auto& placed = c.model.placedVertices();
    for (std::size_t i = 0; i < placed.size(); ++i) {
      PropertyRow one = Group(kInsertedRow);
      // The name is taken from the base id, and the row then gets an id of its own: the third
      // inserted vertex has kInsertedRow + 2. FindInsertedVertexRow turns that back into the
      // index, so the ids following kInsertedRow must stay free for these rows.
      one.id = kInsertedRow + static_cast<std::uint32_t>(i);
      one.button = true;
      one.collapsed = true;
      const double at[3] = {placed[i].x, placed[i].y, placed[i].z};
      for (int k = 0; k < 3; ++k) {
        static const std::uint32_t kAxis[3] = {kX, kY, kZ};
        const std::string text = numberText(at[k]);
        // The collapsed row shows the whole position as "1; 2; 3", a form that ReadThreeNumbers
        // accepts again when the row is edited as one text.
        one.text += (k ? "; " : "") + text;
        one.rows.push_back(Choice(kAxis[k], Str(kAxis[k]) + ", " + unitName, {}, text, true));
      }
      inserted.rows.push_back(std::move(one));
    }
    top.push_back(std::move(inserted));
  }

  PropertyRow whole = Group(kModel);
  for (int d : {3, 2, 1, 0}) {
    static const std::uint32_t kMany[4] = {kVertices, kEdges, kFaces, kVolumes};
    PropertyRow g = Group(kMany[d]);
    int labelled = 0;
    for (std::size_t i = 0; i < user.entityCount(d); ++i) labelled += user.entity(d, i)->label.empty() ? 0 : 1;
    g.rows.push_back(Number(kCount, static_cast<double>(user.entityCount(d))));
    g.rows.push_back(Number(kLabelled, labelled));
    whole.rows.push_back(std::move(g));
  }
  // The node count appears only when there is a mesh with nodes.
  if (const auto nodes = c.model.microNodeCount(); nodes != 0) whole.rows.push_back(Number(kMeshNodes, static_cast<double>(nodes)));
  top.push_back(std::move(whole));
  return top;
}

// Gives the index of the inserted vertex and the edited coordinate, with -1 as coordinate for the
// whole position. The id kY inside the group kInsertedRow + 2 gives (2, 1). An axis id outside
// such a group gives (-1, -1), because the axis ids repeat in every vertex's rows.
std::pair<int, int> FindInsertedVertexRow(const geom3d::Model& model, std::uint32_t id, std::uint32_t groupId) {
  const auto n = static_cast<std::uint32_t>(model.placedVertices().size());
  if (id >= kInsertedRow && id < kInsertedRow + n) return {static_cast<int>(id - kInsertedRow), -1};
  if ((id == kX || id == kY || id == kZ) && groupId >= kInsertedRow && groupId < kInsertedRow + n)
    return {static_cast<int>(groupId - kInsertedRow), id == kX ? 0 : id == kY ? 1 : 2};
  return {-1, -1};
}

// Returns 0 unless the selection is exactly one vertex and that vertex was inserted; with an edge,
// face or volume also selected there is no current row.
std::uint32_t CurrentInsertedVertexRow(const Props3dContext& c) {
  for (int d = 1; d <= 3; ++d)
    if (!c.sketch.selected(d).empty()) return 0;
  const std::vector<int> vertices = c.sketch.selected(0);
  if (vertices.size() != 1) return 0;
  const auto& placed = c.model.placedVertices();
  for (std::size_t i = 0; i < placed.size(); ++i)
    if (placed[i].vertex && placed[i].vertex->index == vertices.front()) return kInsertedRow + static_cast<std::uint32_t>(i);
  return 0;
}

namespace {
/// A whole position: three numbers with one separator character after each of the first two
/// and nothing after the third.
bool ReadThreeNumbers(const std::string& text, double (&v)[3]) {
  const std::string t = Trim(text);
  char a = 0, b = 0, extra = 0;
  // Five conversions are three numbers and two separators. "1; 2; 3" passes, as %lf skips the
  // blank after each semicolon, and so does "1 2 3". In "1,5; 2; 3" the comma counts as a
  // separator, a sixth item is read and the text is refused.
  return std::sscanf(t.c_str(), "%lf%c%lf%c%lf%c", &v[0], &a, &v[1], &b, &v[2], &extra) == 5 && std::isfinite(v[0]) &&
         std::isfinite(v[1]) && std::isfinite(v[2]);
}
}  // namespace

// Applies one edited row to the model. Refused input sets messageId and mostly leaves the model as
// it was; a result with neither applied nor messageId means there was nothing to do. Inserted
// vertices are tested first because their ids are computed at run time and cannot be switch cases.
Props3dOutcome ApplyModel3dEdit(const Props3dContext& c, const ModelSpace::PropertyEdit& edit) {
  Props3dOutcome out;
  auto& user = c.model.userModel();
  const double unit = ModelSpace::LengthUnitFactor(c.lengthUnit);
  if (const auto [index, component] = FindInsertedVertexRow(c.model, edit.id, edit.groupId); index >= 0) {
    const geom3d::PlacedVertex& pv = c.model.placedVertices()[static_cast<std::size_t>(index)];
    // Starting from the stored position lets a single-coordinate edit keep the other two exactly,
    // without a round trip through the displayed text.
    double at[3] = {pv.x, pv.y, pv.z};
    if (component < 0) {
      if (!ReadThreeNumbers(edit.newText, at)) {
        out.messageId = kNotANumber;
        return out;
      }
      for (double& v : at) v *= unit;
    } else {
      double value = 0;
      if (!ReadOneNumber(edit.newText, value)) {
        out.messageId = kNotANumber;
        return out;
      }
      at[component] = value * unit;
    }
    // Read before the move, because pv refers into the model's own list, which the move works on.
    const int kind = pv.kind;
    out.applied = c.model.moveInsertedVertex(static_cast<std::size_t>(index), at[0], at[1], at[2]);
    if (!out.applied) {
      out.messageId = kind == 2 ? kMoveOffFace : kMoveOffEdge;
      // A refused move drops the mesh as well, and the changed flag and hint below are set in both
      // cases. Only the modified flag depends on success.
      c.model.clearMesh();
    }
    c.model.setChanged(true);
    c.model.modified = c.model.modified || out.applied;
    out.hint = 4;
    return out;
  }
  switch (edit.id) {
    case kLabel: {
      const int d = DimensionOfGroup(edit.groupId);
      if (d < 0) return out;
      std::string name = Cut16(Trim(edit.newText));
      // Choosing the "no label" entry means an empty label. Both sides are cut to the same length,
      // so a long text for that entry still matches.
      if (name == Cut16(Str(kNoLabel))) name.clear();
      for (int i : c.sketch.selected(d)) user.entity(d, static_cast<std::size_t>(i))->label = name;
      // The sketch receives the same label, so its entities agree with the user model without
      // being built again.
      c.sketch.labelSelected(d, name);
      c.model.setChanged(true);
      c.model.modified = true;
      out.applied = true;
      return out;
    }
    case kSpacingState: {
      const auto options = SplitOptions(Str(kSpacingOptions));
      const auto at = std::find(options.begin(), options.end(), edit.newText);
      // Text that is no option, such as the mixed state shown for an uneven selection, changes
      // nothing.
      if (at == options.end()) return out;
      const bool on = at - options.begin() == 1;
      for (int v : CollectSelectionVertices(c.sketch)) {
        geom3d::UserVertex* uv = user.vertices().at(static_cast<std::size_t>(v));
        // Only the switch changes; the stored size is passed back, so turning spacing off and on
        // again restores the earlier value.
        uv->setSpacing(uv->spacing(), on);
      }
      c.model.setChanged(true);
      c.model.modified = true;
      out.applied = true;
      out.hint = 6;
      return out;
    }
    case kSpacing: {
      double value = 0;
      if (!ReadOneNumber(edit.newText, value)) {
        out.messageId = kNotANumber;
        return out;
      }
      if (!(value > 0)) {
        out.messageId = kNotPositive;
        return out;
      }
      // Entering a size also turns spacing on for the vertices that had none.
      for (int v : CollectSelectionVertices(c.sketch)) user.vertices().at(static_cast<std::size_t>(v))->setSpacing(value * unit, true);
      c.model.setChanged(true);
      c.model.modified = true;
      out.applied = true;
      out.hint = 6;
      return out;
    }
    case kBoxState: {
      const auto options = SplitOptions(Str(kBoxOptions));
      const auto at = std::find(options.begin(), options.end(), edit.newText);
      if (at == options.end() || !c.model3dDocument) return out;
      const bool on = at == options.begin();
      if (!geom3d::setTankEnabled(c.model, on)) return out;
      c.model.setChanged(true);
      c.model.modified = true;
      out.applied = true;
      out.hint = 5;
      return out;
    }
    case kBoxFactor: {
      double value = 0;
      if (!ReadOneNumber(edit.newText, value)) {
        out.messageId = kNotANumber;
        return out;
      }
      // A percentage: 50 becomes 0.5. The factor is narrowed to float on both sides of the next
      // comparison, so that confirming the displayed value is not taken as a change because of
      // rounding in the last digits.
      const auto factor = static_cast<float>(value * 0.01);
      // The factor shown again: nothing to do.
      if (factor == static_cast<float>(c.model.tank().factor)) return out;
      // Tested after narrowing, because a tiny percentage can become zero and a huge one infinite
      // as a float.
      if (!(factor > 0) || !std::isfinite(factor)) {
        out.messageId = kNotPositive;
        return out;
      }
      if (!geom3d::resizeTank(c.model, static_cast<double>(factor))) return out;
      c.model.setChanged(true);
      c.model.modified = true;
      out.applied = true;
      out.hint = 5;
      return out;
    }
    default: return out;
  }
}

// Lists the (dimension, index) pairs whose label or spacing the edit would touch, found through
// the same selection that ApplyModel3dEdit uses. Moves of inserted vertices and box edits give an
// empty list.
std::vector<std::pair<int, int>> EditedEntities(const Props3dContext& c, const ModelSpace::PropertyEdit& edit) {
  std::vector<std::pair<int, int>> out;
  if (FindInsertedVertexRow(c.model, edit.id, edit.groupId).first >= 0) return out;
  if (edit.id == kLabel) {
    const int d = DimensionOfGroup(edit.groupId);
    if (d >= 0)
      for (int i : c.sketch.selected(d)) out.emplace_back(d, i);
  } else if (edit.id == kSpacingState || edit.id == kSpacing) {
    for (int v : CollectSelectionVertices(c.sketch)) out.emplace_back(0, v);
  }
  return out;
}

// Must be constructed before the edit is applied, as it reads the old values and the modified flag
// here. A null model leaves nothing recorded.
Model3dValuesChange::Model3dValuesChange(const std::shared_ptr<geom3d::Model>& model,
                                         std::vector<std::pair<int, int>> entities)
    : model_(model), entities_(std::move(entities)) {
  if (!model) return;
  before_ = read(*model);
  modifiedBefore_ = model->modified;
}

std::vector<Model3dValuesChange::Values> Model3dValuesChange::read(const geom3d::Model& model) const {
  std::vector<Values> values;
  const auto& user = model.userModel();
  for (const auto& [d, i] : entities_) {
    Values v;
    // An entity that no longer exists still gets a default entry, which keeps the values aligned
    // with entities_ by position.
    if (i >= 0 && static_cast<std::size_t>(i) < user.entityCount(d)) {
      const geom3d::UserEntity* e = user.entity(d, static_cast<std::size_t>(i));
      v = {e->label, e->spacing(), e->hasSpacing()};
    }
    values.push_back(std::move(v));
  }
  return values;
}

void Model3dValuesChange::write(geom3d::Model& model, const std::vector<Values>& values, bool modified) {
  auto& user = model.userModel();
  bool spacing = false;
  for (std::size_t k = 0; k < entities_.size() && k < values.size(); ++k) {
    const auto [d, i] = entities_[k];
    if (i < 0 || static_cast<std::size_t>(i) >= user.entityCount(d)) continue;
    geom3d::UserEntity* e = user.entity(d, static_cast<std::size_t>(i));
    e->label = values[k].label;
    // Spacing is written only where it differs, so undoing a mere label change keeps the mesh.
    if (e->spacing() != values[k].spacing || e->hasSpacing() != values[k].on) {
      e->setSpacing(values[k].spacing, values[k].on);
      spacing = true;
    }
  }
  // The mesh was made with the other spacings.
  if (spacing) model.clearMesh();
  model.setChanged(true);
  model.modified = modified;
}

bool Model3dValuesChange::Changed() const {
  const auto model = model_.lock();
  return model && read(*model) != before_;
}

void Model3dValuesChange::UndoOn(geom3d::Model& model) {
  // The state to redo is read just before it is overwritten, which means it is the model as it
  // stands at the undo, including its modified flag.
  after_ = read(model);
  modifiedAfter_ = model.modified;
  write(model, before_, modifiedBefore_);
}

void Model3dValuesChange::RedoOn(geom3d::Model& model) {
  if (after_.size() != entities_.size()) return;  // never undone
  write(model, after_, modifiedAfter_);
}

bool Model3dValuesChange::usable(ModelSpace::CModelDocImpl& document, std::shared_ptr<geom3d::Model>& model) const {
  // The shared pointer is handed to the caller, which keeps the model alive until its undo or redo
  // is finished.
  model = model_.lock();
  // A 3D model built again since (from the 2D records or the archive) is not the one edited.
  return model && document.GetModel3d() == model;
}

void Model3dValuesChange::Undo(ModelSpace::CModelDocImpl& document) {
  std::shared_ptr<geom3d::Model> model;
  if (!usable(document, model)) return;
  UndoOn(*model);
  document.Model3dChanged();
}

void Model3dValuesChange::Redo(ModelSpace::CModelDocImpl& document) {
  std::shared_ptr<geom3d::Model> model;
  if (!usable(document, model)) return;
  RedoOn(*model);
  document.Model3dChanged();
}

namespace {
ProblemLabelSource3d& LabelSource3d() {
  // Being local to the function, the source is created on first use, so it can be set from another
  // file's static initialiser whatever the order.
  static ProblemLabelSource3d source;
  return source;
}
}  // namespace

void SetProblemLabelSource3d(ProblemLabelSource3d source) { LabelSource3d() = std::move(source); }

ProblemLabelNames3d ProblemLabelsOf(const std::string& modelPath) {
  // With no source or no path the result is an empty function, which BuildModel3dRows tests for
  // before calling. The source is looked up again on each call, so one that is replaced or cleared
  // later takes effect in functions already handed out.
  if (!LabelSource3d() || modelPath.empty()) return {};
  return [modelPath](int kind, std::vector<std::string>& names) {
    if (LabelSource3d()) LabelSource3d()(modelPath, kind, names);
  };
}

}  // namespace kv::sketch3d
