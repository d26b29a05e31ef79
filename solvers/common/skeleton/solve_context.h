#pragma once
// SolveContext: the record of one solve of the scalar solver, alive on the entry's stack for
// the whole solve. It owns the results file, the linked input, the mesh, the label and
// conductor records and the time schedule; its destructor tears the solve down and deletes
// the results file of a failed solve.

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "common/problem_kind.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file.h"
#include "results/results_layout.h"
#include "solvers/common/labels/conductor_record.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/mesh/solver_mesh.h"
#include "solvers/common/skeleton/initial_value.h"
#include "kit/format/time_schedule.h"

class CProblemDoc;
class SolveDialog;

namespace SolverSpace {

class SolverCircuit;
struct SolverVariant;

struct SolveContext {
  SolveContext(CProblemDoc& problem, SolveDialog& dialog);
  ~SolveContext();
  SolveContext(const SolveContext&) = delete;
  SolveContext& operator=(const SolveContext&) = delete;

  // Counts (the mesh holds the model file's counts).
  std::int32_t usedBlockLabels = 0, usedEdgeLabels = 0, usedVertexLabels = 0;

  SolverMesh mesh;
  std::int32_t status = 0;  ///< 0; -1 after any failure (the teardown drops the raw results)
  CProblemDoc& problem;
  SolveDialog& dialog;
  /// The raw results, written under a temporary name and committed to the hand-over name
  /// (StagedResultsPathOf) only when complete.
  kv::base::AtomicSaveFile results;
  kv::base::File linked;
  std::vector<BlockLabelRecord> blockLabels;
  std::vector<EdgeLabelRecord> edgeLabels;
  std::vector<VertexLabelRecord> vertexLabels;
  std::vector<ConductorRecord> conductors;
  std::uint32_t couplingFlags = 0;
  bool freshLayer = true;
  TimeStepper schedule;
  std::int64_t linkedPosition = 0;  ///< position of the current record in the linked input
  bool linkedHeaderRead = false;
  double minimumStep = 0;
  bool hasCircuit = false;           ///< the problem names a circuit
  std::unique_ptr<SolverCircuit> circuit;  ///< the circuit model (built while binding the labels)
  InitialValueSource initialValue;
  bool firstLayerDone = false;       ///< the first layer's allocations are made
  std::int32_t layersWritten = 0;    ///< layers appended to the results file
  bool resultsOpened = false;        ///< the raw results file was begun by this solve
  std::unique_ptr<kv::post::ResultsMesh> resultsMesh;  ///< the model mesh as the results walk it
  kv::post::ModelFileStamp resultsMeshStamp;           ///< the model file as resultsMesh was read from it
  std::unique_ptr<kv::post::ResultsLayout> layout;     ///< the one layout of the raw results
  /// The reading of resultsMesh and layout beside the loading and the solve (RunSolver); until
  /// FinishResultsLayout takes it, nothing else touches the two. Declared after them, so it is
  /// waited for before they go.
  std::future<void> layoutReading;
  /// The routines a twin of the solver replaces (the nonlinear solver); null: the linear ones.
  const SolverVariant* variant = nullptr;

  // Kind facts.
  int Kind() const;
  bool IsTransient() const { return schedule.outputInterval != 0; }
  bool IsTransientMagnetics() const { return Kind() == ProblemKind::TransientMagnetics; }
  bool IsTransientElectric() const { return Kind() == ProblemKind::TransientElectric; }
  bool IsMagnetic() const { int k = Kind(); return k == 1 || k == 6 || k == 7; }
  bool IsAxisymmetric() const;
  bool IsMagneticAxisymmetric() const { return IsMagnetic() && IsAxisymmetric(); }
  /// 1 for an axisymmetric problem, else the problem's depth.
  double DepthFactor() const;
  double CurrentTime() const { return schedule.currentTime; }
  double PreviousTime() const { return schedule.previousTime; }
  double TimeStep() const { return schedule.currentTime - schedule.previousTime; }
  /// Not transient, or the previous time equals the computation start.
  bool IsFirstLayer() const {
    return !IsTransient() || schedule.previousTime == static_cast<double>(schedule.initialTime);
  }
  /// Fresh pass, transient, first layer and the output starts at 0.
  bool WritesInitialLayer() const {
    return freshLayer && IsTransient() && IsFirstLayer() && schedule.outputStart == 0;
  }
};

}  // namespace SolverSpace
