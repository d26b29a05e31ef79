#pragma once
// The layers of the 2D model window: eleven renderers stacked in one render window (grid at
// the bottom, dragged edges on top) sharing one parallel-projection camera, each with an
// assembly of its actors (one visibility switch per layer) and the properties of its display
// states read from the presentation styles.

#include <array>

#include <vtkCamera.h>
#include <vtkSmartPointer.h>

#include "model/sketch/sketch_rules.h"
#include "model/sketch/style_settings.h"

class vtkActor;
class vtkCamera;
class vtkPolyDataMapper;
class vtkPropAssembly;
class vtkProperty;
class vtkProp;
class vtkRenderer;
class vtkRenderWindow;

namespace kv::sketch2d {

using Elements = Layer;

class Canvas {
public:
  /// Builds the layers; a missing style raises StyleError.
  explicit Canvas(const kv::visual::StyleSettings& settings);
  ~Canvas();

  /// Gives the render window its eleven layers.
  void attach(vtkRenderWindow* window);
  void addPart(vtkProp* actor, int layer);
  void removePart(vtkProp* actor, int layer);
  vtkProperty* property(int layer, int state) const;
  vtkPolyDataMapper* mapper(int layer) const;
  void toggleLayer(int layer);
  bool isLayerVisible(int layer) const;
  void setLayerVisible(int layer, bool visible);
  std::array<bool, kLayerCount> layerVisibility() const;
  /// The bottom renderer (grid): background, coordinate conversions, viewport.
  vtkRenderer* renderer() const;
  vtkRenderer* renderer(int layer) const;
  vtkCamera* camera() const { return camera_; }
  const kv::visual::StyleSettings& styles() const { return settings_; }

private:
  struct LayerRecord {
    std::array<vtkSmartPointer<vtkProperty>, 5> properties;
    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkPropAssembly> assembly;
    vtkSmartPointer<vtkRenderer> renderer;
  };
  kv::visual::StyleSettings settings_;
  std::array<LayerRecord, kLayerCount> layers_;
  vtkSmartPointer<vtkCamera> camera_;
};

}  // namespace kv::sketch2d
