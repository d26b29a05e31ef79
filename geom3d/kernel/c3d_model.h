#pragma once
// The 3D model's hold on the geometric kernel: the kernel model (millimetres), its cached
// tessellation and the vertices that edge splits add.

#include "geom3d/kernel/kernel.h"

#include <memory>
#include <string>
#include <vector>

namespace kv::import {
class C3Dtessellation;
}

namespace kv::geom3d {

class Model;

class C3dModel {
public:
  C3dModel();
  ~C3dModel();
  C3dModel(const C3dModel&) = delete;
  C3dModel& operator=(const C3dModel&) = delete;

  /// The kernel model; null until first filled.
  kernel::Model* kernelModel() { return model_.get(); }
  const kernel::Model* kernelModel() const { return model_.get(); }
  /// The kernel model's box in metres; empty without a kernel model.
  kernel::Cube box() const;
  kernel::Item* addItem(std::shared_ptr<kernel::Item> item, std::uint32_t simpleName);
  /// Empties the kernel model (items and attributes), or makes an empty one.
  void resetKernelModel();
  /// Drops the tessellation, the kernel items and the extra vertices; the kernel model stays.
  void clear();
  bool isEmpty() const { return !model_ || model_->itemsCount() == 0; }
  std::size_t itemCount() const { return model_ ? model_->itemsCount() : 0; }
  void decomposeAssemblies();
  bool isSingleAssembly() const;
  /// The new item takes the old one's simple name and place.
  kernel::Item* replaceItem(const kernel::Item* oldItem, std::shared_ptr<kernel::Item> newItem);
  std::vector<kernel::PlacedSolid> placedSolids() const;
  std::vector<kernel::Item*> rootItems() const;

  /// A vertex at the point (metres) that belongs to no solid.
  kernel::Vertex* addVertex(double x, double y, double z);
  void removeVertex(const kernel::Vertex* v);
  const std::vector<std::unique_ptr<kernel::Vertex>>& extraVertices() const { return extra_; }

  /// The cached tessellation, made on first use; null without a kernel model.
  import::C3Dtessellation* tessellation();
  void dropTessellation();

  /// Fresh names for every face, edge and vertex of every placed solid, derived from the
  /// solid's simple name.
  void nameShells();
  /// Splits touching faces and returns the loop pairs to glue.
  std::vector<kernel::LoopMatch> imprint();

  /// Replaces the model's content by the STEP file's. A file that does not import leaves the
  /// model and this container as they were and says why in message.
  bool importStep(const std::string& path, Model& model, std::string* message = nullptr);
  /// Reads the file into the kernel model (replacing its items); false with a message when the
  /// file gives nothing.
  bool readStep(const std::string& path, std::string* message = nullptr);
  bool writeStep(const std::string& path, std::string* message = nullptr) const;

  /// The inner solid lies inside the outer one without touching it.
  bool solidContains(const kernel::Solid& outer, const kernel::Solid& inner, double limit) const;

  /// Installs a kernel model read from elsewhere (the archive's blob).
  void installKernelModel(std::unique_ptr<kernel::Model> model, std::vector<std::unique_ptr<kernel::Vertex>> extra);

private:
  std::unique_ptr<kernel::Model> model_;
  std::unique_ptr<import::C3Dtessellation> tessellation_;
  std::vector<std::unique_ptr<kernel::Vertex>> extra_;
};

}  // namespace kv::geom3d
