/*
 * Turns the style settings into VTK properties, held per layer and display state, which actors
 * borrow through property() so that those of one layer and state share one look. An actor appears
 * once addPart has put it in its layer's assembly and attach has given the renderers to the
 * window. Visibility is switched on the assembly, so it also covers parts added later. Layer and
 * state numbers index the arrays without a check, so callers must keep them in range.
 */
#include "model/gui/sketch_canvas.h"

#include <vtkCamera.h>
#include <vtkPointSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkProp.h>
#include <vtkPropAssembly.h>
#include <vtkProperty.h>
#include <vtkRegularPolygonSource.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "view3d/visual/vtk_view.h"

namespace kv::sketch2d {

using kv::visual::Style;

namespace {

void ColorOf(vtkProperty* p, const Style& s) { kv::visual::SetColor(p, s.getColor("Color")); }

void Lighting(vtkProperty* p, const Style& s) {
  p->SetAmbient(s.getDouble("Ambient"));
  p->SetDiffuse(s.getDouble("Diffuse"));
  p->SetSpecular(s.getDouble("Specular"));
  p->SetSpecularPower(s.getDouble("SpecularPower"));
}

}  // namespace

Canvas::Canvas(const kv::visual::StyleSettings& settings) : settings_(settings), camera_(vtkSmartPointer<vtkCamera>::New()) {
  for (LayerRecord& l : layers_) {
    l.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    l.assembly = vtkSmartPointer<vtkPropAssembly>::New();
    l.renderer = vtkSmartPointer<vtkRenderer>::New();
  }
  kv::visual::ApplyCanvasOffsets(settings_);
  // Fills the five slots of each properties array, one per display state, for the layers that have
  // states.
  for (int state = 4; state >= 0; --state) {
    // The new property is stored in its layer before the raw pointer is returned; that reference
    // keeps it alive once the local smart pointer is gone.
    auto make = [&](int layer) {
      auto p = vtkSmartPointer<vtkProperty>::New();
      layers_[static_cast<std::size_t>(layer)].properties[static_cast<std::size_t>(state)] = p;
      return p.Get();
    };
    {
      const Style s(settings_, "Sketch2d.Vertex", state);
      vtkProperty* p = make(kLayerVertex);
      p->SetOpacity(s.getDouble("Opacity"));
      p->SetPointSize(static_cast<float>(s.getDouble("PointSize")));
      p->SetRenderPointsAsSpheres(s.getInt("AsSpheres") != 0);
      ColorOf(p, s);
      p->EdgeVisibilityOn();
      // The edge colour is copied from the main colour, so it must follow ColorOf; earlier it
      // would pick up VTK's default colour.
      p->SetEdgeColor(p->GetColor());
      p->LightingOff();
    }
    {
      const Style s(settings_, "Sketch2d.Spacing", state);
      vtkProperty* p = make(kLayerSpacing);
      Lighting(p, s);
      p->SetOpacity(s.getDouble("Opacity"));
      ColorOf(p, s);
      p->SetRepresentationToSurface();
      p->EdgeVisibilityOn();
      p->SetEdgeColor(p->GetColor());
      // The discs face the camera under the head light: unlit, they have the colour the
      // lighting gives them (ambient and diffuse adding up to one).
      p->LightingOff();
    }
    {
      const Style s(settings_, "Sketch2d.Edge", state);
      vtkProperty* p = make(kLayerEdge);
      p->EdgeVisibilityOn();
      p->SetRepresentationToWireframe();
      p->SetLineWidth(static_cast<float>(s.getDouble("LineWidth")));
      p->SetPointSize(static_cast<float>(s.getDouble("PointSize")));
      p->SetOpacity(s.getDouble("Opacity"));
      ColorOf(p, s);
      p->SetEdgeColor(p->GetColor());
      p->LightingOff();
    }
    {
      const Style s(settings_, "Sketch2d.BreakingPoints", state);
      vtkProperty* p = make(kLayerBreakingPoints);
      // Only the points of the geometry are drawn, even where it also has lines.
      p->SetRepresentationToPoints();
      p->SetPointSize(static_cast<float>(s.getDouble("PointSize")));
      p->SetRenderPointsAsSpheres(s.getInt("AsSpheres") != 0);
      ColorOf(p, s);
      p->LightingOff();
    }
    {
      const Style s(settings_, "Sketch2d.Face", state);
      vtkProperty* p = make(kLayerFace);
      // Faces keep VTK's default of lighting switched on, so the coefficients set below take
      // effect here.
      p->EdgeVisibilityOff();
      p->SetRepresentationToSurface();
      Lighting(p, s);
      p->SetOpacity(s.getDouble("Opacity"));
      ColorOf(p, s);
    }
    // Both mesh layers read the same style but get separate property objects, so a later change to
    // one does not touch the other.
    for (int layer : {kLayerInteriorMesh, kLayerBoundaryMesh}) {
      const Style s(settings_, "Sketch2d.Mesh", state);
      vtkProperty* p = make(layer);
      p->EdgeVisibilityOn();
      p->SetRepresentationToWireframe();
      p->SetLineWidth(static_cast<float>(s.getDouble("LineWidth")));
      p->SetPointSize(static_cast<float>(s.getDouble("PointSize")));
      p->SetOpacity(s.getDouble("Opacity"));
      ColorOf(p, s);
      p->LightingOff();
    }
  }
  // Grid and axes have a single look: only slot 0 is filled, and property() returns null for their
  // states 1 to 4.
  for (auto [layer, name] : {std::pair{kLayerGrid, "Sketch2d.Grid"}, std::pair{kLayerAxes, "Sketch2d.Axes"}}) {
    const Style s(settings_, name);
    auto p = vtkSmartPointer<vtkProperty>::New();
    p->SetRepresentationToWireframe();
    p->SetLineWidth(static_cast<float>(s.getDouble("LineWidth")));
    p->SetOpacity(1.0);
    ColorOf(p, s);
    p->LightingOff();
    layers_[static_cast<std::size_t>(layer)].properties[0] = p;
  }
  auto polygon = vtkSmartPointer<vtkRegularPolygonSource>::New();
  polygon->SetRadius(1.0);
  // A polygon needs at least three sides, so a smaller number in the style is raised to 3. With a
  // radius of 1 around the origin, an actor's scale is directly the radius of its disc.
  polygon->SetNumberOfSides(std::max(3, Style(settings_, "Sketch2d.Spacing").getInt("Sides")));
  polygon->Update();
  layers_[kLayerSpacing].mapper->SetInputConnection(polygon->GetOutputPort());
  auto point = vtkSmartPointer<vtkPointSource>::New();
  point->SetNumberOfPoints(1);
  // The point source scatters its points within the radius; 0 puts the single point exactly at the
  // centre, so an actor's position is the vertex itself.
  point->SetRadius(0);
  point->SetCenter(0, 0, 0);
  point->Update();
  layers_[kLayerVertex].mapper->SetInputConnection(point->GetOutputPort());
  // Under parallel projection an object's size on screen does not depend on its depth, and the
  // camera's parallel scale alone sets the zoom, which the grid relies on.
  camera_->ParallelProjectionOn();
  const auto background = Style(settings_, "Sketch2d.Background").getColor("Color");
  for (int k = 0; k < kLayerCount; ++k) {
    LayerRecord& l = layers_[static_cast<std::size_t>(k)];
    // With one camera for all renderers, a pan or zoom moves every layer together.
    l.renderer->SetActiveCamera(camera_);
    l.renderer->SetLayer(RenderLayerOf(k));
    l.renderer->AddViewProp(l.assembly);
    // Only the bottom renderer takes the interactor's events and resets the camera.
    l.renderer->SetInteractive(k == kLayerGrid);
  }
  // In a layered window the renderers above the bottom one leave the colours beneath them in
  // place, so the background is set on the grid's renderer alone.
  layers_[kLayerGrid].renderer->SetBackground(background[0], background[1], background[2]);
}

Canvas::~Canvas() = default;

void Canvas::attach(vtkRenderWindow* window) {
  // The window draws only renderers whose layer number is below this count, so it has to cover all
  // of them.
  window->SetNumberOfLayers(kLayerCount);
  for (int render = 0; render < kLayerCount; ++render)
    window->AddRenderer(layers_[static_cast<std::size_t>(kLayerStacking[static_cast<std::size_t>(render)])].renderer);
}

// The assembly holds a reference to the actor, which therefore stays alive until removePart or the
// end of the canvas.
void Canvas::addPart(vtkProp* actor, int layer) { layers_[static_cast<std::size_t>(layer)].assembly->AddPart(actor); }

void Canvas::removePart(vtkProp* actor, int layer) { layers_[static_cast<std::size_t>(layer)].assembly->RemovePart(actor); }

// The canvas keeps ownership of the property, and changing it alters every actor that uses it. A
// slot the constructor did not fill gives null.
vtkProperty* Canvas::property(int layer, int state) const {
  return layers_[static_cast<std::size_t>(layer)].properties[static_cast<std::size_t>(state)];
}

vtkPolyDataMapper* Canvas::mapper(int layer) const { return layers_[static_cast<std::size_t>(layer)].mapper; }

void Canvas::toggleLayer(int layer) { setLayerVisible(layer, !isLayerVisible(layer)); }

bool Canvas::isLayerVisible(int layer) const { return layers_[static_cast<std::size_t>(layer)].assembly->GetVisibility() != 0; }

void Canvas::setLayerVisible(int layer, bool visible) {
  layers_[static_cast<std::size_t>(layer)].assembly->SetVisibility(visible);
}

// The result is indexed by layer number, so each entry can be handed back to setLayerVisible.
std::array<bool, kLayerCount> Canvas::layerVisibility() const {
  std::array<bool, kLayerCount> v{};
  for (int k = 0; k < kLayerCount; ++k) v[static_cast<std::size_t>(k)] = isLayerVisible(k);
  return v;
}

vtkRenderer* Canvas::renderer() const { return layers_[kLayerGrid].renderer; }

vtkRenderer* Canvas::renderer(int layer) const { return layers_[static_cast<std::size_t>(layer)].renderer; }

}  // namespace kv::sketch2d
