#pragma once
// The routines in which a twin of the scalar solver (the nonlinear solver) differs from the
// linear one. The skeleton calls a routine given here in place of its own; a null entry keeps
// the linear routine. The twin sets its variant on the solve context before the driver runs.

#include "platform/base/io/file.h"

struct LabelData;

namespace SolverSpace {

struct BlockLabelRecord;
struct SolveContext;
struct SolverBlock;
struct SolverEdge;

struct SolverVariant {
  /// Fills a block label record (in place of LoadBlockLabel).
  void (*loadBlockLabel)(BlockLabelRecord& record, const LabelData& label, int kind) = nullptr;
  /// Prescribed values of a fixed-value edge's inner nodes (in place of SetEdgeFixedValues).
  void (*setEdgeFixedValues)(SolveContext& ctx, SolverEdge& edge) = nullptr;
  /// One used block's assembly after its ring is gathered, including the treatment of fixed
  /// ring entries (in place of AssembleBlock and EliminateFixedBoundaryValues).
  void (*assembleBlock)(SolveContext& ctx, SolverBlock& block) = nullptr;
  /// The conditions of one used edge (in place of ApplyEdgeConditions).
  void (*applyEdgeConditions)(SolveContext& ctx, SolverEdge& edge) = nullptr;
  /// The next time step (in place of ChooseTimeStep where the step calls it).
  double (*chooseTimeStep)(SolveContext& ctx) = nullptr;
  /// The status shown before the mesh is loaded (in place of the loading message).
  void (*showLoading)(SolveContext& ctx) = nullptr;
  /// The layer loop, after mesh, labels and layout are loaded (in place of the linear loop).
  void (*runLayers)(SolveContext& ctx, kv::base::File& model) = nullptr;
};

}  // namespace SolverSpace
