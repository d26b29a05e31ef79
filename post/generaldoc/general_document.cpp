/*
 * Opens the stored results of a field problem over its mesh and answers questions about them:
 * which triangle holds a point, what the local values are there, which edge or vertex lies near,
 * how values run over time. Open builds label data, layout and node tables, reads a layer into
 * spare buffers and swaps it in; LoadLayer repeats the last two steps. Triangle lists, areas,
 * gradients and value ranges are caches that const queries fill on demand, guarded by once-flags,
 * mutexes and ready flags. A point query goes through the grid to a triangle, blends three node
 * records and applies the block's label data. Coordinates are held in the document's length unit;
 * code that needs metres multiplies by LengthUnitFactor.
 */
#include "post/generaldoc/general_document.h"

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <map>
#include <mutex>
#include <unordered_map>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>

#include "circuit/netlist/circuit_netlist.h"
#include "core/numerics/physical_constants.h"
#include "core/progress/exception.h"
#include "data/curves/curve_table.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/strings.h"
#include "post/processing/general_post.h"
#include "results/results_triangles.h"
#include "problem/document/problem_doc.h"
#include "kit/format/rounding.h"
#include "kit/format/temperature_units.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace kv::post {


using kv::base::File;

namespace {

// Start value for minimum and maximum searches. A range nothing was added to stays inverted
// (minimum above maximum), which is how BuildTables recognises a document without any nodes in its
// tables.
constexpr float kLargest = FLT_MAX;

// Brings a path to a form that can be compared. weakly_canonical resolves the part of the path
// that exists and keeps the rest, so a missing file is no error here. When a step fails, the
// result of the step before it is used instead of throwing.
std::filesystem::path Normalised(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) abs = p;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(abs, ec);
  return (ec ? abs : canonical).lexically_normal();
}

/// Turns v into (sign +1) or out of (sign -1) the polar frame at the point; unchanged at the origin.
void Rotate(float v[2], double x, double y, int sign) {
  // Both components are copied before either is written, since v[1] needs the old v[0]. Example:
  // at the point (0, 2) the radial unit vector is (0, 1), so (3, 4) becomes (4, -3) with sign +1,
  // and sign -1 turns (4, -3) back into (3, 4).
  const double r = std::hypot(x, y);
  if (sign == 0 || r == 0) return;
  const double ux = x / r, uy = y / r;
  const double a = v[0], b = v[1];
  if (sign > 0) {
    v[0] = static_cast<float>(a * ux + b * uy);
    v[1] = static_cast<float>(b * ux - a * uy);
  } else {
    v[0] = static_cast<float>(a * ux - b * uy);
    v[1] = static_cast<float>(a * uy + b * ux);
  }
}

/// The length of a vector of floats (exact squares in double, so no overflow or loss).
double Length(double a, double b) { return std::sqrt(a * a + b * b); }
float Hypot(const float v[2]) { return static_cast<float>(Length(v[0], v[1])); }

}  // namespace

// Metres per document unit, by unit index; an index outside 0 to 7 counts as metres. A change of
// unit scales coordinates by the quotient of two factors: from index 1 to index 2 that is 0.001 /
// 0.01 = 0.1, so a coordinate of 50 becomes 5.
double LengthUnitFactor(int unit) {
  static const double kTable[8] = {1, 0.001, 0.01, 1000, 0.0254, 0.3048, 1609, 1e-6};
  return unit >= 0 && unit < 8 ? kTable[unit] : 1.0;
}

/// Point location: a coarse grid of cells over the document's rectangle listing the meshed
/// blocks whose rectangle meets each cell, and per block a grid of its triangles, built when a
/// query first reaches the block (so opening does not pay for blocks nobody asks about).
struct ResultsDocument::Grid {
  // A uniform grid with its lists packed into two arrays: the entries of cell k are
  // items[start[k]] up to, but without, items[start[k + 1]]. So start holds one number more than
  // there are cells, and an empty cell has two equal starts.
  struct Cells {
    double x0 = 0, y0 = 0, cell = 1;
    int nx = 1, ny = 1;
    std::vector<std::uint32_t> start, items;

    /// About `target` square cells over the rectangle.
    void Size(double left, double top, double w, double h, std::size_t target) {
      // Example: a rectangle 4 wide and 1 high with target 16 gives a cell of sqrt(4 / 16) = 0.5,
      // hence 8 by 2 cells.
      x0 = left, y0 = top;
      cell = std::sqrt(w * h / static_cast<double>(std::max<std::size_t>(1, target)));
      // The product w * h can underflow to 0 or overflow although both sides are ordinary numbers.
      // The larger side is then the cell size; the negated comparison also catches NaN.
      if (!(cell > 0) || !std::isfinite(cell)) cell = std::max(w, h);
      nx = Clamped(std::ceil(w / cell), 1, 1 << 12);
      ny = Clamped(std::ceil(h / cell), 1, 1 << 12);
      // The cell size is formed again from the final counts so that the grid still spans the whole
      // rectangle after the limit of 4096. Example: 100 by 0.0001 with target 1000000 asks for
      // cells of 0.0001; with nx cut to 4096 such cells would reach only 0.41 across, so the size
      // becomes 100 / 4096, about 0.024.
      cell = std::max(w / nx, h / ny);
    }
    /// v limited to [lo, hi] before it becomes an int (NaN gives lo): a cast of a double
    /// beyond the int range is undefined, and thin rectangles or far points give such ratios.
    static int Clamped(double v, int lo, int hi) {
      if (!(v > lo)) return lo;
      return v < hi ? static_cast<int>(v) : hi;
    }
    std::size_t CellCount() const { return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny); }
    // Coordinates outside the rectangle fall into the border cells, so the index is valid for
    // whatever point is asked. Whether the point is near the rectangle at all has to be tested
    // apart from this, as ForTrianglesAt does.
    int CellX(double x) const { return Clamped(std::floor((x - x0) / cell), 0, nx - 1); }
    int CellY(double y) const { return Clamped(std::floor((y - y0) / cell), 0, ny - 1); }
    std::size_t Index(int i, int j) const { return static_cast<std::size_t>(j) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(i); }
  };
  // The triangle grid of one block. A once_flag can be neither copied nor moved, which is why
  // these live in a plain array and not in a vector that could grow. The corner coordinates are
  // copied here side by side, so testing a triangle reads six neighbouring floats instead of going
  // through the triangle, node and coordinate tables.
  struct BlockGrid {
    std::once_flag built;
    Cells cells;
    std::vector<float> corners;  ///< per triangle: x0, y0, x1, y1, x2, y2
  };
  Cells blocks;
  // How far block rectangles are widened, in document units. BuildGrid uses it to list blocks in
  // cells and ForTrianglesAt uses it to test the point; the two must agree, or a point just
  // outside a rectangle could pass the test and still miss the block's cell entry.
  double margin = 0;
  std::unique_ptr<BlockGrid[]> perBlock;  ///< per block (built for meshed blocks only)
  // Four floats per block in the order of BlockTable::bounds (low x, low y, high x, high y). The
  // query rejects a block by these before it has the block's triangle grid built.
  std::vector<float> bounds;                         ///< per block: its rectangle
};

ResultsDocument::ResultsDocument() = default;
ResultsDocument::~ResultsDocument() = default;

// Detaches from the problem before the base class closes the document, so nothing after the base
// call relies on this object's members.
void ResultsDocument::OnCloseDocument() {
  if (problem_ != nullptr) problem_->DetachResultsDocument(this);
  Document::OnCloseDocument();
}

// Goes through the open documents of every template and keeps those that are problems. Returns
// null when there is no application or no match; the pointer refers to a document that the
// application still has open, so ownership stays there.
CProblemDoc* FindOpenProblemOf(const std::filesystem::path& path) {
  // The open problem with exactly this (normalised) path or the same file.
  kv::doc::Application* app = kv::doc::Application::Current();
  if (app == nullptr) return nullptr;
  const std::filesystem::path wanted = Normalised(path);
  for (kv::doc::DocTemplate* t : app->GetDocManager().Templates()) {
    for (kv::doc::Document* d : t->Documents()) {
      auto* p = dynamic_cast<CProblemDoc*>(d);
      if (!p) continue;
      // A problem without a document path is matched by its own pathName; with neither it cannot
      // match and is skipped.
      const std::filesystem::path own = p->GetPathName().empty() ? std::filesystem::path(p->pathName) : p->GetPathName();
      if (own.empty()) continue;
      std::error_code ec;
      // The cheap comparison of normalised paths comes first. equivalent then catches two names
      // for one file, such as hard links; with the error code it answers false for a file that
      // does not exist instead of throwing.
      if (Normalised(own) == wanted || std::filesystem::equivalent(own, path, ec)) return p;
    }
  }
  return nullptr;
}

// Runs the given opening step against the open problem that belongs to the path. False without a
// message means that no such problem is open; false after a reported message means that the step
// threw. The path name is set and the modified flag cleared only after the step succeeded.
bool OpenBesideOpenProblem(kv::doc::Document& doc, const std::filesystem::path& path,
                           const std::function<void(CProblemDoc&)>& open) {
  CProblemDoc* owner = FindOpenProblemOf(path);
  if (owner == nullptr) return false;
  try {
    open(*owner);
  } catch (const std::exception& e) {
    // The message names the file or the missing label; the document stays as it was.
    kv::doc::ReportFailure(e.what());
    return false;
  }
  doc.SetPathName(path, false);
  doc.SetModifiedFlag(false);
  return true;
}

// An open problem with this path takes precedence over one set earlier in problem_; with neither
// the open fails at once. Exceptions end here: each is reported as a message and turned into
// false, and the path name is set only when Open ran to its end.
bool ResultsDocument::OnOpenDocument(const std::filesystem::path& path) {
  if (CProblemDoc* owner = FindOpenProblemOf(path)) problem_ = owner;
  if (!problem_) return false;
  try {
    Open(*problem_);
  } catch (const kv::base::FileException& e) {
    kv::doc::ReportFailure(e.what());
    return false;
  } catch (const kv::base::ArchiveException& e) {
    kv::doc::ReportFailure(e.what());
    return false;
  } catch (const kv::lib::MessageError& e) {
    // This exception carries a message number, whose text comes from the resources. Number 0 fails
    // the open without showing a message.
    if (e.MessageId() != 0) kv::doc::ReportFailure(kv::base::LoadResString(static_cast<unsigned>(e.MessageId())));
    return false;
  } catch (const std::exception& e) {
    kv::doc::ReportFailure(e.what());
    return false;
  }
  SetPathName(path, false);
  SetModifiedFlag(false);
  return true;
}

void ResultsDocument::DeleteContents() {
  if (reader_) reader_->Close();
  if (linkedReader_) linkedReader_->Close();
  circuit_.reset();
}

// The steps depend on one another. The label data needs the mesh, the check of linked heat labels
// sets flags in the label data, and the layout needs the opened reader to know whether the file is
// layered. The tables and the layer reading need the layout, and adopting the layer needs the
// tables. Moving a step up makes it work on data that is absent or belongs to the previous open.
void ResultsDocument::Open(CProblemDoc& problem) {
  problem_ = &problem;
  props_ = problem.GetProps();
  descriptor_ = ProblemDescriptor(props_.kind);
  descriptor_.geometryClass = props_.geometryClass;
  descriptor_.precision = props_.precision;
  descriptor_.flags = props_.flags;
  descriptor_.lengthUnit = props_.lengthUnit;
  descriptor_.transient = ProblemProps::IsTransient(props_.kind);
  descriptor_.hasCircuit = props_.HasCircuit();
  lengthUnit_ = props_.lengthUnit;
  displayOption_ = (props_.flags & ProblemFlags::kPolar) ? 1 : 0;
  inverseUnitFactor_ = 1 / LengthUnitFactor(lengthUnit_);
  family_ = QuantityFamilyOfKind(props_.kind);
  axisymmetricMagnetic_ = family_ == 1 && props_.geometryClass == 1;
  localQuantities_ = BuildLocalQuantities(descriptor_);
  integralQuantities_ = BuildIntegralQuantities(descriptor_);
  LoadGeometry();
  BuildLabelData();
  CheckLinkedHeatLabels();
  // Has to follow CheckLinkedHeatLabels, which sets importsTemperature_; quantity 26 is judged by
  // that flag.
  hasTemperature_ = !IsQuantityUndefined(26, -1);

  reader_ = std::make_unique<ResultsReader>(ResultsPathOf(props_.pathName), ProblemProps::IsTransient(props_.kind));
  reader_->Open();
  ResultsProblem rp = ResultsProblemOf(problem);
  rp.layered = reader_->Layered();
  {
    const GeneralLabels labels = LoadGeneralLabels(*mesh_, props_.kind, ProblemLabelFinder(problem));
    layout_ = std::make_unique<ResultsLayout>(*mesh_, rp, labels.Facts());
  }
  offsets_.reset();  // built by the first time trend
  if (props_.HasCircuit()) {
    if (!pendingCircuit_.empty()) {
      circuit_ = std::make_unique<CircuitResults>(pendingCircuit_);
    } else {
      // The problem's circuit file through the netlist the solvers read; a file that does not
      // load leaves the circuit without elements.
      CircuitNetlist netlist;
      netlist.LoadForProblem(props_);
      circuit_ = CircuitResults::FromNetlist(netlist);
    }
  }

  // Zero makes ComputeFieldGradients number its pools afresh. The numbers depend on the mesh
  // topology, so those of a former mesh would pool the wrong nodes.
  gradientPools_ = 0;
  // Meshed areas and the integrals of 1/r: computed when a source density first needs them.
  areasReady_.store(false, std::memory_order_release);
  // The last layer is read while the block tables and the point grid are built: the two share
  // nothing but the mesh and the layout, which both only read.
  const int last = reader_->Layers().empty() ? -1 : static_cast<int>(reader_->Layers().size()) - 1;
  tbb::parallel_invoke(
      [&] {
        BuildTables();
        BuildGrid();
      },
      [&] { ReadRecord(last, spare_, spareTemperature_); });
  // Comes after both parallel tasks: it takes the layer from spare_, filled by one, and writes
  // imported coefficients into tables_, which the other has just created.
  AdoptLayer(last);
  reader_->CloseIfStatic(false);
  // Picking tolerance in document units, from the larger distance of the two bounding corners to
  // the origin. Floats lose absolute precision with that distance, and the tolerance grows with
  // it. Example: bounds from (0, 0) to (3, 4) give 5 * 25 / 2097152, about 0.00006.
  pickTolerance_ = std::max(std::hypot(bounds_[0], bounds_[1]), std::hypot(bounds_[2], bounds_[3])) * 25 *
                   std::ldexp(1.0, -21);
  SetModifiedFlag(false);
}

void ResultsDocument::LoadGeometry() {
  mesh_ = std::make_unique<ResultsMesh>(ResultsMesh::Load(props_.GetModelPath()));
}

// Looks up the data of every label the mesh uses and builds a ResultsBlockData for each block
// label. blockData_ runs parallel to mesh_->labels, so entries of labels without the block bit
// stay null, and readers have to test for that. A label without data ends the open with an
// exception that names it.
void ResultsDocument::BuildLabelData() {
  const LabelFinder find = ProblemLabelFinder(*problem_);
  const std::size_t n = mesh_->labels.size();
  blockData_.clear();
  blockData_.resize(n);
  const int kind = props_.kind;
  for (std::size_t i = 0; i < n; ++i) {
    const MeshLabel& label = mesh_->labels[i];
    for (int k = 0; k < 3; ++k) {
      // One label name may serve several kinds of object: bit 1 stands for kind 0, bit 2 for kind
      // 1, bit 4 for kind 2. A label with kinds = 5 is looked up as kinds 0 and 2. For kinds 1 and
      // 2 only the existence of the data is checked; the rest of the loop is for blocks.
      const std::uint16_t bit = k == 0 ? 0x1 : k == 1 ? 0x2 : 0x4;
      if (!(label.kinds & bit)) continue;
      const LabelData* data = find(label.name, k);
      if (!data) throw std::runtime_error(kv::base::LoadResString(kv::post::MissingLabelMessage(k)) + label.name);
      if (k != 0) continue;
      auto bd = std::make_unique<ResultsBlockData>();
      bd->name = label.name;
      StoredBlockLabel stored;
      ReadStoredBlockLabel(stored, *data, KindFromCode(kind));
      FillBlockLabel(bd->material, stored, KindFromCode(kind));
      const GeneralBlockLabel& m = bd->material;
      if (m.flags & kBlockMaterial) bd->flags |= BlockDataFlags::kMaterial;
      if (m.flags & kBlockNonlinear) bd->flags |= BlockDataFlags::kNonlinear;
      if (m.flags & kBlockPolar) bd->flags |= BlockDataFlags::kPolar;
      if (m.flags & kBlockVector) bd->flags |= BlockDataFlags::kVector;
      if (m.flags & kBlockSecondNonlinear) bd->flags |= BlockDataFlags::kSecondCurve;
      if (m.flags & kBlockConductivityPair) bd->flags |= BlockDataFlags::kTemperatureDependent;
      if (stored.hasSource) {
        CopyItemKeepingCode(bd->source, stored.source);
        bd->flags |= BlockDataFlags::kSource;
      }
      if (stored.anyTotalCurrent) bd->flags |= BlockDataFlags::kConductor;
      // The per-block option takes effect unless the stored mode source is zero and the problem
      // has no circuit. SourceCurrentDensity then divides a total current by the block's own
      // section instead of the section of all blocks with the label.
      if (stored.anySeparate && !(stored.modeSourceZero && !props_.HasCircuit()))
        bd->flags |= BlockDataFlags::kPerBlock;
      if (stored.anyInverseRadius) bd->flags |= BlockDataFlags::kSpreadByRadius;
      // In a problem with a circuit a conducting block counts as a conductor even if its label
      // states no total current.
      if (props_.HasCircuit() && m.Conducting()) bd->flags |= BlockDataFlags::kConductor;
      blockData_[i] = std::move(bd);
    }
  }
}

// Finds out whether temperatures are imported and, if so, opens each linked heat problem, checks
// its labels against this mesh and prepares a reader and layout for its results. Runs after
// BuildLabelData because it sets a flag in blockData_. Transient heat problems import no
// temperature.
void ResultsDocument::CheckLinkedHeatLabels() {
  hasLinkType5_ = props_.HasLinkOfType(5);
  importsTemperature_ = props_.HasLinkOfType(2) && props_.kind != ProblemKind::TransientHeat;
  descriptor_.hasLinkType5 = hasLinkType5_;
  descriptor_.hasLinkType2 = importsTemperature_;
  heatConducting_.assign(mesh_->labels.size(), false);
  if (!importsTemperature_) return;
  // At most three link slots are looked at, and only those naming a heat problem count. The
  // conducting marks of several slots add up, while mesh, reader, layout and layer are replaced by
  // each slot, so the last one handled supplies the temperatures.
  for (int slot = 0; slot < props_.linkCount && slot < 3; ++slot) {
    const ProblemLink& link = props_.links[static_cast<std::size_t>(slot)];
    if (link.IsEmpty() || (link.linkedKind != ProblemKind::SteadyHeat && link.linkedKind != ProblemKind::TransientHeat)) continue;
    // The link's file name is taken relative to the folder of this problem; if it is an absolute
    // path, the path operator lets it replace the folder.
    const std::filesystem::path linkedPath =
        std::filesystem::path(props_.pathName).parent_path() / std::filesystem::path(link.file);
    CProblemDoc linked;
    // The linked problem is a local object that ends with the loop body, so automatic deletion has
    // to be off.
    linked.autoDelete = false;
    if (!linked.OnOpenDocument(linkedPath)) throw kv::base::FileException(kv::base::FileException::fileNotFound, -1, linkedPath.string());
    const LabelFinder find = ProblemLabelFinder(linked);
    for (std::size_t i = 0; i < mesh_->labels.size(); ++i) {
      const MeshLabel& label = mesh_->labels[i];
      if (!(label.kinds & 0x1)) continue;
      const LabelData* data = find(label.name, 0);
      // A block label the heat problem lacks fails the open with its message.
      if (!data) throw std::runtime_error(kv::base::LoadResString(3011u) + label.name);
      StoredBlockLabel heat;
      ReadStoredBlockLabel(heat, *data, KindFromCode(linked.kind));
      if (heat.material) heatConducting_[i] = true;
      if (heatConducting_[i] && blockData_[i]) blockData_[i]->flags |= BlockDataFlags::kImportsTemperature;
    }
    // The linked results, read through their own layout over the same model.
    linkedMesh_ = std::make_unique<ResultsMesh>(ResultsMesh::Load(linked.GetModelPath()));
    const GeneralLabels labels = LoadGeneralLabels(*linkedMesh_, linked.kind, find);
    linkedReader_ = std::make_unique<ResultsReader>(ResultsPathOf(linked.pathName), ProblemProps::IsTransient(linked.kind));
    linkedReader_->Open();
    ResultsProblem lp = ResultsProblemOf(linked);
    lp.layered = linkedReader_->Layered();
    linkedLayout_ = std::make_unique<ResultsLayout>(*linkedMesh_, lp, labels.Facts());
    // The layer is chosen once, by the time stated in the link. ReadRecord returns to this layer
    // on every read, whatever layer of this document is loaded.
    linkedLayer_ = linkedReader_->NearestLayer(link.time);
    linked.autoDelete = false;
  }
}

// The label data of a block, or null when the block has no label or its label has no block data.
// The evaluation methods answer 0 in that case, so an unlabelled block gives values without
// material terms. A non-null answer also proves that the block's label number is a valid index.
const ResultsBlockData* ResultsDocument::BlockData(std::size_t block) const {
  const std::int32_t label = mesh_->blocks[block].label;
  if (label < 0 || static_cast<std::size_t>(label) >= blockData_.size()) return nullptr;
  return blockData_[static_cast<std::size_t>(label)].get();
}

// Fills the node coordinates first, then one element table per block in use, then the document
// bounds and the merged regions. Each later part reads the earlier ones, so the order is fixed.
// The parallel loops write separate node ranges or separate tables and need no locks.
void ResultsDocument::BuildTables() {
  const ResultsMesh& m = *mesh_;
  const ResultsLayout& L = *layout_;
  // Mesh coordinates are in metres and are divided by the unit's factor. With unit index 1 the
  // factor is 0.001 and f is 1000, so 0.05 is stored as 50.
  const double f = inverseUnitFactor_;
  // Node coordinates in the document's units. Every node is written below (0 for one without
  // coordinates), so the storage is not cleared first.
  nodeCount_ = L.NodeCount();
  // At least one float is allocated, so the pointers are valid even without nodes. Existing
  // coordinates are released here; nothing may keep a pointer to them across an open.
  nodeX_.reset(new float[nodeCount_ > 0 ? nodeCount_ : 1]);
  nodeY_.reset(new float[nodeCount_ > 0 ? nodeCount_ : 1]);
  const auto put = [&](std::size_t n, float x, float y) {
    nodeX_[n] = static_cast<float>(x * f);
    nodeY_[n] = static_cast<float>(y * f);
  };
  // The nodes of an entity: its coordinate pairs, zeros past their end.
  const auto putAll = [&](std::size_t base, std::size_t count, const std::vector<float>& xy) {
    for (std::size_t k = 0; k < count; ++k) {
      if (2 * k + 1 < xy.size()) put(base + k, xy[2 * k], xy[2 * k + 1]);
      else nodeX_[base + k] = nodeY_[base + k] = 0.0f;
    }
  };
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m.vertices.size(), 1024), [&](const tbb::blocked_range<std::size_t>& range) {
    for (std::size_t v = range.begin(); v != range.end(); ++v) put(v, m.vertices[v].x, m.vertices[v].y);
  });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m.edges.size(), 64), [&](const tbb::blocked_range<std::size_t>& range) {
    for (std::size_t e = range.begin(); e != range.end(); ++e)
      putAll(L.EdgeNodeBase(e), static_cast<std::size_t>(m.edges[e].InnerNodes()), m.edges[e].inner);
  });
  tbb::parallel_for(std::size_t{0}, m.blocks.size(), [&](std::size_t b) {
    putAll(L.BlockNodeBase(b), static_cast<std::size_t>(std::max<std::int32_t>(m.blocks[b].innerCount, 0)), m.blocks[b].inner);
  });

  // The vector slot of every vertex edge end: the sector that holds it.
  const std::vector<std::int32_t> endSlot = VertexEndSlots(L);

  // Every block's element table, blocks in parallel: the boundary loop's nodes (each side's
  // origin, then its edge's inner nodes in walking order) and the inner nodes.
  tables_.assign(m.blocks.size(), BlockTable{});
  // Filled with areas in document units by ListTriangles and later turned into square metres by
  // ComputeAreas.
  meshArea_.assign(m.blocks.size(), 0.0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m.blocks.size(), 8), [&](const tbb::blocked_range<std::size_t>& range) {
    for (std::size_t b = range.begin(); b != range.end(); ++b) {
      const MeshBlock& mb = m.blocks[b];
      // A block that is not used or not meshed keeps an empty table. The loops below recognise it
      // by its empty node list, others by its meshed flag.
      if (!L.BlockInUse(b) || !mb.meshed) continue;
      BlockTable& t = tables_[b];
      const std::size_t count = static_cast<std::size_t>(mb.boundaryCount + mb.innerCount);
      t.node.reserve(count);
      t.slot.reserve(count);
      if (mb.start >= 0) {
        // The boundary loop as ResultsMesh::Loop walks it (checked to close by the loader).
        std::int32_t r = mb.start;
        std::size_t steps = 0;
        do {
          const std::size_t e = static_cast<std::size_t>(r >> 1);
          const std::size_t v = static_cast<std::size_t>(m.Origin(r));
          t.node.push_back(static_cast<std::int32_t>(v));
          // A vertex can hold several vectors, one per sector between material interfaces, so the
          // slot is taken from the edge end at which the loop passes the vertex. Without such a
          // sector the vertex's first slot serves.
          t.slot.push_back(endSlot[static_cast<std::size_t>(r)] >= 0 ? endSlot[static_cast<std::size_t>(r)]
                                                                      : static_cast<std::int32_t>(L.VertexVectorBase(v)));
          const int n = m.edges[e].InnerNodes();
          const std::int32_t nodeBase = static_cast<std::int32_t>(L.EdgeNodeBase(e));
          // The inner nodes of an edge have two slots each, one per side, interleaved: slot = base
          // + side + 2k. Side 1 walks the edge backwards. Example: three inner nodes on side 1
          // give k = 2, 1, 0 and the slots base + 5, base + 3, base + 1.
          const std::int32_t slotBase = static_cast<std::int32_t>(L.EdgeVectorBase(e)) + (r & 1);
          for (int j = 0; j < n; ++j) {
            const std::int32_t k = (r & 1) ? n - 1 - j : j;
            t.node.push_back(nodeBase + k);
            t.slot.push_back(slotBase + 2 * k);
          }
          // Turning to the opposite half and taking the next one around its origin leads to the
          // following side of the same loop. The step count ends the walk after as many steps as
          // there are sides, should the loop not come back to its start.
          r = m.Next(r ^ 1);
        } while (r != mb.start && r >= 0 && ++steps <= 2 * m.edges.size());
      }
      // Marks the boundary between the two parts of the table: entries below ringCount lie on the
      // block's boundary in loop order, the others are inner nodes. Gradients, imported
      // coefficients and LocateBoundaryNode rely on this split.
      t.ringCount = static_cast<std::int32_t>(t.node.size());
      const std::int32_t innerNode = static_cast<std::int32_t>(L.BlockNodeBase(b));
      const std::int32_t innerSlot = static_cast<std::int32_t>(L.BlockVectorBase(b));
      for (std::int32_t k = 0; k < mb.innerCount; ++k) {
        t.node.push_back(innerNode + k);
        t.slot.push_back(innerSlot + k);
      }
      for (const std::int32_t node : t.node) {
        const float x = nodeX_[static_cast<std::size_t>(node)], y = nodeY_[static_cast<std::size_t>(node)];
        t.bounds[0] = std::min(t.bounds[0], x), t.bounds[1] = std::min(t.bounds[1], y);
        t.bounds[2] = std::max(t.bounds[2], x), t.bounds[3] = std::max(t.bounds[3], y);
      }
      // The mesh links name nodes by their position in this table, so with a different number of
      // boundary nodes the links would point at the wrong nodes. The block then stays unmeshed.
      if (t.ringCount != mb.boundaryCount) continue;  // the loader checked this
      // Meshed: some turn gives a triangle (the list itself is made on first use). The turn
      // closing the boundary's last link usually does, so the search starts there.
      const std::int32_t* head = m.halfHead[b].data();
      const std::int16_t* next = mb.linkNext.data();
      const std::int32_t halves = 2 * mb.linkCount, boundary = mb.boundaryCount;
      for (std::int32_t i = 0; i < halves && !t.meshed; ++i) {
        // The first half tried is side 1 of the last boundary link, and the search runs round from
        // there. Example: 4 boundary links among 10 links give 20 halves; i = 0 yields (8 + 19)
        // mod 20 = 7, which is link 3, side 1.
        const std::int32_t h = (i + 2 * boundary + halves - 1) % halves;
        if (!(h & 1) && (h >> 1) < boundary) continue;
        const std::int32_t c0 = head[h ^ 1], c1 = head[h], c2 = head[next[h]];
        // The same filter as in ListTriangles, so that a block counts as meshed exactly when the
        // list made later has a triangle. Equal heads mean that the turn comes back to the same
        // node and encloses nothing.
        if (c0 > c1 || c0 > c2 || c1 == c2) continue;
        const auto X = [&](std::int32_t k) { return static_cast<double>(nodeX_[static_cast<std::size_t>(t.node[static_cast<std::size_t>(k)])]); };
        const auto Y = [&](std::int32_t k) { return static_cast<double>(nodeY_[static_cast<std::size_t>(t.node[static_cast<std::size_t>(k)])]); };
        const double area = (X(c1) - X(c0)) * (Y(c2) - Y(c0)) - (X(c2) - X(c0)) * (Y(c1) - Y(c0));
        t.meshed = area != 0;
      }
    }
  });
  // A once_flag cannot be reset, so new tables need a new array; with the old flags the triangle
  // lists of the new mesh would not be made.
  trianglesOnce_ = std::make_unique<std::once_flag[]>(m.blocks.size());
  // Starts with an inverted rectangle and widens it by every block that has nodes. If it is still
  // inverted afterwards there was none, and the bounds become zero so that later sizes are finite.
  bounds_[0] = bounds_[1] = kLargest;
  bounds_[2] = bounds_[3] = -kLargest;
  for (const BlockTable& t : tables_)
    if (!t.node.empty())
      for (int i = 0; i < 2; ++i) bounds_[i] = std::min(bounds_[i], t.bounds[i]), bounds_[i + 2] = std::max(bounds_[i + 2], t.bounds[i + 2]);
  if (bounds_[0] > bounds_[2]) std::fill(bounds_, bounds_ + 4, 0.0f);

  // Outer block, and regions merged across edges that bound no meshed block.
  mergedInto_.resize(m.blocks.size());
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    mergedInto_[b] = static_cast<int>(b);
    // The outer block is the one with neither a boundary loop nor a container. It takes no part in
    // the merging below.
    if (m.blocks[b].start < 0 && m.blocks[b].container < 0) outerBlock_ = static_cast<int>(b);
  }
  // Follows the links to the block that stands for the whole merged group. A block that was not
  // merged points to itself and ends the walk.
  const auto root = [&](int b) {
    while (mergedInto_[static_cast<std::size_t>(b)] != b) b = mergedInto_[static_cast<std::size_t>(b)];
    return b;
  };
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    const int a = m.edges[e].face[0], b = m.edges[e].face[1];
    if (a < 0 || b < 0 || a == b || BlockMeshed(static_cast<std::size_t>(a)) || BlockMeshed(static_cast<std::size_t>(b))) continue;
    if (a == outerBlock_ || b == outerBlock_) continue;
    const int ra = root(a), rb = root(b);
    if (ra == rb) continue;
    // Of two groups the one whose representative lies in a container is kept as the
    // representative, the second one if both do. Example: with containers everywhere, an edge
    // between 3 and 5 sets 3 to 5, and an edge between 5 and 7 sets 5 to 7.
    const bool keepB = m.blocks[static_cast<std::size_t>(rb)].container >= 0;
    if (keepB) mergedInto_[static_cast<std::size_t>(ra)] = rb;
    else mergedInto_[static_cast<std::size_t>(rb)] = ra;
  }
  // Afterwards each block names its representative directly, so a lookup takes one step: in the
  // example above 3 becomes 7. Going through the blocks in place is fine because a shortened chain
  // still ends at the same root.
  for (std::size_t b = 0; b < m.blocks.size(); ++b) mergedInto_[b] = root(static_cast<int>(b));
}

// Makes the triangle list of one block and its area. It writes through a const_cast because the
// list is a cache filled from const queries; go through EnsureTriangles, as a second run would
// append every triangle again. A block without meshed flag keeps an empty list.
void ResultsDocument::ListTriangles(std::size_t b) const {
  BlockTable& t = const_cast<BlockTable&>(tables_[b]);
  if (!t.meshed) return;
  const ResultsMesh& m = *mesh_;
  const MeshBlock& mb = m.blocks[b];
  std::vector<double> lx(t.node.size()), ly(t.node.size());
  for (std::size_t k = 0; k < t.node.size(); ++k)
    lx[k] = nodeX_[static_cast<std::size_t>(t.node[k])], ly[k] = nodeY_[static_cast<std::size_t>(t.node[k])];
  // One triangle per turn of a half-link (as TurnTriangle gives it: origin, head, head of the
  // next half around the origin), taken from the side leaving its smallest corner; the turn
  // from side 0 of a boundary link crosses the outside.
  const std::int32_t* head = m.halfHead[b].data();
  const std::int16_t* next = mb.linkNext.data();
  const std::int32_t halves = 2 * mb.linkCount, boundary = mb.boundaryCount;
  t.triangles.reserve(static_cast<std::size_t>(mb.linkCount));
  t.triangleHalf.reserve(static_cast<std::size_t>(mb.linkCount));
  double twiceArea = 0;
  for (std::int32_t h = 0; h < halves; ++h) {
    if (!(h & 1) && (h >> 1) < boundary) continue;
    std::array<std::int32_t, 3> c = {head[h ^ 1], head[h], head[next[h]]};
    // Each triangle turns up three times, once for every corner as origin; keeping the turn that
    // starts at the smallest corner leaves one of them. Example: the corners 2, 5, 9 are taken
    // from the origin 2 and skipped from 5 and 9.
    if (c[0] > c[1] || c[0] > c[2] || c[1] == c[2]) continue;
    const std::size_t c0 = static_cast<std::size_t>(c[0]), c1 = static_cast<std::size_t>(c[1]), c2 = static_cast<std::size_t>(c[2]);
    const double area = (lx[c1] - lx[c0]) * (ly[c2] - ly[c0]) - (lx[c2] - lx[c0]) * (ly[c1] - ly[c0]);
    if (area == 0) continue;
    // Swapping two corners of a clockwise triangle makes the stored ones counter-clockwise, which
    // is why MeshArea can sum signed areas without taking absolute values.
    if (area < 0) std::swap(c[1], c[2]);
    // The same sum MeshArea forms over the oriented triangles, in the same order.
    twiceArea += area < 0 ? -area : area;
    t.triangles.push_back(c);
    // Runs parallel to triangles: entry i is the half-link from which triangle i was found.
    t.triangleHalf.push_back(h);
  }
  meshArea_[b] = twiceArea / 2;
}

// Computes the sections of blocks and labels and, for axisymmetric magnetic problems, the
// integrals of 1/r. The ready flag is tested again under the lock because another thread may have
// finished the work while this one waited.
void ResultsDocument::ComputeAreas() const {
  std::lock_guard lock(areasMutex_);
  if (areasReady_.load(std::memory_order_acquire)) return;
  const ResultsMesh& m = *mesh_;
  const std::size_t blocks = m.blocks.size();
  // Isolated, so a thread waiting inside the loop never picks up an outer task that asks for
  // the areas again.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 16), [&](const tbb::blocked_range<std::size_t>& range) {
      for (std::size_t b = range.begin(); b != range.end(); ++b) EnsureTriangles(b);
    });
  });
  // Meshed areas in square metres, so a later change of the length unit leaves them valid.
  const double s = LengthUnitFactor(lengthUnit_);
  conductorArea_.assign(m.labels.size(), 0.0);
  for (std::size_t b = 0; b < blocks; ++b) {
    // Converts the area in place, so this may run only once per open: a second pass would multiply
    // by the squared factor again. The ready flag prevents that. The lists of all blocks must be
    // done first, since ListTriangles writes the unconverted area. Example: 200 at a factor of
    // 0.001 becomes 0.0002.
    meshArea_[b] = std::fabs(meshArea_[b]) * s * s;
    if (BlockMeshed(b) && m.blocks[b].label >= 0) conductorArea_[static_cast<std::size_t>(m.blocks[b].label)] += meshArea_[b];
  }
  // The integral of 1/r over each conductor's section (axisymmetric problems), in metres: a
  // three-point rule inside every triangle, so a triangle on the axis is never evaluated there.
  inverseRadius_.assign(m.labels.size(), 0.0);
  blockInverseRadius_.assign(blocks, 0.0);
  if (axisymmetricMagnetic_) {
    for (std::size_t b = 0; b < blocks; ++b) {
      if (!BlockMeshed(b)) continue;
      const BlockTable& t = tables_[b];
      double sum = 0;
      for (const auto& tri : t.triangles) {
        double x[3], y[3];
        for (int k = 0; k < 3; ++k) {
          const std::size_t n = static_cast<std::size_t>(t.node[static_cast<std::size_t>(tri[static_cast<std::size_t>(k)])]);
          x[k] = nodeX_[n] * s, y[k] = nodeY_[n] * s;
        }
        const double area = std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
        double f = 0;
        for (int k = 0; k < 3; ++k) {
          // The radius is the distance from the x axis, so it comes from y alone. The three points
          // lie at two thirds towards one corner each. Example: corner heights 0, 0, 6 give the
          // radii 1, 1 and 4, and the mean of 1/r is (1 + 1 + 0.25) / 3 = 0.75, times the
          // triangle's area.
          const double r = std::fabs((4 * y[k] + y[(k + 1) % 3] + y[(k + 2) % 3]) / 6);
          if (r > 0) f += 1 / r;
        }
        sum += area * f / 3;
      }
      blockInverseRadius_[b] = sum;
      if (m.blocks[b].label >= 0) inverseRadius_[static_cast<std::size_t>(m.blocks[b].label)] += sum;
    }
  }
  // Set last, with release order, so that a thread that sees the flag also sees the finished
  // arrays.
  areasReady_.store(true, std::memory_order_release);
}

// Lists the meshed blocks by cell. It makes a new Grid with fresh once-flags each time, so the
// triangle grids of the old coordinates go as well; SetLengthUnit depends on that. Point queries
// must not run while the grid is replaced.
void ResultsDocument::BuildGrid() {
  grid_ = std::make_unique<Grid>();
  Grid& g = *grid_;
  g.perBlock.reset(new Grid::BlockGrid[tables_.size()]);
  g.bounds.resize(4 * tables_.size());
  for (std::size_t b = 0; b < tables_.size(); ++b) std::copy(tables_[b].bounds, tables_[b].bounds + 4, &g.bounds[4 * b]);
  std::vector<std::int32_t> meshed;
  for (std::size_t b = 0; b < tables_.size(); ++b)
    if (tables_[b].meshed) meshed.push_back(static_cast<std::int32_t>(b));
  // The coarse grid lists the blocks whose (slightly widened) rectangle meets each cell.
  const double w = std::max<double>(bounds_[2] - bounds_[0], 1e-30), h = std::max<double>(bounds_[3] - bounds_[1], 1e-30);
  g.margin = 1e-5 * std::max(w, h);
  Grid::Cells& c = g.blocks;
  c.Size(bounds_[0], bounds_[1], w, h, 4 * std::max<std::size_t>(1, meshed.size()));
  std::vector<std::uint32_t> count(c.CellCount() + 1, 0);
  // Calls fn for each cell the block's widened rectangle touches. Counting and filling both go
  // through it, so they see the same cells and the fill cannot run past the space that was
  // counted.
  const auto forCells = [&](std::size_t b, auto&& fn) {
    const float* r = tables_[b].bounds;
    for (int j = c.CellY(r[1] - g.margin); j <= c.CellY(r[3] + g.margin); ++j)
      for (int i = c.CellX(r[0] - g.margin); i <= c.CellX(r[2] + g.margin); ++i) fn(c.Index(i, j));
  };
  for (std::int32_t b : meshed) forCells(static_cast<std::size_t>(b), [&](std::size_t k) { ++count[k + 1]; });
  // Turns counts into starts. Counts of 2, 0 and 1 are held as 0, 2, 0, 1 and become 0, 2, 2, 3:
  // the first cell owns entries 0 and 1, the second none, the third entry 2.
  for (std::size_t k = 0; k < c.CellCount(); ++k) count[k + 1] += count[k];
  c.start = count;
  c.items.resize(count.back());
  // A copy of the starts that moves on as cells are filled; c.start itself has to stay unchanged.
  // As the blocks come in ascending order, the entries of a cell ascend too, and ForTrianglesAt
  // needs this order to stop at the earliest block.
  std::vector<std::uint32_t> fill(count.begin(), count.end() - 1);
  for (std::int32_t b : meshed) forCells(static_cast<std::size_t>(b), [&](std::size_t k) { c.items[fill[k]++] = static_cast<std::uint32_t>(b); });
}

// Builds the triangle grid of one block on its first query, inside call_once in ForTrianglesAt. It
// counts, sums and fills like BuildGrid, with triangles in place of blocks.
void ResultsDocument::BuildBlockGrid(std::size_t b) const {
  Grid::BlockGrid& bg = grid_->perBlock[b];
  EnsureTriangles(b);
  const BlockTable& t = tables_[b];
  const std::size_t n = t.triangles.size();
  bg.corners.resize(6 * n);
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t j = 0; j < 3; ++j) {
      const std::size_t node = static_cast<std::size_t>(t.node[static_cast<std::size_t>(t.triangles[k][j])]);
      bg.corners[6 * k + 2 * j] = nodeX_[node];
      bg.corners[6 * k + 2 * j + 1] = nodeY_[node];
    }
  Grid::Cells& c = bg.cells;
  // Sized for about one cell per triangle, so that a query tests few triangles.
  c.Size(t.bounds[0], t.bounds[1], std::max<double>(t.bounds[2] - t.bounds[0], 1e-30),
         std::max<double>(t.bounds[3] - t.bounds[1], 1e-30), n);
  std::vector<std::uint32_t> count(c.CellCount() + 1, 0);
  const auto forCells = [&](std::size_t k, auto&& fn) {
    const float* q = &bg.corners[6 * k];
    // The triangle is entered in each cell its bounding rectangle touches, including some that the
    // triangle itself misses. That costs a few extra tests but leaves out no cell it covers.
    const float lx = std::min({q[0], q[2], q[4]}), hx = std::max({q[0], q[2], q[4]});
    const float ly = std::min({q[1], q[3], q[5]}), hy = std::max({q[1], q[3], q[5]});
    for (int j = c.CellY(ly); j <= c.CellY(hy); ++j)
      for (int i = c.CellX(lx); i <= c.CellX(hx); ++i) fn(c.Index(i, j));
  };
  for (std::size_t k = 0; k < n; ++k) forCells(k, [&](std::size_t cell) { ++count[cell + 1]; });
  for (std::size_t k = 0; k < c.CellCount(); ++k) count[k + 1] += count[k];
  c.start = count;
  c.items.resize(count.back());
  std::vector<std::uint32_t> fill(count.begin(), count.end() - 1);
  for (std::size_t k = 0; k < n; ++k) forCells(k, [&](std::size_t cell) { c.items[fill[cell]++] = static_cast<std::uint32_t>(k); });
}


// Layers.

bool ResultsDocument::HasTimeLayers() const {
  std::int64_t size = 0;
  return ProblemProps::IsTransient(props_.kind) && reader_ && reader_->GetLayerCount(nullptr, &size) >= 1 && size > 0;
}

std::vector<float> ResultsDocument::GetLayerTimes() const { return reader_ ? reader_->GetLayerTimes() : std::vector<float>{}; }

// Sets the time for evaluating label data and passes it to the sources of the blocks. It neither
// loads a layer nor marks derived values as outdated; a caller that needs this does it separately,
// as AdoptLayer does afterwards.
void ResultsDocument::SetTime(double t) {
  time_ = t;
  for (auto& bd : blockData_)
    if (bd) bd->source.SetContext(t, kUnset, kUnset);
}

// Reads one record into the caller's buffers and leaves layer_, temperature_ and tables_ alone.
// Open depends on this, as it runs this beside BuildTables. The reader is opened when needed
// because it may have been closed after the last read.
void ResultsDocument::ReadRecord(int index, GeneralFinalLayer& out, std::vector<float>& temperatures) {
  if (!reader_->IsOpen()) reader_->Open();
  reader_->SeekLayer(index);
  File& file = *reader_->GetFile();
  ReadGeneralFinalLayer(file, *layout_, out, static_cast<std::uint64_t>(reader_->RecordEnd(index)));
  temperatures.assign(layout_->NodeCount(), 0.0f);  // reuses the spare's storage
  if (linkedReader_ && linkedLayout_) {
    // The linked heat results are positioned at their layer for every read, so the
    // temperatures always come from the layer the link names.
    if (!linkedReader_->IsOpen()) linkedReader_->Open();
    linkedReader_->SeekLayer(linkedLayer_);
    GeneralFinalLayer heat;
    ReadGeneralFinalLayer(*linkedReader_->GetFile(), *linkedLayout_, heat,
                          static_cast<std::uint64_t>(linkedReader_->RecordEnd(linkedLayer_)));
    // The heat values are taken over by node number. Nodes beyond the shorter of the two arrays
    // keep the temperature 0 set above.
    const std::size_t n = std::min(heat.U.size(), temperatures.size());
    for (std::size_t k = 0; k < n; ++k) temperatures[k] = static_cast<float>(heat.U[k]);
  }
}

void ResultsDocument::LoadLayer(int index) {
  // Read into the spare layer first (kept between reads, so a layer change allocates nothing);
  // the document changes only when the whole layer was read.
  ReadRecord(index, spare_, spareTemperature_);
  AdoptLayer(index);
}

// Makes the layer in the spare buffers the current one. The circuit takes its part out of spare_
// before the swap; the imported coefficients are read from layer_ and so come after it. The swap
// leaves the former layer's storage as the next spare. Derived data is marked outdated last, when
// values and time are both in place.
void ResultsDocument::AdoptLayer(int index) {
  if (circuit_) circuit_->ReadLayerPart(spare_.circuit, reader_->Path());
  std::swap(layer_, spare_);
  std::swap(temperature_, spareTemperature_);
  ApplyTailValues();
  // The size of the circuit section at the start of a record. LoadTimeTrend adds it to each
  // record's start, as its node offsets do not include that section.
  circuitBytes_ = layout_->Problem().circuit ? CircuitSectionBytes(props_.kind, layer_.circuit.count) : 0;
  reader_->SetCurrent(index);
  // Without layers there is no stored time, and the document keeps the one it has.
  if (index >= 0) SetTime(reader_->Layers()[static_cast<std::size_t>(index)].time);
  InvalidateDerived(true);
}

// Call with true when the field values changed. With false the gradient tensors are kept and just
// the ranges are made again, which is enough when only the way values are shown has changed, such
// as the temperature unit or polar components.
void ResultsDocument::InvalidateDerived(bool gradients) {
  std::lock_guard lock(derivedMutex_);
  if (gradients) gradientsReady_.store(false, std::memory_order_release);
  rangesReady_.store(false, std::memory_order_release);
}

void ResultsDocument::ComputeDerived(bool ranges) const {
  std::lock_guard lock(derivedMutex_);
  // Isolated, so a thread waiting inside the parallel loops never picks up an outer task that
  // asks for the same data again.
  tbb::this_task_arena::isolate([&] {
    ResultsDocument& self = const_cast<ResultsDocument&>(*this);
    // The flags are tested again under the mutex, as another thread may have done the work
    // meanwhile. Gradients come before ranges because the ranges include quantities made from the
    // gradient tensors. For families other than 0 there is nothing to compute, yet the flag is set
    // so that later queries pass at once.
    if (!gradientsReady_.load(std::memory_order_acquire)) {
      if (family_ == 0) self.ComputeFieldGradients();
      gradientsReady_.store(true, std::memory_order_release);
    }
    if (ranges && !rangesReady_.load(std::memory_order_acquire)) {
      self.ComputeRanges();
      rangesReady_.store(true, std::memory_order_release);
    }
  });
}

// Built on the first request, under a mutex of its own. The reference holds until the next Open,
// which discards the offsets together with the layout they were made from.
const GeneralRecordOffsets& ResultsDocument::RecordOffsets() const {
  std::lock_guard lock(offsetsMutex_);
  if (!offsets_) offsets_ = std::make_unique<GeneralRecordOffsets>(*layout_);
  return *offsets_;
}

void ResultsDocument::ApplyTailValues() {
  // Imported permeabilities: per block in use either one coefficient per node or a pair that
  // replaces the label's own; the label's curve no longer applies.
  for (BlockTable& t : tables_) t.tail.clear();
  // An empty tail is the sign that a block has no coefficient per node, and Coefficients tests
  // exactly that. So the tails are cleared above even if this layer brings no imported values;
  // those of the former layer would otherwise stay in force.
  if (!hasLinkType5_ || layer_.permeability.flag == 0) return;
  const std::vector<std::int32_t>& inUse = layout_->BlocksInUse();
  // The entries have no block number of their own: entry i belongs to the i-th block in use, so
  // both lists are walked together and the walk ends with the shorter.
  for (std::size_t i = 0; i < inUse.size() && i < layer_.permeability.entries.size(); ++i) {
    const std::size_t b = static_cast<std::size_t>(inUse[i]);
    const PermeabilityEntry& e = layer_.permeability.entries[i];
    const std::int32_t label = mesh_->blocks[b].label;
    ResultsBlockData* bd = label >= 0 && static_cast<std::size_t>(label) < blockData_.size() ? blockData_[static_cast<std::size_t>(label)].get() : nullptr;
    if (bd) bd->flags &= static_cast<std::uint16_t>(~BlockDataFlags::kNonlinear);
    BlockTable& t = tables_[b];
    if (e.mode & 1) {
      if (t.node.empty()) continue;
      // Value k belongs to the node at the far end of boundary mesh edge k.
      const std::size_t ring = static_cast<std::size_t>(t.ringCount);
      t.tail.assign(t.node.size(), 0.0);
      // The shift by one wraps round. In a ring of 4, the values 0, 1, 2, 3 go to the entries 1,
      // 2, 3, 0. The inner values follow the ring without a shift.
      for (std::size_t k = 0; k < ring && k < e.boundary.size(); ++k) t.tail[(k + 1) % ring] = e.boundary[k];
      for (std::size_t k = 0; k < e.inner.size() && ring + k < t.tail.size(); ++k) t.tail[ring + k] = e.inner[k];
    } else if (bd) {
      // Without values per node the pair replaces the label's own, and the polar bit of the entry
      // decides in which frame it applies. The change is made in the label's data, which blocks
      // with the same label share.
      bd->material.pair[0] = e.pair[0], bd->material.pair[1] = e.pair[1];
      if (e.polar & 1) bd->flags |= BlockDataFlags::kPolar;
      else bd->flags &= static_cast<std::uint16_t>(~BlockDataFlags::kPolar);
    }
  }
}

void ResultsDocument::OnTimeInput(float t) {
  // Does nothing when the loaded layer already has this time to 5 digits. If no layer is found for
  // the time, the loaded one stays and only the time for evaluating label data changes; the views
  // are told in either case.
  if (EqualToDigits(CurrentLayerTime(), t, 5) && reader_ && reader_->Current() >= 0) return;
  const int i = reader_ ? reader_->FindLayer(t) : -1;
  if (i >= 0) LoadLayer(i);
  SetTime(t);
  Send(ResultsHints::kTime);
  SetModifiedFlag(false);
}

// Like OnTimeInput, but takes the time of the closest stored layer, so time and layer agree
// afterwards. Nothing is sent if that layer is already loaded.
void ResultsDocument::SelectNearestLayer(double t) {
  if (!reader_ || reader_->Layers().empty()) return;
  const int i = reader_->SelectNearestIndex(t);
  const double chosen = reader_->Layers()[static_cast<std::size_t>(i)].time;
  if (!EqualToDigits(CurrentLayerTime(), chosen, 5) || reader_->Current() < 0) {
    LoadLayer(i);
    SetTime(chosen);
    Send(ResultsHints::kTime);
    SetModifiedFlag(false);
  }
}

void ResultsDocument::Send(long hint, kv::doc::HintObject object) {
  // Two full rounds: the second begins after all views have handled the first, so a view may use
  // in the second round what others updated in the first.
  UpdateAllViews(nullptr, hint | ResultsHints::kFirstPass, object);
  UpdateAllViews(nullptr, hint | ResultsHints::kSecondPass, object);
}

// Point records and ranges.

PointRecord ResultsDocument::NodeRecord(std::size_t block, std::size_t k) const {
  // Makes sure the gradient tensors exist before the record is read. Code that itself runs while
  // derived data is being computed uses RawNodeRecord instead.
  EnsureGradients();
  return RawNodeRecord(block, k);
}

// Collects the values of local node k of a block. Scalars are found by node number and the vectors
// V and W by slot, so two blocks that meet at a material interface share the potential of a node
// but can have different vectors there. Arrays that are missing or too short leave the record's
// initial values.
PointRecord ResultsDocument::RawNodeRecord(std::size_t block, std::size_t k) const {
  const BlockTable& t = tables_[block];
  const std::size_t n = static_cast<std::size_t>(t.node[k]), s = static_cast<std::size_t>(t.slot[k]);
  PointRecord p;
  p.x = nodeX_[n], p.y = nodeY_[n];
  if (n < layer_.U.size()) {
    p.U = static_cast<float>(layer_.U[n]);
    p.X = static_cast<float>(layer_.X[n]);
  }
  if (n < temperature_.size()) p.T = temperature_[n];
  if (k < t.tail.size()) p.tail = t.tail[k];
  if (3 * k + 2 < t.tensor.size()) std::copy(&t.tensor[3 * k], &t.tensor[3 * k] + 3, p.tensor);
  if (s < layer_.V.size()) {
    p.V[0] = static_cast<float>(layer_.V[s].x), p.V[1] = static_cast<float>(layer_.V[s].y);
    if (s < layer_.W.size()) p.W[0] = static_cast<float>(layer_.W[s].x), p.W[1] = static_cast<float>(layer_.W[s].y);
  }
  return p;
}

// Calls fn with block, triangle and the three corner weights for each triangle that holds the
// point within a small tolerance. A point on a shared edge or node therefore gives several calls.
// With firstBlockOnly the search ends after the first block that gave a hit, but still reports all
// hits in that block.
template <class Fn>
void ResultsDocument::ForTrianglesAt(double x, double y, Fn&& fn, bool firstBlockOnly) const {
  if (!grid_ || grid_->blocks.items.empty()) return;
  const Grid& g = *grid_;
  const Grid::Cells& top = g.blocks;
  // Written so that a point that is no number (NaN) fails too: it lies in no triangle.
  if (!(x >= top.x0 - g.margin && y >= top.y0 - g.margin && x <= top.x0 + top.nx * top.cell + g.margin &&
        y <= top.y0 + top.ny * top.cell + g.margin))
    return;
  const std::size_t cell = top.Index(top.CellX(x), top.CellY(y));
  for (std::uint32_t i = top.start[cell]; i < top.start[cell + 1]; ++i) {
    const std::size_t b = top.items[i];
    const float* r = &g.bounds[4 * b];
    if (x < r[0] - g.margin || x > r[2] + g.margin || y < r[1] - g.margin || y > r[3] + g.margin) continue;
    Grid::BlockGrid& bg = g.perBlock[b];
    bool found = false;
    // The first query to reach a block builds its grid, and other threads asking for the same
    // block wait here until it is done.
    std::call_once(bg.built, [&] { BuildBlockGrid(b); });
    const Grid::Cells& c = bg.cells;
    const std::size_t k = c.Index(c.CellX(x), c.CellY(y));
    for (std::uint32_t j = c.start[k]; j < c.start[k + 1]; ++j) {
      const std::uint32_t tri = c.items[j];
      const float* c6 = &bg.corners[6 * static_cast<std::size_t>(tri)];
      const double px[3] = {c6[0], c6[2], c6[4]}, py[3] = {c6[1], c6[3], c6[5]};
      const double det = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
      if (det == 0) continue;
      // The weights times det first: a triangle that does not hold the point costs no division.
      const double n1 = (x - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (y - py[0]);
      const double n2 = (px[1] - px[0]) * (y - py[0]) - (x - px[0]) * (py[1] - py[0]);
      // The sign makes the tests work for either orientation of the triangle. The slack lets a
      // point lie outside by a millionth of the weight range, so rounding does not let points on a
      // common edge fall between two triangles.
      const double sign = det > 0 ? 1 : -1, slack = -1e-6 * std::fabs(det);
      // The third weight is a difference and collects more rounding, so its limit is a little
      // wider here. The test on the divided weights below decides finally.
      if (sign * n1 < slack || sign * n2 < slack || sign * (det - n1 - n2) < 1.1 * slack) continue;
      const double l1 = n1 / det, l2 = n2 / det;
      const double w[3] = {1 - l1 - l2, l1, l2};
      if (std::min({w[0], w[1], w[2]}) < -1e-6) continue;
      fn(static_cast<int>(b), static_cast<int>(tri), w);
      found = true;
    }
    if (found && firstBlockOnly) return;
  }
}

// The smallest weight tells how firmly a triangle holds the point: it is 1/3 at the centroid and 0
// on an edge. A triangle with weights 0.2, 0.3, 0.5 thus wins over a neighbour that holds the
// point only within tolerance, say with -0.0000005. Block -1 means that no triangle holds the
// point.
MeshLocation ResultsDocument::LocateInMesh(double x, double y) const {
  // The earliest block wins; within one block the triangle holding the point most firmly.
  MeshLocation best;
  double firm = -1e300;
  // Blocks come in file order: the first one holding the point ends the search.
  ForTrianglesAt(x, y, [&](int b, int k, const double* w) {
    const double worst = std::min({w[0], w[1], w[2]});
    if (best.block < 0 || b < best.block || (b == best.block && worst > firm)) {
      best.block = b, best.triangle = k;
      std::copy(w, w + 3, best.weight);
      firm = worst;
    }
  }, true);
  return best;
}

// For callers that know the block. On an edge between two blocks LocateInMesh answers with the
// earlier one, while this finds the triangle on the wanted side. It needs the calls for all blocks
// at the point, and gives block -1 if the wanted one does not hold it.
MeshLocation ResultsDocument::LocateInBlock(int block, double x, double y) const {
  MeshLocation best;
  double firm = -1e300;
  ForTrianglesAt(x, y, [&](int b, int k, const double* w) {
    const double worst = std::min({w[0], w[1], w[2]});
    if (b == block && worst > firm) {
      best.block = b, best.triangle = k;
      std::copy(w, w + 3, best.weight);
      firm = worst;
    }
  });
  return best;
}

// A point on an edge between two blocks gives both numbers, in ascending order and without
// repeats, although several triangles of a block may report it.
std::vector<int> ResultsDocument::MeshBlocksAt(double x, double y) const {
  std::vector<int> out;
  ForTrianglesAt(x, y, [&](int b, int, const double*) {
    if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
  });
  std::sort(out.begin(), out.end());
  return out;
}

// Blends the record for a location found before. A location with block -1 gives a record with just
// the coordinates filled in, so check the block first where 0 must not be taken for a value.
PointRecord ResultsDocument::RecordAt(const MeshLocation& at, double x, double y) const {
  if (at.block < 0) {
    PointRecord p;
    p.x = static_cast<float>(x), p.y = static_cast<float>(y);
    return p;
  }
  EnsureTriangles(static_cast<std::size_t>(at.block));
  const BlockTable& t = tables_[static_cast<std::size_t>(at.block)];
  return RecordInTriangle(static_cast<std::size_t>(at.block), t.triangles[static_cast<std::size_t>(at.triangle)], at.weight, x, y);
}

PointRecord ResultsDocument::RecordInTriangle(std::size_t block, const std::array<std::int32_t, 3>& tri, const double w[3],
                                              double x, double y) const {
  PointRecord p;
  p.x = static_cast<float>(x), p.y = static_cast<float>(y);
  PointRecord c[3];
  for (int k = 0; k < 3; ++k) c[k] = NodeRecord(block, static_cast<std::size_t>(tri[static_cast<std::size_t>(k)]));
  // Linear interpolation with the corner weights. Example: weights 0.5, 0.25, 0.25 and corner
  // values 10, 20, 40 give 5 + 5 + 10 = 20. The coordinates are the caller's own and are not
  // blended.
  auto mix = [&](float PointRecord::*f) { return static_cast<float>(w[0] * (c[0].*f) + w[1] * (c[1].*f) + w[2] * (c[2].*f)); };
  p.U = mix(&PointRecord::U), p.T = mix(&PointRecord::T), p.X = mix(&PointRecord::X);
  p.tail = w[0] * c[0].tail + w[1] * c[1].tail + w[2] * c[2].tail;
  for (int i = 0; i < 2; ++i) {
    p.V[i] = static_cast<float>(w[0] * c[0].V[i] + w[1] * c[1].V[i] + w[2] * c[2].V[i]);
    p.W[i] = static_cast<float>(w[0] * c[0].W[i] + w[1] * c[1].W[i] + w[2] * c[2].W[i]);
  }
  for (int i = 0; i < 3; ++i)
    p.tensor[i] = static_cast<float>(w[0] * c[0].tensor[i] + w[1] * c[1].tensor[i] + w[2] * c[2].tensor[i]);
  return p;
}

namespace {

/// Weighted least-squares sums of the field vector's differences to the neighbours of a node.
struct GradientSums {
  // xx, yy and xy are sums over the offsets to the neighbours; xa and ya pair the offsets with the
  // change of the first vector component, xb and yb with that of the second. Sums of several
  // blocks can simply be added, which the pooling at shared nodes relies on.
  double xx = 0, yy = 0, xy = 0, xa = 0, ya = 0, xb = 0, yb = 0;
  void Add(const GradientSums& o) {
    xx += o.xx, yy += o.yy, xy += o.xy, xa += o.xa, ya += o.ya, xb += o.xb, yb += o.yb;
  }
  /// The symmetric gradient tensor xx, yy, xy; k: model units per metre.
  void Tensor(double k, float out[3]) const {
    // Solves the 2 by 2 normal equations for both components with one determinant. Dividing D by k
    // multiplies the results by k, from per model unit to per metre.
    const double D = (xx * yy - xy * xy) / k;
    // A zero determinant means the neighbours lie on one line through the node, so the gradient
    // across it is undetermined; the tensor is then zero.
    if (D == 0 || !std::isfinite(D)) {
      out[0] = out[1] = out[2] = 0;
      return;
    }
    out[0] = static_cast<float>((yy * xa - xy * ya) / D);
    out[1] = static_cast<float>((xx * yb - xy * xb) / D);
    // The mean of the two cross derivatives. Example: one link along x and one along y, both of
    // length 1 and weight 1; if the second component changes by 2 along x and the first by 4 along
    // y, this gives (2 + 4) / 2 = 3.
    out[2] = static_cast<float>((yy * xb + xx * ya - (yb + xa) * xy) / (2 * D));
  }
};

}  // namespace

void ResultsDocument::ComputeFieldGradients() {
  // Electric family: the field-gradient tensor at every node from the differences of V to the
  // neighbours of its ring in the block (weights 1/d^3). Boundary nodes pool the sums of every
  // block that shares their vector slot (both sides of an edge that is no material interface,
  // every block of a vertex sector); on an interface each side keeps its own.
  const ResultsMesh& m = *mesh_;
  const ResultsLayout& L = *layout_;
  const auto vectorAt = [&](std::size_t slot, double v[2]) {
    v[0] = v[1] = 0;
    if (slot < layer_.V.size()) v[0] = static_cast<float>(layer_.V[slot].x), v[1] = static_cast<float>(layer_.V[slot].y);
  };
  // The pool a boundary entry belongs to (its slot, or the first side's slot of a plain edge
  // node), numbered compactly once: the pools depend on the topology only.
  const bool numbered = gradientPools_ > 0;
  std::vector<std::vector<std::int32_t>> keys(numbered ? 0 : tables_.size());
  std::vector<std::vector<GradientSums>> sums(tables_.size());
  tbb::parallel_for(std::size_t{0}, tables_.size(), [&](std::size_t b) {
    BlockTable& t = tables_[b];
    if (!t.meshed) return;
    t.tensor.assign(3 * t.node.size(), 0.0f);
    const std::vector<std::int32_t>& head = m.halfHead[b];
    sums[b].resize(static_cast<std::size_t>(t.ringCount));
    std::vector<std::int32_t> edgeOf;
    if (!numbered) {
      keys[b].resize(static_cast<std::size_t>(t.ringCount));
      // The edge of every ring entry (-1 at the vertices), from one walk of the loop.
      edgeOf.reserve(static_cast<std::size_t>(t.ringCount));
      // Follows the same order as the ring part of the table in BuildTables: one entry for the
      // vertex, then the inner nodes of the edge. If that order changes, this list has to change
      // with it.
      for (std::int32_t r : m.Loop(b)) {
        edgeOf.push_back(-1);
        edgeOf.insert(edgeOf.end(), static_cast<std::size_t>(m.edges[static_cast<std::size_t>(r >> 1)].InnerNodes()), r >> 1);
      }
    }
    // Every mesh link adds the same terms to the sums of both its nodes (the offset and the
    // difference both change sign), so each link is visited once.
    std::vector<GradientSums> acc(t.node.size());
    for (std::size_t h = 0; h + 1 < head.size(); h += 2) {
      const std::size_t i = static_cast<std::size_t>(head[h]), j = static_cast<std::size_t>(head[h + 1]);
      if (i >= acc.size() || j >= acc.size()) continue;
      const std::size_t ni = static_cast<std::size_t>(t.node[i]), nj = static_cast<std::size_t>(t.node[j]);
      const double dx = static_cast<double>(nodeX_[nj]) - nodeX_[ni], dy = static_cast<double>(nodeY_[nj]) - nodeY_[ni];
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d == 0) continue;
      double u[2], v[2];
      vectorAt(static_cast<std::size_t>(t.slot[j]), u);
      vectorAt(static_cast<std::size_t>(t.slot[i]), v);
      // The weight makes near neighbours count more. A link of length 1 along x adds 1 to xx; one
      // of length 2 has weight 1/8 and adds 4/8 = 0.5.
      const double w = 1 / (d * d * d), a = u[0] - v[0], c = u[1] - v[1];
      GradientSums g;
      g.xx = w * dx * dx, g.yy = w * dy * dy, g.xy = w * dx * dy;
      g.xa = w * a * dx, g.ya = w * a * dy, g.xb = w * c * dx, g.yb = w * c * dy;
      acc[i].Add(g);
      acc[j].Add(g);
    }
    for (std::size_t k = 0; k < t.node.size(); ++k) {
      const std::size_t n = static_cast<std::size_t>(t.node[k]);
      const GradientSums& g = acc[k];
      // An inner node belongs to this block alone, so its sums are complete and its tensor can be
      // formed at once. Boundary nodes wait for the pooling.
      if (k >= static_cast<std::size_t>(t.ringCount)) {
        g.Tensor(inverseUnitFactor_, &t.tensor[3 * k]);
        continue;
      }
      sums[b][k] = g;
      if (numbered) continue;
      std::int32_t key = t.slot[k];
      const std::int32_t e = k < edgeOf.size() ? edgeOf[k] : -1;
      // The sides of inner node k have the slots base + 2k and base + 2k + 1; on an edge that is
      // no interface both get the even one as key. Example: with base 40 and k = 1 the slots 42
      // and 43 both yield 42, so the sums of both blocks meet.
      if (e >= 0 && !L.IsInterface(static_cast<std::size_t>(e))) {
        // An edge node: plain edges pool both sides in the first side's slot.
        key = static_cast<std::int32_t>(L.EdgeVectorBase(static_cast<std::size_t>(e)) + 2 * (n - L.EdgeNodeBase(static_cast<std::size_t>(e))));
      }
      keys[b][k] = key;
    }
  });
  if (!numbered) {
    std::vector<std::int32_t> compact(layout_->VectorCount(), -1);
    gradientPool_.assign(tables_.size(), {});
    for (std::size_t b = 0; b < tables_.size(); ++b) {
      gradientPool_[b].resize(keys[b].size(), -1);
      for (std::size_t k = 0; k < keys[b].size(); ++k) {
        const std::size_t key = static_cast<std::size_t>(keys[b][k]);
        if (key >= compact.size()) continue;
        // Pools get their numbers in the order in which their keys first appear. A key outside the
        // slot range leaves -1, which the loops below skip.
        if (compact[key] < 0) compact[key] = gradientPools_++;
        gradientPool_[b][k] = compact[key];
      }
    }
  }
  std::vector<GradientSums> pool(static_cast<std::size_t>(gradientPools_));
  for (std::size_t b = 0; b < tables_.size(); ++b)
    for (std::size_t k = 0; k < gradientPool_[b].size() && k < sums[b].size(); ++k)
      if (gradientPool_[b][k] >= 0) pool[static_cast<std::size_t>(gradientPool_[b][k])].Add(sums[b][k]);
  tbb::parallel_for(std::size_t{0}, tables_.size(), [&](std::size_t b) {
    BlockTable& t = tables_[b];
    for (std::size_t k = 0; k < gradientPool_[b].size() && k < sums[b].size(); ++k)
      if (gradientPool_[b][k] >= 0) pool[static_cast<std::size_t>(gradientPool_[b][k])].Tensor(inverseUnitFactor_, &t.tensor[3 * k]);
  });
}

// Finds the smallest and largest value of each local quantity per block and over the document.
// Undefined quantities keep the inverted start range, so taking minimum and maximum over blocks is
// not disturbed by zeros that mean no value.
void ResultsDocument::ComputeRanges() {
  rangeMin_.fill(kLargest);
  rangeMax_.fill(-kLargest);
  // Blocks in parallel, each on its own: the ranges of a block come from the local values at
  // every node of its element table.
  tbb::parallel_for(std::size_t{0}, tables_.size(), [&](std::size_t b) {
    BlockTable& t = tables_[b];
    if (!t.meshed) return;
    t.minimum.fill(kLargest);
    t.maximum.fill(-kLargest);
    bool defined[kLocalQuantityCount];
    for (int i = 0; i < kLocalQuantityCount; ++i) defined[i] = !IsQuantityUndefined(i, static_cast<int>(b));
    LocalValues lo, hi;
    lo.fill(kLargest);
    hi.fill(-kLargest);
    for (std::size_t k = 0; k < t.node.size(); ++k) {
      // The raw record suffices here: ComputeDerived finishes the gradients before the ranges.
      const PointRecord p = RawNodeRecord(b, k);
      const LocalValues v = ComputePointValues(b, p);
      for (std::size_t i = 0; i < static_cast<std::size_t>(kLocalQuantityCount); ++i) {
        lo[i] = std::min(lo[i], v[i]);
        hi[i] = std::max(hi[i], v[i]);
      }
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(kLocalQuantityCount); ++i)
      if (defined[i]) t.minimum[i] = lo[i], t.maximum[i] = hi[i];
  });
  // The totals are formed in one thread after the parallel part, since the blocks would otherwise
  // write to the same two arrays.
  for (std::size_t b = 0; b < tables_.size(); ++b) {
    const BlockTable& t = tables_[b];
    if (!t.meshed) continue;
    for (int i = 0; i < kLocalQuantityCount; ++i) {
      if (IsQuantityUndefined(i, static_cast<int>(b))) continue;
      rangeMin_[static_cast<std::size_t>(i)] = std::min(rangeMin_[static_cast<std::size_t>(i)], t.minimum[static_cast<std::size_t>(i)]);
      rangeMax_[static_cast<std::size_t>(i)] = std::max(rangeMax_[static_cast<std::size_t>(i)], t.maximum[static_cast<std::size_t>(i)]);
    }
  }
}

// Evaluation.

double ResultsDocument::Coefficients(std::size_t block, const PointRecord& p, const float v[2], float c[2]) const {
  const ResultsBlockData* bd = BlockData(block);
  c[0] = c[1] = 0;
  if (!bd) return 0;
  const GeneralBlockLabel& m = bd->material;
  const double s = LengthUnitFactor(lengthUnit_);
  // The order of the cases is a precedence. An imported coefficient per node replaces everything
  // the label says; then comes a conductivity that depends on temperature, then the constant pair,
  // and last the curves, read at the potential for family 2 and by the magnitude of v otherwise.
  // Curves and node values give the same number for both axes; only the constant pair can differ
  // between them.
  if (!tables_[block].tail.empty()) {
    c[0] = c[1] = static_cast<float>(p.tail);
  } else if (bd->flags & BlockDataFlags::kTemperatureDependent) {
    // Label formulas are evaluated in metres, hence the factor s on both coordinates. The same
    // holds for the conductivity and source formulas below.
    const double T = m.conductivity.TemperatureAt(p.x * s, p.y * s, time_);
    c[0] = c[1] = m.conductivity.value.GetValue(time_, p.x * s, p.y * s, T);
  } else if (!(bd->flags & BlockDataFlags::kNonlinear)) {
    c[0] = m.pair[0], c[1] = m.pair[1];
  } else if (family_ == 2) {
    c[0] = c[1] = static_cast<float>(EvaluateCurve(m.curve, p.U));
  } else if (Kind() == ProblemKind::TransientElectric) {
    c[0] = c[1] = static_cast<float>(EvaluateCurve(m.curve, Hypot(v)));
  } else {
    c[0] = c[1] = static_cast<float>(CurveRatioAtMagnitude(m.curve, v));
  }
  return c[0];
}

// A block marked as importing takes the temperature stored for the record. Otherwise the label's
// own temperature counts, but only if its conductivity is a curve, as a constant conductivity does
// not depend on it. In the remaining cases the answer is 0.
double ResultsDocument::TemperatureAt(std::size_t block, const PointRecord& p) const {
  const ResultsBlockData* bd = BlockData(block);
  if (!bd) return 0;
  if (bd->flags & BlockDataFlags::kImportsTemperature) return p.T;
  const DataItemPairRO& pair = bd->material.conductivity;
  if (!pair.temperature.IsZero() && pair.value.IsCurve()) {
    const double s = LengthUnitFactor(lengthUnit_);
    return pair.TemperatureAt(p.x * s, p.y * s, time_);
  }
  return 0;
}

double ResultsDocument::ConductivityAt(std::size_t block, const PointRecord& p) const {
  const ResultsBlockData* bd = BlockData(block);
  if (!bd) return 0;
  const double s = LengthUnitFactor(lengthUnit_);
  return bd->material.conductivity.value.GetValue(time_, p.x * s, p.y * s, TemperatureAt(block, p));
}

double ResultsDocument::SourceCurrentDensity(std::size_t block, const PointRecord& p) const {
  const ResultsBlockData* bd = BlockData(block);
  if (!bd) return 0;
  const double s = LengthUnitFactor(lengthUnit_);
  const double r = p.y * s;
  // A conducting block gets its density from its conductivity and the block's entry in Q; the
  // source in the label is then not looked at. In the axisymmetric case the density falls with the
  // radius and is set to 0 on the axis, where the quotient would not be finite.
  if (bd->material.Conducting()) {
    const double Q = layer_.Q.size() > block ? layer_.Q[block] : 0.0;
    double J = ConductivityAt(block, p) * Q;
    if (axisymmetricMagnetic_) J = r == 0 ? 0 : J * 0.15915494309189535 / r;
    return J;
  }
  if (!(bd->flags & BlockDataFlags::kSource)) return 0;
  const double v = bd->source.GetValue(time_, p.x * s, p.y * s, kUnset);
  if (!(bd->flags & BlockDataFlags::kConductor)) return v;
  // Needed just for total currents, so a document without them never pays for listing the
  // triangles of all blocks here. The label number below is a valid index because the block has
  // label data.
  EnsureAreas();
  const std::size_t label = static_cast<std::size_t>(mesh_->blocks[block].label);
  if (axisymmetricMagnetic_ && (bd->flags & BlockDataFlags::kSpreadByRadius)) {
    // A total current spread as 1/r over the section: J = I / |integral of 1/r| / r.
    const double integral = std::fabs((bd->flags & BlockDataFlags::kPerBlock) ? blockInverseRadius_[block] : inverseRadius_[label]);
    if (integral == 0) return 0;
    return r == 0 ? v / integral : v / integral / std::fabs(r);
  }
  // A total current spread over the conductor's section (all blocks of the label, or this
  // block alone with the per-block option), in square metres.
  const double area = (bd->flags & BlockDataFlags::kPerBlock) ? meshArea_[block] : conductorArea_[label];
  // Example: a total current of 10 over a section of 0.0002 square metres is a density of 50000. A
  // section of zero gives 0 instead of an infinite value.
  return area > 0 ? v / area : 0.0;
}

double ResultsDocument::EddyCurrentDensity(std::size_t block, const PointRecord& p) const {
  const ResultsBlockData* bd = BlockData(block);
  if (!bd || !bd->material.Conducting()) return 0;
  double J = -ConductivityAt(block, p) * p.X;
  if (axisymmetricMagnetic_) {
    const double r = p.y * LengthUnitFactor(lengthUnit_);
    J = r == 0 ? 0 : J / r;
  }
  return J;
}

// Energy density for the vector v, given in the frame the coefficients belong to. Coefficients the
// caller already has can be passed in known, which saves evaluating the curves a second time.
double ResultsDocument::EnergyDensity(std::size_t block, const PointRecord& p, const float v[2], const float* known) const {
  const ResultsBlockData* bd = BlockData(block);
  if (!bd) return 0;
  float c[2];
  if (known) c[0] = known[0], c[1] = known[1];
  else Coefficients(block, p, v, c);
  if (family_ != 1) {
    const double w = c[0] * static_cast<double>(v[0]) * v[0] + c[1] * static_cast<double>(v[1]) * v[1];
    // Family 3 uses the full product, the others half of it. Example: c = 2 on both axes and v =
    // (3, 4) give 2 * 9 + 2 * 16 = 50, so 50 for family 3 and 25 otherwise.
    return family_ == 3 ? w : 0.5 * w;
  }
  if (!(bd->flags & BlockDataFlags::kVector)) {
    if (bd->flags & BlockDataFlags::kNonlinear) return IntegrateCurveToMagnitude(bd->material.curve, v);
    return 0.5 * c[0] * v[0] * v[0] + 0.5 * c[1] * v[1] * v[1];
  }
  // A permanent magnet: the energy against the remanent flux density.
  const auto [hx, hy] = bd->material.vector.CartesianAt(time_, p.x, p.y);
  // Example in one component: c = 2, hx = 4 and v = 1 give Hx = -2 and a remanence of 4 / 2 = 2,
  // so the product is (2 - 1) * -2 = -2 and the energy 1. A coefficient of zero gives zero
  // remanence instead of a division by zero.
  const double Hx = c[0] * v[0] - hx, Hy = c[1] * v[1] - hy;
  double brx = c[0] != 0 ? hx / c[0] : 0, bry = c[1] != 0 ? hy / c[1] : 0;
  if (!tables_[block].tail.empty()) brx = p.tail != 0 ? hx / p.tail : 0, bry = p.tail != 0 ? hy / p.tail : 0;
  return 0.5 * std::fabs((brx - v[0]) * Hx + (bry - v[1]) * Hy);
}

// Tells whether local quantity n has no meaning, for the whole problem (block -1) or in one block.
// The rules by kind and family come first and hold for every block; a block can only take further
// quantities away. Quantity 26 is settled in the first branch, so the block rules do not reach it.
bool ResultsDocument::IsQuantityUndefined(int n, int block) const {
  const int kind = Kind();
  if (n == 26) {
    const bool hasTemperature = (kind == ProblemKind::Magnetostatics && ProblemProps::IsTransient(kind)) || (kind == ProblemKind::Stress || kind == ProblemKind::DcConduction || kind == ProblemKind::AcMagnetics ||
                                                                                              kind == ProblemKind::TransientMagnetics) || importsTemperature_;
    return !hasTemperature;
  }
  if (family_ == 2 && (n == 8 || (n >= 9 && n <= 13))) return true;
  if (family_ != 0 && n >= 9 && n <= 13) return true;
  if (kind == ProblemKind::TransientMagnetics && n >= 17 && n <= 22) return true;
  if (kind == ProblemKind::TransientElectric && n >= 14 && n <= 16) return true;
  if (kind != ProblemKind::TransientMagnetics && kind != ProblemKind::TransientElectric && n >= 14 && n <= 25) return true;
  if (block >= 0) {
    const ResultsBlockData* bd = BlockData(static_cast<std::size_t>(block));
    // True if the block conducts: in a transient electric problem by its second pair or second
    // curve, otherwise by its conductivity. Without it the quantities 16 to 19 and 23 to 25 fall
    // away; 14 and 15 remain if the block has a source.
    const bool item50 = bd && (kind == ProblemKind::TransientElectric ? (bd->material.second[0] != 0 || bd->material.second[1] != 0 ||
                                            (bd->flags & BlockDataFlags::kSecondCurve))
                                         : bd->material.Conducting());
    const bool sourced = bd && (bd->flags & BlockDataFlags::kSource);
    if (!item50 && ((n >= 16 && n <= 19) || (n >= 23 && n <= 26 && n != 26))) return true;
    if (!item50 && !sourced && (n == 14 || n == 15)) return true;
  }
  return false;
}

// Bit i is set when quantity i is defined for the problem as a whole. If just 0 and 3 were
// defined, the mask would be 1 + 8 = 9.
std::uint32_t ResultsDocument::DefinedQuantityMask() const {
  std::uint32_t mask = 0;
  for (int i = 0; i < kLocalQuantityCount; ++i)
    if (!IsQuantityUndefined(i, -1)) mask |= 1u << i;
  return mask;
}

// Computes all local quantities of a block from one point record. The coefficient pair belongs to
// the axes of the material, so the vectors are turned into that frame first, multiplied there, and
// turned into the display frame at the end. A block without label data yields quantity 0 alone,
// the rest being 0.
LocalValues ResultsDocument::ComputePointValues(std::size_t block, const PointRecord& p) const {
  LocalValues out{};
  const ResultsBlockData* bd = BlockData(block);
  const bool heat = family_ == 2;
  out[0] = heat ? static_cast<float>(TemperatureToDisplay(p.U)) : p.U;
  if (!bd) return out;
  float c[2];
  Coefficients(block, p, p.V, c);
  const auto [rx, ry] = (bd->flags & BlockDataFlags::kVector) ? bd->material.vector.CartesianAt(time_, p.x, p.y)
                                                               : std::pair<float, float>{0, 0};
  // With equal coefficients and no built-in vector the material has no preferred direction, and
  // turning back and forth would only add rounding. Such a block is treated as Cartesian even if
  // its label is polar.
  const bool polarMaterial = (bd->flags & BlockDataFlags::kPolar) &&
                             (c[0] != c[1] || rx != 0 || ry != 0 || bd->material.second[0] != bd->material.second[1]);
  const bool h = displayOption_ != 0;
  // The final turn: 0 if material and display use the same frame, +1 from Cartesian material to
  // polar display, -1 from polar material to Cartesian display.
  const int l = polarMaterial == h ? 0 : (h ? 1 : -1);
  float v[2] = {p.V[0], p.V[1]};
  if (polarMaterial) Rotate(v, p.x, p.y, +1);
  out[2] = v[0], out[3] = v[1], out[1] = Hypot(v);
  out[5] = c[0] * v[0] - rx, out[6] = c[1] * v[1] - ry;
  out[4] = static_cast<float>(Length(out[5], out[6]));
  out[8] = static_cast<float>(EnergyDensity(block, p, v, c));  // |V'| = |V|: the same coefficients
  if (family_ == 1) out[7] = std::max(kv::physics::RelativePermeability(c[0]), kv::physics::RelativePermeability(c[1]));
  else if (family_ == 0) out[7] = std::max(kv::physics::RelativePermittivity(c[0]), kv::physics::RelativePermittivity(c[1]));
  else out[7] = std::max(c[0], c[1]);
  if (hasTemperature_) out[26] = static_cast<float>(TemperatureToDisplay(TemperatureAt(block, p)));
  if (family_ == 0) {
    double xx = p.tensor[0], yy = p.tensor[1], xy = p.tensor[2];
    // Principal values of the symmetric tensor. Example: xx = 4, yy = -2, xy = 4 give the middle 1
    // and the radius sqrt(9 + 16) = 5, hence 6 and -4. They do not depend on the axes, so they are
    // formed before the tensor is turned.
    const double mid = (xx + yy) / 2, rad = Length((xx - yy) / 2, xy);
    out[12] = static_cast<float>(mid + rad), out[13] = static_cast<float>(mid - rad);
    if (h && (p.x != 0 || p.y != 0)) {
      // Turns the tensor to radial and angular axes with the squares and the product of cosine and
      // sine, so no root is needed. Example: at (0, 2) the radial axis is y, so xx and yy change
      // places and xy changes sign. At the origin there is no radial direction and the tensor
      // stays Cartesian.
      const double g = 1 / (static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y);
      const double c2 = p.x * p.x * g, s2 = p.y * p.y * g, cs = p.x * p.y * g;
      const double a = xx * c2 + yy * s2 + 2 * xy * cs, b = xx * s2 + yy * c2 - 2 * xy * cs, d = (yy - xx) * cs + (c2 - s2) * xy;
      xx = a, yy = b, xy = d;
    }
    out[9] = static_cast<float>(xx), out[10] = static_cast<float>(yy), out[11] = static_cast<float>(xy);
  }
  const bool conducting = bd->material.Conducting();
  if (Kind() == ProblemKind::TransientMagnetics) {
    const double js = SourceCurrentDensity(block, p), je = EddyCurrentDensity(block, p);
    out[15] = static_cast<float>(js), out[16] = static_cast<float>(je), out[14] = static_cast<float>(js + je);
    const double sigma = ConductivityAt(block, p);
    // No conductivity, no Joule heat (the quotient would not be finite).
    out[23] = conducting && sigma != 0 ? static_cast<float>((js + je) * (js + je) / sigma) : 0.0f;
    out[24] = static_cast<float>(sigma);
    out[25] = conducting && layer_.Q.size() > block ? static_cast<float>(layer_.Q[block]) : 0.0f;
  }
  if (Kind() == ProblemKind::TransientElectric) {
    // A second curve is read at the magnitude of V and gives one value for both axes; without it
    // the label's second pair can differ between them.
    const bool second = bd->flags & BlockDataFlags::kSecondCurve;
    const float a = second ? static_cast<float>(EvaluateCurve(bd->material.secondCurve, out[1])) : bd->material.second[0];
    const float b = second ? a : bd->material.second[1];
    out[24] = a;
    const bool item50 = second || a != 0 || b != 0;
    out[18] = item50 ? a * v[0] : 0, out[19] = item50 ? b * v[1] : 0;
    out[17] = static_cast<float>(Length(out[18], out[19]));
    out[21] = c[0] * p.W[0], out[22] = c[1] * p.W[1];
    out[20] = static_cast<float>(Length(out[21], out[22]));
    out[23] = item50 ? a * v[0] * v[0] + b * v[1] * v[1] : 0;
  }
  // Components are turned in pairs (i, i + 1). The magnitudes stored beside them stay as they are,
  // since a turn does not change a length.
  if (l != 0) {
    auto rot = [&](int i) {
      float w[2] = {out[static_cast<std::size_t>(i)], out[static_cast<std::size_t>(i + 1)]};
      Rotate(w, p.x, p.y, l);
      out[static_cast<std::size_t>(i)] = w[0], out[static_cast<std::size_t>(i + 1)] = w[1];
    };
    rot(2), rot(5);
    if (Kind() == ProblemKind::TransientElectric) rot(18), rot(21);
  }
  return out;
}

double ResultsDocument::LocalValue(std::size_t block, int number, const PointRecord& p, double ex, double ey) const {
  // The potential (or temperature) alone, as ComputePointValues gives it, without the other
  // values: the pictures' isolines and bands ask for it at every node.
  if (number == 0) return family_ == 2 ? static_cast<float>(TemperatureToDisplay(p.U)) : p.U;
  if (number >= 0 && number < kLocalQuantityCount) return ComputePointValues(block, p)[static_cast<std::size_t>(number)];
  // Numbers 27 to 30 need the direction (ex, ey): 27 is the part of V along it, 28 the part across
  // it, and 29 and 30 are the same two for the vector with coefficients applied. Example: the
  // direction (1, 0) and V = (3, 4) give 3 for 27 and 4 for 28.
  if (number == 27) return p.V[0] * ex + p.V[1] * ey;
  if (number == 28) return p.V[1] * ex - p.V[0] * ey;
  if (number == 29 || number == 30) {
    const ResultsBlockData* bd = BlockData(block);
    if (!bd) return 0;
    float c[2];
    Coefficients(block, p, p.V, c);
    const auto [rx, ry] = (bd->flags & BlockDataFlags::kVector) ? bd->material.vector.CartesianAt(time_, p.x, p.y)
                                                                 : std::pair<float, float>{0, 0};
    float d[2] = {p.V[0], p.V[1]};
    const bool polar = (bd->flags & BlockDataFlags::kPolar) && (c[0] != c[1] || rx != 0 || ry != 0);
    // The coefficients apply in the material's frame, but the direction is Cartesian, so the
    // vector is turned in for the product and back before it is compared with the direction.
    if (polar) Rotate(d, p.x, p.y, +1);
    d[0] = c[0] * d[0] - rx, d[1] = c[1] * d[1] - ry;
    if (polar) Rotate(d, p.x, p.y, -1);
    return number == 29 ? d[0] * ex + d[1] * ey : d[1] * ex - d[0] * ey;
  }
  return 0;
}

// Empty when the point lies in no mesh triangle, so callers can tell that apart from a value of 0.
// On a border between blocks the earliest block's value counts, as LocateInMesh chooses it.
std::optional<double> ResultsDocument::ValueAt(int number, double x, double y) const {
  const MeshLocation at = LocateInMesh(x, y);
  if (at.block < 0) return std::nullopt;
  return LocalValue(static_cast<std::size_t>(at.block), number, RecordAt(at, x, y));
}

int ResultsDocument::VectorQuantityIndex(int k) const {
  switch (k) {
    case 0: return 1;
    case 1: return 4;
    case 2: return Kind() == ProblemKind::TransientElectric ? 17 : 0;
    case 3: return Kind() == ProblemKind::TransientElectric ? 20 : 0;
    default: return 0;
  }
}

QuantityLabelTexts ResultsDocument::LabelTexts() const {
  return {Kind(), props_.geometryClass, displayOption_ != 0, lengthUnit_};
}

// Spatial queries.

namespace {

/// Winding test of a point against a closed polyline; -1 outside, 0 on it, 1 inside.
int ClassifyInPolygon(const std::vector<std::pair<double, double>>& poly, double x, double y, double tol) {
  // Counts how often the outline winds round the point; a non-zero count is inside, whichever way
  // the outline runs. Points within tol of a side are settled first with 0. One end of each side
  // counts for the height test and the other does not, so a vertex level with the point is not
  // counted twice. Example: for the square (0, 0) to (2, 2), walked counter-clockwise, only the
  // right side counts for (1, 1).
  int wn = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const auto [ax, ay] = poly[i];
    const auto [bx, by] = poly[(i + 1) % poly.size()];
    const double lx = bx - ax, ly = by - ay, l2 = lx * lx + ly * ly;
    if (l2 > 0) {
      const double t = std::clamp(((x - ax) * lx + (y - ay) * ly) / l2, 0.0, 1.0);
      if (std::hypot(ax + t * lx - x, ay + t * ly - y) <= tol) return 0;
    }
    const double cross = lx * (y - ay) - (x - ax) * ly;
    if (ay <= y) {
      if (by > y && cross > 0) ++wn;
    } else if (by <= y && cross < 0) {
      --wn;
    }
  }
  return wn != 0 ? 1 : -1;
}

}  // namespace

// Finds the block at a point, first through the mesh, then among the unmeshed regions by their
// outlines. Regions can be nested, so the smallest one that holds the point wins, and its merged
// representative is returned. The result is -1 outside all of them; where gets the mesh location,
// whose block is -1 for an unmeshed region.
int ResultsDocument::FindBlockAt(double x, double y, MeshLocation* where) const {
  const MeshLocation at = LocateInMesh(x, y);
  if (where) *where = at;
  if (at.block >= 0) return at.block;
  const ResultsMesh& m = *mesh_;
  int best = -1;
  double bestArea = 0;
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (BlockMeshed(b) || m.blocks[b].start < 0) continue;
    const int parent = m.blocks[b].container;
    if (parent == outerBlock_ || parent < 0) continue;
    std::vector<std::pair<double, double>> poly;
    for (std::int32_t r : m.Loop(b)) {
      const std::size_t e = static_cast<std::size_t>(r >> 1);
      const std::size_t v = static_cast<std::size_t>(m.Origin(r));
      const MeshEdge& edge = m.edges[e];
      poly.emplace_back(VertexX(v), VertexY(v));
      if (!edge.IsStraight()) {
        // Sample the arc between its ends.
        const std::size_t w = static_cast<std::size_t>(m.FarVertex(r));
        const double cx = edge.cx * inverseUnitFactor_, cy = edge.cy * inverseUnitFactor_;
        double a0 = std::atan2(VertexY(v) - cy, VertexX(v) - cx), a1 = std::atan2(VertexY(w) - cy, VertexX(w) - cx);
        const double rad = std::fabs(edge.radius) * inverseUnitFactor_;
        // Angles from atan2 jump at half a turn, so the end angle is moved by full turns until it
        // lies in the walking direction: counter-clockwise for side 0, clockwise for side 1.
        // Example for side 0: from 170 to -170 degrees becomes 170 to 190, a sweep of 20 degrees.
        if (r & 1) { while (a1 > a0) a1 -= 2 * std::numbers::pi; }
        else { while (a1 < a0) a1 += 2 * std::numbers::pi; }
        // Adds the 31 points between the ends. The start is already in the outline, and the end
        // comes as the origin of the next side.
        for (int k = 1; k < 32; ++k) {
          const double a = a0 + (a1 - a0) * k / 32;
          poly.emplace_back(cx + rad * std::cos(a), cy + rad * std::sin(a));
        }
      }
    }
    if (ClassifyInPolygon(poly, x, y, pickTolerance_) < 0) continue;
    const double area = RegionArea(b);
    if (best < 0 || area < bestArea) best = static_cast<int>(b), bestArea = area;
  }
  return best >= 0 ? mergedInto_[static_cast<std::size_t>(best)] : -1;
}

// Tells what a boundary entry of a block's table lies on: code 2 with the vertex, or code 1 with
// the edge. Example: with 2 and 1 inner nodes on the first two sides, entry 0 is a vertex, 1 and 2
// lie on the first edge, 3 is the next vertex and 4 lies on the second edge. For inner nodes the
// result stays at its defaults.
BoundaryNode ResultsDocument::LocateBoundaryNode(std::size_t entry, std::size_t block) const {
  BoundaryNode out;
  const BlockTable& t = tables_[block];
  if (entry >= static_cast<std::size_t>(t.ringCount)) return out;
  // The ring entries follow the boundary loop: each side's origin vertex, then its edge's
  // inner nodes.
  std::size_t k = 0;
  for (std::int32_t r : mesh_->Loop(block)) {
    if (k == entry) {
      out.code = 2, out.vertex = mesh_->Origin(r);
      return out;
    }
    const std::size_t n = static_cast<std::size_t>(mesh_->edges[static_cast<std::size_t>(r >> 1)].InnerNodes());
    if (entry <= k + n) {
      out.code = 1, out.edge = r >> 1;
      return out;
    }
    k += n + 1;
  }
  return out;
}

// Area enclosed by a block's boundary loop, in squared document units: the polygon through the
// vertices plus, for each arc, the piece between arc and chord. It needs no mesh, so it also
// serves regions that have none.
double ResultsDocument::RegionArea(std::size_t block) const {
  const ResultsMesh& m = *mesh_;
  double sum = 0;
  for (std::int32_t r : m.Loop(block)) {
    const std::size_t s = static_cast<std::size_t>(m.Origin(r)), e = static_cast<std::size_t>(m.FarVertex(r));
    const double Sx = VertexX(s), Sy = VertexY(s), Ex = VertexX(e), Ey = VertexY(e);
    sum += Ey * Sx - Ex * Sy;
    const MeshEdge& edge = m.edges[static_cast<std::size_t>(r >> 1)];
    if (!edge.IsStraight()) {
      const double cx = edge.cx * inverseUnitFactor_, cy = edge.cy * inverseUnitFactor_, rad = edge.radius * inverseUnitFactor_;
      const double sx = Sx - cx, sy = Sy - cy, ex = Ex - cx, ey = Ey - cy;
      double theta = std::atan2(sx * ey - sy * ex, sx * ex + sy * ey);
      if (theta < 0) theta += 2 * std::numbers::pi;
      // Side 1 runs along the arc clockwise, so its sweep is negative: a counter-clockwise angle
      // of three quarters of a turn becomes minus one quarter. The piece then counts with the sign
      // that belongs to the direction of the walk.
      if (r & 1) theta -= 2 * std::numbers::pi;
      // Twice the sector minus twice the triangle to the centre. Example: a quarter circle of
      // radius 2 gives 4 * 1.5708 - 4 = 2.283, half of which, 1.142, is the area between arc and
      // chord.
      sum += rad * rad * theta - (ey * sx - ex * sy);
    }
  }
  return std::fabs(sum) / 2;
}

// Area of the block's triangles in the square of the current length unit, summed afresh from the
// coordinates. meshArea_, in contrast, is in square metres once ComputeAreas has run.
double ResultsDocument::MeshArea(std::size_t block) const {
  EnsureTriangles(block);
  const BlockTable& t = tables_[block];
  double sum = 0;
  for (const auto& tri : t.triangles) {
    const auto P = [&](int k) { return static_cast<std::size_t>(t.node[static_cast<std::size_t>(tri[static_cast<std::size_t>(k)])]); };
    sum += (static_cast<double>(nodeX_[P(1)]) - nodeX_[P(0)]) * (static_cast<double>(nodeY_[P(2)]) - nodeY_[P(0)]) -
           (static_cast<double>(nodeX_[P(2)]) - nodeX_[P(0)]) * (static_cast<double>(nodeY_[P(1)]) - nodeY_[P(0)]);
  }
  return sum / 2;
}

// Model edge geometry: with V0 the target vertex of side 0 and V1 that of side 1, side 0 runs
// from V1 to V0; an arc is the counter-clockwise sweep about its centre from V1 to V0.

namespace {

// One model edge in document units: both ends and, for an arc, centre and radius. It is made by
// FrameOf for each question, so it follows a change of the length unit by itself.
struct EdgeFrame {
  double ax, ay, bx, by;  ///< V1, V0
  double cx = 0, cy = 0, r = 0;
  bool arc = false;
};

double Cross2(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

/// The counter-clockwise angle from a to b in [0, 2 pi).
double SweepAngle(double ax, double ay, double bx, double by) {
  // atan2 answers between minus and plus half a turn, so negative angles get a full turn added.
  // Example: from (1, 0) to (0, -1) it gives a quarter turn backwards, which becomes three
  // quarters forwards.
  double t = std::atan2(Cross2(ax, ay, bx, by), ax * bx + ay * by);
  if (t < 0) t += 2 * std::numbers::pi;
  return t;
}

EdgeFrame FrameOf(const ResultsDocument& doc, std::size_t e) {
  const MeshEdge& edge = doc.Mesh().edges[e];
  EdgeFrame f;
  const std::size_t v1 = static_cast<std::size_t>(edge.vertex[0]), v0 = static_cast<std::size_t>(edge.vertex[1]);
  f.ax = doc.VertexX(v1), f.ay = doc.VertexY(v1), f.bx = doc.VertexX(v0), f.by = doc.VertexY(v0);
  if (!edge.IsStraight()) {
    const double k = 1 / LengthUnitFactor(doc.LengthUnit());
    f.arc = true;
    f.cx = edge.cx * k, f.cy = edge.cy * k, f.r = std::fabs(edge.radius) * k;
  }
  return f;
}

// Whether the point, projected onto the edge's line or circle, falls between the ends, which
// themselves count as inside. The distance to the edge plays no part.
bool InSpan(const EdgeFrame& f, double x, double y) {
  if (!f.arc) {
    const double lx = f.bx - f.ax, ly = f.by - f.ay, t = (x - f.bx) * (f.ax - f.bx) + (y - f.by) * (f.ay - f.by);
    return t >= 0 && t <= lx * lx + ly * ly;
  }
  const double a1 = f.ax - f.cx, a2 = f.ay - f.cy, b1 = f.bx - f.cx, b2 = f.by - f.cy, p1 = x - f.cx, p2 = y - f.cy;
  // For a sweep below half a turn the point must lie past the first end and before the second; for
  // a longer one either condition is enough. Example: in the sweep from (1, 0) to (0, -1) the
  // direction (-1, 0) passes, while (1, -1) fails both tests and lies in the gap.
  if (Cross2(a1, a2, b1, b2) > 0) return Cross2(a1, a2, p1, p2) >= 0 && Cross2(b1, b2, p1, p2) <= 0;
  return Cross2(a1, a2, p1, p2) >= 0 || Cross2(b1, b2, p1, p2) <= 0;
}

}  // namespace

bool ResultsDocument::EdgeWithinSpan(std::size_t e, double x, double y) const { return InSpan(FrameOf(*this, e), x, y); }

// Distance from the point to the edge, with the nearest point on it written to the outputs that
// are not null. If the projection falls beside the edge, or the point is the centre of an arc,
// where no direction is distinguished, the nearer end is used.
double ResultsDocument::EdgeDistance(std::size_t e, double x, double y, double* nearX, double* nearY) const {
  const EdgeFrame f = FrameOf(*this, e);
  double px = 0, py = 0;
  bool done = false;
  if (!f.arc) {
    const double lx = f.ax - f.bx, ly = f.ay - f.by, l2 = lx * lx + ly * ly, t = (x - f.bx) * lx + (y - f.by) * ly;
    if (l2 > 0 && t >= 0 && t <= l2) px = f.bx + lx * t / l2, py = f.by + ly * t / l2, done = true;
  } else if (InSpan(f, x, y)) {
    const double d = std::hypot(x - f.cx, y - f.cy);
    if (d > 0) px = f.cx + (x - f.cx) * f.r / d, py = f.cy + (y - f.cy) * f.r / d, done = true;
  }
  if (!done) {
    // The nearer end vertex, V0 on a tie.
    const double d0 = std::hypot(x - f.bx, y - f.by), d1 = std::hypot(x - f.ax, y - f.ay);
    if (d0 <= d1) px = f.bx, py = f.by;
    else px = f.ax, py = f.ay;
  }
  if (nearX) *nearX = px;
  if (nearY) *nearY = py;
  return std::hypot(x - px, y - py);
}

std::array<float, 4> ResultsDocument::EdgeBounds(std::size_t e) const {
  const EdgeFrame f = FrameOf(*this, e);
  std::array<float, 4> r = {static_cast<float>(std::min(f.ax, f.bx)), static_cast<float>(std::min(f.ay, f.by)),
                            static_cast<float>(std::max(f.ax, f.bx)), static_cast<float>(std::max(f.ay, f.by))};
  if (f.arc) {
    // An arc can bulge beyond its ends only at the outermost points of its circle along the axes,
    // so these four are added to the rectangle where the arc passes them.
    const double pts[4][2] = {{f.cx + f.r, f.cy}, {f.cx - f.r, f.cy}, {f.cx, f.cy + f.r}, {f.cx, f.cy - f.r}};
    for (const auto& q : pts)
      if (InSpan(f, q[0], q[1])) {
        r[0] = std::min(r[0], static_cast<float>(q[0])), r[1] = std::min(r[1], static_cast<float>(q[1]));
        r[2] = std::max(r[2], static_cast<float>(q[0])), r[3] = std::max(r[3], static_cast<float>(q[1]));
      }
  }
  return r;
}

double ResultsDocument::EdgeLength(std::size_t e) const {
  const EdgeFrame f = FrameOf(*this, e);
  if (!f.arc) return std::hypot(f.bx - f.ax, f.by - f.ay);
  return f.r * SweepAngle(f.ax - f.cx, f.ay - f.cy, f.bx - f.cx, f.by - f.cy);
}

// Unit direction of travel along one side of the edge at the given point, meant for points on the
// edge. The curvature is 0 for a straight edge, positive for side 0 of an arc, which runs
// counter-clockwise, and negative for side 1. A straight edge asked at its target vertex gives the
// direction (0, 0).
std::pair<double, double> ResultsDocument::EdgeDirectionAt(std::size_t e, int side, double x, double y, double* curvature) const {
  const EdgeFrame f = FrameOf(*this, e);
  double dx, dy, k = 0;
  if (!f.arc) {
    // Towards the side's target vertex: V0 for side 0, V1 for side 1.
    dx = (side == 0 ? f.bx : f.ax) - x, dy = (side == 0 ? f.by : f.ay) - y;
  } else {
    const double ux = x - f.cx, uy = y - f.cy;
    dx = side == 0 ? -uy : uy, dy = side == 0 ? ux : -ux;
    k = side == 0 ? 1 / f.r : -1 / f.r;
  }
  const double l = std::hypot(dx, dy);
  if (l > 0) dx /= l, dy /= l;
  if (curvature) *curvature = k;
  return {dx, dy};
}

// Finds the edge nearest to the point, or -1. Distances are compared as squares throughout. An
// edge takes part only if the point projects onto it; otherwise its end vertices stand in for it,
// and a vertex nearer than every edge leads to a choice among the edges around it.
int ResultsDocument::PickEdgeAt(double x, double y, double tolerance) const {
  const ResultsMesh& m = *mesh_;
  double best = DBL_MAX;
  int candidate = -1;
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    const MeshEdge& edge = m.edges[e];
    if (edge.fileFlags & 4) continue;
    const EdgeFrame f = FrameOf(*this, e);
    double d = DBL_MAX;
    if (f.arc) {
      if (InSpan(f, x, y)) d = std::pow(std::hypot(x - f.cx, y - f.cy) - f.r, 2);
    } else {
      const double lx = f.ax - f.bx, ly = f.ay - f.by, l2 = lx * lx + ly * ly, t = lx * (x - f.bx) + ly * (y - f.by);
      // The squared cross product over the squared length is the squared distance from the line.
      // Example: an edge along (4, 0) and the offset (1, 3) give 12 * 12 / 16 = 9, a distance of
      // 3.
      if (l2 > 0 && t >= 0 && t <= l2) d = std::pow(Cross2(lx, ly, x - f.bx, y - f.by), 2) / l2;
    }
    if (d < best) best = d, candidate = static_cast<int>(e);
  }
  // The nearest vertex whose ring starts at a side of a shown edge.
  double bestVertex = DBL_MAX;
  int vertex = -1;
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    const std::int32_t first = m.vertices[v].firstEnd;
    if (first < 0 || (m.edges[static_cast<std::size_t>(first >> 1)].fileFlags & 4)) continue;
    const double d = std::pow(VertexX(v) - x, 2) + std::pow(VertexY(v) - y, 2);
    if (d < bestVertex) bestVertex = d, vertex = static_cast<int>(v);
  }
  if (vertex >= 0 && bestVertex < best) {
    // Nearer a vertex than every edge: walk its ring from the first side while the sides turn
    // on (clockwise, or straight on with a larger curvature); the point picks the previous
    // side's edge when it lies on the inner side of the two directions at the stop.
    const std::size_t v = static_cast<std::size_t>(vertex);
    const double vx = VertexX(v), vy = VertexY(v);
    const std::vector<std::int32_t> ring = m.Ring(v);
    const auto direction = [&](std::int32_t r, double& k) { return EdgeDirectionAt(static_cast<std::size_t>(r >> 1), r & 1, vx, vy, &k); };
    // The curvatures are compared by the bit pattern of their floats, read as unsigned. Positive
    // values keep their order, but a negative one ranks above all positive ones because of its
    // sign bit: -0.5 counts as more than 0.5. Replacing this by a plain comparison would change
    // which edge is picked at tangent arcs.
    const auto bits = [](double c) {
      const float f = static_cast<float>(c);
      std::uint32_t u;
      std::memcpy(&u, &f, 4);
      return u;
    };
    double k = 0;
    auto [tx, ty] = direction(ring[0], k);
    std::int32_t previous = ring[0], stop = ring[0];
    double ux = tx, uy = ty;
    // Runs one step past the last side, back to the first, so that the direction at the stop is
    // set even if the sides keep turning all the way round. The hidden sides in between are passed
    // over.
    for (std::size_t i = 1; i <= ring.size(); ++i) {
      const std::int32_t r = ring[i % ring.size()];
      if (i < ring.size() && (m.edges[static_cast<std::size_t>(r >> 1)].fileFlags & 4)) continue;
      double q = 0;
      std::tie(ux, uy) = direction(r, q);
      stop = r;
      if (i == ring.size()) break;
      const double c = Cross2(ux, uy, tx, ty);
      if (c < 0 || (c == 0 && bits(k) <= bits(q))) break;
      previous = r, tx = ux, ty = uy, k = q;
    }
    const double dx = x - vx, dy = y - vy;
    // The point is nearer the vertex than any edge it projects onto, so one of the vertex's
    // own edges is picked: the previous side's, else the one the walk stopped at.
    candidate = (Cross2(dx, dy, ux, uy) + Cross2(dx, dy, tx, ty) > 0 ? previous : stop) >> 1;
    // Picked by the vertex: the distance that counts is the vertex's.
    best = bestVertex;
  }
  // A tolerance of 0 or less means no limit. The distance is a square, so the tolerance is squared
  // as well.
  if (tolerance > 0 && best > tolerance * tolerance) return -1;
  return candidate;
}

int ResultsDocument::NearestVertexAt(double x, double y, double tolerance) const {
  const ResultsMesh& m = *mesh_;
  double best = DBL_MAX;
  int found = -1;
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (m.vertices[v].fileFlags & 8) continue;
    const double dx = VertexX(v) - x, dy = VertexY(v) - y;
    // Drops far vertices before the multiplication. The square it tests is larger than the circle:
    // with tolerance 1 the offset (0.9, 0.9) passes here, but its squared distance of 1.62 fails
    // the test at the end.
    if (tolerance > 0 && (std::fabs(dx) > tolerance || std::fabs(dy) > tolerance)) continue;
    const double d = dx * dx + dy * dy;
    if (d < best) best = d, found = static_cast<int>(v);
  }
  if (tolerance > 0 && best > tolerance * tolerance) return -1;
  return found;
}

// Widens the ranges passed in by those of each meshed block whose rectangle touches rect, so the
// caller sets the starting values, and several calls can add up. A block counts with its full
// range even if just a corner of it is inside. rect is ordered like the block bounds: low x, low
// y, high x, high y.
void ResultsDocument::GetValueRangeInRect(const float rect[4], LocalValues& minimum, LocalValues& maximum) const {
  EnsureRanges();
  for (std::size_t b = 0; b < tables_.size(); ++b) {
    const BlockTable& t = tables_[b];
    if (!t.meshed) continue;
    if (!(t.bounds[2] >= rect[0] && t.bounds[0] <= rect[2] && t.bounds[3] >= rect[1] && t.bounds[1] <= rect[3])) continue;
    for (int i = 0; i < kLocalQuantityCount; ++i) {
      if (IsQuantityUndefined(i, static_cast<int>(b))) continue;
      minimum[static_cast<std::size_t>(i)] = std::min(minimum[static_cast<std::size_t>(i)], t.minimum[static_cast<std::size_t>(i)]);
      maximum[static_cast<std::size_t>(i)] = std::max(maximum[static_cast<std::size_t>(i)], t.maximum[static_cast<std::size_t>(i)]);
    }
  }
}

// Time trends.

std::vector<TimeSlice> ResultsDocument::LoadTimeTrend(double x, double y) const {
  // Reads the values at one point for all stored times. Instead of loading whole layers it fetches
  // the values of the three corners straight from their places in each record. The result has at
  // least one slice; for a point outside the mesh the slices carry their times but no values.
  std::vector<TimeSlice> slices;
  if (!reader_) return slices;
  std::int64_t first = 0, size = 0;
  const int n = reader_->GetLayerCount(&first, &size);
  const std::vector<float> times = reader_->GetLayerTimes();
  slices.resize(static_cast<std::size_t>(std::max(n, 1)));
  for (std::size_t i = 0; i < slices.size() && i < times.size(); ++i) slices[i].time = times[i];
  const MeshLocation at = LocateInMesh(x, y);
  if (at.block < 0) return slices;
  const std::size_t b = static_cast<std::size_t>(at.block);
  EnsureTriangles(b);
  const BlockTable& t = tables_[b];
  const std::array<std::int32_t, 3>& tri = t.triangles[static_cast<std::size_t>(at.triangle)];
  // Own file and own buffers: the document's values are never used as scratch space.
  File file(reader_->Path(), File::modeRead | File::shareDenyWrite);
  const GeneralRecordOffsets& o = RecordOffsets();
  for (std::size_t i = 0; i < slices.size(); ++i) {
    // Records of a layered file follow each other at equal distances. Example: first = 100, size =
    // 1000 and a circuit section of 40 bytes put the node data of slice 2 at 100 + 2000 + 40 =
    // 2140, and an offset of 12 is read at 2152.
    const std::int64_t start = (reader_->Layered() ? first + static_cast<std::int64_t>(i) * size : reader_->RecordStart(-1)) +
                               static_cast<std::int64_t>(circuitBytes_);
    auto readAt = [&](std::uint32_t offset, void* out, std::size_t bytes) {
      file.Seek(start + static_cast<std::int64_t>(offset), File::begin);
      file.ReadExact(out, bytes);
    };
    PointRecord c[3];
    for (int k = 0; k < 3; ++k) {
      const std::size_t local = static_cast<std::size_t>(tri[static_cast<std::size_t>(k)]);
      const std::size_t node = static_cast<std::size_t>(t.node[local]), slot = static_cast<std::size_t>(t.slot[local]);
      c[k].x = nodeX_[node], c[k].y = nodeY_[node];
      // The file holds these as floats, 4 bytes for a scalar and 8 for a vector, read straight
      // into the record. An offset of kNone means the value is not stored for that node or slot,
      // and the record keeps its initial value.
      readAt(o.U[node], &c[k].U, 4);
      readAt(o.V[slot], c[k].V, 8);
      if (o.X[node] != GeneralRecordOffsets::kNone) readAt(o.X[node], &c[k].X, 4);
      if (o.W[slot] != GeneralRecordOffsets::kNone) readAt(o.W[slot], c[k].W, 8);
      // Temperatures are no part of this file's records. They come from the table of the loaded
      // layer, so they are the same in every slice.
      if (node < temperature_.size()) c[k].T = temperature_[node];
      if (local < t.tail.size()) c[k].tail = t.tail[local];
    }
    if (o.Q[b] != GeneralRecordOffsets::kNone) readAt(o.Q[b], &slices[i].Q, 4);
    PointRecord& p = slices[i].point;
    p.x = static_cast<float>(x), p.y = static_cast<float>(y);
    const double* w = at.weight;
    p.U = static_cast<float>(w[0] * c[0].U + w[1] * c[1].U + w[2] * c[2].U);
    p.X = static_cast<float>(w[0] * c[0].X + w[1] * c[1].X + w[2] * c[2].X);
    p.T = static_cast<float>(w[0] * c[0].T + w[1] * c[1].T + w[2] * c[2].T);
    p.tail = w[0] * c[0].tail + w[1] * c[1].tail + w[2] * c[2].tail;
    for (int j = 0; j < 2; ++j) {
      p.V[j] = static_cast<float>(w[0] * c[0].V[j] + w[1] * c[1].V[j] + w[2] * c[2].V[j]);
      p.W[j] = static_cast<float>(w[0] * c[0].W[j] + w[1] * c[1].W[j] + w[2] * c[2].W[j]);
    }
  }
  return slices;
}

// Circuit.

std::pair<double, double> ResultsDocument::GetCircuitValue(int element, int valueKind) const {
  if (!circuit_ || element < 0 || static_cast<std::size_t>(element) >= circuit_->Count()) return {0, 0};
  return {CircuitValueOfKind(circuit_->Result(static_cast<std::size_t>(element)), valueKind), 0};
}

const std::vector<CircuitResults::TableEntry>* ResultsDocument::CircuitTimeTable() {
  if (!circuit_ || !reader_) return nullptr;
  if (!reader_->IsOpen()) reader_->Open();
  kv::base::File& file = *reader_->GetFile();
  // The position is taken before the first seek. The reader's file is shared with the loading of
  // layers, so the table has to leave it as it found it.
  const std::int64_t where = static_cast<std::int64_t>(file.GetPosition());
  const int layers = static_cast<int>(reader_->Layers().size());
  const auto read = [&](int l) {
    reader_->SeekLayer(l);
    CircuitSection section;
    ReadCircuitSection(file, props_.kind, section, static_cast<std::uint64_t>(reader_->RecordEnd(l)));
    return std::pair<double, CircuitSection>{reader_->Layers()[static_cast<std::size_t>(l)].time, std::move(section)};
  };
  // The file goes back where it was, also when a read fails.
  struct Restore {
    // Restores the position when the scope ends, by return or by exception. A destructor that
    // throws while another exception is under way would end the program, so a failing seek is
    // swallowed here.
    kv::base::File& f;
    std::int64_t at;
    ~Restore() {
      try {
        f.Seek(at, kv::base::File::begin);
      } catch (...) {
      }
    }
  } restore{file, where};
  return &circuit_->GetTimeTable(read, layers, reader_->Current(), reader_->Path());
}

double CircuitValueOfKind(const CircuitElementResult& r, int valueKind) {
  switch (valueKind) {
    case 1: return r.i;
    case 2: return r.u0 - r.u1;  // the automation's sign (the negated voltage), kept as callers know it
    case 3: return r.u0;
    case 4: return r.u1;
    default: return 0;
  }
}

// Commands.

void ResultsDocument::SetDisplayOption(kv::doc::CommandId id) {
  const int option = id == ResultsCommands::kDisplayPolar ? 1 : 0;
  // Choosing the option already in force must not mark the problem as modified or make the views
  // redraw.
  if (option == displayOption_) return;
  displayOption_ = option;
  if (problem_) {
    if (option) problem_->flags |= ProblemFlags::kPolar;
    else problem_->flags &= ~ProblemFlags::kPolar;
    problem_->SetModifiedFlag(true);
  }
  descriptor_.flags = option ? (descriptor_.flags | ProblemFlags::kPolar) : (descriptor_.flags & ~ProblemFlags::kPolar);
  // The ranges hold components in the display frame and are out of date now. The gradient tensors
  // are stored along x and y and turned only on output, so they are kept.
  InvalidateDerived(false);
  Send(ResultsHints::kDisplayOption);
}

// Changes the length unit by rescaling the stored coordinates in place; the field values stay as
// they were read. Numbers outside 0 to 7 and the unit in use are ignored. The caches filled first
// need the old unit and the old coordinates together, so nothing may be scaled before them.
void ResultsDocument::SetLengthUnit(kv::doc::CommandId id) {
  const int u = static_cast<int>(id - ResultsCommands::kLengthUnitFirst);
  if (u < 0 || u > 7 || u == lengthUnit_) return;
  EnsureRanges();  // the current layer's derived data stays as computed in the old unit
  EnsureAreas();   // so do the triangles and areas of the open's coordinates
  double ratio[1] = {LengthUnitFactor(lengthUnit_) / LengthUnitFactor(u)};
  inverseUnitFactor_ = 1 / LengthUnitFactor(u);
  for (std::size_t n = 0; n < nodeCount_; ++n) {
    nodeX_[n] = static_cast<float>(nodeX_[n] * ratio[0]);
    nodeY_[n] = static_cast<float>(nodeY_[n] * ratio[0]);
  }
  for (float& v : bounds_) v = static_cast<float>(v * ratio[0]);
  for (BlockTable& t : tables_)
    if (t.meshed)
      for (float& v : t.bounds) v = static_cast<float>(v * ratio[0]);
  pickTolerance_ *= ratio[0];
  lengthUnit_ = u;
  descriptor_.lengthUnit = u;
  // The point grid holds copies of coordinates and sizes in the old unit, so it is built anew once
  // all coordinates and bounds are converted. The views get the ratio with the hint, so they can
  // scale lengths of their own.
  BuildGrid();
  if (problem_) {
    problem_->lengthUnit = u;
    problem_->SetModifiedFlag(true);
  }
  Send(ResultsHints::kLengthUnit, kv::doc::HintObject::Of(ratio));
}

void ResultsDocument::OnTemperatureUnitChanging(int unit) {
  if (GetTemperatureUnit() == unit) return;
  // Temperatures are converted for display while the local values are computed, so the ranges of a
  // heat problem change with the unit even though the stored layer does not.
  InvalidateDerived(false);
  Send(ResultsHints::kTemperatureUnit, kv::doc::HintObject::Of(&unit));
}

void ResultsDocument::TemperatureUnitChanged(int previousUnit) {
  int unit = GetTemperatureUnit();
  if (unit == previousUnit) return;
  InvalidateDerived(false);
  Send(ResultsHints::kTemperatureUnit, kv::doc::HintObject::Of(&unit));
}

void ResultsDocument::OnUpdateDisplayOption(kv::doc::CmdUI* ui) {
  // The command numbers follow the option: Cartesian plus 0 or plus 1. The polar command therefore
  // has to come directly after the Cartesian one.
  ui->SetRadio(ui->Id() == ResultsCommands::kDisplayCartesian + static_cast<kv::doc::CommandId>(displayOption_));
}

void ResultsDocument::OnUpdateLengthUnit(kv::doc::CmdUI* ui) {
  // The unit commands are numbered in the order of the table in LengthUnitFactor, so command and
  // unit index differ by a constant. A new unit has to be added in the same place in both.
  ui->SetRadio(ui->Id() == ResultsCommands::kLengthUnitFirst + static_cast<kv::doc::CommandId>(lengthUnit_));
}

const kv::doc::CommandMap& ResultsDocument::GetCommandMap() const {
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<ResultsDocument>(Document::GetCommandMap())
          .OnRange(ResultsCommands::kDisplayCartesian, ResultsCommands::kDisplayPolar, &ResultsDocument::OnDisplayOption)
          .OnUpdateRange(ResultsCommands::kDisplayCartesian, ResultsCommands::kDisplayPolar, &ResultsDocument::OnUpdateDisplayOption)
          .OnRange(ResultsCommands::kLengthUnitFirst, ResultsCommands::kLengthUnitLast, &ResultsDocument::OnLengthUnit)
          .OnUpdateRange(ResultsCommands::kLengthUnitFirst, ResultsCommands::kLengthUnitLast, &ResultsDocument::OnUpdateLengthUnit)
          .OnUpdate(kv::doc::cmd::FileSave, &ResultsDocument::OnUpdateSave)
          .OnUpdate(kv::doc::cmd::FileSaveAs, &ResultsDocument::OnUpdateSaveAs)
          .OnUpdate(ResultsCommands::kAnalyse, &ResultsDocument::OnUpdateAlways)
          .OnUpdate(ResultsCommands::kTimePlot, &ResultsDocument::OnUpdateTimeLayers)
          .OnUpdate(ResultsCommands::kTimeTable, &ResultsDocument::OnUpdateTimeLayers);
  return map;
}

}  // namespace kv::post
