// Reading the key results of the examples from the final results file of each, through the
// results file's layout with the model mesh and the labels of the problem's data, on the
// piecewise linear potential of the mesh triangles:
//   coaxial_capacitor  C' = 2 W / U^2 with W = 1/2 int eps |grad U|^2 the energy per metre and U
//                      the potential span (1 V), in pF/m;
//   heat_sink_fin      T at (40 mm, 1 mm) minus 293.15 K, in K;
//   busbar             U / I = U^2 / P with P = d int sigma |grad U|^2 the dissipated power, d
//                      the depth and U the potential span (1 mV), in µΩ;
//   slab_heating       T at (10 mm, 5 mm) in the layer of t = 30 s, in °C;
//   iron_sleeve        L' = 2 W / I^2 with W = 1/2 int nu |grad A|^2 the energy per metre and I
//                      the current of the go conductor (its current density over its
//                      triangles), in µH/m;
//   toroidal_core      the core's flux per metre A(b) - A(c) between its inner and outer
//                      radius, averaged over four directions, in mWb/m;
//   thick_cylinder     the radial displacement of the bore, averaged over four directions,
//                      in µm;
//   long_solenoid      L = 2 W / I^2 with W = 1/2 int J A dV = pi int J (r A) dA over the
//                      winding (axisymmetric: the potential is r A) and I = 1 A a turn, in µH;
//   concentric_spheres C = 2 W / U^2 with W = 1/2 int eps |grad U|^2 2 pi r dA, in pF;
//   the 3D examples    C = 2 W / U^2 with W = 1/2 int eps |grad U|^2 dV over the tetrahedra of the
//                      3D model file meshed again (meshing gives the same mesh), in pF.
// All of it stands in for the results and values engines.
#include "app/demo/key_results.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <exception>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "circuit/netlist/circuit_netlist.h"
#include "geom3d/model/model.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/region_mesher.h"
#include "solver3d/es/data_es3d.h"
#include "solver3d/es/solution.h"
#include "solver3d/math/tet_geometry.h"
#include "common/problem_kind.h"
#include "data/library/data_labels.h"
#include "data/records/label_records.h"
#include "platform/base/io/file.h"
#include "post/processing/general_labels.h"
#include "post/processing/harmonic/ac_labels.h"
#include "results/results_file.h"
#include "results/results_layout.h"
#include "results/results_mesh.h"
#include "results/results_records.h"
#include "results/results_triangles.h"
#include "results/stress_records.h"
#include "problem/file/problem_file.h"
#include "problem/props/problem_props.h"

namespace demo {
namespace {

using namespace kv::post;

constexpr double kKelvinOffset = 273.15;

/// One layer of a problem's final results file with the mesh and labels it was solved on.
class FinalLayer {
public:
  /// time: the layer nearest to it in layered results (which must hold that time).
  FinalLayer(const std::filesystem::path& problemPath, const std::filesystem::path& resultsPath, double time = 0) {
    std::string error;
    std::optional<ProblemProps> read = ReadProblemPropsFromFile(problemPath.string(), &error);
    if (!read) throw std::runtime_error(error);
    props_ = std::move(*read);
    axisymmetric_ = props_.geometryClass == 1;
    mesh_ = ResultsMesh::Load(props_.GetModelPath());
    kv::base::File data(props_.GetDataPath(), kv::base::File::modeRead);
    summary_ = ReadDataFileSummary(data);
    labels_ = LoadGeneralLabels(mesh_, props_.kind, [this](const std::string& name, int list) -> const LabelData* {
      return FindLabel(name, list);
    });
    kv::base::FileException failure;
    if (!file_.Open(resultsPath, kv::base::File::modeRead, &failure)) throw failure;
    const ResultsFileHeader header = ReadResultsFrame(file_);
    const bool layered = header.layerSize > 0;
    const bool circuit = !props_.files[kCircuitSlot].empty();
    layout_.emplace(mesh_, ResultsProblem{props_.kind, axisymmetric_, layered, circuit}, labels_.Facts());
    table_ = ReadLayerTable(file_, header, layered);
    const std::size_t index = table_.NearestLayer(time);
    if (layered && std::fabs(table_.times[index] - time) > 1e-3 * std::max(1.0, std::fabs(time)))
      throw std::runtime_error("the results hold no layer at t = " + std::to_string(time) + " s");
    ReadLayer(index);
    triangles_ = TriangulateResults(*layout_);
    if (triangles_.triangles.empty()) throw std::runtime_error("the results cover no meshed block");
  }
  FinalLayer(const FinalLayer&) = delete;
  FinalLayer& operator=(const FinalLayer&) = delete;

  const ProblemProps& Props() const { return props_; }
  std::size_t LayerCount() const { return table_.Count(); }
  double LayerTime(std::size_t i) const { return table_.layered ? table_.times[i] : 0; }

  /// Makes layer i the one evaluated.
  void ReadLayer(std::size_t i) {
    file_.Seek(static_cast<std::int64_t>(table_.RecordOffset(i)), kv::base::File::begin);
    ReadGeneralFinalLayer(file_, *layout_, layer_, table_.layered ? table_.RecordOffset(i + 1) : file_.GetLength());
  }

  /// The current of circuit element i in the layer (its circuit section: voltage and current
  /// of each element in the netlist's order).
  double CircuitCurrent(std::size_t i) const {
    const CircuitSection& section = layer_.circuit;
    if (section.values.size() < 8 * (i + 1)) throw std::runtime_error("the results hold no circuit element " + std::to_string(i));
    float current = 0;
    std::memcpy(&current, section.values.data() + 8 * i + 4, 4);
    return current;
  }

  /// 1/2 int (kx Ux^2 + ky Uy^2) dA over the blocks in use, with the blocks' material pair in
  /// the units of the equations (per metre of depth); axisymmetric (not magnetic): over the
  /// volume, each triangle's part times 2 pi r at its centroid (y is the radius).
  double Energy() const {
    double sum = 0;
    for (const ResultsTriangle& t : triangles_.triangles) {
      const GeneralBlockLabel* label = BlockLabel(t.block);
      if (!label) continue;
      if (label->flags & (kBlockNonlinear | kBlockPolar)) throw std::runtime_error("a material this evaluation does not take");
      const double twice = triangles_.DoubleArea(t);
      if (twice <= 0) continue;
      const auto [gx, gy] = Gradient(t, twice);
      const double ring = axisymmetric_ ? 2 * std::numbers::pi * Centroid(t)[1] : 1.0;
      sum += 0.25 * twice * (label->pair[0] * gx * gx + label->pair[1] * gy * gy) * ring;
    }
    return sum;
  }

  /// Axisymmetric magnetostatics, whose potential is r A: the field energy 1/2 int J A dV =
  /// pi int J (r A) dA over the blocks with a source density (the mean of the linear r A over
  /// each triangle times its area).
  double SourceEnergy() const {
    if (!axisymmetric_) throw std::runtime_error("the source energy is evaluated for axisymmetric results");
    double sum = 0;
    for (const ResultsTriangle& t : triangles_.triangles) {
      const double density = SourceDensity(t);
      if (density == 0) continue;
      const double mean = (layer_.U[t.node[0]] + layer_.U[t.node[1]] + layer_.U[t.node[2]]) / 3;
      sum += std::numbers::pi * density * mean * triangles_.DoubleArea(t) / 2;
    }
    return sum;
  }

  /// The potential interpolated at a point of the mesh.
  double ValueAt(double x, double y) const {
    std::array<double, 3> w{};
    const std::ptrdiff_t i = triangles_.Locate(x, y, &w);
    if (i < 0) throw std::runtime_error("the point (" + std::to_string(x) + ", " + std::to_string(y) + ") lies outside the mesh");
    const ResultsTriangle& t = triangles_.triangles[static_cast<std::size_t>(i)];
    return w[0] * layer_.U[t.node[0]] + w[1] * layer_.U[t.node[1]] + w[2] * layer_.U[t.node[2]];
  }

  /// The mean of the potential over the triangles in use (exact for the linear field).
  double MeanValue() const {
    double sum = 0, area = 0;
    for (const ResultsTriangle& t : triangles_.triangles) {
      const double half = triangles_.DoubleArea(t) / 2;
      sum += half * (layer_.U[t.node[0]] + layer_.U[t.node[1]] + layer_.U[t.node[2]]) / 3;
      area += half;
    }
    if (area <= 0) throw std::runtime_error("the results cover no area");
    return sum / area;
  }

  /// The largest minus the smallest potential at the corners of the triangles.
  double PotentialSpan() const {
    double low = INFINITY, high = -INFINITY;
    for (const ResultsTriangle& t : triangles_.triangles)
      for (std::size_t n : t.node) low = std::min(low, layer_.U[n]), high = std::max(high, layer_.U[n]);
    return high - low;
  }

  /// Magnetostatics: the current of the blocks whose source density is positive (the go
  /// conductor), its density at each triangle's centroid times the triangle's area.
  double GoCurrent() const {
    double sum = 0;
    for (const ResultsTriangle& t : triangles_.triangles) {
      const double density = SourceDensity(t);
      if (density > 0) sum += density * triangles_.DoubleArea(t) / 2;
    }
    return sum;
  }

private:
  /// Magnetostatics: the source density of a triangle's block label at its centroid.
  double SourceDensity(const ResultsTriangle& t) const {
    const std::int32_t li = mesh_.blocks[static_cast<std::size_t>(t.block)].label;
    const LabelData* label = li >= 0 ? FindLabel(mesh_.labels[static_cast<std::size_t>(li)].name, 0) : nullptr;
    if (!label) return 0;
    BlockDataMS block;
    block.LoadFromLabel(*label);
    const auto [cx, cy] = Centroid(t);
    return block.source.GetValue(0, cx, cy, 0);
  }
  std::array<double, 2> Centroid(const ResultsTriangle& t) const {
    double cx = 0, cy = 0;
    for (std::size_t n : t.node) cx += triangles_.x[n] / 3, cy += triangles_.y[n] / 3;
    return {cx, cy};
  }
  const LabelData* FindLabel(const std::string& name, int list) const {
    return summary_.lists[static_cast<std::size_t>(list)].Find(name.c_str());
  }
  const GeneralBlockLabel* BlockLabel(std::int32_t block) const {
    const std::int32_t li = mesh_.blocks[static_cast<std::size_t>(block)].label;
    return li >= 0 ? labels_.blocks[static_cast<std::size_t>(li)].get() : nullptr;
  }
  std::array<double, 2> Gradient(const ResultsTriangle& t, double twice) const {
    const std::size_t a = t.node[0], b = t.node[1], c = t.node[2];
    const double x1 = triangles_.x[b] - triangles_.x[a], y1 = triangles_.y[b] - triangles_.y[a];
    const double x2 = triangles_.x[c] - triangles_.x[a], y2 = triangles_.y[c] - triangles_.y[a];
    const double du1 = layer_.U[b] - layer_.U[a], du2 = layer_.U[c] - layer_.U[a];
    return {(du1 * y2 - du2 * y1) / twice, (x1 * du2 - x2 * du1) / twice};
  }

  ProblemProps props_;
  bool axisymmetric_ = false;
  kv::base::File file_;
  LayerTable table_;
  ResultsMesh mesh_;
  DataFileSummary summary_;
  GeneralLabels labels_;
  std::optional<ResultsLayout> layout_;
  GeneralFinalLayer layer_;
  ResultsTriangulation triangles_;
};

/// The displacements of a stress problem's final results on the mesh it was solved on.
class StressFinal {
public:
  StressFinal(const std::filesystem::path& problemPath, const std::filesystem::path& resultsPath) {
    std::string error;
    std::optional<ProblemProps> read = ReadProblemPropsFromFile(problemPath.string(), &error);
    if (!read) throw std::runtime_error(error);
    if (read->geometryClass != 0) throw std::runtime_error("only plane results are evaluated here");
    mesh_ = ResultsMesh::Load(read->GetModelPath());
    kv::base::File data(read->GetDataPath(), kv::base::File::modeRead);
    const DataFileSummary summary = ReadDataFileSummary(data);
    std::vector<BlockLabelFacts> facts(mesh_.labels.size());
    for (std::size_t i = 0; i < mesh_.labels.size(); ++i) {
      const LabelData* label = summary.lists[0].Find(mesh_.labels[i].name.c_str());
      if (!label) continue;
      BlockDataSA block;
      block.LoadFromLabel(*label, false);
      facts[i].material = block.elasticity[0] != 0;
    }
    layout_.emplace(mesh_, ResultsProblem{4, false, false, false}, facts);
    kv::base::File file(resultsPath, kv::base::File::modeRead);
    const ResultsFileHeader header = ReadResultsFrame(file);
    const LayerTable table = ReadLayerTable(file, header, false);
    file.Seek(static_cast<std::int64_t>(table.RecordOffset(0)), kv::base::File::begin);
    layer_.Resize(*layout_);
    ReadStressFinalLayer(file, *layout_, layer_, file.GetLength());
    triangles_ = TriangulateResults(*layout_);
    if (triangles_.triangles.empty()) throw std::runtime_error("the results cover no meshed block");
  }

  /// The displacement interpolated at a point of the mesh.
  Vec2d DisplacementAt(double x, double y) const {
    std::array<double, 3> w{};
    const std::ptrdiff_t i = triangles_.Locate(x, y, &w);
    if (i < 0) throw std::runtime_error("the point (" + std::to_string(x) + ", " + std::to_string(y) + ") lies outside the mesh");
    const ResultsTriangle& t = triangles_.triangles[static_cast<std::size_t>(i)];
    Vec2d d{};
    for (int k = 0; k < 3; ++k) d.x += w[k] * layer_.D[t.node[k]].x, d.y += w[k] * layer_.D[t.node[k]].y;
    return d;
  }

private:
  ResultsMesh mesh_;
  std::optional<ResultsLayout> layout_;
  StressFinalLayer layer_;
  ResultsTriangulation triangles_;
};

/// The final results of an AC problem (kinds 6 and 8) on the mesh it was solved on.
class AcFinal {
public:
  AcFinal(const std::filesystem::path& problemPath, const std::filesystem::path& resultsPath) {
    std::string error;
    std::optional<ProblemProps> read = ReadProblemPropsFromFile(problemPath.string(), &error);
    if (!read) throw std::runtime_error(error);
    props_ = std::move(*read);
    if (props_.geometryClass != 0) throw std::runtime_error("only plane results are evaluated here");
    mesh_ = ResultsMesh::Load(props_.GetModelPath());
    kv::base::File data(props_.GetDataPath(), kv::base::File::modeRead);
    summary_ = ReadDataFileSummary(data);
    labels_ = LoadAcLabels(mesh_, props_.kind, [this](const std::string& name, int list) -> const LabelData* {
      return summary_.lists[static_cast<std::size_t>(list)].Find(name.c_str());
    });
    layout_.emplace(mesh_, ResultsProblem{props_.kind, false, false, !props_.files[kCircuitSlot].empty()}, labels_.Facts());
    kv::base::File file(resultsPath, kv::base::File::modeRead);
    const ResultsFileHeader header = ReadResultsFrame(file);
    const LayerTable table = ReadLayerTable(file, header, false);
    file.Seek(static_cast<std::int64_t>(table.RecordOffset(0)), kv::base::File::begin);
    const std::size_t conductors = labels_.ConductorCount(*layout_);
    layer_.Resize(*layout_, conductors);
    ReadAcFinalLayer(file, *layout_, layer_, conductors, file.GetLength());
    triangles_ = TriangulateResults(*layout_);
    if (triangles_.triangles.empty()) throw std::runtime_error("the results cover no meshed block");
  }

  const ProblemProps& Props() const { return props_; }
  double Omega() const { return 2 * std::numbers::pi * props_.frequency; }

  /// Conductor value i (the source density of an AC magnetic conductor).
  std::complex<double> Conductor(std::size_t i) const {
    if (2 * i + 1 >= layer_.conductors.size()) throw std::runtime_error("the results hold no conductor " + std::to_string(i));
    return {layer_.conductors[2 * i], layer_.conductors[2 * i + 1]};
  }

  /// The voltage (which 0) or current (1) of circuit element i as the circuit section stores
  /// them (complex, in the netlist's order).
  std::complex<double> CircuitValue(std::size_t i, int which) const {
    const CircuitSection& section = layer_.circuit;
    if (section.values.size() < 16 * (i + 1)) throw std::runtime_error("the results hold no circuit element " + std::to_string(i));
    float pair[2];
    std::memcpy(pair, section.values.data() + 16 * i + 8 * which, 8);
    return {pair[0], pair[1]};
  }

  /// int w |A|^2 dA over the triangles of conducting blocks, w the block's conductivity (kind 6).
  double ConductivityWeightedSquare() const {
    double sum = 0;
    for (const ResultsTriangle& t : triangles_.triangles) {
      const AcBlockLabel* label = Block(t.block);
      if (label == nullptr || !label->Conducting(KindCode(ProblemKind::AcMagnetics))) continue;
      const double sigma = label->conductivity.value.GetValue(0, 0, 0, 0);
      // The exact integral of |A|^2 for a linear A: area/12 (sum |a_i|^2 + |sum a_i|^2).
      std::complex<double> total = 0;
      double squares = 0;
      for (std::size_t n : t.node) {
        const std::complex<double> a(layer_.re[n], layer_.im[n]);
        total += a;
        squares += std::norm(a);
      }
      sum += sigma * triangles_.DoubleArea(t) / 24 * (squares + std::norm(total));
    }
    return sum;
  }

  /// y int |grad V|^2 dA with y = sigma + j omega eps of each block (kind 8): U times the
  /// conjugate of the current it drives.
  std::complex<double> AdmittanceIntegral() const {
    std::complex<double> sum = 0;
    for (const ResultsTriangle& t : triangles_.triangles) {
      const AcBlockLabel* label = Block(t.block);
      if (label == nullptr) continue;
      const double twice = triangles_.DoubleArea(t);
      if (twice <= 0) continue;
      const std::size_t a = t.node[0], b = t.node[1], c = t.node[2];
      const double x1 = triangles_.x[b] - triangles_.x[a], y1 = triangles_.y[b] - triangles_.y[a];
      const double x2 = triangles_.x[c] - triangles_.x[a], y2 = triangles_.y[c] - triangles_.y[a];
      auto value = [&](std::size_t n) { return std::complex<double>(layer_.re[n], layer_.im[n]); };
      const std::complex<double> d1 = value(b) - value(a), d2 = value(c) - value(a);
      const std::complex<double> gx = (d1 * y2 - d2 * y1) / twice, gy = (x1 * d2 - x2 * d1) / twice;
      const std::complex<double> y(label->conductivityPair[0], Omega() * label->pair[0]);
      sum += y * (std::norm(gx) + std::norm(gy)) * twice / 2.0;
    }
    return sum;
  }

  /// The largest minus the smallest real part of the potential.
  double PotentialSpan() const {
    double low = INFINITY, high = -INFINITY;
    for (const ResultsTriangle& t : triangles_.triangles)
      for (std::size_t n : t.node) low = std::min(low, layer_.re[n]), high = std::max(high, layer_.re[n]);
    return high - low;
  }

private:
  const AcBlockLabel* Block(std::int32_t block) const {
    const std::int32_t li = mesh_.blocks[static_cast<std::size_t>(block)].label;
    return li >= 0 ? labels_.blocks[static_cast<std::size_t>(li)].get() : nullptr;
  }

  ProblemProps props_;
  ResultsMesh mesh_;
  DataFileSummary summary_;
  AcLabels labels_;
  std::optional<ResultsLayout> layout_;
  AcFinalLayer layer_;
  ResultsTriangulation triangles_;
};

/// Points on a circle of radius r about the origin, in the first quadrant, off its axes.
std::array<std::array<double, 2>, 4> QuadrantPoints(double r) {
  std::array<std::array<double, 2>, 4> points{};
  for (int k = 0; k < 4; ++k) {
    const double angle = std::numbers::pi / 2 * (k + 0.5) / 4;
    points[static_cast<std::size_t>(k)] = {r * std::cos(angle), r * std::sin(angle)};
  }
  return points;
}

double Evaluate(const kv::examples::Example& example, const std::filesystem::path& problem,
                const std::filesystem::path& results) {
  if (example.name == "coaxial_capacitor") {
    const FinalLayer r(problem, results);
    const double u = r.PotentialSpan();
    return 2 * r.Energy() / (u * u) * 1e12;
  }
  if (example.name == "heat_sink_fin") {
    const FinalLayer r(problem, results);
    return r.ValueAt(40e-3, 1e-3) - 293.15;
  }
  if (example.name == "busbar") {
    const FinalLayer r(problem, results);
    const double u = r.PotentialSpan();
    const double power = 2 * r.Energy() * r.Props().zLength;
    return u * u / power * 1e6;
  }
  if (example.name == "slab_heating") {
    const FinalLayer r(problem, results, 30);
    return r.ValueAt(10e-3, 5e-3) - kKelvinOffset;
  }
  if (example.name == "iron_sleeve") {
    const FinalLayer r(problem, results);
    const double current = r.GoCurrent();
    return 2 * r.Energy() / (current * current) * 1e6;
  }
  if (example.name == "toroidal_core") {
    const FinalLayer r(problem, results);
    double sum = 0;
    // Just inside the core's faces: the chords of the mesh lie inside the true circles.
    const auto inner = QuadrantPoints(3e-3), outer = QuadrantPoints(6e-3);
    for (std::size_t k = 0; k < 4; ++k)
      sum += r.ValueAt(inner[k][0], inner[k][1]) - r.ValueAt(outer[k][0], outer[k][1]);
    return sum / 4 * 1e3;
  }
  if (example.name == "thick_cylinder") {
    const StressFinal r(problem, results);
    double sum = 0;
    for (const auto& [x, y] : QuadrantPoints(0.1)) {
      const Vec2d d = r.DisplacementAt(x, y);
      sum += (d.x * x + d.y * y) / std::hypot(x, y);
    }
    return sum / 4 * 1e6;
  }
  if (example.name == "rl_coil") {
    // The rod's element in the circuit, then its current layer by layer.
    FinalLayer r(problem, results);
    CircuitNetlist netlist;
    if (!ReadCircuitFile(r.Props().GetCircuitPath(), netlist)) throw std::runtime_error("cannot read the circuit");
    std::size_t element = netlist.records.size();
    for (std::size_t i = 0; i < netlist.records.size(); ++i)
      if (netlist.records[i].type == CircuitType::kBlock) element = i;
    if (element == netlist.records.size()) throw std::runtime_error("the circuit has no field element");
    std::vector<std::pair<double, double>> curve = {{0, 0}};
    for (std::size_t k = 0; k < r.LayerCount(); ++k) {
      r.ReadLayer(k);
      curve.emplace_back(r.LayerTime(k), std::fabs(r.CircuitCurrent(element)));
    }
    // The final value of the exponential through the last three samples (equal steps), then
    // the time at which the current reaches 1 - 1/e of it.
    const std::size_t n = curve.size();
    if (n < 4) throw std::runtime_error("too few layers for a time constant");
    const double i1 = curve[n - 3].second, i2 = curve[n - 2].second, i3 = curve[n - 1].second;
    const double final = i3 + (i3 - i2) * (i3 - i2) / ((i2 - i1) - (i3 - i2));
    const double target = (1 - std::exp(-1.0)) * final;
    for (std::size_t k = 1; k < n; ++k)
      if (curve[k].second >= target) {
        const auto [t0, c0] = curve[k - 1];
        const auto [t1, c1] = curve[k];
        return (t0 + (target - c0) / (c1 - c0) * (t1 - t0)) * 1e3;
      }
    throw std::runtime_error("the current never reaches 1 - 1/e of its final value");
  }
  if (example.name == "skin_effect_wire") {
    // Z = J0 / (sigma I) per metre: its real part is the AC resistance.
    const AcFinal r(problem, results);
    const double a = 2e-3, sigma = 5.8e7, current = 1;
    const double dc = 1 / (sigma * std::numbers::pi * a * a);
    return (r.Conductor(0) / (sigma * current)).real() / dc;
  }
  if (example.name == "circuit_wire") {
    // Re(U / I) of the circuit's field element over the wire's DC resistance.
    const AcFinal r(problem, results);
    CircuitNetlist netlist;
    if (!ReadCircuitFile(r.Props().GetCircuitPath(), netlist)) throw std::runtime_error("cannot read the circuit");
    for (std::size_t i = 0; i < netlist.records.size(); ++i)
      if (netlist.records[i].type == CircuitType::kBlock) {
        const double a = 2e-3, sigma = 5.8e7;
        const double dc = 1 / (sigma * std::numbers::pi * a * a);
        return (r.CircuitValue(i, 0) / r.CircuitValue(i, 1)).real() / dc;
      }
    throw std::runtime_error("the circuit has no field element");
  }
  if (example.name == "lossy_dielectric") {
    const AcFinal r(problem, results);
    const double u = r.PotentialSpan();
    return std::abs(r.AdmittanceIntegral()) / (u * u) * 1e6;
  }
  if (example.name == "billet_field") {
    // The time-averaged loss of amplitude phasors: 1/2 sigma w^2 int |A|^2 dA.
    const AcFinal r(problem, results);
    return 0.5 * r.Omega() * r.Omega() * r.ConductivityWeightedSquare();
  }
  if (example.name == "long_solenoid") {
    // L = 2 W / I^2 with I the current of one turn (1 A).
    const FinalLayer r(problem, results);
    return 2 * r.SourceEnergy() * 1e6;
  }
  if (example.name == "concentric_spheres") {
    const FinalLayer r(problem, results);
    const double u = r.PotentialSpan();
    return 2 * r.Energy() / (u * u) * 1e12;
  }
  if (example.name == "billet_heating") {
    // The mean temperature of the section after 60 s minus the start temperature.
    const FinalLayer r(problem, results, 60);
    return r.MeanValue() - 293.15;
  }
  throw std::runtime_error("no evaluation for the example " + example.name);
}

/// The capacitance (pF) of a solved 3D electrostatic problem: the field energy of its solution on
/// its model file's mesh over the potential span.
double Capacitance3D(const std::filesystem::path& problem, const std::filesystem::path& results) {
  std::string error;
  std::optional<ProblemProps> props = ReadProblemPropsFromFile(problem.string(), &error);
  if (!props) throw std::runtime_error(error);
  kv::solver::Solution solution(results.string());
  if (kv::solver::ReadSolutionArchive(solution, -1) != 1) throw std::runtime_error("cannot read the 3D results " + results.string());
  kv::geom3d::Model model;
  if (!kv::geom3d::loadModelFile(props->GetModelPath(), model, &error)) throw std::runtime_error(error);
  kv::mesh3d::installMeshers(model);
  if (model.mesh(3) != 0) throw std::runtime_error("the 3D model " + props->GetModelPath() + " does not mesh");
  const auto& u = solution.potential;
  auto& hyper = model.hyperModel();
  if (u.size() != 4) throw std::runtime_error(results.string() + " holds no potential of every dimension");
  for (int d = 1; d < 4; ++d)
    if (u[static_cast<std::size_t>(d)].size() != hyper.entityCount(d))
      throw std::runtime_error(results.string() + " does not belong to the mesh of " + props->GetModelPath());
  auto at = [&](const kv::geom3d::MicroNode& n) {
    const auto* o = n.owner;
    const kv::math::MultiIndex k = o->dimension == 0 ? kv::math::MultiIndex{0, 0, static_cast<std::uint32_t>(o->index)}
                                                     : kv::math::MultiIndex{static_cast<std::uint32_t>(o->dimension),
                                                                            static_cast<std::uint32_t>(o->index), n.index};
    if (u[k.top].size() <= k.sub || u[k.top][k.sub].size() <= k.entry)
      throw std::runtime_error(results.string() + " does not belong to the mesh of " + props->GetModelPath());
    return u[k.top][k.sub][k.entry];
  };
  auto labels = DataLabels::Open(ProblemProps::DataKindOf(props->kind), props->GetDataPath().c_str(), nullptr);
  if (!labels) throw std::runtime_error("cannot read the data file " + props->GetDataPath());
  auto data = kv::solver::createDataSupplier3D([&labels](const std::string& name, int list) -> const LabelData* {
    return labels->FindLabel(name.c_str(), list);
  });
  double w = 0, low = 0, high = 0;
  bool any = false;
  for (auto* r : hyper.entities<3>()) {
    const std::string label = r->owner && r->owner->dimension == 3 ? r->owner->label : std::string();
    const double eps = data->entityData(3, label)->permittivity();
    if (eps == 0.0) continue;
    for (auto c = r->mesh.cells_begin(); c != r->mesh.cells_end(); ++c) {
      bool inside = true;
      for (int i = 0; i < 4; ++i) inside = inside && c->vertex(i)->index >= 0 && c->vertex(i)->node;
      if (!inside) continue;
      const kv::geom3d::MicroNode* n[4] = {c->vertex(0)->node, c->vertex(1)->node, c->vertex(2)->node, c->vertex(3)->node};
      const kv::math::TetGeometry g({n[0]->x, n[0]->y, n[0]->z}, {n[1]->x, n[1]->y, n[1]->z}, {n[2]->x, n[2]->y, n[2]->z},
                                    {n[3]->x, n[3]->y, n[3]->z});
      kv::math::Point3 grad{0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        const double v = at(*n[i]);
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
        for (int k = 0; k < 3; ++k) grad[k] += v * g.G[i][k] / g.det;
      }
      w += 0.5 * eps * kv::math::dot3(grad, grad) * std::abs(g.det) / 6;
    }
  }
  const double span = high - low;
  if (!(span > 0)) throw std::runtime_error(results.string() + " holds no potential difference");
  return 2 * w / (span * span) * 1e12;
}

}  // namespace

std::optional<double> PrintCoaxialPotential(const std::filesystem::path& folder, std::string* reason) {
  const kv::examples::Example* coax = nullptr;
  for (const kv::examples::Example& example : kv::examples::Examples())
    if (example.name == "coaxial_capacitor") coax = &example;
  if (!coax) {
    if (reason) *reason = "no coaxial example";
    return std::nullopt;
  }
  const std::filesystem::path problem = folder / (coax->name + ".pbm");
  try {
    const FinalLayer r(problem, kv::examples::ResultsPath(folder, *coax));
    std::printf("Coaxial capacitor, potential between the conductors (30 degrees off the x axis):\n");
    std::printf("  %8s %12s %12s %12s\n", "r (mm)", "V solved", "V exact", "error");
    double worst = 0;
    const double r1 = kv::examples::CoaxialInnerRadius(), r3 = kv::examples::CoaxialOuterRadius();
    for (int k = 1; k <= 7; ++k) {
      const double radius = r1 + (r3 - r1) * k / 8;
      const double v = r.ValueAt(radius * std::cos(std::numbers::pi / 6), radius * std::sin(std::numbers::pi / 6));
      const double exact = kv::examples::CoaxialPotential(radius);
      worst = std::max(worst, std::fabs(v - exact));
      std::printf("  %8.3f %12.6f %12.6f %+12.2e\n", radius * 1e3, v, exact, v - exact);
    }
    return worst;
  } catch (const std::exception& e) {
    if (reason) *reason = e.what();
    return std::nullopt;
  }
}

std::optional<double> ReadKeyResult(const kv::examples::Example& example, const std::filesystem::path& problem,
                                    std::string* reason) {
  const std::filesystem::path results = kv::examples::ResultsPath(problem.parent_path(), example);
  std::error_code error;
  if (!std::filesystem::exists(results, error)) {
    if (reason) *reason = "no results file " + results.string();
    return std::nullopt;
  }
  try {
    const double value = example.geometryClass == 3 ? Capacitance3D(problem, results) : Evaluate(example, problem, results);
    if (!std::isfinite(value)) {
      if (reason) *reason = "the results give no finite value";
      return std::nullopt;
    }
    return value;
  } catch (const MissingLabel& missing) {
    if (reason) *reason = "the label \"" + missing.name + "\" of the model is missing from the data";
  } catch (const std::exception& e) {
    // File and archive errors name the file at fault in their text.
    if (reason) *reason = e.what();
  }
  return std::nullopt;
}

}  // namespace demo
