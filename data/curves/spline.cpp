#include "data/curves/spline.h"

#include <algorithm>
#include <cmath>

int CSpline::SetPoint(double x, double y) {
  std::size_t i = 0;
  while (i < knots_.size() && double(knots_[i].x) < x) ++i;
  if (i < knots_.size() && double(knots_[i].x) == x) {
    knots_[i].y = static_cast<float>(y);
  } else {
    Knot k;
    k.x = static_cast<float>(x);
    k.y = static_cast<float>(y);
    knots_.insert(knots_.begin() + static_cast<std::ptrdiff_t>(i), k);
  }
  modified = 1;
  Recompute();
  return static_cast<int>(i);
}

void CSpline::RemovePoint(int i) {
  if (i < 0 || i >= Count()) return;
  knots_.erase(knots_.begin() + i);
  modified = 1;
  Recompute();
}

int CSpline::FindSegment(double x) const {
  if (knots_.empty()) return -2;
  auto it = std::upper_bound(knots_.begin(), knots_.end(), x,
                             [](double v, const Knot& k) { return v < double(k.x); });
  return static_cast<int>(it - knots_.begin()) - 1;
}

double CSpline::Evaluate(double x) const {
  const int k = FindSegment(x);
  if (k == -2) return cachedValue;
  if (k == -1) return double(knots_[0].y) + (x - double(knots_[0].x)) * knots_[0].b;
  const Knot& s = knots_[static_cast<std::size_t>(k)];
  const double t = x - double(s.x);
  return double(s.y) + t * (s.b + t * (s.c + t * s.d));
}

// Weighted cubic spline: each segment has weight (1 / (s^2 + A))^2.5 with s its slope and A
// the mean squared slope; w * y'' is continuous at the knots and zero at both ends. The
// unknowns M(i) = w y''/2 at the knots solve a tridiagonal system.
void CSpline::Recompute() {
  const std::size_t n = knots_.size();
  if (n == 0) return;
  for (Knot& k : knots_) k.b = k.c = k.d = 0;
  if (n == 1) return;
  std::vector<double> h(n - 1), s(n - 1), w(n - 1);
  double sum = 0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const float dx = knots_[k + 1].x - knots_[k].x;
    const float dy = knots_[k + 1].y - knots_[k].y;
    h[k] = dx;
    s[k] = static_cast<float>(dy / dx);
    sum += double(dy) * double(dy) / double(dx);
  }
  const double span = double(knots_[n - 1].x) - double(knots_[0].x);
  const double A = sum == 0 || span == 0 ? 1.0 : sum / span;
  for (std::size_t k = 0; k + 1 < n; ++k) w[k] = std::pow(1.0 / (s[k] * s[k] + A), 2.5);

  std::vector<double> M(n, 0.0), upper(n, 0.0), rhs(n, 0.0);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double a = h[i - 1] / w[i - 1], g = h[i] / w[i];
    const double den = 2 * (a + g) - a * upper[i - 1];
    upper[i] = g / den;
    rhs[i] = (3 * (s[i] - s[i - 1]) - a * rhs[i - 1]) / den;
  }
  for (std::size_t i = n - 1; i-- > 1;) M[i] = rhs[i] - upper[i] * M[i + 1];
  for (std::size_t k = 0; k + 1 < n; ++k) {
    knots_[k].c = M[k] / w[k];
    knots_[k].b = s[k] - h[k] * (2 * M[k] + M[k + 1]) / (3 * w[k]);
    knots_[k].d = (M[k + 1] - M[k]) / (3 * w[k] * h[k]);
  }
  knots_[n - 1].b = s[n - 2] + h[n - 2] * (M[n - 2] + 2 * M[n - 1]) / (3 * w[n - 2]);
}
