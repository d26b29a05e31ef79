/*
 * Lets the user draw, edit, move and close a polyline on a canvas with a VTK contour widget whose
 * mouse actions and node drawing are adapted here. Commands and setNodes put the widget into one
 * of VTK's states, Start, Define or Manipulate, and switch its event processing; mouse events then
 * reach the static actions, which change the nodes in the representation. The widget's interaction
 * events go through the listener to the callback given to attach. The nodes live only in the
 * representation, so counts, hit tests and command states are read from it afresh. Attach must
 * come before drawing or editing.
 */
#include "plot3d/gui/contour_editor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkDataArray.h>
#include <vtkGlyph3D.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkRenderWindow.h>
#include <vtkCleanPolyData.h>
#include <vtkCylinderSource.h>
#include <vtkLinearContourLineInterpolator.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkWidgetCallbackMapper.h>
#include <vtkWidgetEvent.h>

#include "view3d/visual/vtk_canvas.h"

vtkStandardNewMacro(WidgetListener);

// The callback gets 0 while the contour is being changed, 1 when a change has ended and 2 for any
// other event it is registered for.
void WidgetListener::Execute(vtkObject*, unsigned long event, void*) {
  if (view_) view_(event == vtkCommand::InteractionEvent ? 0 : event == vtkCommand::EndInteractionEvent ? 1 : 2);
}

namespace kv::plot3d {

namespace {

vtkContourRepresentation* contourOf(vtkContourWidget* w) {
  return w ? vtkContourRepresentation::SafeDownCast(w->GetRepresentation()) : nullptr;
}

double distance2(const double a[2], int x, int y) { return (a[0] - x) * (a[0] - x) + (a[1] - y) * (a[1] - y); }

/// The squared display distance of a point from a segment.
double segmentDistance2(const double p[2], const double q[2], int x, int y) {
  const double dx = q[0] - p[0], dy = q[1] - p[1], l2 = dx * dx + dy * dy;
  // The parameter is clamped so that beyond an end the distance is taken to that end: for the
  // segment (0,0) to (10,0) and the point (13,4), t goes from 1.3 to 1 and the result is 9 + 16 =
  // 25. A segment of zero length counts as its first point.
  double t = l2 > 0 ? ((x - p[0]) * dx + (y - p[1]) * dy) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double c[2] = {p[0] + t * dx, p[1] + t * dy};
  return distance2(c, x, y);
}

/// A node glyph: a sphere, or a flat ring lying in the plane whose normal is given.
vtkSmartPointer<vtkPolyData> glyph(const std::string& type, double radius, const std::array<double, 3>& normal) {
  vtkSmartPointer<vtkPolyDataAlgorithm> source;
  if (type == "Sphere") {
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetThetaResolution(36);
    sphere->SetPhiResolution(18);
    sphere->LatLongTessellationOn();
    sphere->SetRadius(radius);
    sphere->SetCenter(0, 0, 0);
    source = sphere;
  } else {
    auto ring = vtkSmartPointer<vtkCylinderSource>::New();
    ring->SetResolution(64);
    ring->SetRadius(radius);
    // With no height and no caps the cylinder is only its rim; the cleaning filter below merges
    // the coinciding points, which leaves a circle of line segments.
    ring->SetHeight(0);
    ring->CappingOff();
    ring->SetCenter(0, 0, 0);
    // The cylinder's axis (y) turned onto the normal: by the angle between them about their
    // cross product, or half a turn about x when they are opposite.
    const double y[3] = {0, 1, 0};
    double n[3] = {normal[0], normal[1], normal[2]}, axis[3];
    auto turn = vtkSmartPointer<vtkTransform>::New();
    // For the normal (0,0,1) the cross product is (1,0,0) and the angle 90 degrees, which turns y
    // onto z. A zero normal leaves the transform at identity, and the clamp keeps rounding from
    // pushing acos out of its domain.
    if (vtkMath::Normalize(n) > 0) {
      vtkMath::Cross(y, n, axis);
      const double angle = vtkMath::DegreesFromRadians(std::acos(std::clamp(vtkMath::Dot(y, n), -1.0, 1.0)));
      if (vtkMath::Norm(axis) > 1e-9) turn->RotateWXYZ(angle, axis);
      else if (n[1] < 0) turn->RotateX(180);
    }
    auto turned = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    turned->SetInputConnection(ring->GetOutputPort());
    turned->SetTransform(turn);
    source = turned;
  }
  auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
  clean->SetInputConnection(source->GetOutputPort());
  clean->Update();
  vtkSmartPointer<vtkPolyData> out = clean->GetOutput();
  return out;
}

}  // namespace

// ---- the widget ----

vtkStandardNewMacro(MyContourWidget);
vtkStandardNewMacro(MyContourReperesentation);

// Rebuilds the lines, sizes the node glyphs so that they keep their size in pixels at any zoom,
// and sorts the nodes into ordinary, selected and active ones, each drawn by its own glypher.
// Without a renderer in a window only the lines are updated.
void MyContourReperesentation::BuildRepresentation() {
  UpdateContour();
  if (!Renderer || !Renderer->GetRenderWindow()) return;
  // The world length of the viewport's diagonal at the focal depth over its pixels.
  double focal[4];
  Renderer->GetActiveCamera()->GetFocalPoint(focal);
  focal[3] = 1.0;
  Renderer->SetWorldPoint(focal);
  Renderer->WorldToView();
  double view[3];
  Renderer->GetViewPoint(view);
  double corners[2][4];
  for (int k = 0; k < 2; ++k) {
    const double at = k == 0 ? -1.0 : 1.0;
    // The opposite corners of the view are taken at the focal point's depth, since with a
    // perspective camera the world size of a pixel depends on depth.
    Renderer->SetViewPoint(at, at, view[2]);
    Renderer->ViewToWorld();
    Renderer->GetWorldPoint(corners[k]);
    if (corners[k][3] != 0.0)
      for (int i = 0; i < 3; ++i) corners[k][i] /= corners[k][3];
  }
  const double d = std::sqrt(vtkMath::Distance2BetweenPoints(corners[0], corners[1]));
  const int* size = Renderer->GetRenderWindow()->GetSize();
  double viewport[4];
  Renderer->GetViewport(viewport);
  const double w = size[0] * (viewport[2] - viewport[0]), h = size[1] * (viewport[3] - viewport[1]);
  const double pixels = std::sqrt(w * w + h * h);
  // The scale is the world length of 1000 pixels times the handle size. In an 800 by 600 viewport
  // the diagonal is 1000 pixels; if it measures 5 units in the world, the scale is 5 times the
  // handle size, and a glyph of radius 0.005 with handle size 1 shows a radius of 5 pixels.
  scale_ = pixels > 0 ? 1000 * d / pixels * HandleSize : 0.0;
  // The glyphs come turned into the plane of the view: not turned again by the nodes' normals.
  for (vtkGlyph3D* g : {Glypher, ActiveGlypher, SelectedNodesGlypher})
    if (g) {
      g->SetScaleFactor(scale_);
      g->OrientOff();
    }

  // Without a separate glypher the selected nodes are drawn among the ordinary ones.
  const bool selectedApart = ShowSelectedNodes && SelectedNodesGlypher;
  FocalPoint->Reset();
  FocalPoint->SetNumberOfPoints(0);
  // Points and normals are emptied and refilled together, because a normal belongs to the point of
  // the same index.
  FocalData->GetPointData()->GetNormals()->SetNumberOfTuples(0);
  if (selectedApart) {
    SelectedNodesPoints->Reset();
    SelectedNodesPoints->SetNumberOfPoints(0);
    SelectedNodesData->GetPointData()->GetNormals()->SetNumberOfTuples(0);
  }
  for (int i = 0; i < GetNumberOfNodes(); ++i) {
    // The active node has its own one-point data set, filled below; adding it here would draw it
    // twice.
    if (i == ActiveNode) continue;
    double position[3], orientation[9];
    GetNthNodeWorldPosition(i, position);
    GetNthNodeWorldOrientation(i, orientation);
    if (selectedApart && GetNthNodeSelected(i)) {
      SelectedNodesPoints->InsertNextPoint(position);
      // The orientation holds three axes of three numbers each; the one from index 6 is the
      // normal.
      SelectedNodesData->GetPointData()->GetNormals()->InsertNextTuple(orientation + 6);
    } else {
      FocalPoint->InsertNextPoint(position);
      FocalData->GetPointData()->GetNormals()->InsertNextTuple(orientation + 6);
    }
  }
  FocalPoint->Modified();
  FocalData->GetPointData()->GetNormals()->Modified();
  FocalData->Modified();
  if (selectedApart) {
    SelectedNodesPoints->Modified();
    SelectedNodesData->GetPointData()->GetNormals()->Modified();
    SelectedNodesData->Modified();
  }
  if (ActiveNode >= 0 && ActiveNode < GetNumberOfNodes()) {
    double position[3], orientation[9];
    GetNthNodeWorldPosition(ActiveNode, position);
    GetNthNodeWorldOrientation(ActiveNode, orientation);
    ActiveFocalPoint->SetPoint(0, position);
    ActiveFocalData->GetPointData()->GetNormals()->SetTuple(0, orientation + 6);
    ActiveFocalPoint->Modified();
    ActiveFocalData->GetPointData()->GetNormals()->Modified();
    ActiveFocalData->Modified();
    ActiveActor->VisibilityOn();
  } else {
    ActiveActor->VisibilityOff();
  }
}

// Registers the class's own functions for the widget events that the base class handles for these
// buttons; each of them calls the base action where the usual behaviour is wanted.
MyContourWidget::MyContourWidget() {
  CallbackMapper->SetCallbackMethod(vtkCommand::LeftButtonPressEvent, vtkWidgetEvent::Select, this, selectAction);
  CallbackMapper->SetCallbackMethod(vtkCommand::RightButtonPressEvent, vtkWidgetEvent::AddFinalPoint, this, finishAction);
  CallbackMapper->SetCallbackMethod(vtkCommand::LeftButtonReleaseEvent, vtkWidgetEvent::EndSelect, this, endSelectAction);
}

// Left press. It starts a move of the whole contour when that was commanded, and otherwise places
// a node or grabs one as the base class does, apart from a repeated click while drawing.
void MyContourWidget::selectAction(vtkAbstractWidget* w) {
  auto* self = static_cast<MyContourWidget*>(w);
  vtkContourRepresentation* rep = contourOf(self);
  if (!rep) return;
  if (self->moveWhole) {
    vtkContourWidget::TranslateContourAction(w);
    return;
  }
  if (self->WidgetState != vtkContourWidget::Manipulate) {
    const int n = rep->GetNumberOfNodes();
    const int x = self->Interactor->GetEventPosition()[0], y = self->Interactor->GetEventPosition()[1];
    if (n >= 2) {
      // A click on the last placed node (the last one follows the cursor) adds nothing.
      double at[2];
      // While drawing, node n - 1 follows the cursor, so n - 2 is the last one placed.
      if (!rep->GetNthNodeDisplayPosition(n - 2, at)) {
        vtkErrorWithObjectMacro(self, "Can't get previous node display position!");
        return;
      }
      const int tolerance = rep->GetPixelTolerance();
      // With a tolerance of 5, a click 3 pixels across and 3 up is ignored (18 < 25), while one 3
      // across and 4 up adds a node (25 is not below 25). An ignored click is still consumed and
      // reported as an ended interaction.
      if (static_cast<int>(distance2(at, x, y)) < tolerance * tolerance) {
        self->EventCallbackCommand->SetAbortFlag(1);
        self->InvokeEvent(vtkCommand::EndInteractionEvent, nullptr);
        return;
      }
    }
  }
  vtkContourWidget::SelectAction(w);
}

// Right press. While drawing it ends the contour; on a finished contour it asks for the context
// menu, provided that menuAt is set and a node or segment was hit.
void MyContourWidget::finishAction(vtkAbstractWidget* w) {
  auto* self = static_cast<MyContourWidget*>(w);
  vtkContourRepresentation* rep = contourOf(self);
  if (!rep) return;
  const int x = self->Interactor->GetEventPosition()[0], y = self->Interactor->GetEventPosition()[1];
  if (self->WidgetState != vtkContourWidget::Manipulate && rep->GetNumberOfNodes() > 0) {
    vtkContourWidget::AddFinalPointAction(w);
    const int n = rep->GetNumberOfNodes();
    if (n >= 2) {
      double a[2], b[2];
      rep->GetNthNodeDisplayPosition(n - 1, a);
      rep->GetNthNodeDisplayPosition(n - 2, b);
      const int tolerance = rep->GetPixelTolerance();
      // The end point often falls on the node placed just before it; one of such a pair is dropped
      // so that the contour has no segment of almost no length.
      if (static_cast<int>(distance2(a, static_cast<int>(b[0]), static_cast<int>(b[1]))) < tolerance * tolerance)
        rep->DeleteLastNode();
    }
    // An empty contour goes back to Start, so the next left press begins a new one.
    if (rep->GetNumberOfNodes() == 0) self->WidgetState = vtkContourWidget::Start;
    self->Render();
    return;
  }
  if (self->WidgetState == vtkContourWidget::Manipulate && self->menuAt) {
    // The finished contour's menu where it was hit.
    const int n = rep->GetNumberOfNodes();
    // ActivateNode also makes the node it finds the active one, so a delete command chosen from
    // the menu applies to the node under the cursor.
    bool hit = rep->ActivateNode(x, y) != 0;
    const int tolerance = rep->GetPixelTolerance();
    // Four open nodes give segments 0 to 2; when closed, k also takes 3, and the modulo joins node
    // 3 to node 0. With no nodes the loop does not run, so the modulo never divides by zero.
    for (int k = 0; !hit && k + 1 < n + (rep->GetClosedLoop() ? 1 : 0); ++k) {
      double p[2], q[2];
      rep->GetNthNodeDisplayPosition(k, p);
      rep->GetNthNodeDisplayPosition((k + 1) % n, q);
      hit = segmentDistance2(p, q, x, y) < tolerance * tolerance;
    }
    if (hit) {
      self->EventCallbackCommand->SetAbortFlag(1);
      self->menuAt(x, y);
    }
  }
}

void MyContourWidget::endSelectAction(vtkAbstractWidget* w) {
  vtkContourWidget::EndSelectAction(w);
  // Moving the whole contour lasts for one drag: the flag is cleared on release, after the base
  // class has finished the drag.
  static_cast<MyContourWidget*>(w)->moveWhole = false;
}

// ---- the editor ----

ContourEditor::ContourEditor()
    : widget_(vtkSmartPointer<MyContourWidget>::New()), rep_(vtkSmartPointer<MyContourReperesentation>::New()) {
  widget_->SetRepresentation(rep_);
}

ContourEditor::~ContourEditor() {
  // The observer and the menu callback go first, so that switching the widget off cannot call back
  // into an owner that is itself being torn down. Off needs an interactor, hence the check.
  if (listener_) widget_->RemoveObserver(listener_);
  widget_->menuAt = nullptr;
  if (widget_->GetInteractor()) {
    widget_->ProcessEventsOff();
    widget_->SetWidgetState(nodeCount() > 0 ? 1 : 0);
    widget_->Off();
  }
}

vtkContourRepresentation* ContourEditor::representation() const { return contourOf(widget_); }

// Binds the widget to the canvas and leaves it with an empty contour that ignores the mouse until
// a draw, edit or move command turns event processing on. Nodes from an earlier attachment are
// lost; reattach keeps them.
void ContourEditor::attach(visual::VtkCanvas& canvas, const visual::StyleSettings& styles, ContourChanged changed) {
  canvas_ = &canvas;
  widget_->SetInteractor(canvas.interaction().interactor());
  // Initialize requires an enabled widget, so On comes first. Given no data, it removes all nodes
  // and hides the representation.
  widget_->On();
  widget_->Initialize(nullptr);
  widget_->ContinuousDrawOff();
  widget_->ManagesCursorOn();
  widget_->FollowCursorOn();
  applyStyle(styles);
  // A second attach would otherwise leave the old callback registered beside the new one.
  if (listener_) widget_->RemoveObserver(listener_);
  auto listener = vtkSmartPointer<WidgetListener>::New();
  listener->setView(std::move(changed));
  widget_->AddObserver(vtkCommand::InteractionEvent, listener);
  widget_->AddObserver(vtkCommand::EndInteractionEvent, listener);
  listener_ = listener;
  widget_->Render();
  widget_->ProcessEventsOff();
  setStateFromNodes();
}

void ContourEditor::reattach(const visual::StyleSettings& styles) {
  applyStyle(styles);
  vtkContourRepresentation* rep = representation();
  if (!rep) return;
  for (int i = 0; i < rep->GetNumberOfNodes(); ++i) {
    double d[2];
    // Writing the same display position back makes the representation work out the node's world
    // position again for the present camera, while the node stays on its pixel.
    rep->GetNthNodeDisplayPosition(i, d);
    rep->SetNthNodeDisplayPosition(i, d);
  }
  widget_->Render();
}

// Reads the camera once for the direction of the rings, so after the view has turned this has to
// run again, as reattach does. It also needs canvas_ set first; without a canvas the rings face
// along z.
void ContourEditor::applyStyle(const visual::StyleSettings& styles) {
  const visual::Style contour(styles, "Plot3D.View2D.Contour");
  const visual::Style node(styles, "Plot3D.View2D.Contour.Node");
  const visual::Style active(styles, "Plot3D.View2D.Contour.ActiveNode");
  rep_->SetPixelTolerance(contour.getInt("PixelTolerance"));
  const auto line = contour.getColor("Line.Color");
  rep_->GetLinesProperty()->SetColor(line[0], line[1], line[2]);
  rep_->GetLinesProperty()->SetLineWidth(static_cast<float>(contour.getDouble("Line.Width")));
  // The rings lie in the plane of the view, across the camera's line of sight.
  std::array<double, 3> normal{0, 0, 1};
  if (canvas_ && canvas_->renderer() && canvas_->renderer()->GetActiveCamera())
    canvas_->renderer()->GetActiveCamera()->GetDirectionOfProjection(normal.data());
  rep_->SetCursorShape(glyph(contour.getString("Node.Type"), node.getDouble("Radius"), normal));
  rep_->SetActiveCursorShape(glyph(active.getString("Type"), active.getDouble("Radius"), normal));
  vtkProperty* p = rep_->GetProperty();
  p->SetAmbient(node.getDouble("Ambient"));
  p->SetDiffuse(node.getDouble("Diffuse"));
  const auto c = node.getColor("Color");
  p->SetColor(c[0], c[1], c[2]);
  p->SetLineWidth(static_cast<float>(node.getDouble("Width")));
  p->SetRepresentationToWireframe();
  vtkProperty* a = rep_->GetActiveProperty();
  const auto ac = active.getColor("Color");
  a->SetColor(ac[0], ac[1], ac[2]);
  a->SetLineWidth(static_cast<float>(active.getDouble("Width")));
  a->SetRepresentationToWireframe();
  // The active node's size is the handle size that BuildRepresentation applies to all three
  // glyphers, so it scales ordinary and selected nodes too; they differ from the active node by
  // their radius.
  rep_->SetHandleSize(active.getDouble("Size"));
  // This makes BuildRepresentation gather the selected nodes apart from the ordinary ones.
  rep_->ShowSelectedNodesOn();
  rep_->SetLineInterpolator(vtkSmartPointer<vtkLinearContourLineInterpolator>::New());
}

// Corrects the state only for zero or one node. With two or more the state is left alone, since
// both drawing and editing are possible then.
void ContourEditor::setStateFromNodes() {
  const int n = nodeCount();
  if (n == 0) widget_->SetWidgetState(vtkContourWidget::Start);
  else if (n == 1) widget_->SetWidgetState(vtkContourWidget::Define);
}

int ContourEditor::nodeCount() const {
  vtkContourRepresentation* rep = representation();
  return rep ? rep->GetNumberOfNodes() : 0;
}

bool ContourEditor::isClosed() const {
  vtkContourRepresentation* rep = representation();
  return rep && rep->GetClosedLoop() && rep->GetNumberOfNodes() > 1;
}

// Start and Define both count as drawing, so this is true from the draw command on, even before
// the first node is placed.
bool ContourEditor::isDrawing() const {
  return widget_->GetEnabled() && widget_->GetProcessEvents() && widget_->GetWidgetState() != vtkContourWidget::Manipulate;
}

bool ContourEditor::isEditing() const {
  return nodeCount() > 1 && widget_->GetProcessEvents() && widget_->GetWidgetState() == vtkContourWidget::Manipulate;
}

int ContourEditor::activeNode() const {
  vtkContourRepresentation* rep = representation();
  double at[3];
  // The index is recovered by comparing positions. Exact equality works because both come from the
  // same stored node; of nodes at the same place the first is returned.
  if (!rep || !rep->GetActiveNodeWorldPosition(at)) return -1;
  for (int i = 0; i < rep->GetNumberOfNodes(); ++i) {
    double p[3];
    rep->GetNthNodeWorldPosition(i, p);
    if (p[0] == at[0] && p[1] == at[1] && p[2] == at[2]) return i;
  }
  return -1;
}

std::vector<Point3> ContourEditor::contourPoints() const {
  std::vector<Point3> out;
  vtkContourRepresentation* rep = representation();
  if (!rep) return out;
  for (int i = 0; i < rep->GetNumberOfNodes(); ++i) {
    Point3 p{};
    rep->GetNthNodeWorldPosition(i, p.data());
    out.push_back(p);
  }
  // A closed contour repeats its first point at the end, so a triangle gives four points. Closed
  // implies at least two nodes, so front() exists.
  if (isClosed()) out.push_back(out.front());
  return out;
}

// Gives 1 for a node, 2 for a segment and 0 for neither. Nodes are tried first because the
// segments run into them. Although const, it changes the representation's active node through
// ActivateNode.
int ContourEditor::hitTest(int x, int y) const {
  vtkContourRepresentation* rep = representation();
  if (!rep || rep->GetNumberOfNodes() == 0) return 0;
  if (rep->ActivateNode(x, y)) return 1;
  const int n = rep->GetNumberOfNodes(), tolerance = rep->GetPixelTolerance();
  for (int k = 0; n >= 2 && k + 1 < n + (rep->GetClosedLoop() ? 1 : 0); ++k) {
    double p[2], q[2];
    rep->GetNthNodeDisplayPosition(k, p);
    rep->GetNthNodeDisplayPosition((k + 1) % n, q);
    if (segmentDistance2(p, q, x, y) < tolerance * tolerance) return 2;
  }
  return 0;
}

// Codes: 1 drawing, 2 moving the whole contour, 3 over a segment, 4 over a node, 0 otherwise. The
// move is tested before hitTest, so no node is activated on the way.
int ContourEditor::cursorAt(int x, int y) const {
  if (isDrawing()) return 1;
  if (isEditing()) {
    if (widget_->moveWhole) return 2;
    const int hit = hitTest(x, y);
    return hit == 2 ? 3 : hit == 1 ? 4 : 0;
  }
  return 0;
}

// Replaces the contour by nodes at display pixels. Closing needs three of them; two or more make
// it ready for editing, one leaves it in Define and none in Start. Event processing stays as it
// was, so an idle widget remains idle.
void ContourEditor::setNodes(const std::vector<std::array<int, 2>>& display, bool closed) {
  vtkContourRepresentation* rep = representation();
  if (!rep) return;
  rep->ClearAllNodes();
  for (const auto& d : display) rep->AddNodeAtDisplayPosition(d[0], d[1]);
  rep->SetClosedLoop(closed && display.size() >= 3);
  // Initialize without data has hidden the representation, so it must be shown again.
  rep->VisibilityOn();
  widget_->SetWidgetState(display.size() >= 2 ? vtkContourWidget::Manipulate : display.empty() ? 0 : 1);
  widget_->Render();
}

// Returns whether the id belongs to the contour. Any command first cancels a pending move of the
// whole contour.
bool ContourEditor::onCommand(unsigned id) {
  using namespace cmdcontour;
  vtkContourRepresentation* rep = representation();
  widget_->moveWhole = false;
  switch (id) {
    case kReverse:
    case kUndo:
    case kPoints: return true;
    case kDelete:
      if (rep) rep->ClearAllNodes();
      widget_->Initialize(nullptr);
      widget_->ProcessEventsOff();
      setStateFromNodes();
      widget_->Render();
      return true;
    case kClose:
      if (rep && !isClosed() && rep->GetNumberOfNodes() >= 2) {
        widget_->CloseLoop();
        widget_->SetWidgetState(vtkContourWidget::Manipulate);
      }
      widget_->Render();
      return true;
    case kDraw:
      widget_->On();
      widget_->ProcessEventsOn();
      // With nodes present the state is Define, so drawing goes on from the existing contour
      // instead of starting a new one.
      widget_->SetWidgetState(nodeCount() > 0 ? vtkContourWidget::Define : vtkContourWidget::Start);
      return true;
    case kEdit:
      if (nodeCount() >= 2) {
        widget_->On();
        widget_->ProcessEventsOn();
        widget_->SetWidgetState(vtkContourWidget::Manipulate);
      }
      return true;
    case kDeleteNode: {
      if (!rep) return true;
      // In Define the last node goes, in Manipulate the active one, or failing that the node under
      // the last mouse position.
      setStateFromNodes();
      if (widget_->GetWidgetState() == vtkContourWidget::Define) rep->DeleteLastNode();
      else if (widget_->GetWidgetState() == vtkContourWidget::Manipulate) {
        if (!rep->DeleteActiveNode()) {
          const int* at = widget_->GetInteractor() ? widget_->GetInteractor()->GetEventPosition() : nullptr;
          if (at && rep->ActivateNode(at[0], at[1])) rep->DeleteActiveNode();
        }
        // A closed triangle that loses a node becomes an open line of two nodes and can still be
        // edited; with one node left the state falls back to Define.
        if (rep->GetNumberOfNodes() < 3) rep->ClosedLoopOff();
        if (rep->GetNumberOfNodes() < 2) widget_->SetWidgetState(vtkContourWidget::Define);
      }
      // Deleting by command raises no mouse interaction, so the event is sent by hand to let the
      // listener's callback follow the change.
      widget_->InvokeEvent(vtkCommand::InteractionEvent, nullptr);
      setStateFromNodes();
      if (rep->GetNumberOfNodes() == 1) rep->SetNthNodeSelected(0);
      if (rep->GetNumberOfNodes() == 0) {
        widget_->ProcessEventsOff();
        widget_->SetWidgetState(vtkContourWidget::Start);
      }
      widget_->Render();
      return true;
    }
    case kMoveWhole:
      // Events come back on only with two or more nodes, so the flag set below has no effect on a
      // shorter contour. The next left press then starts the drag.
      widget_->ProcessEventsOff();
      setStateFromNodes();
      if (nodeCount() > 1) {
        widget_->On();
        widget_->ProcessEventsOn();
        widget_->SetWidgetState(vtkContourWidget::Manipulate);
      }
      widget_->moveWhole = true;
      return true;
    default: return false;
  }
}

bool ContourEditor::commandState(unsigned id, CommandState& state) const {
  using namespace cmdcontour;
  state = {};
  switch (id) {
    case kReverse:
    case kDelete: state.enabled = !isEmpty(); return true;
    // Three nodes are asked for here because two would close into a line running back on itself.
    case kClose: state.enabled = !isClosed() && nodeCount() >= 3; return true;
    case kDraw:
      state.enabled = true;
      state.checked = isDrawing();
      // The command is named as a fresh start only in Start; in the other states it offers to
      // continue.
      state.text = widget_->GetWidgetState() == vtkContourWidget::Start ? kDrawText : kContinueText;
      return true;
    case kPoints: state.enabled = true; return true;
    case kEdit:
      state.enabled = !isEmpty() && nodeCount() >= 2;
      state.checked = isEditing();
      return true;
    // At least three nodes are asked for, so that deleting one from the menu leaves a line.
    case kDeleteNode: state.enabled = nodeCount() >= 3 && activeNode() >= 0; return true;
    default: return false;
  }
}

}  // namespace kv::plot3d
