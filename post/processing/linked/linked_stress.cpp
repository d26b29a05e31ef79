// PrepareLinkedInputStress: nodal forces of a stress problem from the temperatures of a heat
// problem and the fields of electrostatic, magnetic, AC magnetic and AC conduction problems.
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "common/geometry_helpers.h"
#include "data/curves/curve_table.h"
#include "data/items/compound_ro.h"
#include "data/records/item_streams.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "post/processing/general_post.h"
#include "post/processing/linked/linked_input.h"
#include "post/processing/linked/linked_source.h"
#include "problem/document/problem_doc.h"
#include "problem/props/problem_props.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace kv::post {

using kv::base::File;
using Complex = std::complex<double>;

namespace {

using namespace StressCoupling;

/// What a stressed block's own label gives: elastic constants and thermal strain.
struct StressBlock {
  // A default object has all flags false, so blocks without a label or outside the target's used
  // blocks add nothing in AddThermalStrain.
  bool stressed = false, polar = false, thermal = false;
  // The order matters: UnitThermalStress picks the constants by index and does not read the last
  // one.
  float e[7] = {0, 0, 0, 0, 0, 0, 0};  ///< e1, e2, e3, n, m1, m2, (shear)
  // Expansion along the block's own axes x, y and z; for a polar block the first two are radial
  // and tangential until the stress is turned.
  float alpha[3] = {0, 0, 0};
  DataItemTemperatureRO<float> reference;  ///< T0
};

// Collects the mechanical data of one block label. A null label gives the default, stress-free
// block instead of a failure.
StressBlock ReadStressBlock(const LabelData* label) {
  StressBlock r;
  if (!label) return r;
  StoredStressBlockLabel stored;
  ReadStoredStressBlockLabel(stored, *label);
  r.stressed = stored.elastic;
  r.polar = stored.polar;
  std::copy(stored.elasticity, stored.elasticity + 7, r.e);
  if (stored.thermal) {
    // Three expansion coefficients, then the temperature difference and the reference
    // temperature T0.
    std::copy(stored.thermalStrain.alpha, stored.thermalStrain.alpha + 3, r.alpha);
    // Entry 0, the stored temperature difference, is not taken, because the rise comes from the
    // heat problem's node temperatures minus this reference.
    r.reference = stored.thermalStrain.temperatures[1];
    // One nonzero coefficient is enough; with all three zero the block is skipped before any
    // triangle work.
    r.thermal = r.alpha[0] != 0 || r.alpha[1] != 0 || r.alpha[2] != 0;
  }
  return r;
}

/// The stress per kelvin of a block (x, y, hoop).
std::array<double, 3> UnitThermalStress(const StressBlock& s, bool planeStrainOrAxi) {
  // The formulas below divide by e2 and e3, so the zero tests must come before those divisions. A
  // zero modulus yields zero stress, not infinity.
  const double e1 = s.e[0], e2 = s.e[1], e3 = s.e[2], n = s.e[3], m1 = s.e[4], m2 = s.e[5];
  const double ax = s.alpha[0], ay = s.alpha[1], az = s.alpha[2];
  if (e1 == 0 || e2 == 0) return {0, 0, 0};
  if (!planeStrainOrAxi) {
    // Plane stress: nothing holds the body along z, so az plays no part and the third value is 0.
    // For e1 = e2 = 200, n = 0.25 and ax = ay = 1, g is 0.9375 and both stresses are 200 * 1.25 /
    // 0.9375 = 266.7, the familiar E*alpha/(1 - n).
    const double g = 1 - n * n * e1 / e2;
    if (g == 0) return {0, 0, 0};
    const double q = 1 / g;
    return {e1 * q * ax + e1 * q * n * ay, e2 * q * ay + e1 * q * n * ax, 0};
  }
  if (e3 == 0) return {0, 0, 0};
  // With the z strain held, all three expansions feed all three stresses. For equal moduli E and n
  // = m1 = m2 = 0.25, b1 = b2 = 0.0625, g = 0.9375 and den = 0.78125; with equal alphas each
  // stress becomes 2*E*alpha, which is E*alpha/(1 - 2n).
  const double h = 1 / e3, b1 = m2 * m2 * e2 * h, b2 = m1 * m1 * e1 * h, g = 1 - n * n * e1 / e2;
  const double den = g - b1 - b2 - 2 * n * m1 * m2 * e1 * h;
  // In the isotropic case den equals (1 + n)^2 (1 - 2n), so it vanishes for an incompressible
  // material with n = 0.5.
  if (den == 0) return {0, 0, 0};
  const double u = 1 / den, d = e1 * u, Dxy = (m1 * m2 * e2 * h + n) * d, Exz = (m2 * n + m1) * d,
               Fyz = e2 * u * (m1 * n * e1 / e2 + m2);
  // Dxy, Exz and Fyz are the coupling terms between two directions; each appears in two of the
  // results because the stiffness is symmetric.
  return {(1 - b1) * d * ax + Dxy * ay + Exz * az, (1 - b2) * e2 * u * ay + Dxy * ax + Fyz * az,
          g * e3 * u * az + Fyz * ay + Exz * ax};
}

/// A stress tensor (xx, yy, xy) and its hoop value.
struct Tensor {
  // The tensor is symmetric, so one xy value serves both off-diagonal places. The hoop value is
  // read in the axisymmetric branch of AddBlockTensorForces and nowhere else.
  double xx = 0, yy = 0, xy = 0, th = 0;
};

/// The coefficient pair of a block turned into x-y axes at a direction (polar pairs).
struct Coefficients {
  // A symmetric 2x2 matrix; kxy stays 0 unless a polar pair is turned off the axes.
  double kx = 0, ky = 0, kxy = 0;
};

// Rotates a radial/tangential pair into x-y axes. The length of (px, py) cancels, so callers may
// pass the sum of two points instead of their midpoint. With k1 = 3, k2 = 1 and direction (1, 1),
// C, S and P are 0.5 and the result is kx = ky = 2, kxy = 1: a field along (1, 1) is scaled by 3,
// as k1 demands.
Coefficients Turned(double k1, double k2, bool polar, double px, double py) {
  Coefficients c{k1, k2, 0};
  if (!polar || k1 == k2) return c;
  const double q = px * px + py * py;
  // At the origin the radial direction is undefined; the pair is then used as if it were given in
  // x-y axes.
  if (q == 0) return c;
  const double C = px * px / q, S = py * py / q, P = px * py / q;
  return {k1 * C + k2 * S, k1 * S + k2 * C, (k1 - k2) * P};
}

// Maxwell stress of a field F with flux K*F, made symmetric in x and y. The hoop value is minus
// the energy density. With kx = ky = 2 and F = (3, 1): xx = 8, yy = -8, xy = 6 and th = -10.
Tensor RealTensor(const Coefficients& k, double fx, double fy) {
  Tensor t;
  t.xx = 0.5 * (k.kx * fx * fx - k.ky * fy * fy);
  t.yy = -t.xx;
  t.xy = 0.5 * (k.kx + k.ky) * fx * fy + 0.5 * k.kxy * (fx * fx + fy * fy);
  t.th = -0.5 * (k.kx * fx * fx + k.ky * fy * fy) - k.kxy * fx * fy;
  return t;
}

/// f: real x, real y, imaginary x, imaginary y; the time average.
Tensor ComplexTensor(const Coefficients& k, const double* f) {
  // ax and ay are the squared amplitudes of the two components, and re is the real part of Fx
  // times the conjugate of Fy. Averaging over a period halves products of peak phasors, hence 0.25
  // here where RealTensor has 0.5.
  const double ax = f[0] * f[0] + f[2] * f[2], ay = f[1] * f[1] + f[3] * f[3], re = f[0] * f[1] + f[2] * f[3];
  Tensor t;
  t.xx = 0.25 * (k.kx * ax - k.ky * ay);
  t.yy = -t.xx;
  t.xy = 0.25 * (k.kx + k.ky) * re + 0.25 * k.kxy * (ax + ay);
  t.th = -0.25 * (k.kx * ax + k.ky * ay) - 0.5 * k.kxy * re;
  return t;
}

/// Curve material: the node's tensor with its own reluctivity, and the pair's tensor.
Tensor CurveNodeTensor(double nu, double fx, double fy) {
  // Same result as RealTensor with kx = ky = nu and kxy = 0, since a curve material is isotropic
  // at a given field strength.
  Tensor t;
  t.xx = 0.5 * nu * (fx * fx - fy * fy);
  t.yy = -t.xx;
  t.xy = nu * fx * fy;
  t.th = -0.5 * nu * (fx * fx + fy * fy);
  return t;
}

Tensor CurvePairTensor(double na, const Vec2d& a, double nb, const Vec2d& b) {
  // The reluctivity differs between the two nodes, so h adds up the two nu*B products and g the
  // two fields; neither node's value could stand for the pair. With na = nb this reduces to
  // CurveNodeTensor of a + b. For na = 2, nb = 4 and a = b = (1, 0), h is 6, g is 2 and xx is 6.
  const double hx = na * a.x + nb * b.x, hy = na * a.y + nb * b.y, gx = a.x + b.x, gy = a.y + b.y;
  Tensor t;
  t.xx = 0.5 * (hx * gx - hy * gy);
  t.yy = -t.xx;
  t.xy = 0.5 * (hx * gy + hy * gx);
  t.th = -0.5 * (hx * gx + hy * gy);
  return t;
}

Tensor ComplexCurveNodeTensor(double nu, const double* f) {
  // The hoop value stays 0: this tensor goes to AddSegmentTraction, which reads xx, yy and xy.
  Tensor t;
  t.xx = 0.5 * nu * (f[0] * f[0] + f[2] * f[2] - f[1] * f[1] - f[3] * f[3]);
  t.yy = -t.xx;
  t.xy = nu * (f[0] * f[1] + f[2] * f[3]);
  return t;
}

Tensor ComplexCurvePairTensor(double na, const double* a, double nb, const double* b) {
  double h[4], g[4];
  // Components 0 and 1 are the real x and y, 2 and 3 the imaginary ones, the order that fieldAt
  // fills; h and g have the same meaning as in CurvePairTensor.
  for (int k = 0; k < 4; ++k) h[k] = na * a[k] + nb * b[k], g[k] = a[k] + b[k];
  Tensor t;
  t.xx = 0.5 * ((h[0] * g[0] + h[2] * g[2]) - (h[1] * g[1] + h[3] * g[3]));
  t.yy = -t.xx;
  t.xy = 0.5 * ((h[0] * g[1] + h[2] * g[3]) + (h[1] * g[0] + h[3] * g[2]));
  return t;
}

/// The stress problem, its stressed blocks and the force pairs being accumulated.
struct StressTarget {
  LinkedTarget T;
  // Indexed by mesh block, not by label; blocks that are not in use keep the default entry.
  std::vector<StressBlock> blocks;  ///< per model block
  // The couplings all add into these sums, so they must be zeroed once before the first coupling
  // and not between them. Doubles are kept until the file is written.
  std::vector<double> fx, fy;       ///< per layout node
  // Selects the formula with the z strain held in UnitThermalStress; it does not switch the
  // integrals, which follow LinkedTarget::axisymmetric.
  bool planeStrainOrAxi = false;
};

/// The gradients of the linear shape functions of a triangle times D (twice its area): b, c.
struct Gradients {
  // Always nonnegative, whatever the corner order. Zero marks a degenerate triangle that callers
  // must skip.
  double D = 0;
  double b[3] = {0, 0, 0}, c[3] = {0, 0, 0};
};

// For the corners (0,0), (1,0), (0,1) this gives D = 1, b = (-1, 1, 0) and c = (-1, 0, 1). Both
// triples sum to zero, so the gradient terms never add a net force to a triangle.
Gradients GradientsOf(const LinkedTarget& T, const ResultsTriangle& t) {
  Gradients g;
  double x[3], y[3];
  for (int a = 0; a < 3; ++a) x[a] = T.X(t.node[static_cast<std::size_t>(a)]), y[a] = T.Y(t.node[static_cast<std::size_t>(a)]);
  const double s = T.triangulation.DoubleArea(t);
  g.D = std::fabs(s);
  // A clockwise triangle has a negative double area; flipping the sign of b and c along with D
  // keeps b/D and c/D the true gradients.
  const double sign = s < 0 ? -1.0 : 1.0;
  for (int a = 0; a < 3; ++a) {
    const int p = (a + 1) % 3, q = (a + 2) % 3;
    g.b[a] = sign * (y[p] - y[q]);
    g.c[a] = sign * (x[q] - x[p]);
  }
  return g;
}

/// -integral of grad N_m . T over a triangle, T given per node (nodeT) and per edge pair
/// (pairT(a, b): the tensor of the sum of the two nodes' fields), in the plane and the
/// axisymmetric form.
void AddBlockTensorForces(StressTarget& S, const ResultsTriangle& t, const Tensor nodeT[3],
                          const std::function<Tensor(int a, int b)>& pairT) {
  const LinkedTarget& T = S.T;
  // The 1/D of the gradient cancels against the area D/2, so D appears in the hoop terms and not
  // in the others.
  const Gradients g = GradientsOf(T, t);
  if (g.D == 0) return;
  for (int e = 0; e < 3; ++e) {
    const int i = e, j = (e + 1) % 3, k = (e + 2) % 3;
    // For a linear field the middle of the edge holds half the sum of its ends, so with constant
    // coefficients P is four times the mid-edge tensor.
    const Tensor P = pairT(i, j);
    if (!T.axisymmetric) {
      for (int m = 0; m < 3; ++m) {
        const std::size_t n = t.node[static_cast<std::size_t>(m)];
        // The mid-edge rule, exact for quadratics: area/3 times the sum of three mid-edge tensors
        // P/4, times b/D, leaves b*P/24. A constant tensor T gives P = 4T on three edges, together
        // b*T/2.
        S.fx[n] -= (g.b[m] * P.xx + g.c[m] * P.xy) / 24;
        S.fy[n] -= (g.b[m] * P.xy + g.c[m] * P.yy) / 24;
      }
      continue;
    }
    const std::size_t ni = t.node[static_cast<std::size_t>(i)], nj = t.node[static_cast<std::size_t>(j)],
                      nk = t.node[static_cast<std::size_t>(k)];
    // The y coordinate is the radius. Weighting by it raises the integrand to a cubic, so the
    // mid-edge rule no longer suffices and the node tensors come in beside P. For a constant
    // tensor the three edges add up to b*T*(r1 + r2 + r3)/6.
    const double ri = T.Y(ni), rj = T.Y(nj), rk = T.Y(nk), Z = rk + 2 * ri + 2 * rj;
    const Tensor& Ti = nodeT[i];
    const Tensor& Tj = nodeT[j];
    const double txx = ((Tj.xx - Ti.xx) * (rj - ri) + Z * P.xx) / 120, tyy = ((Tj.yy - Ti.yy) * (rj - ri) + Z * P.yy) / 120,
                 txy = ((Tj.xy - Ti.xy) * (rj - ri) + Z * P.xy) / 120;
    for (int m = 0; m < 3; ++m) {
      const std::size_t n = t.node[static_cast<std::size_t>(m)];
      S.fx[n] -= g.b[m] * txx + g.c[m] * txy;
      S.fy[n] -= g.b[m] * txy + g.c[m] * tyy;
    }
    // The hoop stress pulls radially, so it enters fy alone, without the radius: the 1/r of the
    // hoop strain cancels the r of the volume. A constant th gives a node 8 + 8 + 4 = 20 parts of
    // th*D/120, one third of the area times th.
    S.fy[nj] -= (2 * P.th + Tj.th - Ti.th) * g.D / 120;
    S.fy[ni] -= (2 * P.th + Ti.th - Tj.th) * g.D / 120;
    S.fy[nk] -= P.th * g.D / 120;
  }
}

/// The traction of a field side's tensor along one segment (k, k + 1) of an edge chain: s = +1
/// for the edge's second side, -1 for its first.
void AddSegmentTraction(StressTarget& S, std::size_t nk, std::size_t nl, const Tensor& Tk, const Tensor& Tl,
                        const Tensor& P, double s) {
  const LinkedTarget& T = S.T;
  const double xk = T.X(nk), yk = T.Y(nk), xl = T.X(nl), yl = T.Y(nl);
  // The normal is not scaled to unit length: it carries the segment's length, so the sums below
  // need no further factor. It points to the right of the way from nk to nl, so swapping the nodes
  // would reverse the force.
  const double nx = yl - yk, ny = xk - xl;
  const auto dot = [&](const Tensor& A, double& ox, double& oy) {
    ox = A.xx * nx + A.xy * ny;
    oy = A.xy * nx + A.yy * ny;
  };
  double ax, ay, bx, by, px, py;
  dot(Tk, ax, ay);
  dot(Tl, bx, by);
  dot(P, px, py);
  if (!T.axisymmetric) {
    // Simpson's rule for traction times the linear shape function, exact here because the product
    // is cubic. For a constant traction a, P gives 4a and a node receives (2a + 4a)/12 = a/2, half
    // of the segment's force.
    S.fx[nk] += s * (2 * ax + px) / 12, S.fy[nk] += s * (2 * ay + py) / 12;
    S.fx[nl] += s * (2 * bx + px) / 12, S.fy[nl] += s * (2 * by + py) / 12;
    return;
  }
  const double rk = yk, rl = yl;
  // The radius adds one more degree, which needs the other end's traction too. A constant traction
  // and radius give (10 + 20)*r*a/60 = r*a/2 per node.
  S.fx[nk] += s * ((9 * rk + rl) * ax + (3 * rk + 2 * rl) * px + (rl - rk) * bx) / 60;
  S.fy[nk] += s * ((9 * rk + rl) * ay + (3 * rk + 2 * rl) * py + (rl - rk) * by) / 60;
  S.fx[nl] += s * ((9 * rl + rk) * bx + (3 * rl + 2 * rk) * px + (rk - rl) * ax) / 60;
  S.fy[nl] += s * ((9 * rl + rk) * by + (3 * rl + 2 * rk) * py + (rk - rl) * ay) / 60;
}

/// The chain of an edge as one side's block sees it: layout nodes from the start vertex to the
/// end vertex and the source vector slots of that side (empty when the block has no table).
struct EdgeChain {
  // Parallel to slot: entry k of both describes the same place, and both run in the edge's own
  // direction whichever side was asked for.
  std::vector<std::size_t> node;
  std::vector<std::int32_t> slot;
};

// Pairs the nodes of an edge with the field values as seen from one side, since a field may jump
// across the edge. An empty chain means that side has nothing to give, and the callers' segment
// loops then do not run.
EdgeChain ChainOnSide(const LinkedTarget& T, const LinkedSource& src, std::size_t e, int side) {
  EdgeChain chain;
  const ResultsMesh& m = T.mesh;
  const std::int32_t block = m.edges[e].face[side];
  // A negative index means that no block lies on this side.
  if (block < 0) return chain;
  const std::vector<std::int32_t>& slots = src.Slots(static_cast<std::size_t>(block));
  if (slots.empty()) return chain;
  // Find the edge in the block's loop: its nodes lie at that end's place in the slot table.
  const std::vector<std::int32_t> loop = m.Loop(static_cast<std::size_t>(block));
  std::size_t offset = 0;
  std::int32_t found = -1;
  // A loop entry packs the edge number in its upper bits and the walking direction in bit 0, so 7
  // is edge 3 walked backwards.
  for (std::int32_t r : loop) {
    if (static_cast<std::size_t>(r >> 1) == e && m.Face(r) == block) {
      found = r;
      break;
    }
    // An edge owns its first vertex and its inner nodes in the slot table; its last vertex belongs
    // to the next edge of the loop.
    offset += 1 + static_cast<std::size_t>(m.edges[static_cast<std::size_t>(r >> 1)].InnerNodes());
  }
  if (found < 0) return chain;
  const int n = m.edges[e].InnerNodes();
  const ResultsLayout& L = *T.layout;
  // Walking order of the loop: the chain from the end's origin, inner nodes, the far vertex.
  std::vector<std::size_t> nodes;
  std::vector<std::int32_t> sl;
  nodes.push_back(static_cast<std::size_t>(m.Origin(found)));
  sl.push_back(slots[offset]);
  for (int j = 0; j < n; ++j) {
    // Inner nodes are numbered from the edge's start vertex, while the slots follow the loop. With
    // n = 3 on a backward edge, j = 0, 1, 2 takes nodes 2, 1, 0.
    const std::size_t k = static_cast<std::size_t>((found & 1) ? n - 1 - j : j);
    nodes.push_back(L.EdgeNodeBase(e) + k);
    sl.push_back(slots[offset + 1 + static_cast<std::size_t>(j)]);
  }
  nodes.push_back(static_cast<std::size_t>(m.FarVertex(found)));
  sl.push_back(slots[(offset + 1 + static_cast<std::size_t>(n)) % slots.size()]);
  // Into the edge's own order (start vertex first).
  if (found & 1) {
    // Nodes and slots must be reversed together; AddSegmentTraction takes its normal, and so its
    // sign, from this direction.
    std::reverse(nodes.begin(), nodes.end());
    std::reverse(sl.begin(), sl.end());
  }
  chain.node = std::move(nodes);
  chain.slot = std::move(sl);
  return chain;
}

// The target layout has just the blocks with elastic constants in use; the sign test comes first
// because the index is cast to unsigned.
bool Stressed(const StressTarget& S, std::int32_t block) {
  return block >= 0 && S.T.layout->BlockInUse(static_cast<std::size_t>(block));
}

// ---- Field stress of a real field (electrostatic: E with the permittivity; magnetic: B with
// the reluctivity or the curve)

void AddRealFieldForces(StressTarget& S, LinkedSource& src) {
  GeneralFinalLayer rec;
  src.ReadGeneral(rec);
  const LinkedTarget& T = S.T;
  const ResultsMesh& m = T.mesh;
  // Electrostatic sources share this routine. For them the nonlinear flag is ignored and the
  // coefficient pair is used.
  const bool magnetic = src.Kind() == ProblemKind::Magnetostatics || src.Kind() == ProblemKind::TransientMagnetics;
  // Block and label indexes of the target mesh are valid for the source's labels because
  // LinkedSource insists on the same model and mesh. A missing label gives null, and the block is
  // then left out.
  const auto label = [&](std::int32_t b) -> const GeneralBlockLabel* {
    if (b < 0) return nullptr;
    const std::int32_t l = m.blocks[static_cast<std::size_t>(b)].label;
    if (l < 0 || static_cast<std::size_t>(l) >= src.General().blocks.size()) return nullptr;
    return src.General().blocks[static_cast<std::size_t>(l)].get();
  };
  const auto curve = [&](const GeneralBlockLabel* L) { return magnetic && L && (L->flags & kBlockNonlinear); };
  // Blocks: stressed blocks in the source's field.
  for (const ResultsTriangle& t : T.triangulation.triangles) {
    // The triangles are those of stressed blocks; the source's mark further limits them to blocks
    // that carry its field.
    const std::size_t b = static_cast<std::size_t>(t.block);
    if (!src.Marked(b)) continue;
    const GeneralBlockLabel* L = label(t.block);
    if (!L) continue;
    const std::vector<std::int32_t>& slots = src.Slots(b);
    Vec2d F[3];
    double x[3], y[3], nu[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) {
      // The slot table picks the value on this block's side; reading by node number would mix in
      // the neighbour's field at an interface.
      F[a] = rec.V[static_cast<std::size_t>(slots[static_cast<std::size_t>(t.local[static_cast<std::size_t>(a)])])];
      x[a] = T.X(t.node[static_cast<std::size_t>(a)]), y[a] = T.Y(t.node[static_cast<std::size_t>(a)]);
      if (curve(L)) nu[a] = CurveRatioAtMagnitude(L->curve, F[a].x, F[a].y);
    }
    const bool polar = (L->flags & kBlockPolar) != 0;
    Tensor nodeT[3];
    for (int a = 0; a < 3; ++a)
      nodeT[a] = curve(L) ? CurveNodeTensor(nu[a], F[a].x, F[a].y)
                          : RealTensor(Turned(L->pair[0], L->pair[1], polar, x[a], y[a]), F[a].x, F[a].y);
    // The callback receives corner indexes 0 to 2, not node numbers. A polar pair is turned afresh
    // at the middle of the edge, for which the sum of the coordinates serves as direction.
    AddBlockTensorForces(S, t, nodeT, [&](int a, int c) {
      if (curve(L)) return CurvePairTensor(nu[a], F[a], nu[c], F[c]);
      const Coefficients k = Turned(L->pair[0], L->pair[1], polar, x[a] + x[c], y[a] + y[c]);
      return RealTensor(k, F[a].x + F[c].x, F[a].y + F[c].y);
    });
  }
  // Edges between a stressed block and a block that carries only the field.
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    // An edge without a stressed block or without the field cannot give a traction here, so it is
    // dropped before its sides are examined.
    if (!T.layout->EdgeInUse(e) || !src.EdgeMarked(e)) continue;
    const MeshEdge& edge = m.edges[e];
    int side = -1;
    // At most one side can pass, since it must be unstressed while the other is stressed. When
    // both are stressed, the triangle integrals above already act on the shared nodes.
    for (int s = 0; s < 2; ++s)
      if (edge.face[s] >= 0 && src.Marked(static_cast<std::size_t>(edge.face[s])) && !Stressed(S, edge.face[s]) &&
          Stressed(S, edge.face[1 - s]))
        side = s;
    if (side < 0) continue;
    const GeneralBlockLabel* L = label(edge.face[side]);
    if (!L) continue;
    const EdgeChain chain = ChainOnSide(T, src, e, side);
    const bool polar = (L->flags & kBlockPolar) != 0;
    // Written as k + 1 < size because size - 1 would wrap around for an empty chain.
    for (std::size_t k = 0; k + 1 < chain.node.size(); ++k) {
      const std::size_t na = chain.node[k], nb = chain.node[k + 1];
      const Vec2d Fa = rec.V[static_cast<std::size_t>(chain.slot[k])], Fb = rec.V[static_cast<std::size_t>(chain.slot[k + 1])];
      const double sx = T.X(na) + T.X(nb), sy = T.Y(na) + T.Y(nb);
      Tensor Ta, Tb, P;
      if (curve(L)) {
        const double va = CurveRatioAtMagnitude(L->curve, Fa.x, Fa.y), vb = CurveRatioAtMagnitude(L->curve, Fb.x, Fb.y);
        Ta = CurveNodeTensor(va, Fa.x, Fa.y), Tb = CurveNodeTensor(vb, Fb.x, Fb.y), P = CurvePairTensor(va, Fa, vb, Fb);
      } else {
        const Coefficients c = Turned(L->pair[0], L->pair[1], polar, sx, sy);
        Ta = RealTensor(c, Fa.x, Fa.y), Tb = RealTensor(c, Fb.x, Fb.y), P = RealTensor(c, Fa.x + Fb.x, Fa.y + Fb.y);
      }
      // The sign turns the fixed right-hand normal of the chain into the one that fits the side
      // the field was taken from.
      AddSegmentTraction(S, na, nb, Ta, Tb, P, side == 1 ? 1.0 : -1.0);
    }
  }
}

// ---- AC conduction: the time-averaged electric field stress inside stressed blocks

void AddAcConductionForces(StressTarget& S, LinkedSource& src) {
  AcFinalLayer rec;
  src.ReadAc(rec);
  const LinkedTarget& T = S.T;
  for (const ResultsTriangle& t : T.triangulation.triangles) {
    const std::size_t b = static_cast<std::size_t>(t.block);
    if (!src.Marked(b)) continue;
    const std::int32_t l = T.mesh.blocks[b].label;
    const AcBlockLabel* L = l >= 0 ? src.Ac().blocks[static_cast<std::size_t>(l)].get() : nullptr;
    if (!L) continue;
    const std::vector<std::int32_t>& slots = src.Slots(b);
    double F[3][4], x[3], y[3];
    for (int a = 0; a < 3; ++a) {
      // Real and imaginary parts share one slot number, and the order re x, re y, im x, im y is
      // what ComplexTensor expects.
      const std::size_t s = static_cast<std::size_t>(slots[static_cast<std::size_t>(t.local[static_cast<std::size_t>(a)])]);
      F[a][0] = rec.Fre[s].x, F[a][1] = rec.Fre[s].y, F[a][2] = rec.Fim[s].x, F[a][3] = rec.Fim[s].y;
      x[a] = T.X(t.node[static_cast<std::size_t>(a)]), y[a] = T.Y(t.node[static_cast<std::size_t>(a)]);
    }
    const bool polar = (L->flags & kAcBlockPolar) != 0;
    Tensor nodeT[3];
    for (int a = 0; a < 3; ++a) nodeT[a] = ComplexTensor(Turned(L->pair[0], L->pair[1], polar, x[a], y[a]), F[a]);
    AddBlockTensorForces(S, t, nodeT, [&](int a, int c) {
      double sum[4];
      for (int k = 0; k < 4; ++k) sum[k] = F[a][k] + F[c][k];
      return ComplexTensor(Turned(L->pair[0], L->pair[1], polar, x[a] + x[c], y[a] + y[c]), sum);
    });
  }
}

// ---- AC magnetics: Lorentz forces in stressed blocks and the stress at AC magnetic interfaces

struct AcSourceExtra {
  DataAreaSourceTrigRO source;
  // fixedSource mirrors the label's total-current mark; it stops AddAcMagneticForces from
  // rescaling or re-evaluating the source value.
  bool hasSource = false, fixedSource = false;
  CurveTable curve;
};

AcSourceExtra ReadAcSourceExtra(const LabelData* label) {
  AcSourceExtra r;
  if (!label) return r;
  StoredBlockLabel stored;
  ReadStoredBlockLabel(stored, *label, ProblemKind::AcMagnetics);
  r.source = stored.acSource;
  r.hasSource = stored.hasSource;
  r.fixedSource = stored.totalCurrent;
  // Without a curve the default table stays; it is read later just for blocks flagged as
  // nonlinear.
  if (stored.anyCurveTable) r.curve = stored.curve;
  return r;
}

// Builds the phasor from amplitude and phase in degrees, both of which may depend on position.
// Amplitude 2 with phase 90 gives 0 + 2i.
Complex AcSourceAt(const AcSourceExtra& e, double x, double y) {
  if (!e.hasSource) return {0, 0};
  const double m = e.source.amplitude.GetValue(0, x, y, kUnset), p = e.source.phase.GetValue(0, x, y, kUnset);
  return {m * kv::common::CosDeg(p), m * kv::common::SinDeg(p)};
}

void AddAcMagneticForces(StressTarget& S, LinkedSource& src) {
  AcFinalLayer rec;
  src.ReadAc(rec);
  const LinkedTarget& T = S.T;
  const ResultsMesh& sm = src.Mesh();
  // Read once per label ahead of the triangle loop, as many triangles share a label. Labels that
  // fail the kind test keep an entry without a source.
  std::vector<AcSourceExtra> extra(sm.labels.size());
  for (std::size_t l = 0; l < sm.labels.size(); ++l)
    if (sm.labels[l].kinds & 0x1) extra[l] = ReadAcSourceExtra(src.Find()(sm.labels[l].name, 0));
  const std::vector<std::int32_t> group = AcConductorOfBlocks(src);
  const std::vector<float> temperatures = SourceTemperatures(src, T.mesh);
  const double omega = 2 * std::numbers::pi * src.Frequency();
  const bool axi = T.axisymmetric;
  // The length over which a voltage drops in a plane problem; 1 replaces a length that is not
  // positive, as it is a divisor below.
  const double depth = src.Doc().zLength > 0 ? src.Doc().zLength : 1.0;
  const auto fieldAt = [&](std::size_t slot, double* f) {
    f[0] = rec.Fre[slot].x, f[1] = rec.Fre[slot].y, f[2] = rec.Fim[slot].x, f[3] = rec.Fim[slot].y;
  };
  // Lorentz forces: the time average of J x B*, integrated like a loss density per component.
  for (const ResultsTriangle& t : T.triangulation.triangles) {
    const std::size_t b = static_cast<std::size_t>(t.block);
    if (!src.Marked(b)) continue;
    const std::int32_t l = sm.blocks[b].label;
    const AcBlockLabel* L = l >= 0 ? src.Ac().blocks[static_cast<std::size_t>(l)].get() : nullptr;
    if (!L) continue;
    const AcSourceExtra& X = extra[static_cast<std::size_t>(l)];
    const bool conductor = L->Conducting(6);
    double sigma0 = L->conductivity.ValueAtOwnTemperature();
    // sigma0 is a divisor below, so a material without conductivity gets 1.
    if (sigma0 == 0) sigma0 = 1;
    const std::int32_t g = group[b];
    // A conductor value takes two entries, real then imaginary: g = 3 reads entries 6 and 7.
    // Without a group, or with a list that is too short, the label's own source is used.
    const bool hasGroup = g >= 0 && 2 * static_cast<std::size_t>(g) + 1 < rec.conductors.size();
    const Complex s0 = hasGroup ? Complex(rec.conductors[2 * static_cast<std::size_t>(g)],
                                          rec.conductors[2 * static_cast<std::size_t>(g) + 1])
                                : AcSourceAt(X, 0, 0);
    const bool fixed = X.fixedSource || (src.Layout().Problem().circuit && conductor);
    const std::vector<std::int32_t>& slots = src.Slots(b);
    double x[3], y[3], B[3][4];
    Complex A[3];
    for (int a = 0; a < 3; ++a) {
      const std::size_t n = t.node[static_cast<std::size_t>(a)];
      x[a] = T.X(n), y[a] = T.Y(n);
      // The potential is continuous and is read by node number, unlike the flux density, which is
      // read by slot.
      A[a] = Complex(rec.re[n], rec.im[n]);
      // In the axisymmetric case the node value is divided by the radius; on the axis, where that
      // is impossible, 0 is used.
      if (axi) A[a] = y[a] != 0 ? A[a] / y[a] : Complex(0, 0);
      fieldAt(static_cast<std::size_t>(slots[static_cast<std::size_t>(t.local[static_cast<std::size_t>(a)])]), B[a]);
    }
    // Per mesh edge (a, c): the current densities at its nodes and the pair values.
    const auto densities = [&](int a, int c, int component, double& pa, double& pc, double& P) {
      const double mx = (x[a] + x[c]) / 2, my = (y[a] + y[c]) / 2;
      const double sigma =
          conductor ? SourceConductivityAt(L->conductivity, temperatures, t.node[static_cast<std::size_t>(a)],
                                           t.node[static_cast<std::size_t>(c)], mx, my)
                    : 0.0;
      Complex s = s0;
      if (!fixed && !hasGroup && sigma != 0) s = axi ? s0 * sigma / (2 * std::numbers::pi) : s0 * sigma / depth;
      // In a block that does not conduct, the source may vary in space, so it is evaluated at the
      // middle of the edge and replaces the block-wide value.
      if (!fixed && !conductor) s = AcSourceAt(X, mx, my);
      if (conductor) s *= sigma / sigma0;
      const auto current = [&](int k) {
        Complex sk = s;
        if (axi && sigma != 0) sk = y[k] != 0 ? s / y[k] : Complex(0, 0);
        // The total current density s - i*omega*sigma*A: the induced part turns (re, im) of A into
        // (im, -re). In a block without conductivity just the source remains.
        return Complex(omega * sigma * A[k].imag() + sk.real(), -omega * sigma * A[k].real() + sk.imag());
      };
      // J and G are sums over the two ends, so their product is four times the mid-edge force, the
      // form IntegrateLossDensity asks for as M.
      const Complex ja = current(a), jc = current(c), J = ja + jc;
      double G[4];
      for (int k = 0; k < 4; ++k) G[k] = B[a][k] + B[c][k];
      const auto force = [&](Complex j, const double* f) {
        // With the current along z, the force is (-J*By, J*Bx); the half comes from averaging peak
        // phasors over a period. J = 2 and By = 3, both real, give a mean x force of -3.
        return component == 0 ? -0.5 * (j.real() * f[1] + j.imag() * f[3]) : 0.5 * (j.real() * f[0] + j.imag() * f[2]);
      };
      pa = force(ja, B[a]);
      pc = force(jc, B[c]);
      P = force(J, G);
    };
    // The integrator handles one scalar density, so it runs once per component and adds into the
    // matching force sum.
    for (int component = 0; component < 2; ++component)
      IntegrateLossDensity(T, t, [&](int a, int c, double& pa, double& pc, double& P) { densities(a, c, component, pa, pc, P); },
                           component == 0 ? S.fx : S.fy);
  }
  // Interfaces of the AC magnetic field: each side's traction (second side added, first
  // subtracted).
  const ResultsMesh& m = T.mesh;
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    // An interface of the source's field that touches no node of the stressed body is of no use
    // here.
    if (!T.layout->EdgeInUse(e) || !src.Layout().IsInterface(e)) continue;
    // Both sides are taken with opposite signs, so equal tractions cancel and the jump remains: 5
    // on the second side and 3 on the first leave 2. A side without the field is simply left out.
    for (int side = 0; side < 2; ++side) {
      const std::int32_t fb = m.edges[e].face[side];
      if (fb < 0 || !src.Marked(static_cast<std::size_t>(fb))) continue;
      const std::int32_t l = sm.blocks[static_cast<std::size_t>(fb)].label;
      const AcBlockLabel* L = l >= 0 ? src.Ac().blocks[static_cast<std::size_t>(l)].get() : nullptr;
      if (!L) continue;
      const bool curve = (L->flags & kAcBlockNonlinear) != 0;
      const CurveTable& table = extra[static_cast<std::size_t>(l)].curve;
      const EdgeChain chain = ChainOnSide(T, src, e, side);
      for (std::size_t k = 0; k + 1 < chain.node.size(); ++k) {
        const std::size_t na = chain.node[k], nb = chain.node[k + 1];
        double Fa[4], Fb[4], sum[4];
        fieldAt(static_cast<std::size_t>(chain.slot[k]), Fa);
        fieldAt(static_cast<std::size_t>(chain.slot[k + 1]), Fb);
        for (int q = 0; q < 4; ++q) sum[q] = Fa[q] + Fb[q];
        Tensor Ta, Tb, P;
        if (curve) {
          const float fa[4] = {static_cast<float>(Fa[0]), static_cast<float>(Fa[1]), static_cast<float>(Fa[2]), static_cast<float>(Fa[3])};
          const float fb4[4] = {static_cast<float>(Fb[0]), static_cast<float>(Fb[1]), static_cast<float>(Fb[2]), static_cast<float>(Fb[3])};
          const double va = CurveRatioAtComplexMagnitude(table, fa), vb = CurveRatioAtComplexMagnitude(table, fb4);
          Ta = ComplexCurveNodeTensor(va, Fa), Tb = ComplexCurveNodeTensor(vb, Fb), P = ComplexCurvePairTensor(va, Fa, vb, Fb);
        } else {
          // One direction, the middle of the segment, serves both end tensors and the pair, so a
          // polar material is treated as uniform along the segment.
          const Coefficients c = Turned(L->pair[0], L->pair[1], (L->flags & kAcBlockPolar) != 0, T.X(na) + T.X(nb), T.Y(na) + T.Y(nb));
          Ta = ComplexTensor(c, Fa), Tb = ComplexTensor(c, Fb), P = ComplexTensor(c, sum);
        }
        AddSegmentTraction(S, na, nb, Ta, Tb, P, side == 1 ? 1.0 : -1.0);
      }
    }
  }
}

// ---- Thermal strain from the temperatures of a heat problem

void AddThermalStrain(StressTarget& S, LinkedSource& src) {
  // Turns the temperature rise into the node forces that would produce the free expansion: plus
  // the integral of grad N_m times the thermal stress, opposite in sign to the field tensors.
  GeneralFinalLayer rec;
  src.ReadGeneral(rec);
  const LinkedTarget& T = S.T;
  for (const ResultsTriangle& t : T.triangulation.triangles) {
    const std::size_t b = static_cast<std::size_t>(t.block);
    const StressBlock& blk = S.blocks[b];
    if (!src.Marked(b) || !blk.thermal) continue;
    const std::array<double, 3> unit = UnitThermalStress(blk, S.planeStrainOrAxi);
    const Gradients g = GradientsOf(T, t);
    if (g.D == 0) continue;
    for (int e = 0; e < 3; ++e) {
      const int i = e, j = (e + 1) % 3;
      const std::size_t ni = t.node[static_cast<std::size_t>(i)], nj = t.node[static_cast<std::size_t>(j)];
      const double mx = (T.X(ni) + T.X(nj)) / 2, my = (T.Y(ni) + T.Y(nj)) / 2;
      const double T0 = blk.reference.GetValue(0, mx, my, kUnset);
      // Twice the rise at the middle of the edge. With nodes at 80 and 100 and T0 = 20 it is 140,
      // for a mean rise of 70; the divisors below allow for the factor of two.
      const double dT = rec.U[ni] + rec.U[nj] - 2 * T0;
      const double ri = T.Y(ni), rj = T.Y(nj);
      // Plane: one third of the area, half of dT and the gradient's 1/D combine to 1/12. The
      // axisymmetric form adds the mean radius (ri + rj)/2, hence 24.
      const double w = T.axisymmetric ? (ri + rj) * dT / 24 : dT / 12;
      double sx = unit[0] * w, sy = unit[1] * w, tau = 0;
      // Equal stresses look the same in every direction, so turning them would change nothing.
      // Otherwise the radial/tangential pair is rotated as in Turned.
      if (blk.polar && sx != sy) {
        const double px = T.X(ni) + T.X(nj), py = T.Y(ni) + T.Y(nj), q = px * px + py * py;
        if (q != 0) {
          const double C = px * px / q, Sn = py * py / q, P = px * py / q;
          const double nx = sx * C + sy * Sn, ny = sx * Sn + sy * C;
          // tau must be computed before sx and sy are overwritten.
          tau = (sx - sy) * P, sx = nx, sy = ny;
        }
      }
      for (int mm = 0; mm < 3; ++mm) {
        const std::size_t n = t.node[static_cast<std::size_t>(mm)];
        S.fx[n] += g.b[mm] * sx + g.c[mm] * tau;
        S.fy[n] += g.b[mm] * tau + g.c[mm] * sy;
      }
      if (T.axisymmetric) {
        // At the middle of an edge the shape functions of its two ends are one half and the third
        // is zero, so the opposite corner gets no hoop force from this edge.
        S.fy[ni] += g.D * dT * unit[2] / 24;
        S.fy[nj] += g.D * dT * unit[2] / 24;
      }
    }
  }
}

// Writes the frame and then the force pairs as floats, without node numbers: a reader can match
// them just by the same walk over the same layout.
void WriteStressLinkedFile(File& out, const StressTarget& S, std::uint32_t set) {
  ResultsFileHeader header;
  header.timeStamp = CurrentResultsTimeStamp();
  WriteResultsFrame(out, header);
  // Without a coupling the file ends after its frame, rather than holding a block of zeros.
  if (set == 0) return;
  const ResultsLayout& L = *S.T.layout;
  const ResultsMesh& m = S.T.mesh;
  std::vector<float> pairs;
  const auto node = [&](std::size_t n) {
    pairs.push_back(static_cast<float>(S.fx[n]));
    pairs.push_back(static_cast<float>(S.fy[n]));
  };
  // The order is vertices, then inner edge nodes, then inner block nodes, each group skipping
  // parts not in use. Changing it would assign forces to the wrong nodes.
  for (std::size_t v = 0; v < m.vertices.size(); ++v)
    if (L.VertexInUse(v)) node(v);
  for (std::size_t e = 0; e < m.edges.size(); ++e)
    if (L.EdgeInUse(e))
      for (int k = 0; k < m.edges[e].InnerNodes(); ++k) node(L.EdgeNodeBase(e) + static_cast<std::size_t>(k));
  for (std::size_t b = 0; b < m.blocks.size(); ++b)
    if (L.BlockInUse(b))
      for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) node(L.BlockNodeBase(b) + static_cast<std::size_t>(k));
  if (!pairs.empty()) out.Write(pairs.data(), pairs.size() * sizeof(float));
}

}  // namespace

// Reports the couplings as a bit set. Link index 0 is valid, so the test is >= 0 and not a plain
// truth test. Tag 20 marks the temperature link and tag 10 the field links, which are told apart
// by the linked problem's kind.
std::uint32_t StressCouplings(const CProblemDoc& p) {
  std::uint32_t set = 0;
  if (FindCouplingLink(p, 20, {}) >= 0) set |= kTemperature;
  if (FindCouplingLink(p, 10, {ProblemKind::Electrostatics}) >= 0) set |= kElectrostatic;
  if (FindCouplingLink(p, 10, {ProblemKind::Magnetostatics, ProblemKind::TransientMagnetics}) >= 0) set |= kMagnetic;
  if (FindCouplingLink(p, 10, {ProblemKind::AcMagnetics}) >= 0) set |= kAcMagnetic;
  if (FindCouplingLink(p, 10, {ProblemKind::AcConduction}) >= 0) set |= kAcConduction;
  return set;
}

// Loads the target, adds the contribution of each coupling present and writes the sums at the end.
// A failure in a step leaves through RunLinkedStep, which drops the output and records the error.
int PrepareLinkedInputStress(CProblemDoc& problem, SolveDialog& dialog) {
  return RunLinkedStep(problem, dialog, [&](File& out) {
    StressTarget S;
    // Must come first: the force arrays take their size from the layout loaded here.
    LoadLinkedTarget(S.T, problem, true);
    const std::uint32_t set = StressCouplings(problem);
    S.fx.assign(S.T.layout->NodeCount(), 0.0);
    S.fy.assign(S.T.layout->NodeCount(), 0.0);
    S.planeStrainOrAxi = problem.geometryClass == 1 || (problem.flags & ProblemFlags::kPlaneStrain);
    const LabelFinder find = ProblemLabelFinder(problem);
    S.blocks.resize(S.T.mesh.blocks.size());
    for (std::size_t b = 0; b < S.T.mesh.blocks.size(); ++b) {
      const std::int32_t l = S.T.mesh.blocks[b].label;
      // Blocks not in use are not looked up and keep the default, so their temperature has no
      // effect.
      if (l >= 0 && S.T.layout->BlockInUse(b)) S.blocks[b] = ReadStressBlock(find(S.T.mesh.labels[static_cast<std::size_t>(l)].name, 0));
    }
    const std::size_t steps = 5;
    std::size_t done = 0;
    // Called after each of the five stages even if its coupling is absent, so the index runs from
    // 0 to 4. A confirmed stop throws here, before anything is written.
    const auto progress = [&] { LinkedProgress(problem, dialog, done++, steps); };
    if (set & kTemperature) {
      // The inner scope ends the source before the next one is opened, so no two linked problems
      // are held by this step at once. No time is passed, so the link's own time picks the layer.
      LinkedSource src(problem, FindCouplingLink(problem, 20, {}), S.T.mesh);
      AddThermalStrain(S, src);
    }
    progress();
    if (set & kElectrostatic) {
      LinkedSource src(problem, FindCouplingLink(problem, 10, {ProblemKind::Electrostatics}), S.T.mesh);
      AddRealFieldForces(S, src);
    }
    progress();
    if (set & kAcMagnetic) {
      LinkedSource src(problem, FindCouplingLink(problem, 10, {ProblemKind::AcMagnetics}), S.T.mesh);
      AddAcMagneticForces(S, src);
    }
    progress();
    if (set & kAcConduction) {
      LinkedSource src(problem, FindCouplingLink(problem, 10, {ProblemKind::AcConduction}), S.T.mesh);
      AddAcConductionForces(S, src);
    }
    progress();
    if (set & kMagnetic) {
      // Static and transient magnetic problems share this stage and one link; as a later link
      // replaces an earlier one, just one of them acts when both are present.
      LinkedSource src(problem, FindCouplingLink(problem, 10, {ProblemKind::Magnetostatics, ProblemKind::TransientMagnetics}), S.T.mesh);
      AddRealFieldForces(S, src);
    }
    progress();
    // Comes after all stages, because the sums are complete only then.
    WriteStressLinkedFile(out, S, set);
  });
}

}  // namespace kv::post
