/*
 * Holds an opened stress result: the model mesh, the label records, one layer of displacements and
 * strains, and the value ranges derived from them. Open builds all this in a separate State and
 * installs it at the end. A point query runs one path: the model locates the point, NodePointIn
 * gathers the corner data, PointAt interpolates it, and ContextIn supplies the label and settings
 * that turn it into quantities. The ranges are cached, so a change of layer, length unit,
 * temperature unit or component axes must be followed by ComputeRanges before the views are told.
 */
#include "kit/format/temperature_units.h"
#include "post/stressdoc/stress_document.h"

#include "common/program_settings.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/resource_texts.h"
#include "data/records/label_records.h"
#include "platform/base/res/resource_module.h"
#include "post/hsmodel/hs_contour.h"
#include "post/hsquantities/hs_codes.h"
#include "post/processing/general_post.h"
#include "post/processing/stress/stress_post.h"
#include "platform/base/io/file_exception.h"
#include "post/processing/general_labels.h"
#include "results/results_file.h"
#include "results/results_records.h"
#include "platform/doc/strings.h"
#include "problem/document/problem_doc.h"
#include "kit/format/rounding.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace DavuZaduzStress {

using kv::post::hs::kLargest;
using kv::post::hs::Location;
using kv::post::hs::ResultsModel;

namespace {

constexpr long kHintTime = 5;

void Fill(LocalValues& v, float value) { v.fill(value); }

}  // namespace

ShowDoc::ShowDoc() = default;
ShowDoc::~ShowDoc() = default;

bool ShowDoc::OnOpenDocument(const std::filesystem::path& path) {
  return kv::post::OpenBesideOpenProblem(*this, path, [this](CProblemDoc& problem) { Open(problem); });
}

void ShowDoc::OnCloseDocument() {
  // The problem is told while the pointer to it is still held; a null pointer means there is
  // nothing to detach from.
  if (problem_ != nullptr) problem_->DetachResultsDocument(this);
  problem_ = nullptr;
  Document::OnCloseDocument();
}

// The stages depend on each other: label records, reader, model, linked temperatures, layer,
// ranges. A throw before the try block leaves the members as they were, and one inside it puts
// props_ and descriptor_ back, so a failed reopening keeps the earlier state_.
void ShowDoc::Open(CProblemDoc& problem) {
  const ProblemProps props = problem.GetProps();
  ProblemDescriptor descriptor(props);
  auto s = std::make_unique<State>();
  // Converts metres to the document's unit: for a unit of 0.001 m the factor is 1000.
  const double factor = 1.0 / kv::post::hs::UnitMetres(props.lengthUnit);
  const StressFormulation formulation{props.geometryClass, (props.flags & ProblemFlags::kPlaneStrain) != 0};

  // Model geometry and its label table.
  auto mesh = std::make_unique<kv::post::ResultsMesh>(kv::post::ResultsMesh::Load(props.GetModelPath()));

  // Label records of every used label, in label-table order; a label neither the data nor the
  // library holds stops the opening with its message.
  const kv::post::LabelFinder find = kv::post::ProblemLabelFinder(problem);
  // Maps a mesh label to its position in s->blocks, with -1 for a label that has no block record.
  // LabelIndexIn relies on this -1.
  s->blockRecordOfLabel.assign(mesh->labels.size(), -1);
  std::vector<std::int32_t> edgeOfLabel(mesh->labels.size(), -1), vertexOfLabel(mesh->labels.size(), -1);
  for (std::size_t i = 0; i < mesh->labels.size(); ++i) {
    const kv::post::MeshLabel& label = mesh->labels[i];
    for (int k = 0; k < 3; ++k) {
      // Bits 0x1, 0x2 and 0x4 say that the label is used by blocks, edges and vertices. One name
      // may carry several bits and then gets a separate record for each kind.
      const std::uint16_t bit = k == 0 ? 0x1 : k == 1 ? 0x2 : 0x4;
      if (!(label.kinds & bit)) continue;
      const LabelData* data = find(label.name, k);
      if (!data) throw std::runtime_error(kv::base::LoadResString(kv::post::MissingLabelMessage(k)) + label.name);
      if (k == 0) {
        StressBlockRecord r;
        LoadBlockRecord(r, *data);
        r.label = static_cast<std::int32_t>(i);
        // The preparation depends on the geometry class and the plane strain flag, both fixed for
        // this opening, so it is done once per label before the record is stored.
        if (r.flags & BlockFlags::kElastic) PrepareElasticity(formulation, r);
        s->blockRecordOfLabel[i] = static_cast<std::int32_t>(s->blocks.size());
        s->blocks.push_back(std::move(r));
      } else if (k == 1) {
        StressEdgeRecord r;
        LoadEdgeRecord(r, *data);
        r.label = static_cast<std::int32_t>(i);
        edgeOfLabel[i] = static_cast<std::int32_t>(s->edges.size());
        s->edges.push_back(std::move(r));
      } else {
        StressVertexRecord r;
        LoadVertexRecord(r, *data);
        r.label = static_cast<std::int32_t>(i);
        vertexOfLabel[i] = static_cast<std::int32_t>(s->vertices.size());
        s->vertices.push_back(std::move(r));
      }
    }
  }

  // The results file and the model copy over the layout the writer used.
  s->reader = std::make_unique<kv::post::ResultsReader>(kv::post::ResultsPathOf(props.pathName),
                                                        ProblemProps::IsTransient(props.kind));
  // The reader must be open before Layered is asked, because the answer goes into the problem
  // description from which the model is built.
  s->reader->Open();
  kv::post::ResultsProblem rp;
  rp.kind = KindCode(ProblemKind::Stress);
  rp.axisymmetric = props.geometryClass == 1;
  rp.layered = s->reader->Layered();
  std::vector<kv::post::BlockLabelFacts> facts = kv::post::StressLabelFacts(*mesh, find);
  // The model takes over the mesh here and the local pointer is empty afterwards, which is why the
  // label facts are computed in the statement before and later code goes through s->model->Mesh().
  s->model = std::make_unique<ResultsModel>(std::move(mesh), rp, std::move(facts), factor);
  // Edge and vertex records that an active edge or node uses.
  {
    const kv::post::ResultsMesh& m = s->model->Mesh();
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
      // A label index may be negative, and a label may have no edge record; both are ruled out
      // before the index is used. A record shared by several edges is flagged as soon as one of
      // them is marked.
      const std::int32_t l = m.edges[e].label;
      if (l >= 0 && static_cast<std::size_t>(l) < edgeOfLabel.size() && edgeOfLabel[static_cast<std::size_t>(l)] >= 0 &&
          (s->model->EdgeMark(e) & 0x1))
        s->edges[static_cast<std::size_t>(edgeOfLabel[static_cast<std::size_t>(l)])].flags |= 0x1;
    }
    for (std::size_t v = 0; v < m.vertices.size(); ++v) {
      const std::int32_t l = m.vertices[v].label;
      if (l >= 0 && static_cast<std::size_t>(l) < vertexOfLabel.size() && vertexOfLabel[static_cast<std::size_t>(l)] >= 0 &&
          (s->model->NodeMark(v) & 0x1))
        s->vertices[static_cast<std::size_t>(vertexOfLabel[static_cast<std::size_t>(l)])].flags |= 0x1;
    }
  }
  // Opening shows the last layer. The value -1 stands for a result without layers and is passed as
  // such to SeekLayer and RecordEnd.
  const int last = s->reader->Layers().empty() ? -1 : static_cast<int>(s->reader->Layers().size()) - 1;
  // Must come before ComputeRanges, which reads the temperatures through NodePointIn.
  ReadLinkedTemperatures(*s, props);

  // Everything from here on works on the new state only.
  ProblemProps oldProps = props_;
  ProblemDescriptor oldDescriptor = descriptor_;
  // ComputeRanges reaches the problem settings through ContextIn, which reads props_ and not the
  // State, so the new settings have to be in place before the ranges are computed.
  props_ = props;
  descriptor_ = descriptor;
  try {
    ReadLayer(*s, last);
    ComputeRanges(*s);
  } catch (...) {
    props_ = oldProps;
    descriptor_ = oldDescriptor;
    throw;
  }
  s->reader->CloseIfStatic(false);
  problem_ = &problem;
  displayPolar_ = (props.flags & ProblemFlags::kPolar) != 0;
  importsTemperature_ = props.HasLinkOfType(2) && props.kind != ProblemKind::TransientHeat;
  localQuantities_ = BuildLocalQuantities(descriptor_);
  integralQuantities_ = BuildIntegralQuantities(descriptor_);
  if (last >= 0) time_ = s->reader->Layers()[static_cast<std::size_t>(last)].time;
  // The new state replaces the old one after the reading has succeeded. Pointers into the old
  // state, such as those from BlockRecord, end here.
  state_ = std::move(s);
  SetModifiedFlag(false);
}

// Loads one layer into the given state but leaves the ranges stale, so each caller runs
// ComputeRanges afterwards. The record is read into a local first: if reading throws, s.layer and
// the reader's current index still describe the previous layer.
void ShowDoc::ReadLayer(State& s, int index) const {
  // Open finishes with CloseIfStatic, so the file may be closed by the time another layer is
  // wanted.
  if (!s.reader->IsOpen()) s.reader->Open();
  s.reader->SeekLayer(index);
  kv::post::StressFinalLayer layer;
  kv::post::ReadStressFinalLayer(*s.reader->GetFile(), s.model->Layout(), layer,
                                 static_cast<std::uint64_t>(s.reader->RecordEnd(index)));
  // Displacements in the document's length unit; strains as they are.
  const double f = s.model->Factor();
  for (auto& d : layer.D) d.x *= f, d.y *= f;
  s.layer = std::move(layer);
  s.reader->SetCurrent(index);
}

// Goes from block to mesh label to record position and gives -1 if any step has no answer. It
// takes the State as a parameter because Open needs it before state_ holds the new one.
int ShowDoc::LabelIndexIn(const State& s, std::size_t block) {
  if (block >= s.model->Mesh().blocks.size()) return -1;
  const std::int32_t label = s.model->Mesh().blocks[block].label;
  if (label < 0 || static_cast<std::size_t>(label) >= s.blockRecordOfLabel.size()) return -1;
  return s.blockRecordOfLabel[static_cast<std::size_t>(label)];
}

// Fills s.temperature from the heat problem linked to this one, and does nothing without such a
// link. It runs at opening alone: choosing another time layer later keeps these temperatures. If
// several slots name a heat problem, the last one read supplies the values.
void ShowDoc::ReadLinkedTemperatures(State& s, const ProblemProps& props) const {
  if (!props.HasLinkOfType(2) || props.kind == ProblemKind::TransientHeat) return;
  const kv::post::ResultsMesh& own = s.model->Mesh();
  for (int slot = 0; slot < props.linkCount && slot < 3; ++slot) {
    const ProblemLink& link = props.links[static_cast<std::size_t>(slot)];
    if (link.IsEmpty() || (link.linkedKind != ProblemKind::SteadyHeat && link.linkedKind != ProblemKind::TransientHeat)) continue;
    // A relative link name is taken from the problem's own folder; an absolute one replaces that
    // folder, as the path operator defines.
    const std::filesystem::path path = std::filesystem::path(props.pathName).parent_path() / link.file;
    CProblemDoc linked;
    // The linked document lives on the stack, so it must not delete itself.
    linked.autoDelete = false;
    if (!linked.OnOpenDocument(path)) throw kv::base::FileException(kv::base::FileException::fileNotFound, -1, path.string());
    const kv::post::LabelFinder find = kv::post::ProblemLabelFinder(linked);
    // Every block label must be in the heat problem; those with its conductivity read
    // temperatures.
    for (StressBlockRecord& r : s.blocks) {
      const LabelData* data = find(r.name, 0);
      if (!data) throw std::runtime_error(kv::base::LoadResString(3011u) + r.name);
      StoredBlockLabel heat;
      ReadStoredBlockLabel(heat, *data, KindFromCode(linked.kind));
      // IsQuantityUndefined is later given this flag to decide which quantities exist in blocks
      // with this label.
      if (heat.material) r.flags |= BlockFlags::kHeatLabel;
    }
    // The heat results through their own layout over the same model, at the layer nearest the
    // link's time.
    const kv::post::ResultsMesh heatMesh = kv::post::ResultsMesh::Load(linked.GetModelPath());
    const kv::post::GeneralLabels labels = kv::post::LoadGeneralLabels(heatMesh, linked.kind, find);
    kv::post::ResultsReader reader(kv::post::ResultsPathOf(linked.pathName), ProblemProps::IsTransient(linked.kind));
    reader.Open();
    kv::post::ResultsProblem rp = kv::post::ResultsProblemOf(linked);
    rp.layered = reader.Layered();
    const kv::post::ResultsLayout layout(heatMesh, rp, labels.Facts());
    // The heat values are looked up later by this model's own node numbers, so both layouts must
    // agree in their total of nodes and in their vertices; otherwise a value would land on the
    // wrong node or be absent.
    if (layout.NodeCount() != s.model->Layout().NodeCount() || heatMesh.vertices.size() != own.vertices.size())
      throw std::runtime_error(reader.Path() + ": the linked heat results are not of this model's mesh.");
    const int layer = reader.Layers().empty() ? -1 : reader.NearestLayer(link.time);
    reader.SeekLayer(layer);
    kv::post::GeneralFinalLayer heat;
    kv::post::ReadGeneralFinalLayer(*reader.GetFile(), layout, heat, static_cast<std::uint64_t>(reader.RecordEnd(layer)));
    s.temperature.assign(heat.U.begin(), heat.U.end());
  }
}

// The pointer leads into state_->blocks and is valid until the next successful Open. With no state
// the index is -1, so state_ is not dereferenced.
const StressBlockRecord* ShowDoc::BlockRecord(std::size_t block) const {
  const int i = BlockLabelIndex(block);
  return i >= 0 ? &state_->blocks[static_cast<std::size_t>(i)] : nullptr;
}

int ShowDoc::BlockLabelIndex(std::size_t block) const { return state_ ? LabelIndexIn(*state_, block) : -1; }

StressContext ShowDoc::ContextOf(int block) const { return state_ ? ContextIn(*state_, block) : StressContext{}; }

// Combines the label record from the given State with settings from the document's members. The
// label pointer refers into s.blocks, so the context must not outlive that State; it is null for a
// block without a record.
StressContext ShowDoc::ContextIn(const State& s, int block) const {
  StressContext c;
  // The sign is tested before the cast, since a negative number would turn into a huge index.
  const int i = block >= 0 ? LabelIndexIn(s, static_cast<std::size_t>(block)) : -1;
  c.label = i >= 0 ? &s.blocks[static_cast<std::size_t>(i)] : nullptr;
  c.formulation = {props_.geometryClass, (props_.flags & ProblemFlags::kPlaneStrain) != 0};
  c.displayPolar = displayPolar_;
  c.importsTemperature = props_.HasLinkOfType(2) && props_.kind != ProblemKind::TransientHeat;
  c.time = time_;
  return c;
}

// Dereferences state_ without a test, so the document must be open.
ElementPoint ShowDoc::NodePoint(std::size_t block, std::size_t k) const { return NodePointIn(*state_, block, k); }

// Here k counts the block's own element nodes. The block's table turns it into a layout node,
// which indexes displacement and temperature, and into a slot, which indexes strain. Blocks that
// share a node thus share its displacement but look up strain through their own tables.
ElementPoint ShowDoc::NodePointIn(const State& s, std::size_t block, std::size_t k) {
  const kv::post::hs::ElementTable& t = s.model->Table(block);
  const std::size_t n = static_cast<std::size_t>(t.node[k]), slot = static_cast<std::size_t>(t.slot[k]);
  ElementPoint p;
  p.x = s.model->NodeX(n), p.y = s.model->NodeY(n);
  if (n < s.layer.D.size()) p.u = static_cast<float>(s.layer.D[n].x), p.v = static_cast<float>(s.layer.D[n].y);
  // An index past the end of an array leaves the field at its ElementPoint default. This is the
  // normal case for T when no temperatures were read.
  if (n < s.temperature.size()) p.T = s.temperature[n];
  if (slot < s.layer.E.size()) {
    p.ex = static_cast<float>(s.layer.E[slot].xx);
    p.ey = static_cast<float>(s.layer.E[slot].yy);
    p.exy = static_cast<float>(s.layer.E[slot].xy);
  }
  return p;
}

// Interpolates linearly with the barycentric weights from Locate. For weights 0.5, 0.25, 0.25 and
// corner displacements 1, 2, 4 the result is 0.5 + 0.5 + 1 = 2. The sums are kept in double and
// rounded to float once at the end.
ElementPoint ShowDoc::PointAt(const Location& at, double x, double y) const {
  ElementPoint p;
  p.x = static_cast<float>(x), p.y = static_cast<float>(y);
  // A location outside the blocks has no triangle to index, so the point keeps its coordinates
  // alone.
  if (at.block < 0) return p;
  const auto& tri = state_->model->Table(static_cast<std::size_t>(at.block)).triangles[static_cast<std::size_t>(at.triangle)];
  double u = 0, v = 0, T = 0, ex = 0, ey = 0, exy = 0;
  for (int j = 0; j < 3; ++j) {
    // Triangle corners are stored as the block's own node numbers, which is what NodePoint
    // expects, and not as layout nodes.
    const ElementPoint c = NodePoint(static_cast<std::size_t>(at.block), static_cast<std::size_t>(tri[static_cast<std::size_t>(j)]));
    const double w = at.weight[j];
    u += w * c.u, v += w * c.v, T += w * c.T, ex += w * c.ex, ey += w * c.ey, exy += w * c.exy;
  }
  p.u = static_cast<float>(u), p.v = static_cast<float>(v), p.T = static_cast<float>(T);
  p.ex = static_cast<float>(ex), p.ey = static_cast<float>(ey), p.exy = static_cast<float>(exy);
  return p;
}

LocalValues ShowDoc::EvaluateAtPoint(double x, double y, int* block) const {
  LocalValues out;
  // An array full of kLargest means that there is no value here; EvaluateForExport recognises it
  // by the first element. The block output is set before the early returns, so it is defined on
  // each path.
  Fill(out, kLargest);
  if (block) *block = -1;
  if (!state_) return out;
  const Location at = state_->model->Locate(x, y);
  if (at.block < 0) return out;
  if (block) *block = at.block;
  return ComputePointValues(ContextOf(at.block), PointAt(at, x, y));
}

// Gives nullopt, not kLargest, when nothing is open or the point lies outside. The pair dx, dy is
// the direction handed to LocalValue for quantities that need one.
std::optional<double> ShowDoc::ValueAt(int number, double x, double y, float dx, float dy) const {
  if (!state_) return std::nullopt;
  const Location at = state_->model->Locate(x, y);
  if (at.block < 0) return std::nullopt;
  return LocalValue(ContextOf(at.block), number, PointAt(at, x, y), dx, dy);
}

void ShowDoc::ContourValueRanges(const kv::post::ContourParts& contour, ContourRanges& pairs) const {
  // Contours with no branch or with several are left alone: pairs keeps whatever the caller put in
  // it.
  if (!state_ || contour.branches.size() != 1) return;
  // The range starts inverted, so the first value grown into it sets both ends.
  for (auto& p : pairs) p = {kv::post::hs::kLargest, -kv::post::hs::kLargest};
  const auto grow = [&](std::size_t i, double v) {
    const float f = static_cast<float>(v);
    pairs[i].first = std::min(pairs[i].first, f);
    pairs[i].second = std::max(pairs[i].second, f);
  };
  for (const kv::post::PartGeometry& part : contour.branches.front())
    kv::post::hs::WalkContourPart(*state_->model, part, [&](const kv::post::hs::ContourStep& step) {
      const StressContext c = ContextIn(*state_, step.block);
      // Each end of a step is evaluated with its own location and normal. Values between the two
      // ends are not sampled.
      for (int e = 0; e < 2; ++e) {
        const ElementPoint p = PointAt(step.at[e], step.point[e].x, step.point[e].y);
        const kv::post::PointF n = step.normal[e];
        const LocalValues v = ComputePointValues(c, p);
        for (std::size_t i = 0; i < v.size(); ++i) grow(i, v[i]);
        // These quantities depend on a direction and are not taken from the point values, so
        // LocalValue is called with the contour's normal.
        for (int q = 21; q <= 28; ++q) grow(static_cast<std::size_t>(q), LocalValue(c, q, p, n.x, n.y));
        grow(29, step.point[e].x), grow(30, step.point[e].y), grow(31, 0), grow(32, n.x), grow(33, 0);
      }
    });
}

bool ShowDoc::IsQuantityUndefined(int number, int block) const {
  // A negative block means that no particular block is asked about, and nothing counts as
  // undefined then.
  if (block < 0) return false;
  const StressBlockRecord* r = BlockRecord(static_cast<std::size_t>(block));
  // The namespace is spelled out because this member hides the free function of the same name. A
  // missing record is passed as null, with the heat flag false.
  return DavuZaduzStress::IsQuantityUndefined(number, r, r && (r->flags & BlockFlags::kHeatLabel), importsTemperature_, true);
}

// Samples the quantities at the element nodes of each active block, then merges the block ranges
// into the overall one. Inactive blocks and undefined quantities keep the inverted range from
// kLargest to -kLargest, which callers must be ready to meet.
void ShowDoc::ComputeRanges(State& s) const {
  const std::size_t nb = s.model->Mesh().blocks.size();
  s.blockMin.assign(nb, LocalValues{});
  s.blockMax.assign(nb, LocalValues{});
  Fill(s.rangeMin, kLargest);
  Fill(s.rangeMax, -kLargest);
  for (std::size_t b = 0; b < nb; ++b) {
    Fill(s.blockMin[b], kLargest);
    Fill(s.blockMax[b], -kLargest);
    if (!s.model->Active(b)) continue;
    // ContextOf would read state_, which is still the old state, or null, when Open calls this for
    // the new one.
    const StressContext c = ContextIn(s, static_cast<int>(b));
    const auto& t = s.model->Table(b);
    for (std::size_t k = 0; k < t.node.size(); ++k) {
      const LocalValues v = ComputePointValues(c, NodePointIn(s, b, k));
      for (int i = 0; i < kPointValueCount; ++i) {
        if (DavuZaduzStress::IsQuantityUndefined(i, c.label, c.label && (c.label->flags & BlockFlags::kHeatLabel),
                                                 c.importsTemperature, true))
          continue;
        const std::size_t j = static_cast<std::size_t>(i);
        s.blockMin[b][j] = std::min(s.blockMin[b][j], v[j]);
        s.blockMax[b][j] = std::max(s.blockMax[b][j], v[j]);
      }
    }
    // An inverted block entry changes nothing in this merge: the minimum with kLargest and the
    // maximum with -kLargest leave the overall range as it was.
    for (std::size_t j = 0; j < static_cast<std::size_t>(kPointValueCount); ++j) {
      s.rangeMin[j] = std::min(s.rangeMin[j], s.blockMin[b][j]);
      s.rangeMax[j] = std::max(s.rangeMax[j], s.blockMax[b][j]);
    }
  }
}

// Carries the choice into this document's settings and into the problem, which becomes modified,
// then rebuilds the ranges and informs the views. Returns false when the choice is already in
// force.
bool ShowDoc::SetPolarComponents(bool polar) {
  if (polar == displayPolar_) return false;
  if (polar) props_.flags |= ProblemFlags::kPolar;
  else props_.flags &= ~ProblemFlags::kPolar;
  if (problem_ != nullptr) {
    problem_->flags = props_.flags;
    problem_->SetModifiedFlag();
  }
  // displayPolar_ must still hold the old value here, since SetDisplayPolar returns without
  // computing the ranges when it sees no change.
  SetDisplayPolar(polar);
  // Field views act on the first pass, the other windows on the second.
  constexpr long kCoordinates = 3;
  UpdateAllViews(nullptr, kCoordinates | 0x100);
  UpdateAllViews(nullptr, kCoordinates | 0x200);
  return true;
}

bool ShowDoc::SetLengthUnit(int unit) {
  if (unit < 0 || unit > 7 || unit == props_.lengthUnit) return false;
  // Uses the old unit, so it must precede the assignment below. Going from 0.001 m to 1 m gives
  // 0.001, and a displacement of 2 becomes 0.002.
  double factor = kv::post::hs::UnitMetres(props_.lengthUnit) / kv::post::hs::UnitMetres(unit);
  props_.lengthUnit = unit;
  if (state_) {
    // The model's factor scales the coordinates and the loop below the displacements. Both must be
    // in the new unit before the ranges are computed, or one range set would mix units.
    state_->model->SetFactor(1.0 / kv::post::hs::UnitMetres(unit));
    // Displacements are held in the document's unit (strains have none).
    for (auto& d : state_->layer.D) d.x *= factor, d.y *= factor;
    ComputeRanges(*state_);
  }
  if (problem_ != nullptr) {
    problem_->lengthUnit = unit;
    problem_->SetModifiedFlag();
  }
  constexpr long kLengthUnitHint = 4;
  const kv::doc::HintObject object = kv::doc::HintObject::Of(&factor);
  UpdateAllViews(nullptr, kLengthUnitHint | 0x100, object);
  UpdateAllViews(nullptr, kLengthUnitHint | 0x200, object);
  return true;
}

void ShowDoc::OnUpdateCoordinates(kv::doc::CmdUI* ui) {
  ui->Enable(IsOpen());
  // Command 40002 stands for polar and 40001 for the other choice. With displayPolar_ false, 40001
  // compares false with false and is marked, while 40002 compares false with true and is not.
  ui->SetRadio(displayPolar_ == (ui->Id() == 40002));
}

void ShowDoc::OnUpdateLengthUnit(kv::doc::CmdUI* ui) {
  ui->Enable(IsOpen());
  // Commands 40011 to 40018 map to units 0 to 7, the range SetLengthUnit accepts; 40013, for
  // example, is unit 2.
  ui->SetRadio(props_.lengthUnit == static_cast<int>(ui->Id()) - 40011);
}

bool ShowDoc::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  // A command the problem declines still reaches this document's own handlers below.
  if (problem_ != nullptr && ProblemCommands::OfferedToProblemFirst(id) && problem_->OnCmdMsg(id, code, ui, extra)) return true;
  return kv::doc::Document::OnCmdMsg(id, code, ui, extra);
}

// Expects the global unit to have changed already and compares it with the previous one; equal
// units need no work. The ranges are rebuilt before the views are told, so a view that redraws at
// once reads the new ones.
void ShowDoc::TemperatureUnitChanged(int previousUnit) {
  if (previousUnit == ::GetTemperatureUnit()) return;
  if (state_) ComputeRanges(*state_);
  constexpr long kTemperatureUnitHint = 9;
  const kv::doc::HintObject object = kv::doc::HintObject::Of(&previousUnit);
  UpdateAllViews(nullptr, kTemperatureUnitHint | 0x100, object);
  UpdateAllViews(nullptr, kTemperatureUnitHint | 0x200, object);
}

const kv::doc::CommandMap& ShowDoc::GetCommandMap() const {
  // Built on the first call and shared by all documents of this type. It extends the base map, so
  // the base document's commands stay reachable.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<ShowDoc>(kv::doc::Document::GetCommandMap())
                                             .OnRange(40001, 40002, &ShowDoc::OnCoordinatesCommand)
                                             .OnUpdateRange(40001, 40002, &ShowDoc::OnUpdateCoordinates)
                                             .OnRange(40011, 40018, &ShowDoc::OnLengthUnitCommand)
                                             .OnUpdateRange(40011, 40018, &ShowDoc::OnUpdateLengthUnit)
                                             .OnUpdateRange(57603, 57604, &ShowDoc::OnUpdateFileSave);
  return map;
}

// Changes the display and the ranges alone. The problem's settings are untouched and no view is
// told; SetPolarComponents adds those steps.
void ShowDoc::SetDisplayPolar(bool polar) {
  if (polar == displayPolar_) return;
  displayPolar_ = polar;
  if (state_) ComputeRanges(*state_);
}

// Widens the caller's ranges and does not reset them, so they must be initialised beforehand. A
// block that touches the rectangle contributes its whole cached range, which may be wider than the
// values inside the rectangle.
void ShowDoc::GetValueRangeInRect(const float rect[4], LocalValues& minimum, LocalValues& maximum) const {
  if (!state_) return;
  for (std::size_t b = 0; b < state_->blockMin.size(); ++b) {
    if (!state_->model->Active(b)) continue;
    const float* bb = state_->model->Table(b).bounds;
    // Entries 0 and 2 are the low and high ends on one axis, 1 and 3 on the other. Bounds 0, 0, 2,
    // 2 and a rectangle 1, 1, 5, 5 overlap on both axes; a shared border counts too.
    if (!(bb[2] >= rect[0] && bb[0] <= rect[2] && bb[3] >= rect[1] && bb[1] <= rect[3])) continue;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kPointValueCount); ++i) {
      if (IsQuantityUndefined(static_cast<int>(i), static_cast<int>(b))) continue;
      minimum[i] = std::min(minimum[i], state_->blockMin[b][i]);
      maximum[i] = std::max(maximum[i], state_->blockMax[b][i]);
    }
  }
}

// Time and automation.

bool ShowDoc::HasTimeLayers() const {
  if (!state_) return false;
  std::int64_t size = 0;
  return ProblemProps::IsTransient(props_.kind) && state_->reader->GetLayerCount(nullptr, &size) > 0 && size > 0;
}

void ShowDoc::Send(long hint) { UpdateAllViews(nullptr, hint); }

void ShowDoc::SelectTime(float t) {
  if (!state_) return;
  if (!EqualToDigits(state_->reader->CurrentTime(), t, 5)) {
    // A negative index means that no layer matches this time, and the loaded layer then stays.
    const int i = state_->reader->FindLayer(t);
    if (i >= 0) {
      ReadLayer(*state_, i);
      ComputeRanges(*state_);
      SetTime(state_->reader->Layers()[static_cast<std::size_t>(i)].time);
    }
  }
  SetTime(t);
  Send(kHintTime);
  SetModifiedFlag(false);
}

double ShowDoc::AutomationTime() const { return state_ ? state_->reader->CurrentTime() : 0.0; }

// Moves to the stored layer nearest to t and returns that layer's time, or 0 when nothing is open
// or there are no layers. Times beyond either end are clamped to the first or last layer. The
// search needs the times in ascending order.
double ShowDoc::AutomationSetTime(double t) {
  if (!state_) return 0;
  const std::vector<float> times = state_->reader->GetLayerTimes();
  if (times.empty()) return 0;
  const std::size_t n = times.size();
  std::size_t k = 0;
  if (t <= times.front()) k = 0;
  else if (t >= times.back()) k = n - 1;
  else {
    std::size_t i = 0;
    while (i + 1 < n && !(times[i] <= t && t < times[i + 1])) ++i;
    // An exact tie goes to the earlier layer. With times 0, 1, 3, t = 2 is 1 away from both
    // neighbours and picks 1, while t = 2.5 picks 3.
    k = (t - times[i] > times[i + 1] - t) ? i + 1 : i;
  }
  const double chosen = times[k];
  // The layer is read, and the views told, when the chosen time differs from the current one;
  // asking again for the same layer costs nothing more.
  if (!EqualToDigits(AutomationTime(), chosen, 5)) {
    const int i = state_->reader->FindLayer(chosen);
    if (i >= 0) {
      ReadLayer(*state_, i);
      ComputeRanges(*state_);
    }
    SetTime(chosen);
    Send(kHintTime);
    SetModifiedFlag(false);
  }
  return chosen;
}

std::optional<std::vector<double>> ShowDoc::AutomationTimeLayers() const {
  if (!state_) return std::nullopt;
  const std::vector<float> times = state_->reader->GetLayerTimes();
  if (times.empty()) return std::nullopt;
  return std::vector<double>(times.begin(), times.end());
}

std::uint32_t ShowDoc::GetExportableQuantities() const {
  std::uint32_t mask = 0;
  for (int i = 0; i < kExportQuantityCount; ++i)
    if (!IsQuantityUndefined(i, -1)) mask |= 1u << i;
  return mask;
}

// Export.

void ShowDoc::Bounds(float out[4]) const {
  if (!state_) {
    std::fill(out, out + 4, 0.0f);
    return;
  }
  std::copy(state_->model->Bounds(), state_->model->Bounds() + 4, out);
}

bool ShowDoc::EvaluateForExport(float x, float y, std::vector<float>& values) const {
  const LocalValues v = EvaluateAtPoint(x, y);
  values.assign(v.begin(), v.end());
  // The values are filled in either case; false tells the caller that they are the kLargest marks
  // of a point without data.
  return v[0] != kLargest;
}

std::string ShowDoc::QuantityName(int number) const { return localQuantities_ ? localQuantities_->NameOf(number) : std::string(); }

std::string ShowDoc::QuantitySymbol(int number) const {
  return localQuantities_ ? localQuantities_->SymbolOf(number) : std::string();
}

std::string ShowDoc::QuantityUnit(int number) const { return localQuantities_ ? localQuantities_->UnitOf(number) : std::string(); }

kv::post::hs::ExportSettings ShowDoc::DefaultExportSettings() const {
  return kv::post::hs::DocumentExportSettings(*this, props_.pathName);
}

std::pair<int, std::string> ShowDoc::ExportGrid(const kv::post::hs::AutomationExportSettings& a,
                                                const std::vector<std::int32_t>* codes) {
  return kv::post::hs::AutomationExport(*this, DefaultExportSettings(), a, codes, [](std::int32_t code) { return CodeToQuantityNumber(code); });
}

// Gives the exported nodes a compact numbering of their own, then writes triangles, labels and
// edge segments in terms of it. The array number maps a layout node to its export index, and -1
// marks a node that is not exported.
kv::post::hs::MeshExportData ShowDoc::MeshForExport() const {
  kv::post::hs::MeshExportData out;
  if (!state_) return out;
  const ResultsModel& model = *state_->model;
  const kv::post::ResultsMesh& m = model.Mesh();
  const kv::post::ResultsLayout& L = model.Layout();
  out.valuesPerVertex = 5;
  out.axisymmetric = props_.geometryClass == 1;
  out.kind = props_.kind;
  out.lengthFactor = kv::post::hs::UnitMetres(props_.lengthUnit);
  // Export numbers: every model node, the inner nodes of every meshed edge, then the inner
  // nodes of every active block.
  std::vector<std::int32_t> number(L.NodeCount(), -1);
  auto add = [&](std::size_t n) {
    // The size is read before the node is appended, so it is the index that node is about to get.
    number[n] = static_cast<std::int32_t>(out.nodes.size());
    out.nodes.push_back({model.NodeX(n), model.NodeY(n)});
  };
  // Layout numbers begin with the model's vertices, so v serves directly as a layout node.
  // Vertices that touch no active block are exported as well.
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    number[v] = static_cast<std::int32_t>(out.nodes.size());
    out.nodes.push_back({model.VertexX(v), model.VertexY(v)});
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e)
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) {
      const std::size_t n = L.EdgeNodeBase(e) + static_cast<std::size_t>(k);
      if (L.EdgeInUse(e)) add(n);
      else {
        // For an edge not in use the coordinates come from the mesh itself, where inner node k is
        // the pair at 2k and 2k + 1, and are scaled to the document's unit here.
        number[n] = static_cast<std::int32_t>(out.nodes.size());
        out.nodes.push_back({m.edges[e].inner[2 * static_cast<std::size_t>(k)] * static_cast<float>(model.Factor()),
                             m.edges[e].inner[2 * static_cast<std::size_t>(k) + 1] * static_cast<float>(model.Factor())});
      }
    }
  for (std::size_t b = 0; b < m.blocks.size(); ++b)
    if (model.Active(b))
      for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) add(L.BlockNodeBase(b) + static_cast<std::size_t>(k));
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (!model.Active(b)) continue;
    const auto& t = model.Table(b);
    for (const auto& tri : t.triangles) {
      kv::post::hs::MeshExportData::Triangle row;
      // This position also fits out.labels, because the labels are appended below in the order of
      // state_->blocks. Reordering one list without the other would give triangles the wrong
      // label.
      row.label = BlockLabelIndex(b);
      for (int j = 0; j < 3; ++j) {
        const std::size_t local = static_cast<std::size_t>(tri[static_cast<std::size_t>(j)]);
        row.node[j] = number[static_cast<std::size_t>(t.node[local])];
        const ElementPoint p = NodePoint(b, local);
        // Five values per corner make 15 per triangle. Their number must agree with
        // valuesPerVertex, and their order is the one in which a consumer finds them.
        for (float v : {p.u, p.v, p.ex, p.ey, p.exy}) row.values.push_back(v);
      }
      out.triangles.push_back(std::move(row));
    }
  }
  for (const StressBlockRecord& r : state_->blocks) {
    kv::post::hs::MeshExportData::Label l;
    l.name = r.name;
    l.hasValues = (r.flags & BlockFlags::kElastic) != 0;
    if (l.hasValues) l.values = {r.elastic[0], r.elastic[1], r.elastic[2]};
    out.labels.push_back(std::move(l));
  }
  auto sideLabel = [&](std::int32_t block) {
    // An absent or inactive neighbour is reported as -1, the same mark as a block without a
    // record.
    if (block < 0 || !model.Active(static_cast<std::size_t>(block))) return -1;
    return BlockLabelIndex(static_cast<std::size_t>(block));
  };
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    const kv::post::MeshEdge& edge = m.edges[e];
    if ((edge.fileFlags & 0x4) || edge.innerCount < 0) continue;
    // The chain runs from the first vertex through the inner nodes to the second, and each
    // neighbouring pair becomes a segment: 3 inner nodes give 5 chain nodes and 4 segments, all
    // with the same two side labels.
    std::vector<std::int32_t> chain{number[static_cast<std::size_t>(edge.vertex[0])]};
    for (int k = 0; k < edge.InnerNodes(); ++k) chain.push_back(number[L.EdgeNodeBase(e) + static_cast<std::size_t>(k)]);
    chain.push_back(number[static_cast<std::size_t>(edge.vertex[1])]);
    for (std::size_t k = 0; k + 1 < chain.size(); ++k)
      out.segments.push_back({chain[k], chain[k + 1], sideLabel(edge.face[0]), sideLabel(edge.face[1])});
  }
  return out;
}

}  // namespace DavuZaduzStress
