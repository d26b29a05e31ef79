// The mesh size field: Delaunay tetrahedralization of the samples, nearest distances,
// refinement of flat cells and the harmonic solve with the given sizes fixed.

#include "mesh3d/size_field.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kv::mesh1d {

void SparseSymmetric::resize(std::size_t n) {
  // The matrix only grows. diagonal_ and upper_ keep equal length, so a row index valid for one is
  // valid for the other.
  if (n > diagonal_.size()) {
    diagonal_.resize(n, 0.0);
    upper_.resize(n);
  }
}

void SparseSymmetric::add(std::size_t i, std::size_t j, double v) {
  resize(std::max(i, j) + 1);
  if (i == j) {
    diagonal_[i] += v;
    return;
  }
  // Rows store just columns above their own index; solve relies on this when it updates later rows
  // only.
  if (i > j) std::swap(i, j);
  upper_[i][j] += v;
}

void SparseSymmetric::setDiagonal(std::size_t i, double v) {
  resize(i + 1);
  diagonal_[i] = v;
}

double SparseSymmetric::at(std::size_t i, std::size_t j) const {
  if (std::max(i, j) >= diagonal_.size()) return 0.0;
  if (i == j) return diagonal_[i];
  if (i > j) std::swap(i, j);
  const auto f = upper_[i].find(j);
  return f == upper_[i].end() ? 0.0 : f->second;
}

std::size_t SparseSymmetric::offDiagonalCount() const {
  std::size_t n = 0;
  for (const auto& r : upper_) n += r.size();
  return n;
}

void SparseSymmetric::solve(std::vector<double>& b) {
  const std::size_t n = diagonal_.size();
  b.resize(n, 0.0);
  // Right-looking elimination: row k's upper entries, divided by the pivot, update the rows
  // below; afterwards upper_[k][j] holds L(j, k) and diagonal_[k] holds D(k).
  for (std::size_t k = 0; k < n; ++k) {
    const double d = diagonal_[k];
    // Dividing by such a pivot would spread infinities or NaNs. Clearing the row also keeps it out
    // of both substitution passes.
    if (d == 0.0 || !std::isfinite(d)) {
      upper_[k].clear();
      continue;
    }
    auto& row = upper_[k];
    for (auto i = row.begin(); i != row.end(); ++i) {
      // The undivided entry is needed here, so the row is scaled to L only after all updates. With
      // diagonal 4, 5 and off-diagonal 2, the second pivot becomes 5 - 2 * 2 / 4 = 4 and L is 0.5;
      // b = (8, 8) then gives x = (1.5, 1).
      const double aki = i->second;
      diagonal_[i->first] -= aki * aki / d;
      auto& target = upper_[i->first];
      for (auto j = std::next(i); j != row.end(); ++j) target[j->first] -= aki * j->second / d;
    }
    for (auto& [j, v] : row) v /= d;
  }
  // L y = b, D z = y, L^T x = z.
  for (std::size_t k = 0; k < n; ++k)
    for (const auto& [j, l] : upper_[k]) b[j] -= l * b[k];
  for (std::size_t k = 0; k < n; ++k) b[k] = diagonal_[k] == 0.0 || !std::isfinite(diagonal_[k]) ? 0.0 : b[k] / diagonal_[k];
  // Runs backwards because row k needs the final values of all its later unknowns.
  for (std::size_t k = n; k-- > 0;)
    for (const auto& [j, l] : upper_[k]) b[k] -= l * b[j];
}

void SizeField::addSample(double x, double y, double z, double size) {
  samples_.push_back({x, y, z});
  // 0 in given_ marks a free sample, so a NaN size is stored as 0 too.
  given_.push_back(nonZero(size) ? size : 0.0);
  if (nonZero(size)) ++fixedCount_;
}

std::size_t SizeField::addBoxCorners() {
  const std::size_t n = samples_.size();
  if (n == 0) return 0;
  std::array<double, 3> lo = samples_[0], hi = samples_[0];
  for (const auto& p : samples_)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  // The largest extent pads every side. Samples spanning 2 x 1 x 0 from the origin get corners at
  // x = -2 and 4, y = -2 and 3, z = -2 and 2.
  const double a = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  for (int c = 0; c < 8; ++c)
    addSample(c & 1 ? hi[0] + a : lo[0] - a, c & 2 ? hi[1] + a : lo[1] - a, c & 4 ? hi[2] + a : lo[2] - a, 0.0);
  return 8;
}

bool SizeField::build() {
  const std::size_t n = samples_.size();
  if (n == 0) return false;
  // The corners go behind the n caller samples, so the caller's indices stay valid.
  addBoxCorners();
  std::vector<std::pair<Point, std::uint32_t>> corners, vertices;
  for (std::size_t i = n; i < samples_.size(); ++i)
    corners.emplace_back(Point(samples_[i][0], samples_[i][1], samples_[i][2]), static_cast<std::uint32_t>(i));
  for (std::size_t i = 0; i < n; ++i)
    vertices.emplace_back(Point(samples_[i][0], samples_[i][1], samples_[i][2]), static_cast<std::uint32_t>(i));
  triangulation_.insert(corners.begin(), corners.end());
  triangulation_.insert(vertices.begin(), vertices.end());
  // Must run before the refinement, whose extra points would otherwise count as neighbours. The
  // box corners can't shorten a distance: they lie at least sqrt(3) * a from every sample, and no
  // two samples are farther apart than that.
  computeNearestDistances();
  if (fixedCount_ == 0) return false;

  // Each step adds up to five points; the bound keeps a pathological configuration finite.
  const std::size_t maxSteps = 16 * samples_.size() + 64;
  for (std::size_t step = 0; step < maxSteps && refineFlatCells(); ++step) {
  }

  // Sized only now, since refinement appends samples. solution_ first collects the right-hand
  // side, then solve overwrites it with the result.
  solution_.assign(samples_.size(), 0.0);
  matrix_.resize(samples_.size());
  for (auto c = triangulation_.finite_cells_begin(); c != triangulation_.finite_cells_end(); ++c) {
    std::array<std::array<double, 3>, 4> p;
    std::array<std::uint32_t, 4> id;
    for (int k = 0; k < 4; ++k) {
      const Point& q = c->vertex(k)->point();
      p[k] = {q.x(), q.y(), q.z()};
      id[k] = c->vertex(k)->info();
    }
    auto sub = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
      return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
      return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
      return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const auto e1 = sub(p[1], p[0]), e2 = sub(p[2], p[0]), e3 = sub(p[3], p[0]);
    // Six times the signed cell volume.
    const double det = dot(e1, cross(e2, e3));
    if (det == 0.0) continue;
    // Cofactor vectors: det times the gradients of the barycentric coordinates.
    std::array<std::array<double, 3>, 4> g;
    g[1] = cross(e2, e3);
    g[2] = cross(e3, e1);
    g[3] = cross(e1, e2);
    // The four gradients sum to zero. Each diagonal entry is therefore minus the sum of its row's
    // off-diagonals, which lets addStiffness build the diagonal from vertex pairs alone.
    g[0] = {-(g[1][0] + g[2][0] + g[3][0]), -(g[1][1] + g[2][1] + g[3][1]), -(g[1][2] + g[2][2] + g[3][2])};
    for (int k = 0; k < 4; ++k)
      for (int l = k + 1; l < 4; ++l) addStiffness(dot(g[k], g[l]) / (6.0 * det), id[k], id[l]);
  }
  matrix_.solve(solution_);
  matrix_ = SparseSymmetric();
  return true;
}

void SizeField::computeNearestDistances() {
  nearestSquared_.resize(samples_.size(), std::numeric_limits<double>::max());
  // A point's nearest neighbour is always joined to it by a Delaunay edge, so scanning the edges
  // is enough. A sample on no finite edge keeps the maximum.
  for (auto e = triangulation_.finite_edges_begin(); e != triangulation_.finite_edges_end(); ++e) {
    const auto a = e->first->vertex(e->second), b = e->first->vertex(e->third);
    const double d2 = CGAL::squared_distance(a->point(), b->point());
    auto& na = nearestSquared_[a->info()];
    auto& nb = nearestSquared_[b->info()];
    na = std::min(na, d2);
    nb = std::min(nb, d2);
  }
}

bool SizeField::isFlat(const Delaunay::Cell_handle& c) const {
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = c->vertex(0)->point()[k];
  for (int v = 1; v < 4; ++v)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], c->vertex(v)->point()[k]);
      hi[k] = std::max(hi[k], c->vertex(v)->point()[k]);
    }
  const double d2 = (hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) + (hi[2] - lo[2]) * (hi[2] - lo[2]);
  const auto& p0 = c->vertex(0)->point();
  const auto e1 = c->vertex(1)->point() - p0, e2 = c->vertex(2)->point() - p0, e3 = c->vertex(3)->point() - p0;
  const double det = e1 * CGAL::cross_product(e2, e3);
  // The factor is 1/36, so this tests volume < 1e-4 * diagonal^3, independent of scale. A cell
  // (0,0,0), (1,0,0), (0,1,0), (0,0,h) is flat for h below about 0.0017.
  return d2 * d2 * d2 * 1e-8 > det * det * 0.027777777777777776;
}

bool SizeField::refineFlatCells() {
  for (auto c = triangulation_.finite_cells_begin(); c != triangulation_.finite_cells_end(); ++c) {
    if (!isFlat(c)) continue;
    std::vector<Point> centroids;
    for (int k = 0; k < 4; ++k) {
      const auto nb = c->neighbor(k);
      // Only well-shaped finite neighbours supply a point; a flat cell without one is passed over.
      if (triangulation_.is_infinite(nb) || isFlat(nb)) continue;
      centroids.push_back(CGAL::centroid(nb->vertex(0)->point(), nb->vertex(1)->point(), nb->vertex(2)->point(),
                                         nb->vertex(3)->point()));
    }
    if (centroids.empty()) continue;
    centroids.push_back(CGAL::centroid(c->vertex(0)->point(), c->vertex(1)->point(), c->vertex(2)->point(),
                                       c->vertex(3)->point()));
    // The centroids were gathered beforehand because inserting a point destroys cells, including c
    // and its neighbours.
    for (const Point& q : centroids) {
      const auto before = triangulation_.number_of_vertices();
      auto v = triangulation_.insert(q);
      // A centroid on an existing sample adds nothing (the vertex keeps its own sample).
      if (triangulation_.number_of_vertices() == before) continue;
      // The new vertex takes the index its sample is about to get; samples_ and given_ must grow
      // together.
      v->info() = static_cast<std::uint32_t>(samples_.size());
      samples_.push_back({q.x(), q.y(), q.z()});
      given_.push_back(0.0);
    }
    // The cell iterator is no longer usable after insertions, so the caller starts a new scan.
    return true;
  }
  return false;
}

void SizeField::addStiffness(double x, std::uint32_t i, std::uint32_t j) {
  const bool fi = isFixed(i), fj = isFixed(j);
  if (!fi && !fj) {
    // x is the off-diagonal entry of the pair, -1/6 between the origin and another vertex of the
    // unit corner tetrahedron, which adds 1/6 to each diagonal.
    matrix_.add(i, i, -x);
    matrix_.add(j, j, -x);
    matrix_.add(std::min(i, j), std::max(i, j), x);
  } else if (fi && fj) {
    // Set, not added, as a fixed vertex recurs in many pairs. Its right-hand side stays 0, so it
    // solves to 0 and sizeAt returns the given size.
    matrix_.setDiagonal(i, 1.0);
    matrix_.setDiagonal(j, 1.0);
  } else if (fi) {
    matrix_.setDiagonal(i, 1.0);
    matrix_.add(j, j, -x);
    // The known term moves to the right-hand side, which keeps the matrix symmetric. A free sample
    // tied with x = -1/6 to fixed sizes 1 and 3 gets (4/6) / (2/6) = 2.
    solution_[j] -= x * given_[i];
  } else {
    matrix_.setDiagonal(j, 1.0);
    matrix_.add(i, i, -x);
    solution_[i] -= x * given_[j];
  }
}

double SizeField::nearestDistance(std::size_t i) const {
  // Samples added by the refinement have no stored distance and report the same huge value as an
  // isolated one.
  return i < nearestSquared_.size() ? std::sqrt(nearestSquared_[i]) : std::sqrt(std::numeric_limits<double>::max());
}

double SizeField::sizeAt(std::size_t i) const {
  // Zero or NaN means no solved value: a fixed sample, a dropped pivot, or no solve at all.
  if (i < solution_.size() && nonZero(solution_[i])) return solution_[i];
  return i < given_.size() ? given_[i] : 0.0;
}

bool SizeField::isFixed(std::size_t i) const { return i < given_.size() && given_[i] != 0.0; }

}  // namespace kv::mesh1d
