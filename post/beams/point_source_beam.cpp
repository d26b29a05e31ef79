/*
 * Traces charged particles from a point source through a triangle mesh whose field is interpolated
 * linearly in each triangle. Compute launches one trajectory per azimuth; Trace builds it from
 * pieces, loading a triangle, taking a Merson step and, if a stage fell outside, cutting the piece
 * at the edge before moving to the neighbour. Each piece keeps its start state, acceleration and
 * jerk, from which cutting, picking and drawing rebuild the curve. The cached triangle, step size
 * and angular momentum are shared state, so Load must succeed before any derivative is taken.
 */
#include "post/beams/point_source_beam.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "post/generaldoc/general_document.h"

namespace kv::post::beams {

namespace {
// Bits of Piece::flags. kOnEdge marks a piece that starts on the edge it entered by; kStageOutside
// marks a step with a stage outside the triangle, and CutAtExit clears it.
constexpr unsigned kValid = 1, kStageOutside = 2, kOnEdge = 4;
/// A bound of the implementer's choosing: a particle trapped in one triangle stops here.
constexpr std::size_t kPieceLimit = 20000;
}  // namespace

// Third-order Taylor polynomial in the time since the start of the piece, with the jerk held
// constant. Null outputs are skipped.
void Piece::Evaluate(double t, Vec3* p, Vec3* v, Vec3* a) const {
  for (int i = 0; i < 3; ++i) {
    if (p) (*p)[i] = startPos[i] + startVel[i] * t + accel[i] * t * t / 2 + jerk[i] * t * t * t / 6;
    if (v) (*v)[i] = startVel[i] + accel[i] * t + jerk[i] * t * t / 2;
    if (a) (*a)[i] = accel[i] + jerk[i] * t;
  }
}

PointSourceBeam::PointSourceBeam(const ResultsDocument& doc) : doc_(doc) {
  metresPerUnit_ = LengthUnitFactor(doc.LengthUnit());
  axisymmetric_ = doc.Mesh().Axisymmetric();
  trajectories_.resize(static_cast<std::size_t>(settings.trajectoryCount));
  BuildAdjacency();
}

// Pairs triangle edges by their two node numbers: the first triangle to show an edge waits in the
// map, the second links both and removes it. Edges still waiting at the end keep -1 and count as
// boundary. The map spans the blocks, so edges with equal node numbers also join across blocks.
void PointSourceBeam::BuildAdjacency() {
  const std::size_t blocks = doc_.Mesh().blocks.size();
  neighbour_.assign(blocks, {});
  std::unordered_map<std::uint64_t, std::int64_t> open;
  for (std::size_t b = 0; b < blocks; ++b) {
    if (!doc_.BlockMeshed(b)) continue;
    const BlockTable& t = doc_.Table(b);
    neighbour_[b].assign(t.triangles.size(), {-1, -1, -1});
    for (std::size_t k = 0; k < t.triangles.size(); ++k)
      for (int s = 0; s < 3; ++s) {
        const std::uint32_t a = static_cast<std::uint32_t>(t.node[static_cast<std::size_t>(t.triangles[k][static_cast<std::size_t>(s)])]);
        const std::uint32_t c = static_cast<std::uint32_t>(t.node[static_cast<std::size_t>(t.triangles[k][static_cast<std::size_t>((s + 1) % 3)])]);
        // The smaller node goes in the high half, so both directions of an edge give the same key:
        // 7-3 and 3-7 both become (3, 7).
        const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, c)) << 32) | std::max(a, c);
        // Block from bit 32 up, triangle from bit 2, side in the low two bits. Triangle 5, side 2
        // gives a low word of 22; 22 >> 2 is 5 and 22 & 3 is 2. Across unpacks the same layout, so
        // change both together.
        const std::int64_t me = (static_cast<std::int64_t>(b) << 32) | (static_cast<std::int64_t>(k) << 2) | s;
        const auto found = open.find(key);
        if (found == open.end()) {
          open.emplace(key, me);
          continue;
        }
        const std::int64_t other = found->second;
        open.erase(found);
        neighbour_[b][k][static_cast<std::size_t>(s)] = other;
        neighbour_[static_cast<std::size_t>(other >> 32)][static_cast<std::size_t>((other & 0xFFFFFFFF) >> 2)]
                  [static_cast<std::size_t>(other & 3)] = me;
      }
  }
}

std::optional<PointSourceBeam::Side> PointSourceBeam::Across(int block, int triangle, int side) const {
  const std::int64_t n = neighbour_[static_cast<std::size_t>(block)][static_cast<std::size_t>(triangle)][static_cast<std::size_t>(side)];
  // No neighbour: the edge is on the boundary, and Trace ends the trajectory there. Otherwise the
  // side returned is numbered within the neighbouring triangle.
  if (n < 0) return std::nullopt;
  return Side{static_cast<int>(n >> 32), static_cast<int>((n & 0xFFFFFFFF) >> 2), static_cast<int>(n & 3)};
}

bool PointSourceBeam::Load(int block, int triangle) {
  if (cache_.block == block && cache_.triangle == triangle) return true;
  const BlockTable& t = doc_.Table(static_cast<std::size_t>(block));
  const auto& tri = t.triangles[static_cast<std::size_t>(triangle)];
  for (int i = 0; i < 3; ++i) {
    const PointRecord p = doc_.NodeRecord(static_cast<std::size_t>(block), static_cast<std::size_t>(tri[static_cast<std::size_t>(i)]));
    cache_.x[i] = static_cast<float>(p.x * metresPerUnit_);
    cache_.y[i] = static_cast<float>(p.y * metresPerUnit_);
    cache_.ex[i] = p.V[0], cache_.ey[i] = p.V[1];
  }
  // Twice the signed area. A triangle without area has no barycentric coordinates, so it is
  // refused, which ends a trace.
  const double det = (cache_.x[1] - cache_.x[0]) * (cache_.y[2] - cache_.y[0]) - (cache_.y[1] - cache_.y[0]) * (cache_.x[2] - cache_.x[0]);
  if (det == 0) return false;
  cache_.inverseDet = 1 / det;
  cache_.block = block, cache_.triangle = triangle;
  return true;
}

// Takes metres and looks the point up in mesh units. On failure the previous source and its
// triangle stay as they were.
bool PointSourceBeam::SetSource(double x, double y) {
  const double ux = x / metresPerUnit_, uy = y / metresPerUnit_;
  const MeshLocation at = doc_.LocateInMesh(static_cast<float>(ux), static_cast<float>(uy));
  if (at.block < 0 || at.triangle < 0) return false;
  // The negated test also refuses a weight that is not a number.
  for (double w : at.weight)
    if (!(w > 0)) return false;  // on an edge or a vertex
  settings.source = {x, y, 0};
  sourceBlock_ = at.block, sourceTriangle_ = at.triangle;
  return true;
}

double PointSourceBeam::Azimuth(int i) const {
  const int n = settings.trajectoryCount;
  // Both end angles are included: 0 to 3 with four trajectories gives 0, 1, 2, 3. A single
  // trajectory takes the first angle, which avoids dividing by zero.
  return n > 1 ? settings.azimuthFirst + (settings.azimuthLast - settings.azimuthFirst) * i / (n - 1) : settings.azimuthFirst;
}

void PointSourceBeam::Clear() {
  trajectories_.clear();
  computed_ = false;
}

void PointSourceBeam::Compute(const std::function<void(const Piece&)>& pieceMade) {
  Clear();
  // The triangle is looked up only while none is known, so a new position has to go through
  // SetSource. If the lookup fails, computed_ stays false and there are no trajectories.
  if (sourceBlock_ < 0 && !SetSource(settings.source[0], settings.source[1])) return;
  const int n = std::max(0, settings.trajectoryCount);
  trajectories_.resize(static_cast<std::size_t>(n));
  const double e = settings.elevation;
  for (int i = 0; i < n; ++i) {
    const double phi = Azimuth(i);
    Vec3 v{settings.speed * std::cos(e) * std::cos(phi), settings.speed * std::cos(e) * std::sin(phi), settings.speed * std::sin(e)};
    if (axisymmetric_) {
      // In an axisymmetric mesh the second coordinate is the radius and the third an angle, so the
      // launch speed becomes an angular velocity. Radius 0.5 and speed 2 give 4 rad/s and an
      // angular momentum per unit mass of 1, which Derivatives then holds constant.
      const double r = settings.source[1];
      v[2] = r != 0 ? v[2] / r : 0;  // a source on the axis launches no turning
      angularMomentum_ = r * r * v[2];
    }
    Trace(trajectories_[static_cast<std::size_t>(i)], settings.source, v, pieceMade);
  }
  computed_ = true;
}

// The state y interleaves position and velocity, (x, vx, y, vy, z, vz), followed by path length.
// Outside the triangle the same linear field is extrapolated and 1 is returned, so a step can
// overshoot and be cut later. With write set, the acceleration and jerk at this state are stored
// for the piece.
int PointSourceBeam::Derivatives(const double y[7], double dy[7], Piece* write) {
  const double qm = settings.charge / settings.mass;
  const double px = y[0], py = y[2];
  double l[3];
  l[1] = ((px - cache_.x[0]) * (cache_.y[2] - cache_.y[0]) - (py - cache_.y[0]) * (cache_.x[2] - cache_.x[0])) * cache_.inverseDet;
  l[2] = ((cache_.x[1] - cache_.x[0]) * (py - cache_.y[0]) - (cache_.y[1] - cache_.y[0]) * (px - cache_.x[0])) * cache_.inverseDet;
  l[0] = 1 - l[1] - l[2];
  double ex = 0, ey = 0;
  for (int i = 0; i < 3; ++i) ex += l[i] * cache_.ex[i], ey += l[i] * cache_.ey[i];
  double omega = 0, r = py;
  if (!axisymmetric_) {
    dy[0] = y[1], dy[1] = ex * qm, dy[2] = y[3], dy[3] = ey * qm - settings.gravity, dy[4] = y[5], dy[5] = 0;
    dy[6] = std::sqrt(y[1] * y[1] + y[3] * y[3] + y[5] * y[5]);
  } else {
    omega = r != 0 ? angularMomentum_ / (r * r) : 0;
    // omega² r is the centrifugal term. The angular velocity gets a zero rate because StepMerson
    // resets it from the angular momentum after the step.
    dy[0] = y[1], dy[1] = ex * qm, dy[2] = y[3], dy[3] = ey * qm + omega * omega * r, dy[4] = omega, dy[5] = 0;
    dy[6] = std::sqrt(y[1] * y[1] + y[3] * y[3] + r * r * omega * omega);
  }
  if (write != nullptr) {
    // The third component is the time derivative of L / r², with L constant.
    write->accel = {dy[1], dy[3], axisymmetric_ && r != 0 ? -2 * omega * y[3] / r : 0};
    // Rates of the barycentric coordinates along the velocity.
    const double g1x = (cache_.y[2] - cache_.y[0]) * cache_.inverseDet, g1y = -(cache_.x[2] - cache_.x[0]) * cache_.inverseDet;
    const double g2x = -(cache_.y[1] - cache_.y[0]) * cache_.inverseDet, g2y = (cache_.x[1] - cache_.x[0]) * cache_.inverseDet;
    // The three weights sum to 1, so their rates sum to 0.
    const double c1 = g1x * y[1] + g1y * y[3], c2 = g2x * y[1] + g2y * y[3], c0 = -c1 - c2;
    // The field changes only through the moving weights, which gives the first two components; the
    // third differentiates -2 omega vr / r once more.
    write->jerk = {qm * (c0 * cache_.ex[0] + c1 * cache_.ex[1] + c2 * cache_.ex[2]),
                   qm * (c0 * cache_.ey[0] + c1 * cache_.ey[1] + c2 * cache_.ey[2]),
                   axisymmetric_ && r != 0 ? (dy[3] - 3 * y[3] * y[3] / r) * omega * (-2 / r) : 0};
  }
  // A weight of exactly zero counts as inside, so a point on an edge does not set a mask bit.
  return l[0] < 0 || l[1] < 0 || l[2] < 0 ? 1 : 0;
}

// One step of Merson's Runge-Kutta method, with an error estimate from the same stages. The
// returned mask has a bit for each stage after the first that fell outside the triangle; the sixth
// evaluation serves only to test the end point.
int PointSourceBeam::StepMerson(double y[7], Piece* write) {
  double h = step_;
  double k1[7], k2[7], k3[7], k4[7], k5[7], k6[7], t[7], ynew[7];
  int mask = 0;
  for (int attempt = 0;; ++attempt) {
    Derivatives(y, k1, write);
    for (int i = 0; i < 7; ++i) t[i] = y[i] + h / 3 * k1[i];
    mask = Derivatives(t, k2, nullptr) ? 2 : 0;
    for (int i = 0; i < 7; ++i) t[i] = y[i] + h / 6 * (k1[i] + k2[i]);
    mask |= Derivatives(t, k3, nullptr) ? 4 : 0;
    for (int i = 0; i < 7; ++i) t[i] = y[i] + h / 8 * (k1[i] + 3 * k3[i]);
    mask |= Derivatives(t, k4, nullptr) ? 8 : 0;
    for (int i = 0; i < 7; ++i) t[i] = y[i] + h / 2 * (k1[i] - 3 * k3[i] + 4 * k4[i]);
    mask |= Derivatives(t, k5, nullptr) ? 16 : 0;
    for (int i = 0; i < 7; ++i) ynew[i] = y[i] + h / 6 * (k1[i] + 4 * k4[i] + k5[i]);
    mask |= Derivatives(ynew, k6, nullptr) ? 32 : 0;
    double error = 0;
    // The largest absolute error over all seven components, so positions, velocities and path
    // length share one tolerance.
    for (int i = 0; i < 7; ++i) error = std::max(error, std::fabs(h / 30 * (2 * k1[i] - 9 * k3[i] + 8 * k4[i] - k5[i])));
    bool accept = false;
    const double used = h;
    if (!adaptive_) {
      accept = true;
    } else if (error > tolerance_) {
      // Too large an error shrinks the step and too small a one, below 1/32 of the tolerance,
      // enlarges it; both retry from the same y. A step that left the triangle is accepted before
      // the enlarging test, since it will be cut at the edge anyway.
      h *= 0.7692307692307692;
    } else if (mask != 0) {
      accept = true;
    } else if (error < tolerance_ / 32) {
      h *= 1.31;
    } else {
      accept = true;
    }
    // When the attempts run out, the last result is taken even if its error is outside the band.
    // It belongs to the step in used, which is why the duration comes from there, while step_
    // keeps the rescaled value for the next call.
    if (accept || attempt + 1 >= attemptLimit_) {
      if (adaptive_) step_ = accept ? h : h;
      for (int i = 0; i < 7; ++i) y[i] = ynew[i];
      if (axisymmetric_ && y[2] != 0) y[5] = angularMomentum_ / (y[2] * y[2]);
      if (write != nullptr) {
        write->duration = used;
        write->path = ynew[6];
        if (mask != 0) write->flags |= kStageOutside;
      }
      return mask;
    }
  }
}

// Finds where the piece's cubic path first meets the line of an edge, then ends the piece there.
// The cross product of the offset from a corner with the edge vector is zero on that line, which
// gives a cubic in s = t / T for each side. Returns false if no side gives a root, and Trace then
// drops the piece and stops.
bool PointSourceBeam::CutAtExit(Piece& piece, int& exitSide) {
  const double T = piece.duration;
  double best = std::numeric_limits<double>::infinity();
  int bestSide = -1;
  // The side the piece started on first, then the others in order.
  for (int k = 0; k < 3; ++k) {
    const int side = piece.enteredSide >= 0 ? (piece.enteredSide + k) % 3 : k;
    const int i = side, j = (side + 1) % 3;
    const double dx = cache_.x[j] - cache_.x[i], dy = cache_.y[j] - cache_.y[i];
    auto cross = [&](double ux, double uy) { return ux * dy - uy * dx; };
    double c[4] = {cross(piece.startPos[0] - cache_.x[i], piece.startPos[1] - cache_.y[i]),
                   cross(piece.startVel[0], piece.startVel[1]) * T, cross(piece.accel[0], piece.accel[1]) * T * T / 2,
                   cross(piece.jerk[0], piece.jerk[1]) * T * T * T / 6};
    const double biggest = std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2]), std::fabs(c[3])});
    // A negligible cubic term is dropped, because dividing by it in SolveCubic would blow up the
    // other coefficients.
    if (biggest > 0 && std::fabs(c[3]) / biggest < 1e-6) c[3] = 0;
    double a[4];
    int degree = 3;
    // The piece starts on this edge, so s = 0 is already a root. Dividing it out leaves only a
    // later return to the edge: c = (0, -2, 1, 0) becomes -2 + s, with root 2.
    if (side == piece.enteredSide && (piece.flags & kOnEdge)) {
      a[0] = c[1], a[1] = c[2], a[2] = c[3], a[3] = 0;
      degree = 2;
    } else {
      for (int m = 0; m < 4; ++m) a[m] = c[m];
    }
    while (degree > 0 && a[degree] == 0) --degree;
    double roots[3];
    int count = 0;
    if (degree == 3) {
      count = SolveCubic(a[0], a[1], a[2], a[3], roots[0], roots[1], roots[2]);
    } else if (degree == 2) {
      count = SolveQuadratic(a[0], a[1], a[2], roots[0], roots[1], false);
      if (count < 0) count = 0;
    } else if (degree == 1) {
      roots[0] = -a[0] / a[1], count = 1;
    } else if (a[0] == 0) {
      roots[0] = 0, count = 1;
    }
    // Roots above 1 are also taken, so a piece can be lengthened as well as shortened. On a tie
    // the side tested first wins.
    for (int m = 0; m < count; ++m)
      if (roots[m] >= 0 && roots[m] < best) best = roots[m], bestSide = side;
  }
  if (bestSide < 0) return false;
  const double t = best * T;
  piece.duration = t;
  piece.Evaluate(t, &piece.endPos, &piece.endVel, nullptr);
  // The path stored by StepMerson covers the whole step, so it is integrated again up to the cut.
  piece.path = PathOver(piece, t);
  piece.flags = kValid | (piece.flags & kOnEdge);
  exitSide = bestSide;
  return true;
}

// Takes one fixed step of the given length and reads the path from the last component. The step
// settings are restored so that the trace's own step size is not disturbed. The piece's triangle
// must be loaded.
double PointSourceBeam::PathOver(const Piece& piece, double duration) {
  const double savedStep = step_;
  const bool savedAdaptive = adaptive_;
  step_ = duration, adaptive_ = false;
  double y[7] = {piece.startPos[0], piece.startVel[0], piece.startPos[1], piece.startVel[1], piece.startPos[2], piece.startVel[2], 0};
  StepMerson(y, nullptr);
  step_ = savedStep, adaptive_ = savedAdaptive;
  return y[6];
}

void PointSourceBeam::Trace(Trajectory& tr, const Vec3& position, const Vec3& velocity,
                            const std::function<void(const Piece&)>& sink) {
  tr = Trajectory{};
  tr.start = position, tr.startVelocity = velocity;
  int block = sourceBlock_, triangle = sourceTriangle_, entered = -1;
  Vec3 p = position, v = velocity;
  int crossings = 0;
  cache_ = Cache{};
  while (block >= 0 && tr.pieces.size() < kPieceLimit) {
    if (!Load(block, triangle)) return;
    Piece piece;
    piece.startPos = p, piece.startVel = v;
    piece.block = block, piece.triangle = triangle, piece.enteredSide = entered;
    piece.flags = entered >= 0 ? kOnEdge : 0;
    double y[7] = {p[0], v[0], p[1], v[1], p[2], v[2], 0};
    const int mask = StepMerson(y, &piece);
    if (mask != 0) {
      int exitSide = -1;
      // Pieces gathered so far are kept when the trace ends here.
      if (!CutAtExit(piece, exitSide)) return;
      p = piece.endPos, v = piece.endVel;
      ++crossings;
      piece.flags |= kValid;
      tr.flightTime += piece.duration, tr.pathLength += piece.path;
      // The sink gets the finished piece before it is added to the trajectory.
      if (sink) sink(piece);
      tr.pieces.push_back(piece);
      const std::optional<Side> next = Across(block, triangle, exitSide);
      // The trace ends at the mesh boundary or at the crossing limit: with a limit of 3, the piece
      // that makes the third crossing is still stored.
      if (!next || crossings >= settings.crossingLimit) return;
      block = next->block, triangle = next->triangle, entered = next->side;
      continue;
    }
    piece.endPos = {y[0], y[2], y[4]};
    piece.endVel = {y[1], y[3], y[5]};
    p = piece.endPos, v = piece.endVel;
    // The step ended inside the triangle, so the next piece does not start on an edge and no root
    // may be divided out for it.
    entered = -1;
    piece.flags |= kValid;
    tr.flightTime += piece.duration, tr.pathLength += piece.path;
    if (sink) sink(piece);
    tr.pieces.push_back(piece);
  }
}

// Measures the distance to the straight chord of each piece, then evaluates the curve at the same
// fraction of its duration. A projection a quarter of the way along the chord gives a quarter of
// the time, so out.distance refers to the chord and out.point to the curve. An empty trajectory
// returns infinity and leaves out untouched.
double PointSourceBeam::NearestPoint(const Trajectory& t, const Vec3& q, BeamPick& out) {
  double best = std::numeric_limits<double>::infinity();
  std::size_t bestPiece = 0;
  double bestU = 0;
  for (std::size_t i = 0; i < t.pieces.size(); ++i) {
    const Piece& piece = t.pieces[i];
    double se[3], sq[3], len2 = 0, dot = 0;
    for (int k = 0; k < 3; ++k) {
      se[k] = piece.endPos[k] - piece.startPos[k], sq[k] = q[k] - piece.startPos[k];
      len2 += se[k] * se[k], dot += sq[k] * se[k];
    }
    double u = len2 > 0 ? dot / len2 : 0;
    // Catches values before the start as well as one that is not a number.
    if (!(u > 0)) u = 0;
    if (u > 1) u = 1;
    double d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += (sq[k] - u * se[k]) * (sq[k] - u * se[k]);
    const double d = std::sqrt(d2);
    if (d < best) best = d, bestPiece = i, bestU = u;
  }
  if (t.pieces.empty()) return best;
  const Piece& piece = t.pieces[bestPiece];
  const double time = bestU * piece.duration;
  piece.Evaluate(time, &out.point, &out.velocity, &out.acceleration);
  out.timeToPoint = time, out.pathToPoint = 0;
  for (std::size_t i = 0; i < bestPiece; ++i) out.timeToPoint += t.pieces[i].duration, out.pathToPoint += t.pieces[i].path;
  cache_ = Cache{};
  // PathOver reads the cached triangle, which still belongs to whatever was traced or picked last.
  if (Load(piece.block, piece.triangle)) out.pathToPoint += PathOver(piece, time);
  out.distance = best;
  return best;
}

std::optional<BeamPick> PointSourceBeam::PickNearest(const Vec3& p, int index) {
  const int n = static_cast<int>(trajectories_.size());
  BeamPick pick;
  // An index in range restricts the search to that trajectory; any other value searches them all.
  if (index >= 0 && index < n) {
    if (trajectories_[static_cast<std::size_t>(index)].pieces.empty()) return std::nullopt;
    NearestPoint(trajectories_[static_cast<std::size_t>(index)], p, pick);
    pick.trajectory = index;
    return pick;
  }
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < n; ++i) {
    BeamPick candidate;
    const double d = NearestPoint(trajectories_[static_cast<std::size_t>(i)], p, candidate);
    // Empty trajectories come back with infinity and so cannot win.
    if (d < best) {
      best = d;
      pick = candidate;
      pick.trajectory = i;
    }
  }
  if (pick.trajectory < 0) return std::nullopt;
  return pick;
}

void PointSourceBeam::Draw(gfx::DC& dc, double scale, float originX, float originY, int index) const {
  auto logical = [&](const Vec3& m) {
    double x = m[0], y = m[1];
    // Metres to mesh units, then scale and origin. With 0.001 m per unit, x = 0.0205, scale 5 and
    // origin 10 give 112.5, drawn at 112. Floor rounds negative values the same way as positive
    // ones, where a plain cast would pull them towards zero.
    return gfx::Point{static_cast<int>(std::floor(static_cast<float>(x / metresPerUnit_ * scale) + originX)),
                      static_cast<int>(std::floor(static_cast<float>(y / metresPerUnit_ * scale) + originY))};
  };
  for (int i = 0; i < static_cast<int>(trajectories_.size()); ++i) {
    if (index >= 0 && index != i) continue;
    for (const Piece& piece : trajectories_[static_cast<std::size_t>(i)].pieces) {
      if (!(piece.flags & kValid)) continue;
      gfx::Point pts[20];
      pts[0] = logical(piece.startPos);
      // Nineteen equal time steps make 20 points, the last at the full duration, so neighbouring
      // pieces join up.
      for (int k = 1; k <= 19; ++k) {
        Vec3 p;
        piece.Evaluate(k * piece.duration / 19, &p, nullptr, nullptr);
        pts[k] = logical(p);
      }
      dc.Polyline(pts);
    }
  }
}

}  // namespace kv::post::beams
