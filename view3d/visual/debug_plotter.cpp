/*
 * Turns parsed debug entities into actors, one for the shape and, when there is a label, one for
 * its text that turns towards the camera. Building is separate from drawing: an entity is first
 * made complete, then stored in the list, then put on the renderer, which also sizes its label for
 * the current view. Taking entities off the scene leaves them in the list, so they can be drawn
 * again later. The render callback may be empty, and bulk operations call it once at the end, not
 * per entity.
 */
#include "view3d/visual/debug_plotter.h"

#include <cmath>

#include <vtkActor.h>
#include <vtkFollower.h>
#include <vtkLineSource.h>
#include <vtkPointSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkVectorText.h>

namespace kv::visual {

namespace {

// One size serves as both point size and line width, because an actor made here draws either a
// point or a segment.
vtkSmartPointer<vtkProperty> DebugProperty(double size, const std::array<double, 3>& c) {
  auto p = vtkSmartPointer<vtkProperty>::New();
  p->SetAmbient(0.3);
  p->SetDiffuse(0.0);
  p->SetSpecular(1.0);
  p->SetSpecularPower(10);
  p->SetOpacity(1.0);
  p->SetColor(c[0], c[1], c[2]);
  p->SetPointSize(static_cast<float>(size));
  p->SetLineWidth(static_cast<float>(size));
  return p;
}

DebugPlotter::Entity Make(const DebugEntity& d) {
  DebugPlotter::Entity e;
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  double anchor[3];
  if (d.segment) {
    auto line = vtkSmartPointer<vtkLineSource>::New();
    line->SetPoint1(d.coords[0], d.coords[1], d.coords[2]);
    line->SetPoint2(d.coords[3], d.coords[4], d.coords[5]);
    line->SetResolution(30);
    mapper->SetInputConnection(line->GetOutputPort());
    // The label of a segment hangs at its midpoint: ends at x = 0 and x = 10 give an anchor at x =
    // 5.
    for (int k = 0; k < 3; ++k) anchor[k] = (d.coords[static_cast<std::size_t>(k)] + d.coords[static_cast<std::size_t>(k + 3)]) / 2;
  } else {
    auto point = vtkSmartPointer<vtkPointSource>::New();
    point->SetNumberOfPoints(1);
    // A point source scatters its points within the radius, so radius 0 puts the single point
    // exactly on the centre.
    point->SetRadius(0);
    point->SetCenter(d.coords[0], d.coords[1], d.coords[2]);
    mapper->SetInputConnection(point->GetOutputPort());
    for (int k = 0; k < 3; ++k) anchor[k] = d.coords[static_cast<std::size_t>(k)];
  }
  e.actor = vtkSmartPointer<vtkActor>::New();
  e.actor->SetMapper(mapper);
  e.actor->SetProperty(DebugProperty(d.size, d.color));
  e.label = d.label;
  // Without a label labelActor stays null, which Add and Remove test before they touch it.
  if (!e.label.empty()) {
    auto text = vtkSmartPointer<vtkVectorText>::New();
    text->SetText(e.label.c_str());
    auto textMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    textMapper->SetInputConnection(text->GetOutputPort());
    e.labelActor = vtkSmartPointer<vtkFollower>::New();
    e.labelActor->SetMapper(textMapper);
    e.labelActor->SetPosition(anchor);
    e.labelActor->GetProperty()->SetColor(0.2, 0.2, 0.9);
  }
  return e;
}

}  // namespace

DebugPlotter::DebugPlotter(vtkRenderer* renderer, std::function<void()> render)
    : renderer_(renderer), render_(std::move(render)) {}

// The renderer is a plain pointer that is used here, so it must outlive the plotter.
DebugPlotter::~DebugPlotter() {
  for (Entity& e : entities_) Remove(e);
}

void DebugPlotter::Add(Entity& e, bool render) {
  renderer_->AddActor(e.actor);
  if (e.labelActor) {
    renderer_->AddActor(e.labelActor);
    e.labelActor->SetCamera(renderer_->GetActiveCamera());
    // About ten pixels a character, five pixels right of and below the anchor.
    const double* b = e.labelActor->GetBounds();
    // The diagonal of the label's bounding box, measured with the label's present scale already in
    // it.
    const double length = std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
    auto world = [this](double x, double y, double out[3]) {
      renderer_->SetDisplayPoint(x, y, 0);
      renderer_->DisplayToWorld();
      double w[4];
      renderer_->GetWorldPoint(w);
      // The homogeneous result is divided by w; w = 1 needs no division and w = 0 would not allow
      // one.
      for (int k = 0; k < 3; ++k) out[k] = w[3] != 0 && w[3] != 1 ? w[k] / w[3] : w[k];
    };
    double a[3], o[3];
    world(10.0 * static_cast<double>(e.label.size()), 0, a);
    world(0, 0, o);
    const double d = std::sqrt((a[0] - o[0]) * (a[0] - o[0]) + (a[1] - o[1]) * (a[1] - o[1]) + (a[2] - o[2]) * (a[2] - o[2]));
    if (length > 0) {
      // A six-letter label should span 60 pixels, and d is that span in world units. Multiplying
      // by the present scale cancels the scale contained in length, so adding a label again does
      // not shrink or enlarge it step by step.
      const double s = d * e.labelActor->GetScale()[0] / length;
      e.labelActor->SetScale(s, s, s);
    }
    world(5, -5, a);
    const double* p = e.labelActor->GetPosition();
    e.labelActor->SetPosition(p[0] + a[0] - o[0], p[1] + a[1] - o[1], p[2] + a[2] - o[2]);
  }
  if (render && render_) render_();
}

void DebugPlotter::Remove(Entity& e) {
  renderer_->RemoveActor(e.actor);
  if (e.labelActor) renderer_->RemoveActor(e.labelActor);
}

std::vector<RefusedLine> DebugPlotter::load(std::string_view text) {
  clear();
  DebugDrawing drawing = ParseDebugDrawing(text);
  for (const DebugEntity& d : drawing.entities) {
    entities_.push_back(Make(d));
    Add(entities_.back(), false);
  }
  if (render_) render_();
  // The explicit move is needed because a member of a local variable is not moved on return by
  // itself.
  return std::move(drawing.refused);
}

void DebugPlotter::clear() {
  for (Entity& e : entities_) Remove(e);
  if (render_) render_();
}

void DebugPlotter::show() {
  // Everything comes off first, so the scene takes the entities in list order whatever was drawn
  // before.
  for (Entity& e : entities_) Remove(e);
  for (Entity& e : entities_) Add(e, false);
  if (render_) render_();
}

void DebugPlotter::addVertexAt(double x, double y, double z) {
  DebugEntity d;
  d.coords = {x, y, z, 0, 0, 0};
  Entity e = Make(d);
  // Numbering starts at 1 in an empty list; after an entity with id 4 the new point gets 5.
  e.id = entities_.empty() ? 1 : entities_.back().id + 1;
  entities_.push_back(std::move(e));
  Add(entities_.back(), true);
}

}  // namespace kv::visual
