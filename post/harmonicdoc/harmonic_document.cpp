/*
 * Serves the results of a time-harmonic problem. Open builds a State from the problem's labels,
 * the mesh and the results file, and installs it only once a layer has been read. PointValuesIn
 * turns the complex potential and field of a point into an array addressed by quantity code;
 * picked points, ranges and EvaluateForExport draw on it. Ranges are cached per block, and a phase
 * change only marks them stale until EnsureRanges is called. Changes of unit or coordinates update
 * the document first and notify the views afterwards, in two passes.
 */
#include "kit/format/temperature_units.h"
#include "post/harmonicdoc/harmonic_document.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_arena.h>

#include "circuit/netlist/circuit_netlist.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/strings.h"
#include "common/program_settings.h"
#include "post/hsmodel/hs_contour.h"
#include "post/hsquantities/hs_codes.h"
#include "post/processing/general_post.h"
#include "results/results_file.h"
#include "problem/document/problem_doc.h"
#include "kit/format/rounding.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace DavuZaduzEddy {

using kv::post::hs::kLargest;
using kv::post::hs::Location;
using kv::post::hs::ResultsModel;

namespace {

// 1 / sqrt(2), from amplitude to effective value.
constexpr double kRms = 0.7071067811865;
constexpr long kHintTime = 5;

// Created on first use, so installing a source does not depend on the order of static
// initialisation. While it is empty, Open uses NetlistDevices.
CircuitSource& Source() {
  static CircuitSource s;
  return s;
}

// The problem's circuit file through the netlist the solvers read: every element in list
// order (wires included, as the circuit section stores them), the passive elements' and
// sources' values evaluated.
bool NetlistDevices(const ProblemProps& props, std::vector<CircuitDevice>& out) {
  CircuitNetlist netlist;
  // A load that fails and a load that throws both become false, and Open reports them with a
  // single message.
  try {
    if (!netlist.LoadForProblem(props)) return false;
  } catch (...) {
    return false;
  }
  // Cleared after the load succeeded, so a failure leaves the caller's list untouched.
  out.clear();
  for (std::size_t i = 0; i < netlist.records.size(); ++i) {
    const CircuitElementTexts& r = netlist.records[i];
    CircuitDevice d{r.type, r.label, r.value, r.phase, 0.0f};
    // Wires and blocks stay in the list with the value 0. Skipping them would shift the later
    // elements against the circuit section, which is matched by position.
    if (r.type != CircuitType::kWire && r.type != CircuitType::kBlock && i < netlist.values.size())
      d.valueAt = netlist.values[i].ContextValue();
    out.push_back(std::move(d));
  }
  return true;
}

// Tells whether quantity q opens a pair whose codes are interleaved: q and q + 1 share six
// consecutive codes, ordered by component and then by quantity.
bool FirstOfPair(int q, int kind) {
  if (kind == ProblemKind::AcMagnetics) return q == 3 || q == 6 || q == 14 || q == 17;
  if (kind == ProblemKind::AcConduction) return q == 3 || q == 6 || q == 9 || q == 12 || q == 15;
  return false;
}

// Testing q >= 1 first keeps q - 1 from going below zero.
bool SecondOfPair(int q, int kind) { return q >= 1 && FirstOfPair(q - 1, kind); }

// The stored name may fill its array without a terminator, so the scan is bounded by the array
// size.
std::string NameOf(const LabelData& label) {
  std::size_t n = 0;
  while (n < sizeof(label.name) && label.name[n]) ++n;
  return std::string(label.name, n);
}

void Fill(LocalValues& v, float x) { v.fill(x); }

}  // namespace

// Maps quantity q and component c (0 at the phase, 1 effective or mean, 2 peak) to an index into
// LocalValues. Plain quantities up to 18 take three codes in a row. In AC magnetics, quantity 3
// gets 9, 11, 13 and quantity 4 gets 10, 12, 14. Quantities 19 to 21 have one code each, 57 to 59,
// and ignore c; from 22 on there are three codes again, starting at 60.
std::int32_t MakeQuantityCode(int q, int c, int kind) {
  if (q <= 18) {
    if (FirstOfPair(q, kind)) return 3 * q + 2 * c;
    if (SecondOfPair(q, kind)) return 3 * q + 2 * c - 2;
    return 3 * q + c;
  }
  if (q <= 21) return q + 38;
  return 60 + 3 * (q - 22) + c;
}

// Inverse of MakeQuantityCode and must change together with it. The single-code quantities come
// back with component 0.
std::pair<int, int> SplitQuantityCode(std::int32_t code, int kind) {
  if (code >= 60) return {(code - 60) / 3 + 22, (code - 60) % 3};
  if (code >= 57) return {code - 38, 0};
  int q = code / 3, c = code % 3;
  const bool second = SecondOfPair(q, kind);
  if (FirstOfPair(q, kind) || second) {
    // t is the position among the pair's six codes. In AC magnetics code 13 splits first into q =
    // 4, c = 1, the second of pair 3, so t = 1 + 3 = 4, which gives component 4 / 2 = 2 and
    // quantity 3 + 0 = 3.
    const int first = second ? q - 1 : q;
    const int t = c + 3 * (second ? 1 : 0);
    c = t / 2;
    q = first + t % 2;
  }
  return {q, c};
}

namespace {

PointEvaluator& Evaluator() {
  static PointEvaluator e;
  return e;
}

CodesEvaluator& CodesOnly() {
  static CodesEvaluator e;
  return e;
}

/// Counts the evaluators installed: ranges computed with another are computed again.
std::atomic<unsigned>& EvaluatorInstalls() {
  static std::atomic<unsigned> count{0};
  return count;
}

}  // namespace

// Returns the previous evaluator so that a caller can restore it. The raised install count makes
// EnsureRanges recompute ranges made with another evaluator.
PointEvaluator SetPointEvaluator(PointEvaluator evaluator) {
  PointEvaluator previous = std::move(Evaluator());
  Evaluator() = std::move(evaluator);
  // The codes evaluator belongs to the point evaluator it came with, so it is dropped here;
  // SetCodesEvaluator has to be called after this function, not before.
  CodesOnly() = nullptr;
  EvaluatorInstalls().fetch_add(1, std::memory_order_acq_rel);
  return previous;
}

void SetCodesEvaluator(CodesEvaluator evaluator) { CodesOnly() = std::move(evaluator); }

// Component 0 is the value at the document's phase. Codes from 57 on do not count as
// phase-dependent, and the range test comes first because SplitQuantityCode does not check for
// negative codes.
bool CodeFollowsPhase(int code, int kind) { return code >= 0 && code < 57 && SplitQuantityCode(code, kind).second == 0; }

CircuitSource SetCircuitSource(CircuitSource source) {
  CircuitSource previous = std::move(Source());
  Source() = std::move(source);
  return previous;
}

// In AC conduction one nonzero axis is enough; in the other case the label's conductivity item
// decides.
bool HarmonicBlockRecord::Conducting(int kind) const {
  if (kind == ProblemKind::AcConduction) return conductivity[0] != 0 || conductivity[1] != 0;
  return DataItemIsNonzero(pair.value);
}

// Flags are added to those already in r, so the record should be freshly constructed, as it is in
// Open.
void LoadBlockRecord(HarmonicBlockRecord& r, const LabelData& label, int kindCode, bool hasCircuit) {
  r.name = NameOf(label);
  const ProblemKind kind = KindFromCode(kindCode);
  StoredBlockLabel s;
  ReadStoredBlockLabel(s, label, kind);
  if (s.polar) r.flags |= BlockRecordFlags::kCode1;
  if (s.material) {
    r.flags |= BlockRecordFlags::kBasic;
    if (s.anyCurve) r.flags |= BlockRecordFlags::kNonlinear;
    // The stored pair as far as the last material item holds it; a curve holds none.
    r.basic.clear();
    if (!s.LastMaterialIsCurve()) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&s.pair);
      // Copies no more bytes than the last material item supplied, so basic may be shorter than
      // the full pair and readers must check its size.
      r.basic.assign(bytes, bytes + std::min(s.materialBytes, sizeof s.pair));
    }
    r.curve.clear();
    if (s.LastMaterialIsCurveTable()) r.curve = s.curve;
  }
  if (kind == ProblemKind::AcConduction) {
    r.conductivity[0] = s.secondPair.x;
    r.conductivity[1] = s.secondPair.y;
  }
  r.pair = s.conductivity;
  // The source flag is kept apart from the value: a source of zero amplitude still counts as a
  // source.
  if (s.hasSource) {
    r.source = s.acSource;
    r.flags |= BlockRecordFlags::kSource;
  }
  if (s.anyTotalCurrent) r.flags |= BlockRecordFlags::kConductor;
  // A separate conductor per block needs a source or a circuit.
  if (s.anySeparate && !(s.modeSourceZero && !hasCircuit)) r.flags |= BlockRecordFlags::kPerBlock;
  if (s.anyInverseRadius) r.flags |= BlockRecordFlags::kSpreadByRadius;
  r.triple = s.lossCoefficients;
}

// Sets bit 0x2 for a fixed edge, 0x4 for one with a load and 0x10 for a tied one. Bit 0x1 is left
// to Open, which knows from the mesh whether the label is in active use.
void LoadEdgeRecord(HarmonicEdgeRecord& r, const LabelData& label) {
  r.name = NameOf(label);
  StoredEdgeLabel s;
  ReadStoredEdgeLabel(s, label, ProblemKind::AcMagnetics);
  if (s.fixed) r.flags |= 0x2;
  if (s.load) {
    r.load = s.acSurfaceLoad;
    r.flags |= 0x4;
  }
  if (s.tied) r.flags |= 0x10;
}

// Uses the same bits as the edge records: 0x2 fixed, 0x4 loaded, and 0x1 added later by Open.
void LoadVertexRecord(HarmonicVertexRecord& r, const LabelData& label) {
  r.name = NameOf(label);
  StoredVertexLabel s;
  ReadStoredVertexLabel(s, label, ProblemKind::AcMagnetics);
  if (s.fixed) r.flags |= 0x2;
  if (s.load) {
    r.load = s.acPointLoad;
    r.flags |= 0x4;
  }
}

ShowDoc::ShowDoc() = default;
ShowDoc::~ShowDoc() = default;

bool ShowDoc::OnOpenDocument(const std::filesystem::path& path) {
  return kv::post::OpenBesideOpenProblem(*this, path, [this](CProblemDoc& problem) { Open(problem); });
}

void ShowDoc::OnCloseDocument() {
  // The problem is told before the pointer is cleared, since afterwards there is no way to reach
  // it.
  if (problem_ != nullptr) problem_->DetachResultsDocument(this);
  problem_ = nullptr;
  Document::OnCloseDocument();
}

// Everything that can be refused is built in a local State, so a missing label, an unreadable
// circuit or a bad layer leaves the document's present state_ in place.
void ShowDoc::Open(CProblemDoc& problem) {
  const ProblemProps props = problem.GetProps();
  if (props.kind != ProblemKind::AcMagnetics && props.kind != ProblemKind::AcConduction) throw std::runtime_error("The harmonic postprocessor shows kinds 6 and 8 only.");
  auto s = std::make_unique<State>();
  // Document units per metre: a unit of 0.01 m gives 100.
  const double factor = 1.0 / kv::post::hs::UnitMetres(props.lengthUnit);
  auto mesh = std::make_unique<kv::post::ResultsMesh>(kv::post::ResultsMesh::Load(props.GetModelPath()));
  const kv::post::LabelFinder find = kv::post::ProblemLabelFinder(problem);
  // -1 stands for a label without a block record, and LabelIndexIn passes it on to its callers.
  s->blockRecordOfLabel.assign(mesh->labels.size(), -1);
  std::vector<std::int32_t> edgeOfLabel(mesh->labels.size(), -1), vertexOfLabel(mesh->labels.size(), -1);
  for (std::size_t i = 0; i < mesh->labels.size(); ++i) {
    const kv::post::MeshLabel& label = mesh->labels[i];
    for (int k = 0; k < 3; ++k) {
      // Bits 0x1, 0x2 and 0x4 mark use by blocks, edges and vertices. A label name used by two
      // kinds gets a record of each kind, looked up separately.
      const std::uint16_t bit = k == 0 ? 0x1 : k == 1 ? 0x2 : 0x4;
      if (!(label.kinds & bit)) continue;
      const LabelData* data = find(label.name, k);
      if (!data) throw std::runtime_error(kv::base::LoadResString(kv::post::MissingLabelMessage(k)) + label.name);
      if (k == 0) {
        HarmonicBlockRecord r;
        LoadBlockRecord(r, *data, props.kind, props.HasCircuit());
        r.label = static_cast<std::int32_t>(i);
        s->blockRecordOfLabel[i] = static_cast<std::int32_t>(s->blocks.size());
        s->blocks.push_back(std::move(r));
      } else if (k == 1) {
        HarmonicEdgeRecord r;
        LoadEdgeRecord(r, *data);
        r.label = static_cast<std::int32_t>(i);
        edgeOfLabel[i] = static_cast<std::int32_t>(s->edges.size());
        s->edges.push_back(std::move(r));
      } else {
        HarmonicVertexRecord r;
        LoadVertexRecord(r, *data);
        r.label = static_cast<std::int32_t>(i);
        vertexOfLabel[i] = static_cast<std::int32_t>(s->vertices.size());
        s->vertices.push_back(std::move(r));
      }
    }
  }
  // The layout and the conductor count the writer used.
  const kv::post::AcLabels ac = kv::post::LoadAcLabels(*mesh, props.kind, find);
  s->reader = std::make_unique<kv::post::ResultsReader>(kv::post::ResultsPathOf(props.pathName), false);
  s->reader->Open();
  kv::post::ResultsProblem rp;
  rp.kind = props.kind;
  rp.axisymmetric = props.geometryClass == 1;
  rp.circuit = props.HasCircuit();
  rp.layered = false;
  s->model = std::make_unique<ResultsModel>(std::move(mesh), rp, ac.Facts(), factor);
  // Edge and vertex records that an active edge or node uses.
  {
    const kv::post::ResultsMesh& m = s->model->Mesh();
    // Marks records by use: a label whose edges are all inactive keeps bit 0x1 clear.
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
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
  // Needs the model's layout, so it follows the model's construction; ReadLayer passes it on to
  // size the conductor values it reads.
  s->conductorValues = ac.ConductorCount(s->model->Layout());
  if (props.HasCircuit()) {
    std::vector<CircuitDevice> devices;
    // An installed source replaces the netlist entirely, with no fallback when it returns false.
    const bool loaded = Source() ? Source()(props, devices) : NetlistDevices(props, devices);
    if (!loaded) throw std::runtime_error(kv::base::LoadResString(3134));
    s->circuit = std::make_unique<CShowCircuitDoc>(std::move(devices));
  }
  // AssignMarks and ReadLayer read props_, so the new properties go in early, and the old ones are
  // restored if either call throws.
  const ProblemProps old = props_;
  props_ = props;
  try {
    AssignMarks(*s);
    ReadLayer(*s, -1);
  } catch (...) {
    props_ = old;
    throw;
  }
  s->reader->CloseIfStatic(false);
  problem_ = &problem;
  descriptor_ = ProblemDescriptor(props);
  localQuantities_ = BuildLocalQuantities(descriptor_);
  integralQuantities_ = BuildIntegralQuantities(descriptor_);
  // Installed before the ranges are computed, because ComputeRanges and PointValuesIn use the
  // installed evaluators just for the State that state_ holds.
  state_ = std::move(s);
  // The ranges go through the document's own accessors once it holds the new state.
  ComputeRanges(*state_);
  SetModifiedFlag(false);
}

// Derives the per-block marks and the list of conductors. The order of that list matters:
// ReadLayer assigns the file's densities to conductors by position.
void ShowDoc::AssignMarks(State& s) const {
  const kv::post::ResultsMesh& m = s.model->Mesh();
  const int kind = props_.kind;
  // With a circuit, a conducting block is a conductor even if its label gives no total current.
  // This has to precede the loops below, which copy the flag into the marks and create the
  // conductors.
  if (props_.HasCircuit())
    for (HarmonicBlockRecord& r : s.blocks)
      if (DataItemIsNonzero(r.pair.value) || r.Conducting(kind)) r.flags |= BlockRecordFlags::kConductor;
  s.blockMarks.assign(m.blocks.size(), 0);
  s.blockConductor.assign(m.blocks.size(), -1);
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    // Blocks without a label record keep a mark of 0 and do not start a conductor.
    const int i = LabelIndexIn(s, b);
    if (i < 0) continue;
    const HarmonicBlockRecord& r = s.blocks[static_cast<std::size_t>(i)];
    std::uint16_t f = 0;
    if (r.flags & BlockRecordFlags::kBasic) f |= BlockMarks::kActive;
    if (r.flags & BlockRecordFlags::kConductor) f |= BlockMarks::kConductorLabel;
    if (r.flags & BlockRecordFlags::kHeatLabel) f |= BlockMarks::kTemperature;
    if (r.Conducting(kind)) f |= BlockMarks::kConducting;
    if (r.flags & BlockRecordFlags::kSource) f |= BlockMarks::kSource;
    if (r.triple.IsNonzero()) f |= BlockMarks::kCoreLoss;
    s.blockMarks[b] = f;
  }
  // Conductors in block-record order: one per top-level block of a per-block record, one for
  // all blocks of a conductor record; blocks with a parent take their parent's.
  const double omega = 2 * std::numbers::pi * props_.frequency;
  for (std::size_t i = 0; i < s.blocks.size(); ++i) {
    const HarmonicBlockRecord& r = s.blocks[i];
    // For a record with three top-level blocks, the per-block flag gives three conductors, and
    // without it the three share one.
    const bool perBlock = r.flags & BlockRecordFlags::kPerBlock;
    if (!(r.flags & BlockRecordFlags::kConductor) && !perBlock) continue;
    int shared = -1;
    for (std::size_t b = 0; b < m.blocks.size(); ++b) {
      // Nested blocks are left out here and get their conductor from their container in the next
      // loop.
      if (LabelIndexIn(s, b) != static_cast<int>(i) || m.blocks[b].container >= 0) continue;
      if (perBlock || shared < 0) {
        Conductor c;
        c.record = static_cast<std::int32_t>(i);
        // The flag needs conductivity and a frequency other than zero, besides a conductor label
        // or a circuit.
        if (((r.flags & BlockRecordFlags::kConductor) || props_.HasCircuit()) && DataItemIsNonzero(r.pair.value) && omega != 0)
          c.flags |= 0x1;
        s.conductors.push_back(c);
        if (!perBlock) shared = static_cast<int>(s.conductors.size()) - 1;
      }
      s.blockConductor[b] = perBlock ? static_cast<int>(s.conductors.size()) - 1 : shared;
    }
  }
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    std::int32_t parent = m.blocks[b].container;
    // Climbs container by container until one has a conductor, so a block nested two deep is
    // reached through its grandparent. The guard limits the climb to the number of blocks, which
    // ends it even if containers refer to each other in a circle.
    for (std::size_t guard = 0; parent >= 0 && guard < m.blocks.size() && s.blockConductor[b] < 0; ++guard) {
      if (static_cast<std::size_t>(parent) >= m.blocks.size()) break;
      s.blockConductor[b] = s.blockConductor[static_cast<std::size_t>(parent)];
      parent = m.blocks[static_cast<std::size_t>(parent)].container;
    }
  }
  // Runs after the climb, so nested blocks count towards the area and the current of the conductor
  // they inherited.
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    const int k = s.blockConductor[b];
    if (k < 0) continue;
    Conductor& c = s.conductors[static_cast<std::size_t>(k)];
    c.blocks.push_back(static_cast<std::int32_t>(b));
    const auto& t = s.model->Table(b);
    for (const auto& tri : t.triangles) {
      const auto P = [&](int j) { return static_cast<std::size_t>(t.node[static_cast<std::size_t>(tri[static_cast<std::size_t>(j)])]); };
      const double x0 = s.model->NodeX(P(0)), y0 = s.model->NodeY(P(0));
      // Half the cross product of two sides, positive for nodes in counter-clockwise order, in
      // square document units. SetLengthUnit rescales the sum later.
      c.area += ((s.model->NodeX(P(1)) - x0) * (s.model->NodeY(P(2)) - y0) - (s.model->NodeX(P(2)) - x0) * (s.model->NodeY(P(1)) - y0)) / 2;
    }
  }
}

// Number of conductors made from one block record, with 1 as the answer for an unknown record, a
// shared conductor or a record without conductors, so the result can serve as a divisor.
int ShowDoc::CountConductorBlocks(int record) const {
  if (!state_ || record < 0 || static_cast<std::size_t>(record) >= state_->blocks.size()) return 1;
  if (!(state_->blocks[static_cast<std::size_t>(record)].flags & BlockRecordFlags::kPerBlock)) return 1;
  int n = 0;
  for (const Conductor& c : state_->conductors) n += c.record == record;
  return n == 0 ? 1 : n;
}

void ShowDoc::ReadLayer(State& s, int index) const {
  // Open may have closed the file after its first layer through CloseIfStatic.
  if (!s.reader->IsOpen()) s.reader->Open();
  s.reader->SeekLayer(index);
  // Read into a local first, so s.layer stays whole if the read throws.
  kv::post::AcFinalLayer layer;
  kv::post::ReadAcFinalLayer(*s.reader->GetFile(), s.model->Layout(), layer, s.conductorValues,
                             static_cast<std::uint64_t>(s.reader->RecordEnd(index)));
  if (s.circuit) s.circuit->ReadResults(layer.circuit, s.reader->Path());
  // Values 2k and 2k + 1 are the real and imaginary part for conductor k: conductor 3 takes values
  // 6 and 7. If the list is shorter, the remaining densities keep what they had.
  for (std::size_t k = 0; k < s.conductors.size() && 2 * k + 1 < layer.conductors.size(); ++k)
    s.conductors[k].density = {layer.conductors[2 * k], layer.conductors[2 * k + 1]};
  s.layer = std::move(layer);
  // Both steps read s.layer, and the currents also need the densities assigned above, so they come
  // after the new layer is in place.
  ApplyPermeabilityImport(s);
  ComputeConductorCurrents(s);
  // Set last, so the reader's current layer changes only after the whole layer was taken in.
  s.reader->SetCurrent(index);
}

void ShowDoc::ApplyPermeabilityImport(State& s) {
  // Imported permeabilities, one entry per block in use: either a value at every node of the
  // block (value k at the far end of boundary mesh link k, then the inner nodes) that the
  // point evaluation takes instead of the label's, or a pair that replaces the label's own in
  // its material axes; either way the label's curve no longer applies.
  const std::size_t nb = s.model->Mesh().blocks.size();
  s.material.assign(nb, {});
  // Clears what an earlier layer left behind before the new section is looked at, since a layer
  // without imported values returns just below.
  for (std::uint16_t& w : s.blockMarks) w &= static_cast<std::uint16_t>(~BlockMarks::kPointMaterial);
  const kv::post::PermeabilitySection& section = s.layer.permeability;
  if (section.flag == 0) return;
  const std::vector<std::int32_t>& inUse = s.model->Layout().BlocksInUse();
  // Entry i belongs to the i-th block in use, not to mesh block i. The loop stops at the shorter
  // of the two lists.
  for (std::size_t i = 0; i < inUse.size() && i < section.entries.size(); ++i) {
    const std::size_t b = static_cast<std::size_t>(inUse[i]);
    if (b >= nb) continue;
    const kv::post::PermeabilityEntry& e = section.entries[i];
    const int li = LabelIndexIn(s, b);
    HarmonicBlockRecord* r = li >= 0 ? &s.blocks[static_cast<std::size_t>(li)] : nullptr;
    if (r) r->flags &= static_cast<std::uint16_t>(~BlockRecordFlags::kNonlinear);
    if (e.mode & 1) {
      const kv::post::hs::ElementTable& t = s.model->Table(b);
      const std::size_t inner = static_cast<std::size_t>(s.model->Mesh().blocks[b].innerCount);
      if (t.node.size() < inner) continue;
      // The block's node list starts with its boundary ring and ends with the inner nodes, so the
      // ring length is what remains after the inner ones.
      const std::size_t ring = t.node.size() - inner;
      std::vector<float>& m = s.material[b];
      m.assign(t.node.size(), 0.0f);
      // Shifts by one because value k belongs to the far end of link k. With a ring of 4, value 0
      // goes to node 1 and value 3 wraps round to node 0.
      for (std::size_t k = 0; k < ring && k < e.boundary.size(); ++k) m[(k + 1) % ring] = static_cast<float>(e.boundary[k]);
      for (std::size_t k = 0; k < inner && k < e.inner.size(); ++k) m[ring + k] = static_cast<float>(e.inner[k]);
      s.blockMarks[b] |= BlockMarks::kPointMaterial;
    } else if (r) {
      // A curve or a short material item leaves basic smaller than a pair, so it is enlarged
      // before the copy.
      if (r->basic.size() < sizeof e.pair) r->basic.resize(sizeof e.pair);
      std::memcpy(r->basic.data(), e.pair, sizeof e.pair);
      if (e.polar & 1) r->flags |= BlockRecordFlags::kCode1;
      else r->flags &= static_cast<std::uint16_t>(~BlockRecordFlags::kCode1);
    }
  }
}

void ShowDoc::ComputeConductorCurrents(State& s) const {
  // I = integral over the conductor of (J0 - j omega sigma A), with the node weights of the
  // linear elements: a third of the area per node in plane problems. In axisymmetric AC
  // magnetics the stored potential is r A and the density of a conducting or radially spread
  // conductor is J0 / r, so both are integrated as f / r, f linear, by the mid-side radii of the
  // node's two sides. Coordinates go from document units to metres.
  const double toMetres = 1 / s.model->Factor();
  const bool axisymmetric = props_.kind == ProblemKind::AcMagnetics && props_.geometryClass == 1;
  const double omega = 2 * std::numbers::pi * props_.frequency;
  for (Conductor& c : s.conductors) {
    std::complex<double> sum = 0;
    const std::complex<double> j0(c.density);
    for (const std::int32_t b : c.blocks) {
      const std::size_t block = static_cast<std::size_t>(b);
      const int li = LabelIndexIn(s, block);
      const HarmonicBlockRecord* r = li >= 0 ? &s.blocks[static_cast<std::size_t>(li)] : nullptr;
      // The induced part exists in AC magnetics alone. Elsewhere sigma stays 0 and the sum reduces
      // to the source density times the area.
      const bool conducting = props_.kind == ProblemKind::AcMagnetics && r && r->Conducting(KindCode(ProblemKind::AcMagnetics));
      const double sigma = conducting ? r->pair.ValueAtOwnTemperature() : 0.0;
      // Decides whether the source density falls off as 1 / r; otherwise it is integrated with the
      // plain third of the area even in an axisymmetric problem.
      const bool radial = axisymmetric && r && (conducting || (r->flags & BlockRecordFlags::kSpreadByRadius));
      const kv::post::hs::ElementTable& t = s.model->Table(block);
      for (const auto& tri : t.triangles) {
        double x[3], y[3];
        std::complex<double> a[3];
        for (int j = 0; j < 3; ++j) {
          const std::size_t k = static_cast<std::size_t>(tri[static_cast<std::size_t>(j)]);
          const std::size_t n = static_cast<std::size_t>(t.node[k]);
          x[j] = s.model->NodeX(n) * toMetres, y[j] = s.model->NodeY(n) * toMetres;
          a[j] = n < s.layer.re.size() ? std::complex<double>(s.layer.re[n], s.layer.im[n]) : 0.0;
        }
        const double area = std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
        double w[3] = {area / 3, area / 3, area / 3};
        if (axisymmetric) {
          double inverse[3];
          for (int i = 0; i < 3; ++i) {
            // Side i runs from node i to node i + 1, and y is the radius. A side lying on the axis
            // has mid-radius 0 and contributes nothing instead of dividing by zero.
            const double rm = (y[i] + y[(i + 1) % 3]) / 2;
            inverse[i] = rm > 0 ? 1 / rm : 0.0;
          }
          // Sides i and i + 2 meet at node i. With radii 0, 2, 2 the mid-side radii are 1, 2, 1
          // and the inverses 1, 0.5, 1, so the weights are area / 3, area / 4 and area / 4.
          for (int i = 0; i < 3; ++i) w[i] = area / 6 * (inverse[i] + inverse[(i + 2) % 3]);
        }
        for (int j = 0; j < 3; ++j)
          sum += j0 * (radial ? w[j] : area / 3) - std::complex<double>(0, omega * sigma) * a[j] * w[j];
      }
    }
    // Summed in double and narrowed once at the end, which keeps rounding small over many
    // triangles.
    c.current = std::complex<float>(sum);
  }
}

// Works on the State it is given, so it can be used while Open is still building one. Returns -1
// for a block outside the mesh, a block without a label, or a label without a block record.
int ShowDoc::LabelIndexIn(const State& s, std::size_t block) {
  if (block >= s.model->Mesh().blocks.size()) return -1;
  const std::int32_t label = s.model->Mesh().blocks[block].label;
  if (label < 0 || static_cast<std::size_t>(label) >= s.blockRecordOfLabel.size()) return -1;
  return s.blockRecordOfLabel[static_cast<std::size_t>(label)];
}

// The pointer refers into the current state and ends its life when another state replaces it.
const HarmonicBlockRecord* ShowDoc::BlockRecord(std::size_t block) const {
  const int i = BlockLabelIndex(block);
  return i >= 0 ? &state_->blocks[static_cast<std::size_t>(i)] : nullptr;
}

int ShowDoc::BlockLabelIndex(std::size_t block) const { return state_ ? LabelIndexIn(*state_, block) : -1; }

AcPoint ShowDoc::NodePointIn(const State& s, std::size_t block, std::size_t k) {
  const kv::post::hs::ElementTable& t = s.model->Table(block);
  // The potential is stored once per mesh node, but the field has a slot per block and node, so
  // two blocks sharing a boundary node can hold different field values there.
  const std::size_t n = static_cast<std::size_t>(t.node[k]), slot = static_cast<std::size_t>(t.slot[k]);
  AcPoint p;
  p.x = s.model->NodeX(n), p.y = s.model->NodeY(n);
  if (n < s.layer.re.size()) p.potential = {static_cast<float>(s.layer.re[n]), static_cast<float>(s.layer.im[n])};
  if (slot < s.layer.Fre.size()) {
    p.fx = {static_cast<float>(s.layer.Fre[slot].x), static_cast<float>(s.layer.Fim[slot].x)};
    p.fy = {static_cast<float>(s.layer.Fre[slot].y), static_cast<float>(s.layer.Fim[slot].y)};
  }
  // Stays at its default unless an imported permeability gave this block a value per node.
  if (block < s.material.size() && k < s.material[block].size()) p.material = s.material[block][k];
  return p;
}

AcPoint ShowDoc::NodePoint(std::size_t block, std::size_t k) const { return NodePointIn(*state_, block, k); }

// Interpolates linearly with the triangle's three weights. A location outside the mesh returns a
// point with its coordinates set and its other members at their defaults.
AcPoint ShowDoc::PointAt(const Location& at, double x, double y) const {
  AcPoint p;
  p.x = static_cast<float>(x), p.y = static_cast<float>(y);
  if (at.block < 0) return p;
  const auto& tri = state_->model->Table(static_cast<std::size_t>(at.block)).triangles[static_cast<std::size_t>(at.triangle)];
  // Accumulated in double; the members of AcPoint are float.
  std::complex<double> a, fx, fy;
  double material = 0;
  for (int j = 0; j < 3; ++j) {
    const AcPoint c = NodePoint(static_cast<std::size_t>(at.block), static_cast<std::size_t>(tri[static_cast<std::size_t>(j)]));
    const double w = at.weight[j];
    a += w * std::complex<double>(c.potential), fx += w * std::complex<double>(c.fx), fy += w * std::complex<double>(c.fy);
    material += w * c.material;
  }
  p.potential = std::complex<float>(a), p.fx = std::complex<float>(fx), p.fy = std::complex<float>(fy);
  p.material = static_cast<float>(material);
  return p;
}

// The cosine and sine are kept because ValueAtPhase runs several times per node. The ranges are
// merely marked here, so moving through many phases costs nothing until somebody asks for a range.
void ShowDoc::SetPhase(double degrees) {
  phase_ = degrees;
  cos_ = std::cos(degrees * std::numbers::pi / 180);
  sin_ = std::sin(degrees * std::numbers::pi / 180);
  // The effective values and amplitudes keep their ranges; those at the phase follow when
  // first asked for.
  if (state_) phaseRangesStale_.store(true, std::memory_order_release);
}

// Brings the cached ranges up to date and returns the state. The first test takes no lock, so
// calls on current ranges stay cheap. Requires an open document, since state_ is dereferenced at
// once.
const ShowDoc::State& ShowDoc::EnsureRanges() const {
  const unsigned installs = EvaluatorInstalls().load(std::memory_order_acquire);
  if (phaseRangesStale_.load(std::memory_order_acquire) || state_->rangesEvaluator != installs) {
    std::lock_guard lock(rangesLock_);
    // Tested again under the lock: a thread that had to wait may find the work already done. A new
    // evaluator calls for a full pass, a new phase just for the phase-dependent codes.
    const bool all = state_->rangesEvaluator != installs;
    if (all || phaseRangesStale_.load(std::memory_order_relaxed)) {
      // Isolated: while it waits, this thread takes no other work that could ask for ranges.
      tbb::this_task_arena::isolate([&] { ComputeRanges(*state_, !all); });
      phaseRangesStale_.store(false, std::memory_order_release);
    }
  }
  return *state_;
}

// Returns false when nothing changes. Otherwise the flag is written to the open problem too, which
// becomes modified.
bool ShowDoc::SetPolarComponents(bool polar) {
  if (((props_.flags & ProblemFlags::kPolar) != 0) == polar) return false;
  if (polar) props_.flags |= ProblemFlags::kPolar;
  else props_.flags &= ~ProblemFlags::kPolar;
  if (problem_ != nullptr) {
    problem_->flags = props_.flags;
    problem_->SetModifiedFlag();
  }
  // Field components change their meaning between x, y and radial, angular, so their ranges must
  // be new before the views redraw.
  if (state_) ComputeRanges(*state_);
  // Field views act on the first pass, the other windows on the second.
  constexpr long kCoordinates = 3;
  UpdateAllViews(nullptr, kCoordinates | 0x100);
  UpdateAllViews(nullptr, kCoordinates | 0x200);
  return true;
}

// Accepts units 0 to 7. Values read from the file stay as they are; just the model's coordinate
// factor and the conductor areas follow the unit.
bool ShowDoc::SetLengthUnit(int unit) {
  if (unit < 0 || unit > 7 || unit == props_.lengthUnit) return false;
  // New units per old unit: going from a unit of 1 m to one of 0.01 m gives 100. It has to be
  // computed before props_.lengthUnit is overwritten.
  double factor = kv::post::hs::UnitMetres(props_.lengthUnit) / kv::post::hs::UnitMetres(unit);
  props_.lengthUnit = unit;
  if (state_) {
    state_->model->SetFactor(1.0 / kv::post::hs::UnitMetres(unit));
    // Areas were summed in the old unit, so they scale with the square: a factor of 100 multiplies
    // them by 10000.
    for (Conductor& c : state_->conductors) c.area *= factor * factor;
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

// Commands 40011 to 40018 stand for units 0 to 7, so their order must follow the unit numbers.
void ShowDoc::OnLengthUnitCommand(kv::doc::CommandId id) { SetLengthUnit(static_cast<int>(id) - 40011); }

void ShowDoc::OnUpdateLengthUnit(kv::doc::CmdUI* ui) {
  ui->Enable(IsOpen());
  ui->SetRadio(props_.lengthUnit == static_cast<int>(ui->Id()) - 40011);
}

// 40002 selects polar components; the other command of the range, 40001, selects Cartesian ones.
void ShowDoc::OnCoordinatesCommand(kv::doc::CommandId id) { SetPolarComponents(id == 40002); }

void ShowDoc::OnUpdateCoordinates(kv::doc::CmdUI* ui) {
  ui->Enable(IsOpen());
  ui->SetRadio(((props_.flags & ProblemFlags::kPolar) != 0) == (ui->Id() == 40002));
}

void ShowDoc::OnUpdateFileSave(kv::doc::CmdUI* ui) {
  // A results document is never saved; Save As belongs to an active table, which answers first.
  ui->Enable(false);
}

// Commands the problem claims go to it first, and the document's own map is tried if the problem
// does not handle them.
bool ShowDoc::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  if (problem_ != nullptr && ProblemCommands::OfferedToProblemFirst(id) && problem_->OnCmdMsg(id, code, ui, extra)) return true;
  return kv::doc::Document::OnCmdMsg(id, code, ui, extra);
}

// Called after the global unit has changed, with the old one as argument. The ranges are
// recomputed before the views hear of it, and the hint carries the previous unit for them.
void ShowDoc::TemperatureUnitChanged(int previousUnit) {
  if (previousUnit == ::GetTemperatureUnit()) return;
  if (state_) ComputeRanges(*state_);
  constexpr long kTemperatureUnitHint = 9;
  const kv::doc::HintObject object = kv::doc::HintObject::Of(&previousUnit);
  UpdateAllViews(nullptr, kTemperatureUnitHint | 0x100, object);
  UpdateAllViews(nullptr, kTemperatureUnitHint | 0x200, object);
}

// Built once, on the first call, on top of the base document's map. The ranges here must agree
// with the id arithmetic in the handlers above.
const kv::doc::CommandMap& ShowDoc::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<ShowDoc>(kv::doc::Document::GetCommandMap())
                                             .OnRange(40001, 40002, &ShowDoc::OnCoordinatesCommand)
                                             .OnUpdateRange(40001, 40002, &ShowDoc::OnUpdateCoordinates)
                                             .OnRange(40011, 40018, &ShowDoc::OnLengthUnitCommand)
                                             .OnUpdateRange(40011, 40018, &ShowDoc::OnUpdateLengthUnit)
                                             .OnUpdateRange(57603, 57604, &ShowDoc::OnUpdateFileSave);
  return map;
}

// Equals |z| cos(arg z - phase): for 3 + 4i it gives 3 at phase 0 and 4 at 90 degrees.
double ShowDoc::ValueAtPhase(std::complex<double> z) const { return z.real() * cos_ + z.imag() * sin_; }

// Central evaluation for one point: fills the array by quantity code and leaves 0 wherever a
// quantity does not apply. Callers that must tell a real 0 from a missing value ask UndefinedIn.
LocalValues ShowDoc::PointValuesIn(const State& s, int block, const AcPoint& p) const {
  // An installed evaluator receives the document rather than s, so it can serve just the State the
  // document holds.
  if (Evaluator() && &s == state_.get()) return Evaluator()(*this, block, p);
  LocalValues out{};
  const int kind = props_.kind;
  const int i = block >= 0 ? LabelIndexIn(s, static_cast<std::size_t>(block)) : -1;
  const HarmonicBlockRecord* r = i >= 0 ? &s.blocks[static_cast<std::size_t>(i)] : nullptr;
  auto put = [&](int q, int c, double v) { out[static_cast<std::size_t>(MakeQuantityCode(q, c, kind))] = static_cast<float>(v); };
  auto scalar = [&](int q, std::complex<double> z) {
    put(q, 0, static_cast<float>(ValueAtPhase(z)));
    put(q, 1, std::abs(z) * kRms);
    put(q, 2, std::abs(z));
  };
  // Fills three quantities in a row: the magnitude at q and the two components at q + 1 and q + 2,
  // the latter two being the interleaved pair.
  auto vector = [&](int q, std::complex<double> vx, std::complex<double> vy) {
    const double ix = ValueAtPhase(vx), iy = ValueAtPhase(vy);
    put(q, 0, std::hypot(ix, iy));
    const double a = std::norm(vx) + std::norm(vy);
    put(q, 1, std::sqrt(a) * kRms);
    // The peak of the rotating vector: the larger root of its quadratic form.
    const double re2 = vx.real() * vx.real() + vy.real() * vy.real(), im2 = vx.imag() * vx.imag() + vy.imag() * vy.imag();
    // For vx = 3 and vy = 4i, re2 is 9, im2 is 16 and cross is 0, so the peak is sqrt(12.5 + 3.5)
    // = 4, the long half-axis of the ellipse the vector traces. sqrt(25) = 5 would overstate it,
    // as the components do not peak together.
    const double cross = vx.real() * vx.imag() + vy.real() * vy.imag();
    put(q, 2, std::sqrt((re2 + im2) / 2 + std::hypot((re2 - im2) / 2, cross)));
    scalar(q + 1, vx);
    scalar(q + 2, vy);
  };
  // Loss density from a current density: the value at the phase, the mean |j|^2 / (2 sigma) and
  // the peak |j|^2 / sigma. Without positive conductivity the entries stay 0, which also avoids
  // dividing by zero.
  auto power = [&](int q, std::complex<double> j, double sigma) {
    if (!(sigma > 0)) return;
    const double inst = ValueAtPhase(j);
    put(q, 0, inst * inst / sigma);
    put(q, 1, std::norm(j) / (2 * sigma));
    put(q, 2, std::norm(j) / sigma);
  };
  std::complex<double> fx(p.fx), fy(p.fy);
  if (props_.flags & ProblemFlags::kPolar) {
    // Turns x, y into radial and angular components about the origin. At the point (0, 2) the
    // radial part is the old y and the angular part the old x with its sign reversed. The origin
    // itself has no direction and keeps the Cartesian components.
    const double rr = std::hypot(p.x, p.y);
    if (rr > 0) {
      const double c = p.x / rr, sn = p.y / rr;
      const std::complex<double> a = fx, b = fy;
      fx = a * c + b * sn, fy = b * c - a * sn;
    }
  }
  scalar(0, p.potential);
  vector(2, fx, fy);
  // Without a label record there is no material, so just the potential and the field are given.
  if (!r) return out;
  const double omega = 2 * std::numbers::pi * props_.frequency;
  if (kind == ProblemKind::AcMagnetics) {
    const double sigma = r->Conducting(KindCode(ProblemKind::AcMagnetics)) ? r->pair.ValueAtOwnTemperature() : 0.0;
    std::complex<double> source = 0;
    if (r->flags & BlockRecordFlags::kSource) {
      const double a = r->source.amplitude.GetValue(time_, 0, 0, kUnset);
      // The label holds the source phase in degrees, while std::polar takes radians.
      const double th = r->source.phase.GetValue(time_, 0, 0, kUnset) * std::numbers::pi / 180;
      source = std::polar(a, th);
    }
    // The induced density is -j omega sigma A, a quarter period behind the potential. It is added
    // to the source for the total density, and the loss follows from that total.
    const std::complex<double> eddy = sigma > 0 ? std::complex<double>(0, -omega * sigma) * std::complex<double>(p.potential) : 0.0;
    scalar(8, source + eddy);
    scalar(9, source);
    scalar(10, eddy);
    power(11, source + eddy, sigma);
    put(19, 0, sigma);
  } else {
    const double s1 = r->conductivity[0], s2 = r->conductivity[1];
    const std::complex<double> jx = s1 * fx, jy = s2 * fy;
    vector(8, jx, jy);
    if (s1 > 0 || s2 > 0) {
      // The conduction loss density J·E(t) = mean + amplitude of its double-frequency part.
      const double mean = ((jx * std::conj(fx)).real() + (jy * std::conj(fy)).real()) / 2;
      // c2 and s2t are the cosine and sine parts of the double-frequency term, so their hypot is
      // its amplitude. With current and field both 1 on one axis, mean and c2 are 0.5 and s2t is
      // 0: the density swings between 0 and 1.
      const double c2 = (jx.real() * fx.real() - jx.imag() * fx.imag() + jy.real() * fy.real() - jy.imag() * fy.imag()) / 2;
      const double s2t = (jx.real() * fx.imag() + jx.imag() * fx.real() + jy.real() * fy.imag() + jy.imag() * fy.real()) / 2;
      put(1, 0, ValueAtPhase(jx) * ValueAtPhase(fx) + ValueAtPhase(jy) * ValueAtPhase(fy));
      put(1, 1, mean);
      put(1, 2, mean + std::hypot(c2, s2t));
    }
  }
  return out;
}

LocalValues ShowDoc::ComputePointValues(int block, const AcPoint& p) const {
  if (!state_) return {};
  return PointValuesIn(*state_, block, p);
}

// Outside the mesh, or without results, the array is filled with kLargest and *block is -1.
// EvaluateForExport relies on that filling to recognise a miss.
LocalValues ShowDoc::EvaluateAtPoint(double x, double y, int* block) const {
  LocalValues out;
  Fill(out, kLargest);
  if (block) *block = -1;
  if (!state_) return out;
  const Location at = state_->model->Locate(x, y);
  if (at.block < 0) return out;
  if (block) *block = at.block;
  return PointValuesIn(*state_, at.block, PointAt(at, x, y));
}

// Decides from the block's marks whether a quantity has a meaning there. A block number outside
// the mesh, -1 included, counts as defined, so a question without a block is answered with false.
bool ShowDoc::UndefinedIn(const State& s, int q, int block) const {
  if (block < 0 || static_cast<std::size_t>(block) >= s.blockMarks.size()) return false;
  const std::uint16_t w = s.blockMarks[static_cast<std::size_t>(block)];
  const bool conducting = w & BlockMarks::kConducting;
  if (props_.kind == ProblemKind::AcConduction) return !conducting && (q == 1 || q == 8 || q == 9 || q == 10 || q == 17 || q == 18 || q == 26 || q == 27);
  if ((q == 1 || q == 10 || q == 19 || q == 21) && !conducting) return true;
  // Loss is also defined in a block that does not conduct but has core loss coefficients.
  if (q == 11 && !conducting && !(w & BlockMarks::kCoreLoss)) return true;
  if ((q == 8 || q == 9 || q == 16 || q == 17 || q == 18) && !conducting && !(w & BlockMarks::kSource)) return true;
  return false;
}

void ShowDoc::ContourValueRanges(const kv::post::ContourParts& contour, ContourRanges& pairs) const {
  // A contour with several branches, or with none, leaves the caller's pairs as they were.
  if (!state_ || contour.branches.size() != 1) return;
  // An inverted range, so the first value met becomes both minimum and maximum.
  for (auto& p : pairs) p = {kLargest, -kLargest};
  const auto grow = [&](std::size_t i, double v) {
    const float f = static_cast<float>(v);
    pairs[i].first = std::min(pairs[i].first, f);
    pairs[i].second = std::max(pairs[i].second, f);
  };
  for (const kv::post::PartGeometry& part : contour.branches.front())
    kv::post::hs::WalkContourPart(*state_->model, part, [&](const kv::post::hs::ContourStep& step) {
      // Both ends of a step are evaluated in the step's own block, so on a boundary between blocks
      // the values come from the side the walk assigned.
      for (int e = 0; e < 2; ++e) {
        const LocalValues v = PointValuesIn(*state_, step.block, PointAt(step.at[e], step.point[e].x, step.point[e].y));
        for (std::size_t i = 0; i < v.size(); ++i) grow(i, v[i]);
        const kv::post::PointF n = step.normal[e];
        // Slots 84 and 85 take the coordinates and 87 the x part of the normal; 86 and 88 are held
        // at zero.
        grow(84, step.point[e].x), grow(85, step.point[e].y), grow(86, 0), grow(87, n.x), grow(88, 0);
      }
    });
}

bool ShowDoc::IsQuantityUndefined(int number, int block) const { return state_ && UndefinedIn(*state_, number, block); }

bool ShowDoc::IsQuantityUndefinedIn(std::int32_t code, int block) const {
  // The component does not matter here: the codes of one quantity are defined or undefined
  // together.
  return IsQuantityUndefined(SplitQuantityCode(code, props_.kind).first, block);
}

// Computes ranges per block and then for the whole model. With phaseOnly it renews the
// phase-dependent codes and keeps the others as they are in blockMin and blockMax.
void ShowDoc::ComputeRanges(State& s, bool phaseOnly) const {
  // Every range at the current phase: nothing waits any more.
  if (&s == state_.get()) phaseRangesStale_.store(false, std::memory_order_release);
  if (!phaseOnly) s.rangesEvaluator = EvaluatorInstalls().load(std::memory_order_acquire);
  const std::size_t nb = s.model->Mesh().blocks.size();
  LocalValues low, high;
  // The starting range is inverted, low at kLargest and high at -kLargest. Codes a block does not
  // define keep it, so merging them with min and max changes nothing.
  Fill(low, kLargest);
  Fill(high, -kLargest);
  // Left empty unless s is the installed state and a point evaluator is present, because the codes
  // evaluator is tied to both.
  const CodesEvaluator codesOnly = &s == state_.get() && Evaluator() ? CodesOnly() : CodesEvaluator();
  // A phase change on ranges of another size (none yet) or without the codes evaluator: all.
  if (phaseOnly && (s.blockMin.size() != nb || !codesOnly)) {
    phaseOnly = false;
    s.rangesEvaluator = EvaluatorInstalls().load(std::memory_order_acquire);
  }
  if (!phaseOnly) {
    s.blockMin.assign(nb, low);
    s.blockMax.assign(nb, high);
  }
  std::vector<int> phaseCodes;
  for (int j = 0; j < kPointValueCount; ++j)
    if (CodeFollowsPhase(j, props_.kind)) phaseCodes.push_back(j);
  struct Extremes {
    LocalValues lo, hi;
  };
  for (std::size_t b = 0; b < nb; ++b) {
    // Inactive blocks keep the inverted range after a full pass.
    if (!s.model->Active(b)) continue;
    // Which values the block has, once per block rather than per node.
    std::array<bool, kPointValueCount> undefined{};
    for (std::size_t j = 0; j < undefined.size(); ++j)
      undefined[j] = UndefinedIn(s, SplitQuantityCode(static_cast<std::int32_t>(j), props_.kind).first, static_cast<int>(b));
    std::vector<int> codes;
    for (int j : phaseCodes)
      if (!undefined[static_cast<std::size_t>(j)]) codes.push_back(j);
    // Nothing in this block depends on the phase, so the ranges it has remain valid.
    if (phaseOnly && codes.empty()) continue;
    const std::size_t nodes = s.model->Table(b).node.size();
    // The nodes' values in parallel.
    const Extremes e = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, nodes, 512), Extremes{low, high},
        [&](const tbb::blocked_range<std::size_t>& r, Extremes acc) {
          // One scratch buffer per chunk, so parallel chunks do not write to shared memory.
          std::vector<float> some(codes.size());
          for (std::size_t k = r.begin(); k < r.end(); ++k) {
            const AcPoint p = NodePointIn(s, b, k);
            // Evaluates just the listed codes, with some[i] belonging to codes[i]; this is what
            // makes a phase change cheaper than a full pass.
            if (phaseOnly) {
              codesOnly(*this, static_cast<int>(b), p, codes, some.data());
              for (std::size_t i = 0; i < codes.size(); ++i) {
                const std::size_t j = static_cast<std::size_t>(codes[i]);
                acc.lo[j] = std::min(acc.lo[j], some[i]);
                acc.hi[j] = std::max(acc.hi[j], some[i]);
              }
              continue;
            }
            const LocalValues v = PointValuesIn(s, static_cast<int>(b), p);
            for (std::size_t j = 0; j < v.size(); ++j) {
              if (undefined[j]) continue;
              acc.lo[j] = std::min(acc.lo[j], v[j]);
              acc.hi[j] = std::max(acc.hi[j], v[j]);
            }
          }
          return acc;
        },
        [](Extremes a, const Extremes& c) {
          // Chunks may be combined in different groupings from run to run; minimum and maximum
          // give the same result for each.
          for (std::size_t j = 0; j < a.lo.size(); ++j) a.lo[j] = std::min(a.lo[j], c.lo[j]), a.hi[j] = std::max(a.hi[j], c.hi[j]);
          return a;
        });
    if (phaseOnly) {
      // Writes back only the codes evaluated. Assigning the whole arrays, as the full pass does,
      // would replace the effective and peak ranges with inverted ones.
      for (int j : codes) {
        s.blockMin[b][static_cast<std::size_t>(j)] = e.lo[static_cast<std::size_t>(j)];
        s.blockMax[b][static_cast<std::size_t>(j)] = e.hi[static_cast<std::size_t>(j)];
      }
    } else {
      s.blockMin[b] = e.lo;
      s.blockMax[b] = e.hi;
    }
  }
  // Rebuilt from the blocks even after a phase pass: a block's range may have shrunk, and merging
  // into the old totals could only widen them.
  s.rangeMin = low;
  s.rangeMax = high;
  for (std::size_t b = 0; b < nb; ++b) {
    if (!s.model->Active(b)) continue;
    for (std::size_t j = 0; j < static_cast<std::size_t>(kPointValueCount); ++j) {
      s.rangeMin[j] = std::min(s.rangeMin[j], s.blockMin[b][j]);
      s.rangeMax[j] = std::max(s.rangeMax[j], s.blockMax[b][j]);
    }
  }
}

// Widens the caller's arrays instead of setting them, so they must hold a starting range, such as
// an inverted one, on entry.
void ShowDoc::GetValueRangeInRect(const float rect[4], LocalValues& minimum, LocalValues& maximum) const {
  if (!state_) return;
  EnsureRanges();
  for (std::size_t b = 0; b < state_->blockMin.size(); ++b) {
    if (!state_->model->Active(b)) continue;
    const float* bb = state_->model->Table(b).bounds;
    // Compares bounding boxes, touching ones included, and then takes the ranges of the whole
    // block. The result can therefore be wider than the values inside the rectangle.
    if (!(bb[2] >= rect[0] && bb[0] <= rect[2] && bb[3] >= rect[1] && bb[1] <= rect[3])) continue;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kPointValueCount); ++i) {
      if (IsQuantityUndefinedIn(static_cast<std::int32_t>(i), static_cast<int>(b))) continue;
      minimum[i] = std::min(minimum[i], state_->blockMin[b][i]);
      maximum[i] = std::max(maximum[i], state_->blockMax[b][i]);
    }
  }
}

// Time and automation.

bool ShowDoc::HasTimeLayers() const {
  // True for a transient kind whose file has at least one layer of nonzero size.
  if (!state_) return false;
  std::int64_t size = 0;
  return ProblemProps::IsTransient(props_.kind) && state_->reader->GetLayerCount(nullptr, &size) > 0 && size > 0;
}

double ShowDoc::AutomationTime() const { return state_ ? state_->reader->CurrentTime() : 0.0; }

// Moves to the stored layer nearest to t and returns that layer's time. Times before the first or
// after the last layer are clamped, and 0 is returned when there is no document or no layer.
double ShowDoc::AutomationSetTime(double t) {
  if (!state_) return 0;
  const std::vector<float> times = state_->reader->GetLayerTimes();
  if (times.empty()) return 0;
  std::size_t k = 0;
  if (t <= times.front()) k = 0;
  else if (t >= times.back()) k = times.size() - 1;
  else {
    // Finds the interval that contains t; the time list has to be ascending for this.
    std::size_t i = 0;
    while (i + 1 < times.size() && !(times[i] <= t && t < times[i + 1])) ++i;
    // With layers at 2 and 4, t = 3.5 is 1.5 from the first and 0.5 from the second and picks 4.
    // At t = 3 the distances are equal and the earlier layer, 2, is kept.
    k = (t - times[i] > times[i + 1] - t) ? i + 1 : i;
  }
  const double chosen = times[k];
  // Compared to five digits, so a time that differs just by float rounding does not reload the
  // layer.
  if (!EqualToDigits(AutomationTime(), chosen, 5)) {
    const int i = state_->reader->FindLayer(chosen);
    if (i >= 0) {
      ReadLayer(*state_, i);
      ComputeRanges(*state_);
    }
    SetTime(chosen);
    UpdateAllViews(nullptr, kHintTime);
    SetModifiedFlag(false);
  }
  return chosen;
}

// No document and no layers both give nullopt rather than an empty list.
std::optional<std::vector<double>> ShowDoc::AutomationTimeLayers() const {
  if (!state_) return std::nullopt;
  const std::vector<float> times = state_->reader->GetLayerTimes();
  if (times.empty()) return std::nullopt;
  return std::vector<double>(times.begin(), times.end());
}

std::uint32_t ShowDoc::GetExportableQuantities() const {
  std::uint32_t mask = 0;
  // The mask has 32 bits, so kExportQuantityCount must not exceed 32.
  for (int i = 0; i < kExportQuantityCount; ++i)
    if (!IsQuantityUndefined(i, -1)) mask |= 1u << i;
  return mask;
}

std::pair<double, double> ShowDoc::GetCircuitValue(int element, int valueType) const {
  // Problems without a circuit answer (0, 0), the same as an element outside the list.
  if (!state_ || !state_->circuit) return {0.0, 0.0};
  return state_->circuit->GetCircuitValue(element, valueType);
}

// Export.

void ShowDoc::Bounds(float out[4]) const {
  // Without results the four bounds are zero, so the caller does not read uninitialised values.
  if (!state_) {
    std::fill(out, out + 4, 0.0f);
    return;
  }
  std::copy(state_->model->Bounds(), state_->model->Bounds() + 4, out);
}

// Gives one value per export quantity, in the component chosen by exportComponent_. It returns
// false outside the mesh, where values still gets its full length but holds the kLargest filling.
bool ShowDoc::EvaluateForExport(float x, float y, std::vector<float>& values) const {
  const LocalValues v = EvaluateAtPoint(x, y);
  values.assign(kExportQuantityCount, 0.0f);
  for (int q = 0; q < kExportQuantityCount; ++q)
    values[static_cast<std::size_t>(q)] = v[static_cast<std::size_t>(MakeQuantityCode(q, exportComponent_, props_.kind))];
  // Code 0 is the potential, which PointValuesIn writes for each point, so it can serve as the
  // marker of a miss.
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

// The callback turns a quantity code into the number the export uses, which depends on the problem
// kind and is therefore bound here.
std::pair<int, std::string> ShowDoc::ExportGrid(const kv::post::hs::AutomationExportSettings& a,
                                                const std::vector<std::int32_t>* codes) {
  return kv::post::hs::AutomationExport(*this, DefaultExportSettings(), a, codes, [this](std::int32_t code) { return CodeToQuantityNumber(code, props_.kind); });
}

// Collects nodes, triangles, labels and boundary segments, renumbered for the export. Nodes inside
// inactive blocks are left out, so mesh node numbers cannot be used in the output and go through
// number.
kv::post::hs::MeshExportData ShowDoc::MeshForExport() const {
  kv::post::hs::MeshExportData out;
  if (!state_) return out;
  const ResultsModel& model = *state_->model;
  const kv::post::ResultsMesh& m = model.Mesh();
  const kv::post::ResultsLayout& L = model.Layout();
  out.valuesPerVertex = 6;
  out.axisymmetric = props_.geometryClass == 1;
  out.kind = props_.kind;
  out.lengthFactor = kv::post::hs::UnitMetres(props_.lengthUnit);
  // Maps a mesh node to its place in out.nodes, with -1 for a node that is not exported. The three
  // loops below must fill it before triangles and segments look nodes up.
  std::vector<std::int32_t> number(L.NodeCount(), -1);
  auto add = [&](std::size_t n, float x, float y) {
    number[n] = static_cast<std::int32_t>(out.nodes.size());
    out.nodes.push_back({x, y});
  };
  for (std::size_t v = 0; v < m.vertices.size(); ++v) add(v, model.VertexX(v), model.VertexY(v));
  for (std::size_t e = 0; e < m.edges.size(); ++e)
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k)
      add(L.EdgeNodeBase(e) + static_cast<std::size_t>(k),
          m.edges[e].inner[2 * static_cast<std::size_t>(k)] * static_cast<float>(model.Factor()),
          m.edges[e].inner[2 * static_cast<std::size_t>(k) + 1] * static_cast<float>(model.Factor()));
  for (std::size_t b = 0; b < m.blocks.size(); ++b)
    if (model.Active(b))
      for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) {
        // Inner nodes of a block follow each other from the block's base number in the layout.
        const std::size_t n = L.BlockNodeBase(b) + static_cast<std::size_t>(k);
        add(n, model.NodeX(n), model.NodeY(n));
      }
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (!model.Active(b)) continue;
    const auto& t = model.Table(b);
    for (const auto& tri : t.triangles) {
      kv::post::hs::MeshExportData::Triangle row;
      // An index into out.labels, which is filled below in the order of the block records; the two
      // must keep the same order.
      row.label = BlockLabelIndex(b);
      for (int j = 0; j < 3; ++j) {
        const std::size_t local = static_cast<std::size_t>(tri[static_cast<std::size_t>(j)]);
        row.node[j] = number[static_cast<std::size_t>(t.node[local])];
        const AcPoint p = NodePoint(b, local);
        // Six values per corner, matching valuesPerVertex: the potential's real and imaginary
        // part, then both field components' real parts, then their imaginary parts. They are taken
        // per block, so the field may differ between triangles that share a node.
        for (float v : {p.potential.real(), p.potential.imag(), p.fx.real(), p.fy.real(), p.fx.imag(), p.fy.imag()})
          row.values.push_back(v);
      }
      out.triangles.push_back(std::move(row));
    }
  }
  for (const HarmonicBlockRecord& r : state_->blocks) {
    kv::post::hs::MeshExportData::Label l;
    l.name = r.name;
    // A nonlinear material has no fixed pair, so its label is exported without values.
    l.hasValues = (r.flags & BlockRecordFlags::kBasic) && !(r.flags & BlockRecordFlags::kNonlinear);
    if (l.hasValues) {
      float v[2] = {0, 0};
      // Copies no more than basic holds; a missing second value stays 0.
      std::memcpy(v, r.basic.data(), std::min(r.basic.size(), sizeof v));
      l.values = {v[0], v[1]};
    }
    out.labels.push_back(std::move(l));
  }
  auto sideLabel = [&](std::int32_t block) {
    // -1 stands for the outside: no block on that side, or an inactive one.
    if (block < 0 || !model.Active(static_cast<std::size_t>(block))) return -1;
    return BlockLabelIndex(static_cast<std::size_t>(block));
  };
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    const kv::post::MeshEdge& edge = m.edges[e];
    if ((edge.fileFlags & 0x4) || edge.innerCount < 0) continue;
    // The chain runs from the first end vertex through the inner nodes to the second, and each
    // neighbouring pair becomes a segment: two inner nodes give four chain nodes and three
    // segments.
    std::vector<std::int32_t> chain{number[static_cast<std::size_t>(edge.vertex[0])]};
    for (int k = 0; k < edge.InnerNodes(); ++k) chain.push_back(number[L.EdgeNodeBase(e) + static_cast<std::size_t>(k)]);
    chain.push_back(number[static_cast<std::size_t>(edge.vertex[1])]);
    for (std::size_t k = 0; k + 1 < chain.size(); ++k)
      out.segments.push_back({chain[k], chain[k + 1], sideLabel(edge.face[0]), sideLabel(edge.face[1])});
  }
  return out;
}

}  // namespace DavuZaduzEddy
