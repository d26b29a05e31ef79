// PrepareLinkedInput: heat sources, the imported scalar and the permeability of blocks.
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "common/geometry_helpers.h"
#include "data/curves/curve_table.h"
#include "data/items/compound_ro.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "post/processing/linked/linked_input.h"
#include "post/processing/linked/linked_source.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "problem/solve/solve_dialog.h"
#include "problem/steps/solve_steps.h"
#include "kit/format/time_schedule.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace kv::post {

using kv::base::File;
using Complex = std::complex<double>;

namespace {

using namespace LinkedCoupling;

/// Byte sink of the linked-input records (little-endian like every results record).
struct Bytes {
  std::vector<std::uint8_t> data;
  // Appends the raw bytes of v, so the argument's type fixes the width in the record: a float
  // takes 4 bytes, a double 8. Callers therefore cast or name the type where it matters, as with
  // the int32 flags and counts.
  template <class T>
  void Put(T v) {
    const std::size_t at = data.size();
    data.resize(at + sizeof v);
    std::memcpy(&data[at], &v, sizeof v);
  }
  // Writes the collected bytes in one call and empties the buffer, so a second call would not
  // repeat them. An empty buffer causes no write.
  void WriteTo(File& f) {
    if (!data.empty()) f.Write(data.data(), data.size());
    data.clear();
  }
};

/// The label of a block in a source's label records, or null.
template <class Labels>
auto* BlockLabelOf(const Labels& labels, const ResultsMesh& mesh, std::size_t block) {
  // A negative label index means the block has no label. The result can be null in two ways, an
  // index outside the records or an empty record, so callers test it before use.
  const std::int32_t l = mesh.blocks[block].label;
  using Record = typename std::remove_reference_t<decltype(labels.blocks)>::value_type::element_type;
  // The cast gives this return the same pointer type as the one below, which the deduced return
  // type requires; a bare nullptr would not compile.
  if (l < 0 || static_cast<std::size_t>(l) >= labels.blocks.size()) return static_cast<const Record*>(nullptr);
  return static_cast<const Record*>(labels.blocks[static_cast<std::size_t>(l)].get());
}

/// The conductivity at a point: the value item at the temperature its temperature item gives.
double ConductivityAt(const DataItemPairRO& c, double x, double y, double t) {
  // The temperature has to come first, because the value item takes it as its argument.
  const double T = c.TemperatureAt(x, y, t);
  return DataItemValueAt(c.value, T, x, y, t);
}

/// Calls f(block) once per block as the triangles of the target pass from block to block,
/// with the progress and the stop question after each block.
class BlockWalk {
public:
  BlockWalk(CProblemDoc& problem, SolveDialog& dialog, const LinkedTarget& target)
      : problem_(problem), dialog_(dialog), blocks_(target.mesh.blocks.size()) {}
  // Reports the block being left, not the one being entered. Consecutive triangles of one block
  // cost just the comparison, so the calls can sit inside the triangle loops.
  void Enter(std::int32_t block) {
    if (block == current_) return;
    if (current_ >= 0) LinkedProgress(problem_, dialog_, static_cast<std::size_t>(current_), blocks_);
    current_ = block;
  }
  ~BlockWalk() = default;

private:
  CProblemDoc& problem_;
  SolveDialog& dialog_;
  std::size_t blocks_;
  // -1 stands for no block entered yet, which keeps the first Enter from reporting a finished
  // block.
  std::int32_t current_ = -1;
};

// ---- Joule heat of a DC conduction source

void AddDcHeat(const LinkedTarget& T, LinkedSource& src, std::vector<double>& heat, BlockWalk& walk) {
  // Adds conductivity times the squared field to the nodal heat, triangle by triangle, from the
  // vectors of the source's final record.
  GeneralFinalLayer rec;
  src.ReadGeneral(rec);
  for (const ResultsTriangle& t : T.triangulation.triangles) {
    const std::size_t b = static_cast<std::size_t>(t.block);
    walk.Enter(t.block);
    // Blocks that are unmarked, lack a label record or have no material contribute nothing and
    // leave the heat of other couplings as it is.
    if (!src.Marked(b)) continue;
    const GeneralBlockLabel* L = BlockLabelOf(src.General(), src.Mesh(), b);
    if (!L || !(L->flags & kBlockMaterial)) continue;
    // The slots belong to this block: t.local gives the corner's number within the block and the
    // slot its vector in rec.V. Coordinates go by t.node, the number in the whole mesh, so the two
    // indices must not be swapped.
    const std::vector<std::int32_t>& slots = src.Slots(b);
    Vec2d v[3];
    double px[3], py[3];
    for (int a = 0; a < 3; ++a) {
      v[a] = rec.V[static_cast<std::size_t>(slots[static_cast<std::size_t>(t.local[static_cast<std::size_t>(a)])])];
      px[a] = T.X(t.node[static_cast<std::size_t>(a)]);
      py[a] = T.Y(t.node[static_cast<std::size_t>(a)]);
    }
    const double s1 = L->pair[0], s2 = L->pair[1];
    // A conductivity given as a curve or formula of temperature is evaluated where the density is.
    const bool varying = (L->flags & kBlockConductivityPair) &&
                         (L->conductivity.value.IsVariable() || L->conductivity.value.IsCurve() ||
                          L->conductivity.temperature.IsVariable());
    double ux = 0, uy = 0;
    // With equal components the loss does not depend on direction, so the rotation is skipped.
    bool polar = (L->flags & kBlockPolar) && s1 != s2;
    if (polar) {
      // The direction from the origin to the triangle's centroid serves as the radial axis for the
      // whole triangle. The sum of the corners will do, as it is normalised: a sum of (3, 4) has n
      // = 5 and gives (0.6, 0.8). A centroid at the origin has no direction and falls back to the
      // x, y components.
      const double sx = px[0] + px[1] + px[2], sy = py[0] + py[1] + py[2], n = std::hypot(sx, sy);
      if (n > 0) ux = sx / n, uy = sy / n;
      else polar = false;
    }
    // Loss density at a point for a given field. A varying conductivity takes precedence over the
    // polar pair and acts equally in both directions.
    const auto q = [&](double ex, double ey, double x, double y) {
      if (varying) return ConductivityAt(L->conductivity, x, y, 0) * (ex * ex + ey * ey);
      if (polar) {
        // e1 is the radial and e2 the tangential component. At a direction of (0, 1) a field (1,
        // 0) gives e1 = 0 and e2 = -1, so the loss is s2.
        const double e1 = ex * ux + ey * uy, e2 = ey * ux - ex * uy;
        return s1 * e1 * e1 + s2 * e2 * e2;
      }
      return s1 * ex * ex + s2 * ey * ey;
    };
    IntegrateLossDensity(T, t, [&](int a, int c, double& pa, double& pc, double& m) {
      pa = q(v[a].x, v[a].y, px[a], py[a]);
      pc = q(v[c].x, v[c].y, px[c], py[c]);
      // The two end vectors are added, not averaged, so m is four times the density at the
      // midpoint: with unit conductivity and ends 1 and 3 it is 16, while the mean field 2 gives
      // 4. The other heat sources hand over m on the same scale. The position is the true
      // midpoint.
      m = q(v[a].x + v[c].x, v[a].y + v[c].y, (px[a] + px[c]) / 2, (py[a] + py[c]) / 2);
    }, heat);
  }
}

// ---- Joule heat of an AC conduction source

void AddAcConductionHeat(const LinkedTarget& T, LinkedSource& src, std::vector<double>& heat, BlockWalk& walk) {
  // Works like AddDcHeat, but on complex vectors and with the label's separate conductivity pair,
  // and it takes the polar direction per triangle side instead of per triangle.
  AcFinalLayer rec;
  src.ReadAc(rec);
  for (const ResultsTriangle& t : T.triangulation.triangles) {
    const std::size_t b = static_cast<std::size_t>(t.block);
    walk.Enter(t.block);
    if (!src.Marked(b)) continue;
    const AcBlockLabel* L = BlockLabelOf(src.Ac(), src.Mesh(), b);
    if (!L) continue;
    const std::vector<std::int32_t>& slots = src.Slots(b);
    double e[3][4], px[3], py[3];
    for (int a = 0; a < 3; ++a) {
      const std::size_t s = static_cast<std::size_t>(slots[static_cast<std::size_t>(t.local[static_cast<std::size_t>(a)])]);
      // Order of the four numbers: real x, real y, imaginary x, imaginary y. The form q below
      // relies on it.
      e[a][0] = rec.Fre[s].x, e[a][1] = rec.Fre[s].y, e[a][2] = rec.Fim[s].x, e[a][3] = rec.Fim[s].y;
      px[a] = T.X(t.node[static_cast<std::size_t>(a)]);
      py[a] = T.Y(t.node[static_cast<std::size_t>(a)]);
    }
    const double s1 = L->conductivityPair[0], s2 = L->conductivityPair[1];
    IntegrateLossDensity(T, t, [&](int a, int c, double& pa, double& pc, double& m) {
      // The pair is turned into a symmetric x, y tensor so that one formula serves both cases. For
      // a side whose midpoint lies in direction (0, 1), Sxx = s2, Syy = s1 and Sxy = 0. A midpoint
      // at the origin keeps the pair along x and y.
      double Sxx = s1, Syy = s2, Sxy = 0;
      if ((L->flags & kAcBlockPolar) && s1 != s2) {
        const double sx = px[a] + px[c], sy = py[a] + py[c], n = std::hypot(sx, sy);
        if (n > 0) {
          const double ux = sx / n, uy = sy / n;
          Sxx = s1 * ux * ux + s2 * uy * uy;
          Syy = s1 * uy * uy + s2 * ux * ux;
          Sxy = (s1 - s2) * ux * uy;
        }
      }
      const auto q = [&](const double* f) {
        // The factor 0.5 is the time average of a sinusoidal field given by its amplitude; real
        // and imaginary parts add separately. With Sxx = 2 and a field of 3 + 4i along x this is
        // 0.5 * (18 + 32) = 25.
        return 0.5 * (Sxx * f[0] * f[0] + 2 * Sxy * f[0] * f[1] + Syy * f[1] * f[1] + Sxx * f[2] * f[2] +
                      2 * Sxy * f[2] * f[3] + Syy * f[3] * f[3]);
      };
      double sum[4];
      // The sum is not halved, which puts the factor 4 into m.
      for (int k = 0; k < 4; ++k) sum[k] = e[a][k] + e[c][k];
      pa = q(e[a]);
      pc = q(e[c]);
      m = q(sum);
    }, heat);
  }
}

// ---- Losses of an AC magnetic source

/// What the heat of an AC magnetic source needs of a source label beyond its AC record.
struct AcMagneticExtra {
  DataAreaSourceTrigRO source;
  bool hasSource = false;
  bool fixedSource = false;  ///< the conductor's current is given (total current, circuit)
  FloatTriple core;          ///< kh, kc, ke
};

// A missing label yields the default values with no source, so the caller needs no null test of
// its own.
AcMagneticExtra ReadAcMagneticExtra(const LabelData* label) {
  AcMagneticExtra r;
  if (!label) return r;
  StoredBlockLabel stored;
  ReadStoredBlockLabel(stored, *label, ProblemKind::AcMagnetics);
  r.source = stored.acSource;
  r.hasSource = stored.hasSource;
  r.fixedSource = stored.totalCurrent;
  r.core = stored.lossCoefficients;
  return r;
}

// Complex source value from an amplitude and a phase in degrees: amplitude 2 at 90 degrees gives
// 2i. A label without a source counts as zero.
Complex SourceAt(const AcMagneticExtra& e, double x, double y) {
  if (!e.hasSource) return {0, 0};
  const double m = e.source.amplitude.GetValue(0, x, y, kUnset);
  const double p = e.source.phase.GetValue(0, x, y, kUnset);
  return {m * kv::common::CosDeg(p), m * kv::common::SinDeg(p)};
}

// Hysteresis, classical and excess terms for frequency f and flux density magnitude b. With k =
// (0.1, 0.001, 0.01), f = 50 and b = 2 the terms are 20, 10 and 10. The power 1.5 makes the sum
// non-quadratic in b, which matters for the midpoint value in AddAcMagneticHeat.
double CoreLoss(const FloatTriple& k, double f, double b) {
  if (!k.IsNonzero()) return 0;
  return k.v[0] * f * b * b + k.v[1] * f * f * b * b + k.v[2] * std::pow(f * b, 1.5);
}

void AddAcMagneticHeat(const LinkedTarget& T, LinkedSource& src, std::vector<double>& heat, BlockWalk& walk) {
  AcFinalLayer rec;
  src.ReadAc(rec);
  const ResultsMesh& sm = src.Mesh();
  // One entry per label of the source mesh, under the label's own index, so a block reaches its
  // entry through its label. Each label is read once here instead of once per triangle.
  std::vector<AcMagneticExtra> extra(sm.labels.size());
  for (std::size_t l = 0; l < sm.labels.size(); ++l)
    if (sm.labels[l].kinds & 0x1) extra[l] = ReadAcMagneticExtra(src.Find()(sm.labels[l].name, 0));
  const std::vector<std::int32_t> group = AcConductorOfBlocks(src);
  const std::vector<float> temperatures = SourceTemperatures(src, T.mesh);
  const double f = src.Frequency(), omega = 2 * std::numbers::pi * f;
  const bool axi = T.axisymmetric;
  // The source's own depth converts its voltage sources into current densities.
  const double depth = src.Doc().zLength > 0 ? src.Doc().zLength : 1.0;
  for (const ResultsTriangle& t : T.triangulation.triangles) {
    const std::size_t b = static_cast<std::size_t>(t.block);
    walk.Enter(t.block);
    if (!src.Marked(b)) continue;
    const AcBlockLabel* L = BlockLabelOf(src.Ac(), sm, b);
    if (!L) continue;
    const AcMagneticExtra& X = extra[static_cast<std::size_t>(sm.blocks[b].label)];
    const bool conductor = L->Conducting(KindCode(ProblemKind::AcMagnetics));
    // Heat arises from current in a conductor or from core loss; a block with neither is skipped.
    if (!conductor && !X.core.IsNonzero()) continue;
    double sigma0 = L->conductivity.ValueAtOwnTemperature();
    // sigma0 is a divisor further down, so a zero is replaced by 1.
    if (sigma0 == 0) sigma0 = 1;
    const std::int32_t g = group[b];
    // The record stores each conductor as a real and an imaginary value: conductor 1 uses entries
    // 2 and 3 and needs at least four. A block in no conductor, or one beyond the record, takes
    // its label's source instead.
    const bool hasGroup = g >= 0 && 2 * static_cast<std::size_t>(g) + 1 < rec.conductors.size();
    const Complex s0 = hasGroup ? Complex(rec.conductors[2 * static_cast<std::size_t>(g)],
                                          rec.conductors[2 * static_cast<std::size_t>(g) + 1])
                                : SourceAt(X, 0, 0);
    // A given current must not be converted from a voltage below; conductors in a circuit problem
    // count as given too.
    const bool fixed = X.fixedSource || (src.Layout().Problem().circuit && conductor);
    const std::vector<std::int32_t>& slots = src.Slots(b);
    double px[3], py[3], bf[3][4];
    Complex A[3];
    for (int a = 0; a < 3; ++a) {
      const std::size_t n = t.node[static_cast<std::size_t>(a)];
      const std::size_t s = static_cast<std::size_t>(slots[static_cast<std::size_t>(t.local[static_cast<std::size_t>(a)])]);
      px[a] = T.X(n), py[a] = T.Y(n);
      A[a] = Complex(rec.re[n], rec.im[n]);
      // An axisymmetric record holds the potential times the radius, and y is the radius. Nodes on
      // the axis get 0 in place of a division by zero.
      if (axi) A[a] = py[a] != 0 ? A[a] / py[a] : Complex(0, 0);
      bf[a][0] = rec.Fre[s].x, bf[a][1] = rec.Fre[s].y, bf[a][2] = rec.Fim[s].x, bf[a][3] = rec.Fim[s].y;
    }
    // Length of the complex flux density vector over all four components; a scale of 0.5 turns the
    // sum of two end vectors into their mean.
    const auto magnitude = [](const double* v, double scale) {
      return scale * std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    };
    IntegrateLossDensity(T, t, [&](int a, int c, double& pa, double& pc, double& m) {
      const double mx = (px[a] + px[c]) / 2, my = (py[a] + py[c]) / 2;
      // One conductivity, taken at the side's midpoint, serves both ends and the middle of the
      // side.
      const double sigma =
          conductor ? SourceConductivityAt(L->conductivity, temperatures, t.node[static_cast<std::size_t>(a)],
                                           t.node[static_cast<std::size_t>(c)], mx, my)
                    : 0.0;
      Complex s = s0;
      // A voltage of 2 over a depth of 10 with conductivity 5 gives a density of 1. In the
      // axisymmetric case the length is the circumference: 2 pi is divided out here and the radius
      // later in current(), since it differs from node to node.
      if (!fixed && !hasGroup && sigma != 0) s = axi ? s0 * sigma / (2 * std::numbers::pi) : s0 * sigma / depth;
      if (!fixed && !conductor) s = SourceAt(X, mx, my);
      if (conductor) s *= sigma / sigma0;
      const auto current = [&](int k) {
        Complex sk = s;
        if (axi && sigma != 0) sk = py[k] != 0 ? s / py[k] : Complex(0, 0);
        // Total density, the source part minus i * omega * sigma * A. Written out, the imaginary
        // part of A feeds the real part of the current and the real part of A the imaginary one
        // with a minus sign: for A = 1 the eddy part is -i * omega * sigma.
        return Complex(omega * sigma * A[k].imag() + sk.real(), -omega * sigma * A[k].real() + sk.imag());
      };
      const Complex ja = current(a), jc = current(c);
      // A conductor whose conductivity vanishes here carries no eddy loss (no division by zero).
      const auto joule = [&](Complex j) { return conductor && sigma > 0 ? std::norm(j) / (2 * sigma) : 0.0; };
      double sum[4];
      for (int k = 0; k < 4; ++k) sum[k] = bf[a][k] + bf[c][k];
      pa = joule(ja) + CoreLoss(X.core, f, magnitude(bf[a], 1));
      pc = joule(jc) + CoreLoss(X.core, f, magnitude(bf[c], 1));
      // The Joule term is quadratic, so the summed currents already carry the factor 4. Core loss
      // is not: for f = 1, ke = 1 and ends of 2 and 2, the summed field would give 4^1.5 = 8
      // instead of 4 * 2^1.5 = 11.3. It is therefore taken at the mean field and multiplied by 4.
      m = joule(ja + jc) + 4 * CoreLoss(X.core, f, magnitude(sum, 0.5));
    }, heat);
  }
}

// ---- Eddy heat of a transient magnetic source

void AddEddyHeat(const LinkedTarget& T, LinkedSource& src, std::size_t layer, std::vector<double>& heat, BlockWalk& walk) {
  // Reads one time layer of the source, so the caller can run this once per time step with the
  // same open source.
  GeneralFinalLayer rec;
  src.ReadGeneral(rec, layer);
  const bool axi = T.axisymmetric;
  for (const ResultsTriangle& t : T.triangulation.triangles) {
    const std::size_t b = static_cast<std::size_t>(t.block);
    walk.Enter(t.block);
    if (!src.Marked(b) || !src.Layout().BlockConducting(b)) continue;
    const GeneralBlockLabel* L = BlockLabelOf(src.General(), src.Mesh(), b);
    if (!L || b >= rec.Q.size()) continue;
    // The block's constant is subtracted from the nodal values of X; the loss is the conductivity
    // times the square of the difference. In the axisymmetric case the constant is first divided
    // by 2 pi, and the difference then by the radius.
    double abar = rec.Q[b];
    if (axi) abar /= 2 * std::numbers::pi;
    double w[3], px[3], py[3];
    for (int a = 0; a < 3; ++a) {
      const std::size_t n = t.node[static_cast<std::size_t>(a)];
      px[a] = T.X(n), py[a] = T.Y(n);
      w[a] = (n < rec.X.size() ? rec.X[n] : 0.0) - abar;
      if (axi && py[a] != 0) w[a] /= py[a];
    }
    // As the conductivity is shared along a side, differences of 1 and 3 at unit conductivity give
    // pa = 1, pc = 9 and m = 16.
    IntegrateLossDensity(T, t, [&](int a, int c, double& pa, double& pc, double& m) {
      const double sigma = ConductivityAt(L->conductivity, (px[a] + px[c]) / 2, (py[a] + py[c]) / 2, 0);
      pa = sigma * w[a] * w[a];
      pc = sigma * w[c] * w[c];
      m = sigma * (w[a] + w[c]) * (w[a] + w[c]);
    }, heat);
  }
}

// ---- The imported scalar

void ImportScalar(const LinkedTarget& T, LinkedSource& src, std::vector<float>& scalar) {
  // Copies node by node without interpolation: the source layout's node number indexes both rec.U
  // and the target array. Nodes the source does not use keep the unset value the caller filled in.
  GeneralFinalLayer rec;
  src.ReadGeneral(rec);
  const ResultsLayout& L = src.Layout();
  const ResultsMesh& m = T.mesh;
  const auto take = [&](std::size_t n) { scalar[n] = static_cast<float>(rec.U[n]); };
  for (std::size_t v = 0; v < m.vertices.size(); ++v)
    if (L.VertexInUse(v)) take(v);
  // Vertices are already done, so an edge adds just its inner nodes, numbered on from the edge's
  // base.
  for (std::size_t e = 0; e < m.edges.size(); ++e)
    if (L.EdgeInUse(e))
      for (int k = 0; k < m.edges[e].InnerNodes(); ++k) take(L.EdgeNodeBase(e) + static_cast<std::size_t>(k));
  for (std::size_t b = 0; b < m.blocks.size(); ++b)
    if (L.BlockInUse(b))
      for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) take(L.BlockNodeBase(b) + static_cast<std::size_t>(k));
}

// ---- The permeability import

/// The permeability of one target block from the source: linear pair or per-point reluctivities.
struct PermeabilityBlock {
  // A linear block uses the pair alone. A curve block leaves it at zero and fills the three lists,
  // one value per triangle, boundary node and inner node.
  bool curve = false, polar = false;
  float pair[2] = {0, 0};
  std::vector<double> triangles, boundary, inner;
};

/// The stored material pair of a label (the solver converts it like its own data).
void StoredMaterialPair(const LabelData* label, float pair[2]) {
  if (!label) return;
  // The source of a permeability link is magnetic: its material is the reluctivity pair.
  StoredBlockLabel stored;
  ReadStoredBlockLabel(stored, *label, ProblemKind::Magnetostatics);
  // Without a material, or with a curve in the label, the pair keeps the values the caller passed
  // in, here (0, 0).
  if (stored.material && !stored.anyCurve) {
    pair[0] = stored.pair.x;
    pair[1] = stored.pair.y;
  }
}

std::vector<PermeabilityBlock> ImportPermeability(const LinkedTarget& T, LinkedSource& src, bool differential) {
  GeneralFinalLayer rec;
  src.ReadGeneral(rec);
  const ResultsMesh& m = T.mesh;
  const ResultsLayout& TL = *T.layout;
  std::vector<PermeabilityBlock> out;
  // Reluctivity of a curve at the magnitude of a field: the ratio by default, the slope of the
  // curve when the link asks for the differential value.
  const auto nu = [&](const CurveTable& curve, double bx, double by) {
    if (!differential) return CurveRatioAtMagnitude(curve, bx, by);
    const float v[2] = {static_cast<float>(bx), static_cast<float>(by)};
    return CurveSlopeAtMagnitude(curve, v);
  };
  // The order of this loop is the order of the blocks in the output record, which is written from
  // the returned list.
  for (std::int32_t bi : TL.BlocksInUse()) {
    const std::size_t b = static_cast<std::size_t>(bi);
    const MeshBlock& mb = m.blocks[b];
    const GeneralBlockLabel* L = BlockLabelOf(src.General(), src.Mesh(), b);
    const std::string name = mb.label >= 0 ? m.labels[static_cast<std::size_t>(mb.label)].name : std::string();
    // Unlike the heat sources, which skip such blocks, this import stops at the first block in use
    // that the source cannot supply, and the message names its label.
    if (!L || !(L->flags & kBlockMaterial) || !src.Marked(b)) throw LinkedInputFailure{ProblemText(kMsgNoPermeability) + name};
    PermeabilityBlock& r = out.emplace_back();
    r.curve = (L->flags & kBlockNonlinear) != 0;
    r.polar = (L->flags & kBlockPolar) != 0;
    if (!r.curve) {
      StoredMaterialPair(src.Find()(name, 0), r.pair);
      continue;
    }
    // An unmeshed curve block stays in the list with empty value lists, so its flags and zero
    // counts still reach the output.
    if (!mb.meshed) continue;
    // The block's nodes: its boundary along the loop, then its inner nodes (layout numbers).
    std::vector<std::size_t> node;
    // Each end codes an edge and a direction: 7 is edge 3 with the low bit set. Pushing the origin
    // and then the inner nodes enters each corner once, at the start of its edge.
    for (std::int32_t end : m.Loop(b)) {
      const std::size_t e = static_cast<std::size_t>(end >> 1);
      node.push_back(static_cast<std::size_t>(m.Origin(end)));
      const int n = m.edges[e].InnerNodes();
      // A set low bit means the edge is walked backwards, so three inner nodes are taken as 2, 1,
      // 0. A wrong order would attach values to the wrong local numbers.
      for (int j = 0; j < n; ++j) node.push_back(TL.EdgeNodeBase(e) + static_cast<std::size_t>((end & 1) ? n - 1 - j : j));
    }
    for (std::int32_t k = 0; k < mb.innerCount; ++k) node.push_back(TL.BlockNodeBase(b) + static_cast<std::size_t>(k));
    // Per triangle in the order the solver keeps them: per mesh link its triangle on side 1,
    // then (inner links) on side 0, each triangle once.
    std::vector<std::array<std::int32_t, 3>> seen;
    const auto triangleOf = [&](std::int32_t half) {
      std::array<std::int32_t, 3> c{};
      if (!TurnTriangle(m, b, half, c)) return;
      // The same triangle is met from several links with different starting corners. Sorting makes
      // (4, 2, 7) and (2, 7, 4) the same key, while c keeps its order for the geometry.
      std::array<std::int32_t, 3> key = c;
      std::sort(key.begin(), key.end());
      for (const auto& s : seen)
        if (s == key) return;
      seen.push_back(key);
      double x[3], y[3], u[3];
      for (int a = 0; a < 3; ++a) {
        const std::size_t n = node[static_cast<std::size_t>(c[static_cast<std::size_t>(a)])];
        x[a] = T.X(n), y[a] = T.Y(n), u[a] = rec.U[n];
      }
      // D is twice the signed area of the triangle. A degenerate triangle keeps a zero field but
      // still gets a value, so the list does not lose its place in the sequence.
      const double D = (y[1] - y[2]) * (x[0] - x[2]) - (x[1] - x[2]) * (y[0] - y[2]);
      double bx = 0, by = 0;
      if (D != 0) {
        if (!T.axisymmetric) {
          // Flux density of a linear potential, (dA/dy, -dA/dx). For corners (0, 0), (1, 0), (0,
          // 1) D is 1, bx = u2 - u0 and by = u0 - u1.
          bx = ((x[0] - x[2]) * (u[1] - u[2]) - (x[1] - x[2]) * (u[0] - u[2])) / D;
          by = ((y[0] - y[2]) * (u[1] - u[2]) - (y[1] - y[2]) * (u[0] - u[2])) / D;
        } else {
          double A[3];
          for (int a = 0; a < 3; ++a) A[a] = y[a] != 0 ? u[a] / y[a] : 0.0;
          const double rs = y[0] + y[1] + y[2];
          // In the axisymmetric case the axial component has the extra term A / r, taken as mean
          // potential over mean radius; the factor 3 cancels in the sums. A triangle wholly on the
          // axis drops it.
          bx = ((x[0] - x[2]) * (A[1] - A[2]) - (x[1] - x[2]) * (A[0] - A[2])) / D + (rs != 0 ? (A[0] + A[1] + A[2]) / rs : 0.0);
          by = ((y[0] - y[2]) * (A[1] - A[2]) - (y[1] - y[2]) * (A[0] - A[2])) / D;
        }
      }
      r.triangles.push_back(nu(L->curve, bx, by));
    };
    for (std::int32_t k = 0; k < mb.linkCount; ++k) {
      triangleOf(2 * k + 1);
      // With four boundary links, link 2 is asked for half 5 alone, link 5 for halves 11 and 10.
      if (k >= mb.boundaryCount) triangleOf(2 * k);
    }
    const std::vector<std::int32_t>& slots = src.Slots(b);
    for (std::int32_t k = 0; k < mb.boundaryCount; ++k) {
      const Vec2d v = rec.V[static_cast<std::size_t>(slots[static_cast<std::size_t>(k)])];
      r.boundary.push_back(nu(L->curve, v.x, v.y));
    }
    // The inner nodes' slots follow those of the boundary nodes, hence the offset.
    for (std::int32_t k = 0; k < mb.innerCount; ++k) {
      const Vec2d v = rec.V[static_cast<std::size_t>(slots[static_cast<std::size_t>(mb.boundaryCount + k)])];
      r.inner.push_back(nu(L->curve, v.x, v.y));
    }
  }
  return out;
}

// ---- The output

void WriteLinkedLayer(File& out, bool first, const LinkedTarget& T, std::uint32_t set, const std::vector<double>& heat,
                      const std::vector<float>& scalar, const std::vector<PermeabilityBlock>& permeability) {
  // The file header goes before the first record; later time steps append their values straight
  // after the previous record.
  if (first) {
    ResultsFileHeader header;
    header.timeStamp = CurrentResultsTimeStamp();
    WriteResultsFrame(out, header);
  }
  Bytes bytes;
  // The flags and linear pairs of all blocks come first, ahead of any nodal values; the per-point
  // lists of curve blocks follow at the end.
  if (set & kPermeability)
    for (const PermeabilityBlock& p : permeability) {
      bytes.Put<std::int32_t>(p.curve ? 1 : 0);
      bytes.Put<std::int32_t>(p.polar ? 1 : 0);
      if (!p.curve) bytes.Put(p.pair[0]), bytes.Put(p.pair[1]);
    }
  if (set & ~kPermeability) {
    // Heat and scalar alternate node by node for the nodes in use, not as two separate arrays. The
    // scalar does not change with time and appears in the first record alone.
    ForEachLayoutNode(*T.layout, [&](std::size_t n, double, double, bool inUse) {
      if (!inUse) return;
      if (set & kHeat) bytes.Put(static_cast<float>(heat[n]));
      if ((set & kScalar) && first) bytes.Put(scalar[n]);
    });
  }
  if (set & kPermeability)
    for (const PermeabilityBlock& p : permeability) {
      if (!p.curve) continue;
      // The triangle values carry no count, unlike the boundary and inner lists, so a reader must
      // know the number of triangles from the mesh.
      for (double v : p.triangles) bytes.Put(v);
      bytes.Put(static_cast<std::int32_t>(p.boundary.size()));
      for (double v : p.boundary) bytes.Put(v);
      bytes.Put(static_cast<std::int32_t>(p.inner.size()));
      for (double v : p.inner) bytes.Put(v);
    }
  bytes.WriteTo(out);
}

}  // namespace

// Tells which couplings the problem's links ask for, as a bit set. The tests are independent, so
// several bits can be set together and their heats add up; a negative link index means there is
// none.
std::uint32_t LinkedCouplings(const CProblemDoc& p) {
  std::uint32_t set = 0;
  if (FindCouplingLink(p, 30, {ProblemKind::DcConduction}) >= 0) set |= kDcHeat;
  if (FindCouplingLink(p, 30, {ProblemKind::AcMagnetics}) >= 0) set |= kAcMagneticHeat;
  if (FindCouplingLink(p, 30, {ProblemKind::TransientMagnetics}) >= 0) set |= kEddyHeat;
  if (FindCouplingLink(p, 30, {ProblemKind::AcConduction}) >= 0) set |= kAcConductionHeat;
  if (FindCouplingLink(p, 20, {}) >= 0 || FindCouplingLink(p, 25, {}) >= 0) set |= kScalar;
  if (FindCouplingLink(p, 35, {}) >= 0) set |= kPermeability;
  return set;
}

// Gathers the contributions of all couplings in memory and writes them afterwards. The steady
// heats share one array, and the eddy heat comes last because it may need a record per time step.
int PrepareLinkedInput(CProblemDoc& problem, SolveDialog& dialog) {
  return RunLinkedStep(problem, dialog, [&](File& out) {
    LinkedTarget T;
    LoadLinkedTarget(T, problem, false);
    const std::uint32_t set = LinkedCouplings(problem);
    std::vector<double> heat(T.layout->NodeCount(), 0.0);
    std::vector<float> scalar(T.layout->NodeCount(), kUnsetNodeValue);
    std::vector<PermeabilityBlock> permeability;
    BlockWalk walk(problem, dialog, T);
    // Each source lives in its own scope and is released before the next coupling opens another.
    if (set & kDcHeat) {
      LinkedSource src(problem, FindCouplingLink(problem, 30, {ProblemKind::DcConduction}), T.mesh);
      AddDcHeat(T, src, heat, walk);
    }
    if (set & kScalar) {
      // An absent link is negative, so the larger index picks the one present: -1 and 2 give 2. If
      // both exist, the later link wins.
      const int link = std::max(FindCouplingLink(problem, 20, {}), FindCouplingLink(problem, 25, {}));
      LinkedSource src(problem, link, T.mesh);
      ImportScalar(T, src, scalar);
    }
    if (set & kAcMagneticHeat) {
      LinkedSource src(problem, FindCouplingLink(problem, 30, {ProblemKind::AcMagnetics}), T.mesh);
      AddAcMagneticHeat(T, src, heat, walk);
    }
    if (set & kAcConductionHeat) {
      LinkedSource src(problem, FindCouplingLink(problem, 30, {ProblemKind::AcConduction}), T.mesh);
      AddAcConductionHeat(T, src, heat, walk);
    }
    if (set & kPermeability) {
      const int link = FindCouplingLink(problem, 35, {});
      LinkedSource src(problem, link, T.mesh);
      // The lowest bit of the link's option selects the differential reluctivity.
      permeability = ImportPermeability(T, src, (problem.links[static_cast<std::size_t>(link)].option & 1) != 0);
    }
    if (!(set & kEddyHeat)) {
      WriteLinkedLayer(out, true, T, set, heat, scalar, permeability);
      return;
    }
    // Eddy heat of a transient magnetic source: a transient heat problem takes one record per
    // time step, each from the source layer nearest to the step's time; the heat of the other
    // couplings stays in every record. Any other target takes one record at the link's time.
    const int link = FindCouplingLink(problem, 30, {ProblemKind::TransientMagnetics});
    // The stepper has to be set up before the source is opened, as its current time chooses the
    // source layer for the first record.
    TimeStepper stepper;
    if (problem.kind == ProblemKind::TransientHeat) {
      const TimeSchedule& o = problem.outputSchedule;
      const TimeSchedule& c = problem.computeSchedule;
      stepper = TimeStepper(o[0], o[1], o[2], o[3], c[0], c[1], c[2], c[3]);
      stepper.Advance(0);
    }
    LinkedSource src(problem, link, T.mesh, problem.kind == ProblemKind::TransientHeat ? stepper.currentTime : -1.0);
    // Copied before any eddy heat is added, so each later step starts from it. With 5 from other
    // couplings and eddy heats of 2 and 3 the records hold 7 and 8, not 7 and 10.
    const std::vector<double> other = heat;
    AddEddyHeat(T, src, src.Layer(), heat, walk);
    WriteLinkedLayer(out, true, T, set, heat, scalar, permeability);
    const LayerTable& layers = src.Layers();
    // A steady target, or a source without time layers, is finished after the one record.
    if (problem.kind != ProblemKind::TransientHeat || !layers.layered) return;
    // The heat solve takes no more records than its results file could hold layers: a
    // schedule whose time creeps on (a denormal interval, a far end) stops here.
    int records = 1;
    while (!stepper.IsFinished()) {
      // The first record is already counted, so exactly kMaxTimeLayers records can be written
      // before this fails.
      if (++records > kMaxTimeLayers) throw LinkedInputFailure{ProblemText(kMsgTooManyLayers)};
      double step = 0;
      // Without a computation step of its own, the schedule moves to the source's next layer time,
      // or to the end if none is left. At 0.2 with layers 0.1, 0.3 and 0.5 the step is 0.1. The
      // search takes the first later time, so it relies on ascending times.
      if (stepper.computationStep <= 0) {
        step = stepper.endTime - stepper.currentTime;
        for (float t : layers.times)
          if (t > stepper.currentTime) {
            step = t - stepper.currentTime;
            break;
          }
      }
      const double before = stepper.currentTime;
      stepper.Advance(step);
      // The negated comparison also ends the loop when the time is not a number. The step that
      // failed to advance writes no record.
      if (!(stepper.currentTime > before)) break;  // a schedule that does not move on
      heat = other;
      AddEddyHeat(T, src, layers.NearestLayer(stepper.currentTime), heat, walk);
      WriteLinkedLayer(out, false, T, set, heat, scalar, permeability);
    }
  });
}

void InstallLinkedInputSteps() {
  // Works on a copy of the current steps and puts it back with two entries replaced, so steps
  // installed by others stay in place.
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  steps.prepareLinkedInput = PrepareLinkedInput;
  steps.prepareLinkedInputStress = PrepareLinkedInputStress;
  kv::solvers::SetSolveSteps(std::move(steps));
}

}  // namespace kv::post
