/*
 * Keeps a circular, doubly linked list of knots in ascending x and a cubic for the segment after
 * each knot. SetPoint and RemovePoint edit the list and then solve for all coefficients again,
 * because moving one knot can bend the whole curve. Evaluation finds the segment for an x and
 * computes its cubic, with straight lines beyond both ends. The range search relies on the same
 * coefficients, so they must be current before any reading method runs.
 */
#include "kit/format/spline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/format/rounding.h"

namespace {
// Only the address of this marker matters: it tells a point before the first knot from the null of
// an empty spline.
const SplineMisc::splineNode kBeforeFirstMarker{};
}  // namespace

SplineMisc::~SplineMisc() {
  first = nullptr;
  count = 0;
  knots.Clear(true);
}

const SplineMisc::splineNode* SplineMisc::BeforeFirst() { return &kBeforeFirstMarker; }

int SplineMisc::SetPoint(double x, double y) {
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  // Tested after the conversion, so a finite double beyond the float range is refused too.
  if (!std::isfinite(fx) || !std::isfinite(fy)) return -1;
  int index = 0;
  splineNode* at = first;  // the knot before which a new one goes (null: at the end)
  for (int i = 0; i < count; ++i, at = at->next, ++index) {
    // Compared as stored: two doubles that round to one float are one knot.
    if (at->x == fx) {
      at->y = fy;
      changed = 1;
      ComputeCoefficients();
      return index;
    }
    if (at->x > fx) break;
  }
  // The list is circular, so a walk past the last knot has brought at back to first. Null keeps an
  // append distinct from an insertion at the front, which alone must move first.
  if (index == count) at = nullptr;
  splineNode* knot = knots.Alloc();
  knot->flags = 0;
  knot->x = fx;
  knot->y = fy;
  if (first == nullptr) {
    knot->prev = knot->next = knot;
    first = knot;
  } else {
    splineNode* next = at != nullptr ? at : first;  // at the end: before the first, circularly
    knot->next = next;
    knot->prev = next->prev;
    next->prev->next = knot;
    next->prev = knot;
    if (at == first) first = knot;
  }
  ++count;
  changed = 1;
  ComputeCoefficients();
  return index;
}

void SplineMisc::AppendStoredKnot(float x, float y, double b, double c, double d) {
  splineNode* knot = knots.Alloc();
  knot->flags = 0;
  knot->x = x;
  knot->y = y;
  knot->b = b;
  knot->c = c;
  knot->d = d;
  if (first == nullptr) {
    knot->prev = knot->next = knot;
    first = knot;
  } else {
    knot->next = first;
    knot->prev = first->prev;
    first->prev->next = knot;
    first->prev = knot;
  }
  ++count;
}

void SplineMisc::RemovePoint(int index) {
  if (index < 0 || index >= count) return;
  splineNode* knot = GetKnot(index);
  if (count == 1) {
    first = nullptr;
  } else {
    knot->prev->next = knot->next;
    knot->next->prev = knot->prev;
    if (knot == first) first = knot->next;
  }
  knots.Free(knot);
  --count;
  changed = 1;
  ComputeCoefficients();
}

void SplineMisc::Clear() {
  knots.Clear(false);
  count = 0;
  first = nullptr;
}

SplineMisc::splineNode* SplineMisc::GetKnot(int index) const {
  if (first == nullptr) return nullptr;
  int steps = index % count;
  // The remainder takes the sign of index: with 5 knots, index -1 gives -1 and then 4, the last
  // knot.
  if (steps < 0) steps += count;
  splineNode* knot = first;
  while (steps-- > 0) knot = knot->next;
  return knot;
}

int SplineMisc::IndexOfX(double x) const {
  const splineNode* knot = first;
  for (int i = 0; i < count; ++i, knot = knot->next)
    if (EqualToDigits(knot->x, x, 6)) return i;
  return -1;
}

const SplineMisc::splineNode* SplineMisc::FindSegment(double x) const {
  if (first == nullptr) return nullptr;
  // The search runs backwards from the last knot, so the first match is the rightmost knot not
  // above x, and any x beyond the end stops at once.
  const splineNode* knot = first->prev;
  for (int i = 0; i < count; ++i, knot = knot->prev)
    if (knot->x <= x) return knot;
  return BeforeFirst();
}

double SplineMisc::SegmentValue(const splineNode& k, double x) const {
  const double t = x - k.x;
  return k.y + t * (k.b + t * (k.c + t * k.d));
}

double SplineMisc::Evaluate(double x, const splineNode* segment) const {
  if (first == nullptr) return emptyValue;
  if (segment == nullptr) segment = FindSegment(x);
  if (segment == BeforeFirst()) return first->y + (x - first->x) * first->b;
  return SegmentValue(*segment, x);
}

PointF SplineMisc::PointOnSegment(int k, double u) const {
  if (count == 0) return {0, emptyValue};
  if (count == 1) return {first->x, first->y};
  // The counts 0 and 1 must be handled first, since clamp needs an upper bound that is not below
  // 0.
  k = std::clamp(k, 0, count - 2);
  const splineNode* a = GetKnot(k);
  const splineNode* b = a->next;
  const double h = static_cast<double>(b->x) - a->x;
  if (u > 1) {
    // With end knots at x = 2 and 4, u = 1.5 gives x = 5, one unit along the tangent at the right
    // knot.
    return {static_cast<float>(b->x + (u - 1) * h), static_cast<float>(b->y + (u - 1) * h * b->b)};
  }
  if (u < 0) return {static_cast<float>(a->x + u * h), static_cast<float>(a->y + u * h * a->b)};
  const double x = a->x + u * h;
  return {static_cast<float>(x), static_cast<float>(SegmentValue(*a, x))};
}

void SplineMisc::GetMinMax(double a, double b, double& min, double& max) const {
  const double va = Evaluate(a);
  const double vb = Evaluate(b);
  min = std::min(va, vb);
  max = std::max(va, vb);
  const auto take = [&min, &max](double v) {
    if (v < min)
      min = v;
    else if (v > max)
      max = v;
  };
  const splineNode* knot = first;
  for (int i = 0; i < count; ++i, knot = knot->next) {
    const bool last = i == count - 1;
    if (!(knot->x < b) || (!last && !(knot->next->x > a))) continue;
    // The knot's own value counts only where the curve is looked at.
    if (knot->x >= a) take(knot->y);
    if (last) continue;  // straight beyond the last knot
    const double end = knot->next->x;
    const auto stationary = [&](double t) {
      const double x = knot->x + t;
      if (t > 0 && x < end && x > a && x < b) take(SegmentValue(*knot, x));
    };
    if (knot->d != 0) {
      // The slope b + 2ct + 3dt^2 is zero at t = (-c ± sqrt(c^2 - 3bd)) / (3d). For b = -3, c = 0,
      // d = 1 the root is 3 and t is -1 or 1, of which only 1 can lie on the segment. A
      // discriminant of 0 is an inflection and adds no extreme.
      const double discriminant = knot->c * knot->c - 3 * knot->b * knot->d;
      if (discriminant > 0) {
        const double root = std::sqrt(discriminant);
        stationary((-knot->c - root) / (3 * knot->d));
        stationary((-knot->c + root) / (3 * knot->d));
      }
    } else if (knot->c != 0) {
      stationary(-knot->b / (2 * knot->c));
    }
  }
}

void SplineMisc::GetMinMaxRect(RectF& rect) const {
  double min = 0, max = 0;
  GetMinMax(rect.left, rect.right, min, max);
  rect.top = static_cast<float>(min);
  rect.bottom = static_cast<float>(max);
}

void SplineMisc::ComputeCoefficients() {
  const int n = count;
  if (n == 0) return;
  std::vector<splineNode*> k(static_cast<size_t>(n));
  splineNode* knot = first;
  for (int i = 0; i < n; ++i, knot = knot->next) k[static_cast<size_t>(i)] = knot;
  if (n == 1) {
    k[0]->b = k[0]->c = k[0]->d = 0;
    return;
  }
  const size_t segments = static_cast<size_t>(n - 1);
  std::vector<double> h(segments), s(segments), w(segments + 1, 1.0), e(segments + 1, 0.0),
      f(segments + 1, 0.0), c(static_cast<size_t>(n), 0.0);
  double sum = 0;
  for (size_t i = 0; i < segments; ++i) {
    // SetPoint keeps one knot per float x, so dx is above 0 and the divisions below are defined.
    const float dx = k[i + 1]->x - k[i]->x;  // differences in single precision
    const float dy = k[i + 1]->y - k[i]->y;
    h[i] = dx;
    s[i] = dy / dx;
    sum += static_cast<double>(dy) * dy / dx;
  }
  // Each term of sum is slope squared times length. Knots (0, 0), (1, 2), (3, 2) give 4 / 3, hence
  // weights of about 0.015 for the steep segment and 0.49 for the flat one. A level curve uses 1,
  // which keeps the weights finite.
  const double meanSquaredSlope =
      sum == 0 ? 1.0 : sum / (static_cast<double>(k[segments]->x) - k[0]->x);
  for (size_t i = 0; i < segments; ++i) w[i] = std::pow(1 / (s[i] * s[i] + meanSquaredSlope), 2.5);
  // Forward elimination over the interior knots; w[segments] stands for the missing segment
  // after the last knot, whose term is multiplied by c(n-1) = 0.
  for (size_t i = 1; i + 1 < static_cast<size_t>(n); ++i) {
    // With equal weights these equations become those of the ordinary natural cubic spline; c is 0
    // at both end knots.
    const double den = 2 * w[i] * (h[i - 1] * w[i] + w[i - 1] * h[i]) -
                       h[i - 1] * w[i - 1] * w[i] * e[i - 1];
    e[i] = w[i - 1] * w[i + 1] * h[i] / den;
    f[i] = w[i - 1] * w[i] * (3 * (s[i] - s[i - 1]) - h[i - 1] * f[i - 1]) / den;
  }
  for (size_t i = segments; i-- > 1;) c[i] = f[i] - e[i] * c[i + 1];
  splineNode* lastKnot = k[segments];
  lastKnot->c = lastKnot->d = 0;
  // f stands for c of the last segment here, because the c that follows it is 0.
  lastKnot->b = s[segments - 1] + h[segments - 1] * f[segments - 1] / 3;
  for (size_t i = segments; i-- > 0;) {
    const double m = w[i] * c[i];
    // The product of weight and c is what neighbouring segments share at a knot. The slope is
    // therefore continuous, while the curvature jumps where the weights differ.
    const double mNext = i + 1 < segments ? w[i + 1] * c[i + 1] : 0.0;
    k[i]->c = c[i];
    k[i]->b = s[i] - h[i] * (2 * m + mNext) / (3 * w[i]);
    k[i]->d = (mNext - m) / (3 * w[i] * h[i]);
  }
}
