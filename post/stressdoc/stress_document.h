#pragma once
// The results document of the stress postprocessor (kind 4): the model copy and the label
// records of one problem, its results reader, the current layer's displacements and strains,
// evaluation at points (the 21 point values and every quantity by number), value ranges per
// block and for the document, the time operations and automation accessors, the quantity lists
// and the grid and mesh export. Opening reads everything into a new state and takes it over only
// when all of it was read, so a bad file leaves no partly loaded document.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "problem/document/results_notice.h"
#include "platform/doc/document.h"
#include "post/generaldoc/general_document.h"
#include "post/generaldoc/results_reader.h"
#include "post/hsexport/hs_export.h"
#include "post/hsmodel/hs_model.h"
#include "post/hsquantities/hs_quantities.h"
#include "results/stress_records.h"
#include "post/stressdoc/stress_values.h"
#include "problem/document/problem_doc.h"
#include "problem/props/problem_props.h"

namespace DavuZaduzStress {

/// Ranges along a contour: pairs 0-20 the point values, 21-28 the quantities along the
/// contour's normal, 29-33 x, y, 0, the normal's x component and 0.
inline constexpr int kContourRangeCount = 34;
using ContourRanges = std::array<std::pair<float, float>, kContourRangeCount>;

/// The exportable quantity numbers 0 to 20.
inline constexpr int kExportQuantityCount = 21;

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
  /// Components along the axes (false) or radial and tangential (true): the problem's setting
  /// follows and is marked changed, the ranges are recomputed and the views told (hint 3);
  /// false when it is the current mode.
  bool SetPolarComponents(bool polar);
  /// Another length unit (0-7): the model copy and the displacements are converted, the ranges
  /// recomputed, the problem's setting follows and is marked changed, and the views hear hint 4
  /// with the factor from the old unit to the new; false when it is the current one.
  bool SetLengthUnit(int unit);

  /// Opens the problem's model, labels and results; raises what the reading raises (file and
  /// archive exceptions with the path, std::runtime_error with the missing label's message).
  /// On failure the document keeps what it held before.
  void Open(CProblemDoc& problem);
  /// Opens the results of the open problem of that path (the document's path becomes it);
  /// false, with the reason reported, when no such problem is open or its results fail.
  bool OnOpenDocument(const std::filesystem::path& path) override;
  /// A closing document leaves its problem.
  void OnCloseDocument() override;
  CProblemDoc* Problem() const { return problem_; }
  bool IsModified() const override { return false; }

  const ProblemProps& Props() const { return props_; }
  const ProblemDescriptor& Descriptor() const { return descriptor_; }
  const kv::post::hs::ResultsModel& Model() const { return *state_->model; }
  bool IsOpen() const { return state_ != nullptr; }
  bool DisplayPolar() const { return displayPolar_; }
  /// The problem imports temperatures from a linked heat problem (link type 2, not kind 3).
  bool ImportsTemperature() const { return importsTemperature_; }
  void SetDisplayPolar(bool polar);

  // Labels.
  const std::vector<StressBlockRecord>& BlockRecords() const { return state_->blocks; }
  const std::vector<StressEdgeRecord>& EdgeRecords() const { return state_->edges; }
  const std::vector<StressVertexRecord>& VertexRecords() const { return state_->vertices; }
  /// The block record of a model block, or null.
  const StressBlockRecord* BlockRecord(std::size_t block) const;
  /// Position of a block's label in the block records, or -1.
  int BlockLabelIndex(std::size_t block) const;

  // Evaluation.
  /// The interpolated element point at a location.
  ElementPoint PointAt(const kv::post::hs::Location& at, double x, double y) const;
  /// The element point of local node k of a block's table.
  ElementPoint NodePoint(std::size_t block, std::size_t k) const;
  StressContext ContextOf(int block) const;
  /// The 21 values at a point (all the largest float outside every active block); block
  /// receives the block evaluated.
  LocalValues EvaluateAtPoint(double x, double y, int* block = nullptr) const;
  /// One quantity number at a point (0-28, 21-28 along (dx, dy)); nullopt outside.
  std::optional<double> ValueAt(int number, double x, double y, float dx = 0, float dy = 0) const;
  bool IsQuantityUndefined(int number, int block) const;

  // Ranges.
  const LocalValues& RangeMin() const { return state_->rangeMin; }
  const LocalValues& RangeMax() const { return state_->rangeMax; }
  const LocalValues& BlockMin(std::size_t b) const { return state_->blockMin[b]; }
  const LocalValues& BlockMax(std::size_t b) const { return state_->blockMax[b]; }
  /// Widens the caller's arrays with the ranges of the active blocks whose box meets the
  /// rectangle (left, top, right, bottom).
  void GetValueRangeInRect(const float rect[4], LocalValues& minimum, LocalValues& maximum) const;
  /// The ranges along a contour of one branch, at both ends of every piece the walk through
  /// the mesh cuts it into (blocks not in use passed over); a contour of any other number of
  /// branches leaves the pairs as they are. An empty pair holds (largest float, its negative).
  void ContourValueRanges(const kv::post::ContourParts& contour, ContourRanges& pairs) const;

  // Quantities.
  const kv::post::hs::IntrinsicQuantityList& LocalQuantities() const { return *localQuantities_; }
  const kv::post::hs::IntrinsicQuantityList& IntegralQuantities() const { return *integralQuantities_; }


  // Time and automation.
  double GetTime() const { return time_; }
  void SetTime(double t) { time_ = t; }
  bool HasTimeLayers() const;
  /// The time input: a layer equal to t to 5 digits is read unless current; the time becomes t
  /// and the views hear hint 5.
  void SelectTime(float t);
  /// The time of the reader's current layer (0 without one).
  double AutomationTime() const;
  /// Chooses the layer nearest to t (ties keep the earlier one) and reads it when it differs
  /// from the current one; returns the chosen time.
  double AutomationSetTime(double t);
  /// The layer times, or nullopt when there are none.
  std::optional<std::vector<double>> AutomationTimeLayers() const;
  /// Bits 0 to 20.
  std::uint32_t GetExportableQuantities() const;
  /// A stress document has no circuit.
  std::pair<double, double> GetCircuitValue(int, int) const { return {0.0, 0.0}; }

  // Export.
  /// Settings from the document (area, steps, file name).
  kv::post::hs::ExportSettings DefaultExportSettings() const;
  /// The automation's export: settings built from the defaults and the automation values; mask
  /// from the quantity codes (none: quantity 0, and the answer is 1). Returns the result code
  /// (0 or 1) and the writer's failure text.
  std::pair<int, std::string> ExportGrid(const kv::post::hs::AutomationExportSettings& a,
                                         const std::vector<std::int32_t>* codes);

  // ExportSource.
  void Bounds(float out[4]) const override;
  int ExportQuantityCount() const override { return kExportQuantityCount; }
  bool EvaluateForExport(float x, float y, std::vector<float>& values) const override;
  std::string QuantityName(int number) const override;
  std::string QuantitySymbol(int number) const override;
  std::string QuantityUnit(int number) const override;
  int GeometryClass() const override { return props_.geometryClass; }
  bool PolarCoordinates() const override { return displayPolar_; }
  int LengthUnit() const override { return props_.lengthUnit; }
  kv::post::hs::MeshExportData MeshForExport() const override;

protected:
  /// The coordinate-mode commands 40001/40002, the length units 40011-40018 (radio-checked)
  /// and the disabled Save.
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  void OnCoordinatesCommand(kv::doc::CommandId id) { SetPolarComponents(id == 40002); }
  void OnUpdateCoordinates(kv::doc::CmdUI* ui);
  void OnLengthUnitCommand(kv::doc::CommandId id) { SetLengthUnit(static_cast<int>(id) - 40011); }
  void OnUpdateLengthUnit(kv::doc::CmdUI* ui);
  void OnUpdateFileSave(kv::doc::CmdUI* ui) { ui->Enable(false); }
  struct State {
    std::unique_ptr<kv::post::hs::ResultsModel> model;
    std::vector<StressBlockRecord> blocks;
    std::vector<StressEdgeRecord> edges;
    std::vector<StressVertexRecord> vertices;
    std::vector<std::int32_t> blockRecordOfLabel;  ///< per model label, -1 none
    std::unique_ptr<kv::post::ResultsReader> reader;
    kv::post::StressFinalLayer layer;
    std::vector<float> temperature;  ///< per layout node, from the linked heat results (kelvin)
    LocalValues rangeMin{}, rangeMax{};
    std::vector<LocalValues> blockMin, blockMax;
  };
  static int LabelIndexIn(const State& s, std::size_t block);
  static ElementPoint NodePointIn(const State& s, std::size_t block, std::size_t k);
  StressContext ContextIn(const State& s, int block) const;
  void ReadLayer(State& s, int index) const;
  void ReadLinkedTemperatures(State& s, const ProblemProps& props) const;
  void ComputeRanges(State& s) const;
  void Send(long hint);

  CProblemDoc* problem_ = nullptr;
  ProblemProps props_;
  ProblemDescriptor descriptor_;
  bool displayPolar_ = false;
  bool importsTemperature_ = false;
  double time_ = 0;
  std::unique_ptr<State> state_;
  std::unique_ptr<kv::post::hs::IntrinsicQuantityList> localQuantities_, integralQuantities_;
};

}  // namespace DavuZaduzStress
