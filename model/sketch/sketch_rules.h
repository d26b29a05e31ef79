#pragma once
// The arithmetic of the 2D model window that carries no window: the automatic grid step and
// grid snapping, the camera's zoom rules, the Shift constraint and the arc centre of the rubber
// edge, border scrolling, the gesture table of the mouse buttons, the mesh-command enabling
// table and the stacking and visibility rules of the display layers. The window applies them.

#include <array>
#include <functional>
#include <optional>

namespace kv::sketch2d {

struct Pt {
  double x = 0, y = 0;
};

// ---- grid and snapping --------------------------------------------------------------------

/// 1, 2 or 5 times a power of ten nearest to g on the logarithmic scale (g > 0). On equal
/// distance the earlier of the fractions 0, 1, log 5, log 2 of a decade wins.
double NiceStep(double g);

/// The automatic grid step after a zoom or resize: the steps keep their ratio and the x step
/// becomes the nice step (in display units of unitFactor metres) nearest to target pixels.
/// A target of 0 takes the current step's pixel size as the new target and keeps the steps.
struct AutoStep {
  double stepX = 1, stepY = 1;  ///< metres
  int targetPixels = 25;
};
AutoStep AutomaticStep(AutoStep current, double pixelSize, double unitFactor);

/// The grid point nearest to p (halves rounded away from zero).
Pt GridPoint(Pt p, double originX, double originY, double stepX, double stepY);

struct SnapSettings {
  bool gridShown = true;
  bool snapToGrid = true;
  double originX = 0, originY = 0, stepX = 1, stepY = 1;
};

/// The nearest live node of the model to a point, or nothing when the model has none.
using NearestNodeFn = std::function<std::optional<Pt>(Pt)>;

/// Where a mouse position p lands: the grid point (unless a node lies strictly nearer to p,
/// or within 4 pixels of the grid point), or without grid snapping the node within 4 pixels,
/// else p. Distances in single precision.
Pt SnapPoint(Pt p, const SnapSettings& grid, double pixelSize, const NearestNodeFn& nearest);

/// Grid lines either side of the centre line that cover a visible length (floor(w/step/2)+1).
int GridHalfLineCount(double visible, double step);

// ---- zoom ---------------------------------------------------------------------------------

/// The parallel scale after a camera reset to the model bounds: window aspect a, model aspect m.
double ExtentsScale(double resetScale, double windowAspect, double modelAspect);

/// The camera zoom factor that shows a rectangle of dx x dy metres in W x H pixels.
double RectZoomFactor(int width, int height, double dx, double dy, double pixelSize);

struct CameraState {
  Pt focal, position;
  double scale = 1;  ///< parallel scale
};
/// Zoom by x about p: p keeps its pixel, the parallel scale is multiplied by x.
CameraState ZoomAt(CameraState camera, Pt p, double x);
/// Centres p and multiplies the parallel scale by x.
CameraState ZoomCentred(CameraState camera, Pt p, double x);
/// The canvas rule: with d = target - centre the camera moves by d, the scale is multiplied by
/// factor, then the camera moves back by factor times d.
CameraState ZoomCameraAbout(CameraState camera, Pt target, Pt centre, double factor);
/// The wheel: 1.2^-f forward (zoom in), 1.2^f backward.
double WheelFactor(bool forward, double motionFactor);

// ---- drawing ------------------------------------------------------------------------------

/// The Shift constraint: p moved onto the vertical, the horizontal or the 45-degree diagonal
/// through s, whichever is nearest.
Pt ShiftConstrain(Pt s, Pt p);
/// cot(angle / 2) for an arc angle in degrees; 0 for a straight edge (angle 0).
double ArcFactor(double angleDegrees);
/// The centre of the counter-clockwise arc from start to end with an arc factor.
Pt ArcCentreOf(Pt start, Pt end, double arcFactor);
/// The signed border-scroll step in pixels of a coordinate in a viewport of size pixels: 40
/// pixel margins, step overshoot / 10 + 2.
int BorderScrollStep(int coordinate, int size);

// ---- gestures -----------------------------------------------------------------------------

/// Modes of the window and states of a running gesture.
enum Mode { kModeSelect = 0, kModeDraw = 1, kModeZoom = 2 };
enum Gesture { kIdle = 0, kPanning = 1, kZoomFrame = 2, kSelectFrame = 3, kDrawingEdge = 4, kRefusedDrag = 5 };
enum Button { kLeft = 1, kRight = 2 };

/// The gesture a press starts.
Gesture GestureOfPress(int mode, Button button);

/// What the release of a gesture does.
enum class ReleaseAction {
  kNone,
  kClickSelect,            ///< select the object at the press point (Ctrl toggles)
  kClickSelectUnlessSelected,
  kRectSelect,             ///< select inside the frame (Ctrl adds)
  kAddEdge,                ///< an edge between the tracker's points
  kZoomRect,
  kZoomCentredIn,
};
/// The release of a gesture; moved: the cursor left the press point by a pixel; travel: the
/// world distance press to release.
ReleaseAction ReleaseActionOf(Gesture gesture, int mode, bool moved, double travel, double pixelSize);

// ---- commands and layers ------------------------------------------------------------------

/// Properties of a block for the mesh commands: 1 exists, 2 meshed, 4 labelled, 8 selected.
struct MeshRule {
  unsigned required = 0, forbidden = 0;
};
/// The enabling rule of a mesh command 32811-32820; {0, 0} for others.
MeshRule MeshCommandRule(unsigned command);
/// Command 32811 becomes 32816 with selected blocks, else 32813 with labelled ones, else 32812.
unsigned ResolveMeshCommand(unsigned command, bool anySelectedBlock, bool anyLabelledBlock);

/// Display layers of the canvas.
enum Layer {
  kLayerVertex = 0, kLayerEdge, kLayerFace, kLayerSpacing, kLayerBreakingPoints, kLayerBoundaryMesh,
  kLayerInteriorMesh, kLayerGrid, kLayerAxes, kLayerDragged, kLayerConnections, kLayerCount
};
/// The layers in drawing order, bottom first: grid, axes, faces, interior mesh, boundary mesh,
/// edges, breaking points, vertices, spacing circles, dragged copies, dragged connections.
inline constexpr std::array<int, kLayerCount> kLayerStacking = {7, 8, 2, 6, 5, 1, 4, 0, 3, 9, 10};
/// The render-window layer number of a display layer.
int RenderLayerOf(int layer);

/// The layer-visibility commands 32831-32834 and 32893; false for other commands.
bool ApplyLayerCommand(unsigned command, std::array<bool, kLayerCount>& visible);
/// The check state of a layer command: 0 unmarked, 1 marked, 2 indeterminate.
int LayerCommandCheck(unsigned command, const std::array<bool, kLayerCount>& visible);

}  // namespace kv::sketch2d
