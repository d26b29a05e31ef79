#pragma once
// The results document of the general postprocessor (kinds 0-3, 5, 7, 9): a read-only view
// onto a problem and its final results file. It opens the model's geometry and mesh with the
// problem's label data, reads one time layer at a time through the results layout, keeps the
// value ranges of every local quantity, answers where a point lies (a uniform grid over the
// mesh triangles, so a query does not scan the mesh), evaluates the field and every local
// quantity at any point, reads time trends of a point straight from the file, holds the
// circuit results and tells its views about changes through update hints.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/items/data_item.h"
#include "data/kinds/item_codes.h"
#include "data/kinds/kinds.h"
#include "platform/doc/document.h"
#include "post/generaldoc/circuit_results.h"
#include "post/generaldoc/contour_geometry.h"
#include "post/generaldoc/quantities.h"
#include "post/generaldoc/results_reader.h"
#include "post/processing/general_labels.h"
#include "results/results_layout.h"
#include "results/results_mesh.h"
#include "results/results_offsets.h"
#include "results/results_records.h"
#include "problem/document/results_notice.h"
#include "problem/props/problem_props.h"

class CProblemDoc;

namespace kv::post {

/// Commands and hints of the results document.
namespace ResultsCommands {
inline constexpr kv::doc::CommandId kGridExport = 32712;
inline constexpr kv::doc::CommandId kDisplayCartesian = 40001;
inline constexpr kv::doc::CommandId kDisplayPolar = 40002;
inline constexpr kv::doc::CommandId kLengthUnitFirst = 40011;
inline constexpr kv::doc::CommandId kLengthUnitLast = 40018;
inline constexpr kv::doc::CommandId kAnalyse = 32702;
inline constexpr kv::doc::CommandId kTimePlot = 35610;
inline constexpr kv::doc::CommandId kTimeTable = 32854;
inline constexpr kv::doc::CommandId kCircuitWindow = 32905;
}  // namespace ResultsCommands

namespace ResultsHints {
inline constexpr long kDisplayOption = 3;
inline constexpr long kLengthUnit = 4;  ///< object: double[1] = old factor / new factor
inline constexpr long kTime = 5;
inline constexpr long kTemperatureUnit = 9;  ///< object: int, the new unit code
inline constexpr long kFirstPass = 0x100, kSecondPass = 0x200;
inline long Code(long hint) { return hint & 0x1FF; }
inline long Flags(long hint) { return hint & ~0x1FFL; }
}  // namespace ResultsHints

/// Metres per length unit 0-7 (1609 for the mile, as the problem files have it).
double LengthUnitFactor(int unit);

/// The field values at one point of the mesh, as a block sees them.
struct PointRecord {
  float x = 0, y = 0;  ///< document length unit
  float U = 0, T = 0, X = 0;
  float V[2] = {0, 0}, W[2] = {0, 0};
  float tensor[3] = {0, 0, 0};  ///< field-gradient tensor xx, yy, xy (electric family)
  double tail = 0;
};

/// 27 local values, indexed by local quantity number.
using LocalValues = std::array<float, kLocalQuantityCount>;

/// Block label flags of the results document.
namespace BlockDataFlags {
inline constexpr std::uint16_t kMaterial = 0x1, kSource = 0x2, kNonlinear = 0x8, kPolar = 0x10, kConductor = 0x80,
                               kSpreadByRadius = 0x100, kPerBlock = 0x200, kImportsTemperature = 0x400,
                               kVector = 0x800, kSecondCurve = 0x1000, kTemperatureDependent = 0x2000;
}

/// The label data of one block label in use.
struct ResultsBlockData {
  std::uint16_t flags = 0;
  GeneralBlockLabel material;      ///< coefficient pair (equation units), curves, vector, conductivity
  DataAreaSourceRO source{ItemCode::kAreaSource};
  std::string name;
};

/// A meshed block's element table: its nodes (boundary ring first, then inner nodes) with the
/// layout node and the vector slot that holds the values on this block's side, and its
/// triangles (counter-clockwise local node triples; listed on the block's first use, see
/// ResultsDocument::Table).
struct BlockTable {
  std::vector<std::int32_t> node, slot;
  std::vector<std::array<std::int32_t, 3>> triangles;
  std::vector<std::int32_t> triangleHalf;  ///< per triangle: the mesh half-link whose turn it is
  bool meshed = false;  ///< the block has at least one triangle of non-zero area
  float bounds[4] = {3.402823466e38f, 3.402823466e38f, -3.402823466e38f, -3.402823466e38f};  ///< left, top, right, bottom
  LocalValues minimum{}, maximum{};  ///< value ranges of the current layer, once asked for
  /// Per-node material coefficients of the current layer (imported permeabilities), one per
  /// node; empty when the block takes its coefficients from its label.
  std::vector<double> tail;
  /// Electric family: the field-gradient tensor xx, yy, xy at every node (per metre).
  std::vector<float> tensor;
  std::int32_t ringCount = 0;  ///< boundary ring nodes (the first entries)
};

/// Where a point lies in the mesh.
struct MeshLocation {
  int block = -1;
  int triangle = -1;
  double weight[3] = {0, 0, 0};  ///< barycentric weights of the triangle's corners
};

/// Where an element-table entry of a block lies on the block's boundary: code 1 an inner node
/// of boundary edge `edge`, 2 the boundary vertex `vertex`, 0 an inner node of the block.
struct BoundaryNode {
  int code = 0;
  int edge = -1, vertex = -1;
};

/// A contour: branches of parts in order; finished when the user has completed it.
struct ContourParts {
  std::vector<std::vector<PartGeometry>> branches;
  bool finished = false;
};

/// Value ranges along a contour: pairs 0-26 the local quantities, 27-30 the contour
/// quantities with the part's normal, 31 and 32 x and y, 33 zero, 34 the position along the
/// branch, 35 zero. An empty pair holds (largest float, its negative).
using ContourRanges = std::array<std::pair<float, float>, 36>;

/// The value of a circuit element result by kind (1 current, 2 u0 - u1, 3 u0, 4 u1, else 0).
double CircuitValueOfKind(const CircuitElementResult& r, int valueKind);

/// One sample of a time trend.
struct TimeSlice {
  double time = 0;
  PointRecord point;
  float Q = 0;
};

/// The open problem whose path (normalised) is the given one, or that is the same file; null
/// when none is open. The results documents of every postprocessor find their owner so.
CProblemDoc* FindOpenProblemOf(const std::filesystem::path& path);

/// Opens a results document of the open problem at `path` by `open`: false when no such problem
/// is open or `open` throws (its message reported, the document left as it was); on success the
/// document takes the path and is unmodified.
bool OpenBesideOpenProblem(kv::doc::Document& doc, const std::filesystem::path& path,
                           const std::function<void(CProblemDoc&)>& open);

class ResultsDocument : public kv::doc::Document, public INondocResult {
public:
  ResultsDocument();
  ~ResultsDocument() override;

  /// Opens the results of the open problem whose path equals the given one (normalised paths,
  /// exact comparison, or the same file); without such a problem, the one set before.
  bool OnOpenDocument(const std::filesystem::path& path) override;
  /// Sets the problem an open without a matching problem falls back on.
  void SetProblem(CProblemDoc* problem) { problem_ = problem; }
  /// Opens the problem's results; raises what the reading raises (used by OnOpenDocument,
  /// which reports a failure and answers false).
  void Open(CProblemDoc& problem);
  bool IsModified() const override { return false; }
  void DeleteContents() override;
  /// Closing (its last window closed) tells the problem, which no longer holds it.
  void OnCloseDocument() override;

  CProblemDoc* Problem() const { return problem_; }
  const ProblemDescriptor& Descriptor() const { return descriptor_; }
  int Kind() const { return descriptor_.kind; }
  int Family() const { return family_; }
  int LengthUnit() const { return lengthUnit_; }
  bool DisplayPolar() const { return displayOption_ != 0; }
  double PickTolerance() const { return pickTolerance_; }
  bool ImportsTemperature() const { return importsTemperature_; }

  // Time layers.
  ResultsReader* Reader() const { return reader_.get(); }
  bool HasTimeLayers() const;
  double GetTime() const { return time_; }
  void SetTime(double t);
  double CurrentLayerTime() const { return reader_ ? reader_->CurrentTime() : 0.0; }
  std::vector<float> GetLayerTimes() const;
  /// Time input: a layer equal to t to 5 digits is read (unless it is current); the time
  /// becomes t and hint 5 goes to the views.
  void OnTimeInput(float t);
  /// Selects and reads the layer nearest to t (the automation's call).
  void SelectNearestLayer(double t);
  /// Reads layer i and makes it current; a failed read raises and leaves the document on its
  /// previous layer, whole.
  void LoadLayer(int index);

  // Geometry (document length unit).
  const ResultsMesh& Mesh() const { return *mesh_; }
  const ResultsLayout& Layout() const { return *layout_; }
  /// The block's table with its triangles and the current layer's gradient tensor (its
  /// minimum/maximum are filled once the ranges were asked for: RangeMin, RangeMax,
  /// GetValueRangeInRect). A block's triangles are listed when its table is first asked for,
  /// by whichever thread asks first.
  const BlockTable& Table(std::size_t block) const {
    EnsureGradients();
    EnsureTriangles(block);
    return tables_[block];
  }
  bool BlockMeshed(std::size_t block) const { return tables_[block].meshed; }
  float NodeX(std::size_t node) const { return nodeX_[node]; }
  float NodeY(std::size_t node) const { return nodeY_[node]; }
  const ResultsBlockData* BlockData(std::size_t block) const;
  float VertexX(std::size_t v) const { return static_cast<float>(mesh_->vertices[v].x * inverseUnitFactor_); }
  float VertexY(std::size_t v) const { return static_cast<float>(mesh_->vertices[v].y * inverseUnitFactor_); }
  int OuterBlock() const { return outerBlock_; }
  /// Blocks whose region was merged into another one (edges between unmeshed blocks removed).
  int MergedInto(std::size_t block) const { return mergedInto_[block]; }

  // Spatial queries.
  /// The meshed block holding the point (the earliest in file order on a shared edge), else the
  /// smallest unmeshed region (not at top level) holding it, else -1. where receives the mesh
  /// triangle of a meshed block (block -1 otherwise).
  int FindBlockAt(double x, double y, MeshLocation* where = nullptr) const;
  /// The mesh triangle holding the point (within a small tolerance), or block -1.
  MeshLocation LocateInMesh(double x, double y) const;
  /// The triangle of one block holding the point (block -1 when it holds it nowhere).
  MeshLocation LocateInBlock(int block, double x, double y) const;
  /// Every meshed block with a triangle holding the point, in file order.
  std::vector<int> MeshBlocksAt(double x, double y) const;
  int PickEdgeAt(double x, double y, double tolerance) const;
  // Model edge geometry (document units).
  std::array<float, 4> EdgeBounds(std::size_t edge) const;
  /// Distance to the edge; nearX/nearY receive the nearest point (the nearer end vertex when
  /// the point projects outside the edge's span).
  double EdgeDistance(std::size_t edge, double x, double y, double* nearX = nullptr, double* nearY = nullptr) const;
  bool EdgeWithinSpan(std::size_t edge, double x, double y) const;
  double EdgeLength(std::size_t edge) const;
  /// The unit direction in which side 0 or 1 of the edge runs at a point and its curvature
  /// (0 straight, +-1/r on an arc).
  std::pair<double, double> EdgeDirectionAt(std::size_t edge, int side, double x, double y, double* curvature = nullptr) const;
  int NearestVertexAt(double x, double y, double tolerance) const;
  /// Lowers and raises the caller's arrays with the ranges of the meshed blocks meeting the
  /// rectangle (left, top, right, bottom).
  void GetValueRangeInRect(const float rect[4], LocalValues& minimum, LocalValues& maximum) const;
  /// Ranges along a finished contour, walked with side mode 3; an unfinished contour leaves
  /// the pairs untouched.
  void GetContourValueRanges(const ContourParts& contour, ContourRanges& pairs) const;
  BoundaryNode LocateBoundaryNode(std::size_t entry, std::size_t block) const;
  double RegionArea(std::size_t block) const;
  double MeshArea(std::size_t block) const;

  // Evaluation.
  /// The point record at a location (interpolated in its triangle).
  PointRecord RecordAt(const MeshLocation& at, double x, double y) const;
  /// The point record at weights of a block's triangle given by its local corners.
  PointRecord RecordInTriangle(std::size_t block, const std::array<std::int32_t, 3>& corners, const double weight[3],
                               double x, double y) const;
  /// The document's rectangle (left, top, right, bottom).
  const float* Bounds() const { return bounds_; }
  /// The point record of local node k of a block's element table.
  PointRecord NodeRecord(std::size_t block, std::size_t k) const;
  /// Every local value at a point record of the block.
  LocalValues ComputePointValues(std::size_t block, const PointRecord& p) const;
  /// One local quantity (0-30; 27-30 along the direction ex, ey).
  double LocalValue(std::size_t block, int number, const PointRecord& p, double ex = 1, double ey = 0) const;
  /// The material coefficients (kx, ky) of the block at a point record, for its field vector.
  std::array<float, 2> MaterialCoefficients(std::size_t block, const PointRecord& p) const {
    std::array<float, 2> c{0, 0};
    Coefficients(block, p, p.V, c.data());
    return c;
  }
  /// The electric conductivity of the block at a point record.
  double ConductivityAtPoint(std::size_t block, const PointRecord& p) const { return ConductivityAt(block, p); }
  /// The local quantity at a point; nullopt outside every meshed block.
  std::optional<double> ValueAt(int number, double x, double y) const;
  bool IsQuantityUndefined(int number, int block) const;
  /// Bit i set when local quantity i is defined for the problem.
  std::uint32_t DefinedQuantityMask() const;
  const LocalValues& RangeMin() const {
    EnsureRanges();
    return rangeMin_;
  }
  const LocalValues& RangeMax() const {
    EnsureRanges();
    return rangeMax_;
  }
  /// Local quantity number of vector field k (0 -> 1, 1 -> 4, 2 -> 17, 3 -> 20 for kind 9).
  int VectorQuantityIndex(int k) const;

  // Quantities and their texts.
  const QuantityList& LocalQuantities() const { return *localQuantities_; }
  const QuantityList& IntegralQuantities() const { return *integralQuantities_; }
  QuantityLabelTexts LabelTexts() const;
  std::string GetQuantityName(int number) const { return LabelTexts().Name(number); }
  std::string GetQuantitySymbol(int number) const { return LabelTexts().Symbol(number); }
  std::string GetQuantityUnit(int number) const { return LabelTexts().Unit(number); }
  TimeCurveFamilies TimeFamilies() const { return TimeCurveFamilies::Build(Kind(), HasTimeLayers()); }

  // Time trends: the point's values in every layer, read straight from the file. A block
  // that is missing or not meshed gives slices with times only; a short read raises with the
  // file's path and leaves the document untouched.
  std::vector<TimeSlice> LoadTimeTrend(double x, double y) const;

  // Circuit results (problems with a circuit).
  CircuitResults* Circuit() const { return circuit_.get(); }
  /// The value of circuit element i by kind (1 current, 2 u0 - u1, 3 u0, 4 u1): real, imaginary.
  std::pair<double, double> GetCircuitValue(int element, int valueKind) const;

  /// The table of every layer's circuit values, read on the first call (null without a
  /// circuit); the results keep the current layer's values.
  const std::vector<CircuitResults::TableEntry>* CircuitTimeTable();

  /// The element's circuit list for problems with a circuit, given by whoever knows the
  /// circuit, set before opening; without it the problem's circuit file is read.
  void SetCircuitElements(std::vector<CircuitElement> elements) { pendingCircuit_ = std::move(elements); }

  // Commands.
  void SetDisplayOption(kv::doc::CommandId id);
  void SetLengthUnit(kv::doc::CommandId id);
  void OnTemperatureUnitChanging(int unit);
  /// The display unit of temperatures is no longer `previousUnit`: derived values are dropped
  /// and the views told (hint 9, the new unit as its object).
  void TemperatureUnitChanged(int previousUnit) override;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  struct Grid;
  /// Visits the triangles of the grid cell at the point that hold it: fn(block, triangle, weights).
  template <class Fn>
  void ForTrianglesAt(double x, double y, Fn&& fn, bool firstBlockOnly = false) const;
  void LoadGeometry();
  void BuildLabelData();
  void CheckLinkedHeatLabels();
  void BuildTables();
  void BuildGrid();
  void BuildBlockGrid(std::size_t block) const;
  /// The block's triangles, listed once (thread-safe); its mesh area comes with them.
  void EnsureTriangles(std::size_t block) const {
    std::call_once(trianglesOnce_[block], [this, block] { ListTriangles(block); });
  }
  void ListTriangles(std::size_t block) const;
  /// The meshed areas and the integrals of 1/r of blocks and conductors (every block's
  /// triangles), computed once when a source density first needs them.
  void EnsureAreas() const {
    if (!areasReady_.load(std::memory_order_acquire)) ComputeAreas();
  }
  void ComputeAreas() const;
  void ReadRecord(int index, GeneralFinalLayer& out, std::vector<float>& temperatures);
  /// Makes the layer read into the spare one (ReadRecord) current.
  void AdoptLayer(int index);
  // Data derived from the layer (the electric field-gradient tensor, then the value ranges) is
  // computed when first asked for, once per layer, by whichever thread asks first.
  void InvalidateDerived(bool gradients);
  void EnsureGradients() const {
    if (!gradientsReady_.load(std::memory_order_acquire)) ComputeDerived(false);
  }
  void EnsureRanges() const {
    if (!rangesReady_.load(std::memory_order_acquire)) ComputeDerived(true);
  }
  void ComputeDerived(bool ranges) const;
  /// Where each value lies in a record, built when a time trend first needs it.
  const GeneralRecordOffsets& RecordOffsets() const;
  PointRecord RawNodeRecord(std::size_t block, std::size_t k) const;
  void ComputeRanges();
  void ComputeFieldGradients();
  void ApplyTailValues();
  void Send(long hint, kv::doc::HintObject object = {});
  double Coefficients(std::size_t block, const PointRecord& p, const float v[2], float c[2]) const;
  double TemperatureAt(std::size_t block, const PointRecord& p) const;
  double ConductivityAt(std::size_t block, const PointRecord& p) const;
  double SourceCurrentDensity(std::size_t block, const PointRecord& p) const;
  double EddyCurrentDensity(std::size_t block, const PointRecord& p) const;
  /// known: the coefficients at v when the caller has them.
  double EnergyDensity(std::size_t block, const PointRecord& p, const float v[2], const float* known = nullptr) const;
  void OnDisplayOption(kv::doc::CommandId id) { SetDisplayOption(id); }
  void OnUpdateDisplayOption(kv::doc::CmdUI* ui);
  void OnLengthUnit(kv::doc::CommandId id) { SetLengthUnit(id); }
  void OnUpdateLengthUnit(kv::doc::CmdUI* ui);
  void OnUpdateSave(kv::doc::CmdUI* ui) { ui->Enable(false); }
  void OnUpdateSaveAs(kv::doc::CmdUI* ui) { ui->Enable(false); }
  void OnUpdateTimeLayers(kv::doc::CmdUI* ui) { ui->Enable(HasTimeLayers()); }
  void OnUpdateAlways(kv::doc::CmdUI* ui) { ui->Enable(true); }
  void OnNothing() {}

  CProblemDoc* problem_ = nullptr;
  ProblemProps props_;
  ProblemDescriptor descriptor_;
  int family_ = 0;
  int lengthUnit_ = 0;
  int displayOption_ = 0;
  double inverseUnitFactor_ = 1;
  double pickTolerance_ = 0;
  bool axisymmetricMagnetic_ = false;
  bool importsTemperature_ = false;
  bool hasLinkType5_ = false;
  bool hasTemperature_ = false;
  double time_ = 0;

  std::unique_ptr<ResultsMesh> mesh_;
  std::unique_ptr<ResultsLayout> layout_;
  mutable std::unique_ptr<GeneralRecordOffsets> offsets_;  ///< built on first need (RecordOffsets)
  mutable std::mutex offsetsMutex_;
  std::vector<std::unique_ptr<ResultsBlockData>> blockData_;  ///< per model label
  std::vector<bool> heatConducting_;                           ///< per model label (linked heat problem)
  std::vector<BlockTable> tables_;
  std::unique_ptr<std::once_flag[]> trianglesOnce_;  ///< per block
  std::unique_ptr<float[]> nodeX_, nodeY_;  ///< per layout node
  std::size_t nodeCount_ = 0;
  std::vector<int> mergedInto_;
  // Built by ComputeAreas (from the open's coordinates and length unit).
  mutable std::vector<double> meshArea_;       ///< per block: |MeshArea| in square metres
  mutable std::vector<double> conductorArea_;  ///< per model label: meshed area of its blocks (square metres)
  mutable std::vector<double> inverseRadius_;         ///< per model label: integral of 1/r over its blocks (metres)
  mutable std::vector<double> blockInverseRadius_;    ///< per block: the same over the block alone
  mutable std::mutex areasMutex_;
  mutable std::atomic<bool> areasReady_{false};
  std::vector<std::vector<std::int32_t>> gradientPool_;  ///< per block and ring entry: its gradient pool
  std::int32_t gradientPools_ = 0;
  int outerBlock_ = -1;
  std::unique_ptr<Grid> grid_;
  float bounds_[4] = {0, 0, 0, 0};

  std::unique_ptr<ResultsReader> reader_;
  std::unique_ptr<ResultsReader> linkedReader_;
  std::unique_ptr<ResultsMesh> linkedMesh_;
  std::unique_ptr<ResultsLayout> linkedLayout_;
  int linkedLayer_ = -1;
  GeneralFinalLayer layer_, spare_;
  std::vector<float> temperature_, spareTemperature_;  ///< per layout node, from the linked heat results
  std::uint64_t circuitBytes_ = 0;

  LocalValues rangeMin_{}, rangeMax_{};
  mutable std::mutex derivedMutex_;
  mutable std::atomic<bool> gradientsReady_{false}, rangesReady_{false};
  std::unique_ptr<QuantityList> localQuantities_, integralQuantities_;
  std::unique_ptr<CircuitResults> circuit_;
  std::vector<CircuitElement> pendingCircuit_;
};

}  // namespace kv::post
