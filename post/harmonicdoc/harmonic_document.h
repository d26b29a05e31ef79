#pragma once
// The results document of the harmonic postprocessor (kinds 6 AC magnetics and 8 AC
// conduction): the model copy and the harmonic label records of one problem, the block marks
// and the conductors, the results reader and the current layer's complex potential and field
// phasors, the point record at any point, the local values that follow from the record and the
// labels, the quantity codes, value ranges, the time operations and automation accessors, the
// circuit results and the grid and mesh export. Opening reads everything into a new state and
// takes it over only when all of it was read.

#include <array>
#include <atomic>
#include <complex>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "problem/document/results_notice.h"
#include "data/curves/curve_table.h"
#include "data/items/compound_ro.h"
#include "data/kinds/item_codes.h"
#include "platform/doc/document.h"
#include "post/harmonicdoc/ac_circuit_results.h"
#include "post/generaldoc/general_document.h"
#include "post/generaldoc/results_reader.h"
#include "post/hsexport/hs_export.h"
#include "post/hsmodel/hs_model.h"
#include "post/hsquantities/hs_quantities.h"
#include "post/processing/harmonic/ac_labels.h"
#include "results/results_records.h"
#include "problem/document/problem_doc.h"
#include "problem/props/problem_props.h"

namespace DavuZaduzEddy {

inline constexpr int kPointValueCount = 60;
inline constexpr int kExportQuantityCount = 22;
using LocalValues = std::array<float, kPointValueCount>;
/// Ranges along a contour: pairs 0-59 the point values, 60-83 the values along the contour's
/// normal, 84-88 x, y, 0, the normal's x component and 0.
inline constexpr int kContourRangeCount = 89;
using ContourRanges = std::array<std::pair<float, float>, kContourRangeCount>;

/// The index into the 60 point values of a quantity's component (codes 60 on: directional).
std::int32_t MakeQuantityCode(int quantity, int component, int kind);
/// The inverse: quantity number and component of a code.
std::pair<int, int> SplitQuantityCode(std::int32_t code, int kind);

/// Harmonic block record flags.
namespace BlockRecordFlags {
inline constexpr std::uint16_t kBasic = 0x1, kSource = 0x2, kNonlinear = 0x8, kCode1 = 0x10, kConductor = 0x80,
                               kSpreadByRadius = 0x100, kPerBlock = 0x200, kHeatLabel = 0x400;
}

struct HarmonicBlockRecord {
  std::uint16_t flags = 0;
  std::vector<std::uint8_t> basic;  ///< raw payload of code 0 or 1
  CurveTable curve;                 ///< the B-H curve (H of B) of a nonlinear code 0 or 1
  DataAreaSourceTrigRO source;
  DataItemPairRO pair;
  float conductivity[2] = {0, 0};  ///< kind 8: codes 50, 51
  FloatTriple triple;
  std::string name;
  std::int32_t label = -1;

  /// Conducting: kind 8 either float not 0, kind 6 the pair item set.
  bool Conducting(int kind) const;
};

struct HarmonicEdgeRecord {
  std::uint16_t flags = 0;  ///< 0x1 used, 0x2 potential (100/101), 0x4 surface load (110/111), 0x10 code 140
  DataTrigRO load{ItemCode::kEdgeLoadVariable};     ///< the surface current (amplitude, phase in degrees)
  std::string name;
  std::int32_t label = -1;
};

struct HarmonicVertexRecord {
  std::uint16_t flags = 0;  ///< 0x1 used, 0x2 potential (200/201), 0x4 point load (210/211)
  DataTrigRO load{ItemCode::kVertexLoadVariable};     ///< the point current (amplitude, phase in degrees)
  std::string name;
  std::int32_t label = -1;
};

void LoadBlockRecord(HarmonicBlockRecord& r, const LabelData& label, int kind, bool hasCircuit);
void LoadEdgeRecord(HarmonicEdgeRecord& r, const LabelData& label);
void LoadVertexRecord(HarmonicVertexRecord& r, const LabelData& label);

/// Block marks of the harmonic document.
namespace BlockMarks {
inline constexpr std::uint16_t kActive = 0x1, kTemperature = 0x2, kConducting = 0x8, kSource = 0x10, kConductorLabel = 0x100,
                               kPointMaterial = 0x800, kCoreLoss = 0x1000;
}

struct Conductor {
  std::uint16_t flags = 0;  ///< 0x1 carries induced current
  std::int32_t record = -1; ///< block record index
  double area = 0;          ///< meshed area of its blocks, document units squared
  /// The conductor's complex current in amperes: its source density over its area less the
  /// eddy current j omega sigma A it carries (AC magnetics).
  std::complex<float> current{0, 0};
  std::complex<float> density{0, 0};  ///< the source current density the results store, A/m2
  std::vector<std::int32_t> blocks;
};

/// The interpolated solution at a point: complex potential and complex field vector.
struct AcPoint {
  float x = 0, y = 0;
  std::complex<float> potential{0, 0};
  std::complex<float> fx{0, 0}, fy{0, 0};  ///< B (kind 6) or E (kind 8)
  /// The imported material value (the reluctivity of a linked permeability) of a block
  /// marked kPointMaterial; 0 elsewhere.
  float material = 0;
};

/// What supplies the circuit elements of a problem with a circuit; false when the circuit
/// cannot be loaded. Without one installed the problem's circuit file is read through the
/// solvers' netlist.
using CircuitSource = std::function<bool(const ProblemProps& props, std::vector<CircuitDevice>& devices)>;
CircuitSource SetCircuitSource(CircuitSource source);

class ShowDoc;

/// What computes the 60 point values at a point of a block. The values engine installs the
/// full local evaluator; without one the document fills the values that follow directly from
/// the record and the labels.
using PointEvaluator = std::function<LocalValues(const ShowDoc& doc, int block, const AcPoint& p)>;
/// Installs the evaluator; the codes evaluator (below) is dropped with it.
PointEvaluator SetPointEvaluator(PointEvaluator evaluator);
/// The same evaluator for some codes only (out[i] the value of codes[i]): a phase change
/// recomputes just the values at the phase through it. Installed after its point evaluator.
using CodesEvaluator =
    std::function<void(const ShowDoc& doc, int block, const AcPoint& p, const std::vector<int>& codes, float* out)>;
void SetCodesEvaluator(CodesEvaluator evaluator);
/// Whether the value of a code changes with the phase (the values at the phase, codes below 57).
bool CodeFollowsPhase(int code, int kind);

class ShowDoc : public kv::doc::Document, public kv::post::hs::ExportSource, public INondocResult {
public:
  ShowDoc();
  ~ShowDoc() override;

  /// The problem's commands (`ProblemCommands::OfferedToProblemFirst`) go to the problem
  /// document first; when it takes one the search ends.
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;
  /// The display unit of temperatures changed: unless the previous unit is the present setting,
  /// the ranges are recomputed and the views hear hint 9 with the previous unit.
  void TemperatureUnitChanged(int previousUnit) override;

  void Open(CProblemDoc& problem);
  /// Opens the results of the open problem of that path (the document's path becomes it);
  /// false, with the reason reported, when no such problem is open or its results fail.
  bool OnOpenDocument(const std::filesystem::path& path) override;
  /// A closing document leaves its problem.
  void OnCloseDocument() override;
  CProblemDoc* Problem() const { return problem_; }
  bool IsModified() const override { return false; }
  bool IsOpen() const { return state_ != nullptr; }
  const ProblemProps& Props() const { return props_; }
  int Kind() const { return props_.kind; }
  const kv::post::hs::ResultsModel& Model() const { return *state_->model; }

  // Labels, marks and conductors.
  const std::vector<HarmonicBlockRecord>& BlockRecords() const { return state_->blocks; }
  const std::vector<HarmonicEdgeRecord>& EdgeRecords() const { return state_->edges; }
  const std::vector<HarmonicVertexRecord>& VertexRecords() const { return state_->vertices; }
  const HarmonicBlockRecord* BlockRecord(std::size_t block) const;
  int BlockLabelIndex(std::size_t block) const;
  std::uint16_t BlockMark(std::size_t block) const { return state_->blockMarks[block]; }
  const std::vector<Conductor>& Conductors() const { return state_->conductors; }
  /// The conductor of a block, or -1.
  int ConductorOfBlock(std::size_t block) const { return state_->blockConductor[block]; }
  /// Conductors referring to a per-block record; 1 for any other record.
  int CountConductorBlocks(int record) const;
  /// The conductor values of the current layer as the file stores them (source densities).
  const std::vector<float>& ConductorValues() const { return state_->layer.conductors; }

  // Phase and evaluation.
  double GetPhase() const { return phase_; }
  void SetPhase(double degrees);
  /// Vector components along the axes (false) or radial and tangential (true): the problem's
  /// setting follows and is marked changed, the value ranges are recomputed and the views told
  /// (hint 3, first and second pass); false when the mode is the current one.
  bool SetPolarComponents(bool polar);
  /// Another length unit (0-7): every length the document holds is converted, the problem's
  /// setting follows and is marked changed, and the views are told (hint 4, with the factor
  /// from the old unit to the new); false when it is the current one.
  bool SetLengthUnit(int unit);
  /// x cos(phase) + y sin(phase).
  double ValueAtPhase(std::complex<double> z) const;
  AcPoint PointAt(const kv::post::hs::Location& at, double x, double y) const;
  AcPoint NodePoint(std::size_t block, std::size_t k) const;
  /// The point values that follow from the record and the labels (potential, field, current
  /// densities and Joule losses, material values); others stay 0.
  LocalValues ComputePointValues(int block, const AcPoint& p) const;
  LocalValues EvaluateAtPoint(double x, double y, int* block = nullptr) const;
  /// Whether quantity number q has no value in the block (by its conducting, source and
  /// core-loss marks); false without a block.
  bool IsQuantityUndefined(int number, int block) const;
  /// The same for a quantity code.
  bool IsQuantityUndefinedIn(std::int32_t code, int block) const;

  // The value ranges. After a phase change the ranges of the values at the phase are
  // recomputed when they are first asked for (a picture at a new phase reads none).
  const LocalValues& RangeMin() const { return EnsureRanges().rangeMin; }
  const LocalValues& RangeMax() const { return EnsureRanges().rangeMax; }
  const LocalValues& BlockMin(std::size_t b) const { return EnsureRanges().blockMin[b]; }
  const LocalValues& BlockMax(std::size_t b) const { return EnsureRanges().blockMax[b]; }
  void GetValueRangeInRect(const float rect[4], LocalValues& minimum, LocalValues& maximum) const;
  /// The ranges along a contour of one branch, at both ends of every piece the walk through
  /// the mesh cuts it into (blocks not in use passed over); a contour of any other number of
  /// branches leaves the pairs as they are. Pairs 60-83 stay empty here: this document
  /// evaluates no value along a direction.
  void ContourValueRanges(const kv::post::ContourParts& contour, ContourRanges& pairs) const;

  // Quantities.
  const kv::post::hs::IntrinsicQuantityList& LocalQuantities() const { return *localQuantities_; }
  const kv::post::hs::IntrinsicQuantityList& IntegralQuantities() const { return *integralQuantities_; }


  // Time and automation.
  double GetTime() const { return time_; }
  void SetTime(double t) { time_ = t; }
  bool HasTimeLayers() const;
  double AutomationTime() const;
  double AutomationSetTime(double t);
  std::optional<std::vector<double>> AutomationTimeLayers() const;
  /// Bits 0 to 21.
  std::uint32_t GetExportableQuantities() const;
  /// The circuit value of element i by type (1 current, 2 A - B, 3 A, 4 B); (0, 0) without
  /// circuit results or outside the elements.
  std::pair<double, double> GetCircuitValue(int element, int valueType) const;
  const CShowCircuitDoc* CircuitResults() const { return state_ ? state_->circuit.get() : nullptr; }
  /// The same for the views that change the elements' selection.
  CShowCircuitDoc* MutableCircuitResults() { return state_ ? state_->circuit.get() : nullptr; }

  // Export.
  kv::post::hs::ExportSettings DefaultExportSettings() const;
  std::pair<int, std::string> ExportGrid(const kv::post::hs::AutomationExportSettings& a,
                                         const std::vector<std::int32_t>* codes);
  /// The component the grid export reads (the shown view's; 1 without one).
  void SetExportComponent(int component) { exportComponent_ = component; }

  void Bounds(float out[4]) const override;
  int ExportQuantityCount() const override { return kExportQuantityCount; }
  bool EvaluateForExport(float x, float y, std::vector<float>& values) const override;
  std::string QuantityName(int number) const override;
  std::string QuantitySymbol(int number) const override;
  std::string QuantityUnit(int number) const override;
  int GeometryClass() const override { return props_.geometryClass; }
  bool PolarCoordinates() const override { return (props_.flags & ProblemFlags::kPolar) != 0; }
  int LengthUnit() const override { return props_.lengthUnit; }
  kv::post::hs::MeshExportData MeshForExport() const override;

protected:
  /// The coordinate-mode commands 40001 (Cartesian) and 40002 (polar), radio-checked.
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  void OnCoordinatesCommand(kv::doc::CommandId id);
  void OnUpdateCoordinates(kv::doc::CmdUI* ui);
  void OnLengthUnitCommand(kv::doc::CommandId id);
  void OnUpdateLengthUnit(kv::doc::CmdUI* ui);
  void OnUpdateFileSave(kv::doc::CmdUI* ui);
  struct State {
    std::unique_ptr<kv::post::hs::ResultsModel> model;
    std::vector<HarmonicBlockRecord> blocks;
    std::vector<HarmonicEdgeRecord> edges;
    std::vector<HarmonicVertexRecord> vertices;
    std::vector<std::int32_t> blockRecordOfLabel;
    std::vector<std::uint16_t> blockMarks;
    std::vector<Conductor> conductors;
    std::vector<int> blockConductor;
    std::size_t conductorValues = 0;
    std::unique_ptr<kv::post::ResultsReader> reader;
    kv::post::AcFinalLayer layer;
    /// Per block, the imported material value of every element-table node (empty unless the
    /// layer imports per-point permeabilities for it).
    std::vector<std::vector<float>> material;
    std::unique_ptr<CShowCircuitDoc> circuit;
    LocalValues rangeMin{}, rangeMax{};
    std::vector<LocalValues> blockMin, blockMax;
    /// The point evaluator the ranges were computed with (its installation count).
    unsigned rangesEvaluator = 0;
  };
  static int LabelIndexIn(const State& s, std::size_t block);
  static AcPoint NodePointIn(const State& s, std::size_t block, std::size_t k);
  LocalValues PointValuesIn(const State& s, int block, const AcPoint& p) const;
  bool UndefinedIn(const State& s, int number, int block) const;
  void AssignMarks(State& s) const;
  void ReadLayer(State& s, int index) const;
  void ComputeConductorCurrents(State& s) const;
  static void ApplyPermeabilityImport(State& s);
  /// Every range; with phaseOnly, only those of the codes that follow the phase.
  void ComputeRanges(State& s, bool phaseOnly = false) const;
  /// The state with ranges for the current phase.
  const State& EnsureRanges() const;

  CProblemDoc* problem_ = nullptr;
  ProblemProps props_;
  ProblemDescriptor descriptor_;
  double phase_ = 0, cos_ = 1, sin_ = 0;
  double time_ = 0;
  int exportComponent_ = 1;
  std::unique_ptr<State> state_;
  /// The ranges of the values at the phase wait for the next reader (set by a phase change).
  mutable std::atomic<bool> phaseRangesStale_{false};
  mutable std::mutex rangesLock_;
  std::unique_ptr<kv::post::hs::IntrinsicQuantityList> localQuantities_, integralQuantities_;
};

}  // namespace DavuZaduzEddy
