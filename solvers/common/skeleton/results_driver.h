#pragma once
// The results driver of the scalar solver: opens the files of a solve, loads mesh and labels,
// runs the layer loop and appends every output layer to the raw results file; every failure
// of a solve ends here and is reported to the user or the automation client.

#include <cstdint>
#include <functional>

#include "platform/base/io/file.h"
#include "kit/format/time_schedule.h"

class CProblemDoc;

namespace SolverSpace {

struct SolveContext;

/// Layers the raw results header can count.
inline constexpr std::int32_t kMaxResultLayers = kMaxTimeLayers;

/// 0 when the layers are written (also after a stop that keeps them), 0xFFFFFFFF on failure.
std::uint32_t RunSolver(SolveContext& ctx);
/// The frame of every solver's run: moves the linked input aside and opens them, begins the
/// raw results file (BeginRawResults), opens the model file, shows the loading status, runs body with the model file
/// and turns every failure into the solve's failure record (the same handling as RunSolver).
std::uint32_t RunGuardedSolve(SolveContext& ctx, const std::function<void(kv::base::File& model)>& body);
/// Begins the raw results under a temporary name beside the hand-over name of the problem
/// (StagedResultsPathOf); a link there is replaced, never followed. Raises FileException.
void BeginRawResults(SolveContext& ctx);
/// Runs a solve's body under the driver's one catch: every failure is recorded, reported and
/// marks the context failed; on success the raw results begun are committed to the hand-over
/// name. 0 on success, 0xFFFFFFFF on failure.
std::uint32_t RunGuarded(SolveContext& ctx, const std::function<void()>& body);
/// Appends one layer (writing the frame first when none has been written) and counts it.
void WriteLayer(SolveContext& ctx);
/// Seeks to the start and writes "ER", " 310" and the header with a new time stamp.
void WriteResultHeader(kv::base::File& file, std::int32_t layerCount);
/// Counts one more layer; a count beyond the header's limit stops with a message.
void CountLayer(SolveContext& ctx);

/// The initial layer of a transient problem (time 0, no block data, initial values, zero
/// derivatives), written by the solve step; it starts the file.
void WriteInitialLayer(SolveContext& ctx);
/// The results layout of the solve (from the model file and the bound label records).
void BuildResultsLayout(SolveContext& ctx);
/// Waits for the layout made beside the solver's loading and the solve (RunSolver begins it;
/// nothing when none is pending) and raises what its making raised, or the message of a
/// layout that does not match the solver's mesh.
void FinishResultsLayout(SolveContext& ctx);

/// The layer time text and the time bar of a transient layer.
void ShowLayerTime(SolveContext& ctx);

/// Whether the problem is being solved for an automation client (no message boxes).
bool SolvingUnderAutomation(const CProblemDoc& problem);

// Little-endian writers of the raw results file.
void WriteI32(kv::base::File& file, std::int32_t v);
void WriteF32(kv::base::File& file, float v);
void WriteF64(kv::base::File& file, double v);

}  // namespace SolverSpace
