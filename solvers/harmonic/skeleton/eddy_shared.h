#pragma once
// What the linear and the nonlinear AC solvers share of an AC solve: opening the
// files, reading the model and the labels, the linked input, the triangles of the blocks in
// use with their axisymmetric weights, the prescribed nodes, the conductors and their source
// loads, and filling the raw AC results layer. `EddyModel` holds what they read and build;
// each solver keeps its own unknowns, system and iteration.

#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "common/problem_kind.h"
#include "solvers/common/equations/unset_allocator.h"
#include "results/results_layout.h"
#include "results/results_mesh.h"
#include "results/results_records.h"
#include "solvers/harmonic/circuit/eddy_circuit.h"
#include "solvers/harmonic/labels/eddy_labels.h"

class CProblemDoc;
struct LabelData;
struct ProblemProps;

namespace kv::base {
class File;
}
namespace SolverSpace {
struct SolveContext;
}

namespace SolverSpaceEddy {

/// A triangle of a block in use, with its corners as layout nodes.
struct EddyTriangle {
  // No member defaults: the triangle list is sized without filling it (EddyTriangles), and
  // BuildEddyTriangles sets every member.
  std::int32_t n[3];
  std::int32_t block;
  double area;                      ///< |A|
  double sigma;                     ///< kind 6 conductivity at the centroid
  double r;                         ///< axisymmetric weight of AC conduction (centroid radius), else 1
  /// Weight of the edge from node k to node k + 1: 1, or 1 / (mean radius of its ends) in
  /// axisymmetric AC magnetics (0 on the axis), whose unknown is r A.
  double edgeWeight[3];
  /// Reluctivity imported for this triangle from a linked nonlinear block, or -1.
  double importedNu;
  /// Integral of the node's shape function with the edge weights: (A r / 6) times the sum of
  /// the weights of the node's two edges (A / 3 in plane problems).
  double nodeWeight[3];
  /// Gradient factors with the orientation's sign: grad phi_i = (b_i, c_i) / (2 A).
  double b[3], c[3];
  double EdgeWeight(int i, int j) const { return edgeWeight[(j == (i + 1) % 3) ? i : j]; }
};

/// The triangles of a model: sized without a fill, every triangle set where it is made.
using EddyTriangles = SolverSpace::UnsetVector<EddyTriangle>;

/// The permeability a linked problem gives a block in use: its stored pair (or, for a
/// nonlinear source block, a reluctivity per triangle and per node).
struct ImportedMaterial {
  bool present = false;
  bool perTriangle = false;
  float material[2] = {0, 0};         ///< the reluctivity pair of the equations
  kv::post::PermeabilityEntry entry;  ///< as the raw results file keeps it
  std::map<std::uint64_t, double> triangles;  ///< by the triangle's sorted local corners
};

/// What the linked problems give an AC solve.
struct EddyLinkedInput {
  std::uint32_t coupling = 0;  ///< coupling flags of the links
  /// Per layout node: the temperature of a linked problem, or the unset marker; empty
  /// without a temperature link.
  std::vector<float> temperature;
  std::vector<ImportedMaterial> imported;  ///< per mesh block; empty without the import
  const ImportedMaterial* ImportedFor(std::int32_t block) const {
    if (imported.empty() || !imported[static_cast<std::size_t>(block)].present) return nullptr;
    return &imported[static_cast<std::size_t>(block)];
  }
};

/// A conductor of the solve: the blocks it covers and how its source density is found.
struct EddyConductor {
  enum Drive { known, totalCurrent, circuit };
  std::int32_t label = -1;          ///< model label index
  std::vector<std::int32_t> blocks;
  Drive drive = known;
  bool unitDensity = true;          ///< density shape 1 (total current) or sigma (voltage driven)
  Complex given;                    ///< total current, or the known drive
  Complex drive0;                   ///< drive value after the solve
  double area = 0, weight = 0;      ///< integral of 1 and of sigma
  Complex current;
  std::int32_t unknown = -1;        ///< index among the unknown drives
  /// Axisymmetric AC magnetics: the density varies as 1/r (conducting or 1/r-distributed
  /// labels); its loads and integrals take the triangles' radial node weights.
  bool radial = false;
  double unit = 1;                  ///< density of a unit drive (1/(2 pi) for a circuit's loop voltage in axisymmetric problems)
  /// A block of a voltage-driven separate-block label: the blocks are in series, so their
  /// voltages add up to the given one and they carry one current.
  bool series = false;
};

/// How the blocks of a voltage-driven label of separate conducting blocks share its voltage.
enum class SeriesBlocks {
  unknownVoltages,  ///< each block's voltage is an unknown drive; the currents are equal
  byConductance,    ///< the voltage is divided by the blocks' conductances once
};

/// What an AC solve reads and builds before its system: the model, the labels in use, the
/// linked input, the node coordinates, triangles, prescribed nodes and conductors.
struct EddyModel {
  int kind = KindCode(ProblemKind::AcMagnetics);
  bool axisymmetric = false;
  double omega = 0;
  float zLength = 1;
  std::unique_ptr<kv::post::ResultsMesh> mesh;
  kv::post::ModelFileStamp meshStamp;  ///< the model file as the mesh was read from it
  std::unique_ptr<kv::post::ResultsLayout> layout;
  /// Per model label: the block record (owned by the solver), or null.
  std::vector<AcBlockLabelRecord*> blockRecords;
  std::vector<std::unique_ptr<AcEdgeLabelRecord>> edges;
  std::vector<std::unique_ptr<AcVertexLabelRecord>> vertices;
  EddyLinkedInput linked;
  std::vector<double> x, y;
  std::vector<bool> inUse;
  EddyTriangles triangles;  ///< block by block, in block order
  std::vector<bool> fixed;
  std::vector<Complex> fixedValue;
  std::vector<EddyConductor> conductors;
  std::vector<std::int32_t> blockConductor;  ///< per mesh block: its conductor or -1
  bool circuit = false;                      ///< the problem's circuit is loaded

  double Depth() const { return axisymmetric ? 1.0 : static_cast<double>(zLength); }
  /// The length a voltage drives a current along: the depth, or 2 pi (per radian) around the axis.
  double LoopLength() const { return axisymmetric ? 2 * std::numbers::pi : static_cast<double>(zLength); }
  bool AxisymmetricMagnetic() const { return axisymmetric && kind == ProblemKind::AcMagnetics; }
  const AcBlockLabelRecord* BlockLabel(std::int32_t block) const {
    const std::int32_t l = mesh->blocks[static_cast<std::size_t>(block)].label;
    return l >= 0 ? blockRecords[static_cast<std::size_t>(l)] : nullptr;
  }
  /// The source weight of a triangle's node: radial, or the plain share.
  static double ShapeWeight(const EddyTriangle& t, int j, bool radial) { return radial ? t.nodeWeight[j] : t.area * t.r / 3; }
  /// The conductivity at (x, y): at the imported temperature when the corners of the
  /// triangle all have one (their mean), else at the label's own temperature there.
  double SigmaAt(const AcBlockLabelRecord& l, double x, double y, const std::int32_t* corners) const;
};

/// The label data of a model label from the problem's data file or its library.
const LabelData* FindEddyLabelData(const CProblemDoc& problem, const char* name, int labelKind);
/// The same, raising the missing-label message of the list (0 blocks, 1 edges, 2 vertices).
const LabelData& RequireEddyLabelData(const CProblemDoc& problem, const std::string& name, int labelKind);
/// A loaded block record made ready for the equations (its material pair is taken as stored):
/// the 1/r shape only around the axis, the induced-current flag of conducting total-current
/// labels.
void PrepareEddyBlockRecord(AcBlockLabelRecord& record, const EddyModel& model);
/// The edge and vertex records of the labels in use.
void LoadEddyBoundaryLabels(EddyModel& model, const CProblemDoc& problem);

/// Loads the block records of the labels in use with a loader of the solver's record type
/// (load(record, data)), then the edge and vertex records.
template <class Block, class Load>
void LoadEddyLabels(EddyModel& model, const CProblemDoc& problem, std::vector<std::unique_ptr<Block>>& blocks, Load load) {
  const std::size_t n = model.mesh->labels.size();
  blocks.clear();
  blocks.resize(n);
  model.blockRecords.assign(n, nullptr);
  for (std::size_t i = 0; i < n; ++i) {
    const kv::post::MeshLabel& l = model.mesh->labels[i];
    if (!(l.kinds & 0x1)) continue;
    const LabelData& data = RequireEddyLabelData(problem, l.name, 0);
    blocks[i] = std::make_unique<Block>();
    load(*blocks[i], data);
    PrepareEddyBlockRecord(*blocks[i], model);
    model.blockRecords[i] = blocks[i].get();
  }
  LoadEddyBoundaryLabels(model, problem);
}

/// Moves the linked input aside and opens it (problems with links), checks that every link
/// gives the AC solver something it uses (message 3136 otherwise) and keeps the coupling flags.
void OpenEddyLinkedInput(SolverSpace::SolveContext& ctx, EddyModel& model);
/// Creates the raw results file.
void OpenEddyResultsFile(SolverSpace::SolveContext& ctx);
/// Reads the model's mesh; around the axis a node below it stops the solve (3017).
void LoadEddyMesh(EddyModel& model, const CProblemDoc& problem, const char* where);
/// The problem's circuit netlist (3134 when it cannot be loaded).
Netlist LoadEddyNetlist(const CProblemDoc& problem);
/// The results layout of the labels in use (3019 when no block is in use).
void MakeEddyLayout(EddyModel& model);
/// Reads the temperatures and permeabilities of the linked input as the coupling flags name them.
void ReadEddyLinkedInput(kv::base::File& file, EddyModel& model);

/// The node coordinates and the triangles of the blocks in use.
void BuildEddyTriangles(EddyModel& model);
/// The prescribed nodes: edge and vertex potentials (a vertex on several prescribed edges
/// takes their mean), and r A = 0 on the axis of AC magnetics.
void PrescribeEddyNodes(EddyModel& model);
/// A field with nothing that fixes its level stops the solve (3041).
void CheckEddyFieldFixed(const EddyModel& model);
/// The conductors of the labels of total current, separate blocks or the circuit, their
/// areas, weights and drives; returns the number of unknown drives.
std::int32_t BuildEddyConductors(EddyModel& model, SeriesBlocks series);
/// The source loads of the blocks: known drives into loads, unknown drives into their unit
/// loads (per drive, per node).
void AssembleEddySourceLoads(const EddyModel& model, std::vector<Complex>& loads, std::vector<std::vector<Complex>>& unitLoads);
/// Surface loads of the edges and point loads of the vertices in use.
void AssembleEddyBoundaryLoads(const EddyModel& model, std::vector<Complex>& loads);
/// The conductors' small dense system A x = r, by Gaussian elimination with partial pivoting;
/// a zero pivot raises the bad-pivot message naming `where`.
std::vector<Complex> SolveConductorSystem(std::vector<std::vector<Complex>> A, std::vector<Complex> r, const char* where);
/// I = integral of (source density - j omega sigma A) over a conductor, with the node weights
/// of the assembly.
Complex EddyConductorCurrent(const EddyModel& model, std::size_t conductor, const std::vector<Complex>& values, Complex drive);
/// The source density of a conductor as the results file keeps it.
Complex EddyConductorDensity(const EddyModel& model, const EddyConductor& conductor);
/// The raw layer of a solution: node values, conductor densities and the block section of an
/// imported permeability (the circuit section is the solver's).
void FillEddyRawLayer(const EddyModel& model, const std::vector<Complex>& values, const std::vector<Complex>& densities,
                      kv::post::AcRawLayer& layer);
/// Appends one circuit element's voltage and current (as floats) to the layer's circuit section.
void AppendEddyCircuitValues(kv::post::AcRawLayer& layer, Complex voltage, Complex current);

}  // namespace SolverSpaceEddy
