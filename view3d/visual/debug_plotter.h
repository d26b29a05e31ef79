#pragma once
// Debug drawings over a VTK scene: points and segments read from a text (one a line, in model
// coordinates, with colour, size and label), kept for the plotter's whole life. Loading a new
// text takes the drawn entities off the scene and appends the new ones; show brings back all.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "model/sketch/debug_drawing.h"

class vtkActor;
class vtkFollower;
class vtkRenderer;

namespace kv::visual {

class DebugPlotter {
public:
  struct Entity {
    vtkSmartPointer<vtkActor> actor;
    vtkSmartPointer<vtkFollower> labelActor;
    std::string label;
    std::uint64_t id = ~std::uint64_t(0);
  };

  DebugPlotter(vtkRenderer* renderer, std::function<void()> render);
  ~DebugPlotter();
  /// Takes the drawn entities off, reads the text and draws its entities; the refused lines.
  std::vector<RefusedLine> load(std::string_view text);
  void clear();
  void show();
  /// A point with the id after the last entity's.
  void addVertexAt(double x, double y, double z);
  const std::vector<Entity>& entities() const { return entities_; }

private:
  void Add(Entity& e, bool render);
  void Remove(Entity& e);
  vtkRenderer* renderer_;
  std::function<void()> render_;
  std::vector<Entity> entities_;
};

}  // namespace kv::visual
