#pragma once
// What the linked-input steps share: the target problem's mesh and layout, the opening of a
// linked problem's final results (its labels, its own layout over the same model, the layer
// nearest to the wanted time), the per-block view of a record's vector slots, the output
// file that is deleted on failure, and the one catch that records a failure.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/problem_kind.h"
#include "platform/base/io/file.h"
#include "post/processing/general_labels.h"
#include "post/processing/harmonic/ac_labels.h"
#include "results/results_file.h"
#include "results/results_layout.h"
#include "results/results_records.h"
#include "results/results_triangles.h"

class CProblemDoc;
class SolveDialog;

namespace kv::post {

/// The marker of a node value that received nothing (the most negative float).
inline constexpr float kUnsetNodeValue = -3.402823466e38f;

/// Status texts and failures of the linked-input steps.
inline constexpr unsigned kMsgLinkedStarting = 3066;
inline constexpr unsigned kMsgLinkedPercent = 3067;
inline constexpr unsigned kMsgLinkedOtherMesh = 3140;  ///< %1 the linked problem
inline constexpr unsigned kMsgCannotOpenProblem = 4001;  ///< %1 the path
inline constexpr unsigned kMsgNoPermeability = 10037;  ///< followed by the label name
inline constexpr unsigned kMsgTooManyLayers = 3105;  ///< more records than a results file holds layers

/// A failure of a linked-input step with its ready text.
struct LinkedInputFailure {
  std::string text;
};

/// Per block of a layout, the vector slot of each of the block's local nodes (its boundary
/// nodes along its loop, then its inner nodes; the numbering of ResultsTriangle::local): the
/// slot that holds the values on this block's side. Empty for blocks not in use or unmeshed.
std::vector<std::vector<std::int32_t>> BlockSlotTables(const ResultsLayout& layout);

/// The target problem: its mesh, its layout (blocks in use: those with the main material, or
/// with elastic constants for stress problems) and the triangles of its blocks in use.
struct LinkedTarget {
  CProblemDoc* doc = nullptr;
  ResultsMesh mesh;
  std::unique_ptr<ResultsLayout> layout;
  ResultsTriangulation triangulation;
  bool axisymmetric = false;
  double depth = 1;  ///< length along z of a plane problem

  double X(std::size_t n) const { return triangulation.x[n]; }
  double Y(std::size_t n) const { return triangulation.y[n]; }
};

/// One linked problem's final results, read through its own labels and layout.
class LinkedSource {
public:
  /// Opens link `link` of the owner problem: the linked problem through the document layer
  /// (closed again at the end when no view shows it), its labels, its model (which must be
  /// the target's model and mesh: same time stamp and counts, else message 3140), and its
  /// results file at the layer nearest to `wantedTime` (the link's time when negative).
  LinkedSource(CProblemDoc& owner, int link, const ResultsMesh& targetMesh, double wantedTime = -1);
  ~LinkedSource();
  LinkedSource(const LinkedSource&) = delete;
  LinkedSource& operator=(const LinkedSource&) = delete;

  CProblemDoc& Doc() { return *doc_; }
  int Kind() const { return kind_; }
  const ResultsLayout& Layout() const { return *layout_; }
  const ResultsMesh& Mesh() const { return mesh_; }
  /// Finds a block label of the source by name (data labels, then library labels).
  const LabelFinder& Find() const { return find_; }
  const std::vector<std::int32_t>& Slots(std::size_t block) const { return slots_[block]; }
  /// Whether the source has its main material in the block (the coupling's mark).
  bool Marked(std::size_t block) const { return layout_->BlockInUse(block); }
  bool VertexMarked(std::size_t v) const { return layout_->VertexInUse(v); }
  bool EdgeMarked(std::size_t e) const { return layout_->EdgeInUse(e); }

  const GeneralLabels& General() const { return general_; }
  const AcLabels& Ac() const { return ac_; }
  /// The chosen layer and the layer list (one entry at the link's time when not layered).
  std::size_t Layer() const { return layer_; }
  const LayerTable& Layers() const { return table_; }
  double Frequency() const { return frequency_; }

  /// Reads the chosen layer (or another one) of a general-family source.
  void ReadGeneral(GeneralFinalLayer& out, std::size_t layer);
  void ReadGeneral(GeneralFinalLayer& out) { ReadGeneral(out, layer_); }
  /// Reads the chosen layer of an AC source (kinds 6 and 8).
  void ReadAc(AcFinalLayer& out);

private:
  CProblemDoc* doc_ = nullptr;
  int kind_ = KindCode(ProblemKind::Electrostatics);
  ResultsMesh mesh_;
  LabelFinder find_;
  GeneralLabels general_;
  AcLabels ac_;
  std::unique_ptr<ResultsLayout> layout_;
  std::vector<std::vector<std::int32_t>> slots_;
  std::unique_ptr<kv::base::File> file_;
  LayerTable table_;
  std::size_t layer_ = 0;
  double frequency_ = 0;
};

/// The temperatures an AC magnetic source was solved with: per layout node the temperature of
/// the heat problem that the source itself links (its first temperature link), the unset
/// marker where that problem has none; empty when the source has no temperature link.
std::vector<float> SourceTemperatures(LinkedSource& source, const ResultsMesh& targetMesh);

/// The conductivity of an AC magnetic source's block at the middle of a mesh edge (a, b): at
/// the mean of the two nodes' source temperatures when both have one, else at the temperature
/// its own temperature item gives there.
double SourceConductivityAt(const DataItemPairRO& conductivity, const std::vector<float>& temperatures,
                            std::size_t a, std::size_t b, double x, double y);

/// The conductor value of every block of an AC magnetic source (-1 none), in the order of the
/// source's conductor values: per label that takes part one value, or one per block without a
/// parent for separate blocks; a block inside a block of its label shares that block's value.
std::vector<std::int32_t> AcConductorOfBlocks(const LinkedSource& src);

/// Loads the target's mesh, layout and triangles; stress: the blocks with elastic constants.
void LoadLinkedTarget(LinkedTarget& target, CProblemDoc& problem, bool stress);

/// The per-triangle integration of a loss density given at the nodes (vertex values p and
/// mid-edge values M = q(vi + vj), four times the mid-edge density for a quadratic q): adds
/// the integral of N_m p (plane) or N_m p r (axisymmetric) to heat[node m]. edgeValues gives
/// pi, pj and M of the corners a, b (corner indexes of the triangle).
void IntegrateLossDensity(const LinkedTarget& target, const ResultsTriangle& t,
                          const std::function<void(int a, int b, double& pa, double& pb, double& m)>& edgeValues,
                          std::vector<double>& heat);

/// The frame of both steps: progress start, the output file (written beside the problem's
/// hand-over name, StagedResultsPathOf, and renamed there when complete), work, and on any
/// failure the output dropped, the failure recorded in
/// the problem's solve error record (never a modal box from the worker) and -1.
int RunLinkedStep(CProblemDoc& problem, SolveDialog& dialog, const std::function<void(kv::base::File& out)>& work);

/// The stop question of the solve dialog (a confirmed stop throws 0) and the progress after
/// block `index` of `count`.
void LinkedProgress(CProblemDoc& problem, SolveDialog& dialog, std::size_t index, std::size_t count);

/// Index of the link whose tag and linked kinds fit; a later link replaces an earlier one.
int FindCouplingLink(const CProblemDoc& problem, int tag, std::initializer_list<ProblemKind> kinds);

}  // namespace kv::post
