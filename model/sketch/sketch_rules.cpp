/*
 * Stateless arithmetic: callers pass the current state in and get the new one back, except that
 * ApplyLayerCommand changes the caller's array in place. AutomaticStep rounds through NiceStep,
 * and SnapPoint weighs GridPoint's answer against the caller's node search. A mouse press goes
 * through GestureOfPress, and the gesture it yields is handed to ReleaseActionOf when the button
 * comes up. Divisors such as steps, pixel size and unit factor are not checked and must not be
 * zero.
 */
#include "model/sketch/sketch_rules.h"

#include <algorithm>
#include <cmath>

namespace kv::sketch2d {

double NiceStep(double g) {
  const double l = std::log10(g);
  const double k = std::floor(l);
  const double r = l - k;
  // In order of preference on equal distance.
  static constexpr double kFractions[] = {0.0, 1.0, 0.69897000433601886, 0.30102999566398120};
  double best = kFractions[0];
  for (double f : kFractions)
    if (std::fabs(r - f) < std::fabs(r - best)) best = f;
  // The exact multiples, so that 2 and 5 are not 1.99999.
  const double mantissa = best == 0.0 ? 1.0 : best == 1.0 ? 10.0 : best > 0.5 ? 5.0 : 2.0;
  return mantissa * std::pow(10.0, k);
}

AutoStep AutomaticStep(AutoStep current, double pixelSize, double unitFactor) {
  AutoStep next = current;
  if (current.targetPixels == 0) {
    // The cast truncates, so a step smaller than one pixel leaves the target at 0 and the next
    // call takes it again.
    next.targetPixels = static_cast<int>(current.stepX / pixelSize);
    return next;
  }
  // The target length in display units, so that the step is round in the unit shown. With 0.001 m
  // pixels, 25 target pixels and millimetres (0.001), g is 25, the nice step 20 and stepX 0.02 m.
  const double g = pixelSize * current.targetPixels / unitFactor;
  const double stepX = NiceStep(g) * unitFactor;
  next.stepY = current.stepY * (stepX / current.stepX);
  next.stepX = stepX;
  return next;
}

Pt GridPoint(Pt p, double ox, double oy, double sx, double sy) {
  return {std::round((p.x - ox) / sx) * sx + ox, std::round((p.y - oy) / sy) * sy + oy};
}

namespace {

// Squared distance; coordinates are narrowed before the subtraction, so points that differ by less
// than a float resolves count as coincident.
float Distance2(Pt a, Pt b) {
  const float dx = static_cast<float>(a.x) - static_cast<float>(b.x);
  const float dy = static_cast<float>(a.y) - static_cast<float>(b.y);
  return dx * dx + dy * dy;
}

}  // namespace

Pt SnapPoint(Pt p, const SnapSettings& grid, double pixelSize, const NearestNodeFn& nearest) {
  const float t = static_cast<float>(4 * pixelSize);
  const float threshold = t * t;
  const std::optional<Pt> node = nearest ? nearest(p) : std::nullopt;
  if (grid.gridShown && grid.snapToGrid) {
    const Pt g = GridPoint(p, grid.originX, grid.originY, grid.stepX, grid.stepY);
    if (!node) return g;
    if (Distance2(*node, p) < Distance2(g, p)) return *node;
    // A second search, this time about the grid point: the node nearest to p need not be the one
    // nearest to g. A node was found above, so the callback is known to be set.
    const std::optional<Pt> nearGrid = nearest(g);
    if (!nearGrid || Distance2(*nearGrid, g) >= threshold) return g;
    return *nearGrid;
  }
  if (node && Distance2(*node, p) < threshold) return *node;
  return p;
}

int GridHalfLineCount(double visible, double step) { return static_cast<int>(std::floor(visible / step / 2)) + 1; }

// Scales only when both aspects lie on the same side of 1: a = 1.5 and m = 2 give s x 1.1 / 1.5.
// Mixed aspects, or one of exactly 1, leave s unchanged.
double ExtentsScale(double s, double a, double m) {
  if (a > 1 && m > 1) return s * 1.1 / std::min(m, a);
  if (a < 1 && m < 1) return s * 1.1 * std::max(m, a);
  return s;
}

// The smaller ratio wins so the whole rectangle fits: 200 x 100 pixels in 800 x 600 gives min(4,
// 6) = 4. Above 1 means enlarging, the opposite sense to the x of ZoomAt, which multiplies the
// scale.
double RectZoomFactor(int width, int height, double dx, double dy, double px) {
  return std::min(width / (std::fabs(dx) / px), height / (std::fabs(dy) / px));
}

// The focal point moves so that its offset from p shrinks by the same x as the scale, which holds
// p's pixel. Focal 0, p = 10 and x = 0.5 give focal 5. Position moves equally to keep the view
// direction.
CameraState ZoomAt(CameraState c, Pt p, double x) {
  const double dx = (p.x - c.focal.x) * (1 - x), dy = (p.y - c.focal.y) * (1 - x);
  c.focal = {c.focal.x + dx, c.focal.y + dy};
  c.position = {c.position.x + dx, c.position.y + dy};
  c.scale *= x;
  return c;
}

CameraState ZoomCentred(CameraState c, Pt p, double x) {
  const double dx = p.x - c.focal.x, dy = p.y - c.focal.y;
  c.focal = p;
  c.position = {c.position.x + dx, c.position.y + dy};
  c.scale *= x;
  return c;
}

CameraState ZoomCameraAbout(CameraState c, Pt target, Pt centre, double factor) {
  const double dx = target.x - centre.x, dy = target.y - centre.y;
  const double bx = dx - factor * dx, by = dy - factor * dy;
  c.focal = {c.focal.x + bx, c.focal.y + by};
  c.position = {c.position.x + bx, c.position.y + by};
  c.scale *= factor;
  return c;
}

double WheelFactor(bool forward, double f) { return std::pow(1.2, forward ? -f : f); }

// Compares squared distances to the three lines. From the origin, (10, 3) is 9 from the horizontal
// and 24.5 from the diagonal, giving (10, 0); (10, 8) is 64 and 2, giving (9, 9). Ties go to the
// axis.
Pt ShiftConstrain(Pt s, Pt p) {
  const double dx = p.x - s.x, dy = p.y - s.y;
  // The diagonal of p's quadrant: slope +1 when dx and dy have the same sign.
  const double sign = (dx >= 0) == (dy >= 0) ? 1.0 : -1.0;
  const double t = (dx + sign * dy) / 2;
  const Pt diagonal{s.x + t, s.y + sign * t};
  const double toDiagonal = (p.x - diagonal.x) * (p.x - diagonal.x) + (p.y - diagonal.y) * (p.y - diagonal.y);
  if (std::fabs(dy) > std::fabs(dx) && dx * dx <= toDiagonal) return {s.x, p.y};
  if (std::fabs(dx) >= std::fabs(dy) && dy * dy <= toDiagonal) return {p.x, s.y};
  return diagonal;
}

double ArcFactor(double angleDegrees) {
  // Without this case the formula would be 0 / 0.
  if (angleDegrees == 0) return 0;
  const double a = angleDegrees * 3.14159265358979323846 / 180;
  return std::sin(a) / (1 - std::cos(a));
}

// From the chord's middle, goes f half-chords to the left of start to end. Start (0, 0), end (2,
// 0) and f = 1 (90 degrees) give (1, 1).
Pt ArcCentreOf(Pt start, Pt end, double f) {
  const double hx = (end.x - start.x) / 2, hy = (end.y - start.y) / 2;
  return {start.x + hx - f * hy, start.y + hy + f * hx};
}

int BorderScrollStep(int c, int size) {
  constexpr int kMargin = 40;
  int overshoot = 0, direction = 0;
  if (c > size - kMargin) {
    overshoot = c - (size - kMargin);
    direction = 1;
  } else if (c < kMargin) {
    overshoot = kMargin - c;
    direction = -1;
  }
  // Integer division: in 500 pixels, c = 495 overshoots 460 by 35 and scrolls 5; c = 5 scrolls -5.
  return overshoot == 0 ? 0 : direction * (overshoot / 10 + 2);
}

Gesture GestureOfPress(int mode, Button button) {
  switch (mode) {
    case kModeSelect: return button == kLeft ? kPanning : kSelectFrame;
    case kModeDraw: return button == kLeft ? kDrawingEdge : kPanning;
    case kModeZoom: return button == kLeft ? kZoomFrame : kPanning;
    default: return kIdle;
  }
}

ReleaseAction ReleaseActionOf(Gesture gesture, int /*mode*/, bool moved, double travel, double px) {
  switch (gesture) {
    case kPanning: return moved ? ReleaseAction::kNone : ReleaseAction::kClickSelect;
    // A zoom frame is judged by world travel against one pixel's size, not by the moved flag.
    case kZoomFrame: return travel >= px ? ReleaseAction::kZoomRect : ReleaseAction::kZoomCentredIn;
    case kSelectFrame: return moved ? ReleaseAction::kRectSelect : ReleaseAction::kClickSelectUnlessSelected;
    case kDrawingEdge: return moved ? ReleaseAction::kAddEdge : ReleaseAction::kClickSelect;
    default: return ReleaseAction::kNone;
  }
}

MeshRule MeshCommandRule(unsigned command) {
  switch (command) {
    case 32811: case 32812: return {1, 0};
    case 32813: return {4, 0};
    case 32814: return {0, 2};
    case 32815: return {4, 2};
    case 32816: return {8, 0};
    case 32817: case 32818: return {2, 0};
    case 32819: return {2, 4};
    case 32820: return {2 | 8, 0};
    default: return {};
  }
}

unsigned ResolveMeshCommand(unsigned command, bool anySelected, bool anyLabelled) {
  if (command != 32811) return command;
  return anySelected ? 32816u : anyLabelled ? 32813u : 32812u;
}

// Inverse of kLayerStacking: the grid (7) gives 0, a vertex (0) gives 7, an unknown layer -1.
int RenderLayerOf(int layer) {
  for (int k = 0; k < kLayerCount; ++k)
    if (kLayerStacking[static_cast<std::size_t>(k)] == layer) return k;
  return -1;
}

// Keeps the rule that the interior mesh is never shown without the boundary mesh: hiding the
// boundary hides both, showing the interior shows both. Command 32893 follows the interior flag,
// so from boundary alone it shows both.
bool ApplyLayerCommand(unsigned command, std::array<bool, kLayerCount>& v) {
  bool& boundary = v[kLayerBoundaryMesh];
  bool& interior = v[kLayerInteriorMesh];
  switch (command) {
    case 32834: v[kLayerSpacing] = !v[kLayerSpacing]; return true;
    case 32833: v[kLayerBreakingPoints] = !v[kLayerBreakingPoints]; return true;
    case 32832:
      boundary = !boundary;
      if (interior && !boundary) interior = false;
      return true;
    case 32831:
      interior = !interior;
      if (interior && !boundary) boundary = true;
      return true;
    case 32893:
      interior = !interior;
      boundary = interior;
      return true;
    default: return false;
  }
}

int LayerCommandCheck(unsigned command, const std::array<bool, kLayerCount>& v) {
  switch (command) {
    case 32834: return v[kLayerSpacing] ? 1 : 0;
    case 32833: return v[kLayerBreakingPoints] ? 1 : 0;
    case 32832: return v[kLayerBoundaryMesh] ? 1 : 0;
    case 32831: return v[kLayerInteriorMesh] ? 1 : 0;
    case 32893:
      if (v[kLayerBoundaryMesh] && v[kLayerInteriorMesh]) return 1;
      if (!v[kLayerBoundaryMesh] && !v[kLayerInteriorMesh]) return 0;
      return 2;
    default: return 0;
  }
}

}  // namespace kv::sketch2d
