// The kernel container of the 3D model.

#include "geom3d/kernel/c3d_model.h"

#include "geom3d/import/convert.h"
#include "geom3d/import/tessellation.h"
#include "geom3d/model/model.h"

#include <algorithm>

namespace kv::geom3d {

C3dModel::C3dModel() = default;

C3dModel::~C3dModel() {
  model_.reset();
  tessellation_.reset();
  extra_.clear();
}

// The kernel works in millimetres and callers here in metres, hence the factor: 100 mm becomes
// 0.1. Without a kernel model the result is a default cube.
kernel::Cube C3dModel::box() const {
  if (!model_) return kernel::Cube{};
  kernel::Cube b = model_->gabarit();
  b.scale(0.001);
  return b;
}

// The model takes shared ownership; the raw pointer is taken before the move empties the argument
// and stays usable while the item lives. A null item is ignored and creates no model.
kernel::Item* C3dModel::addItem(std::shared_ptr<kernel::Item> item, std::uint32_t simpleName) {
  if (!item) return nullptr;
  if (!model_) model_ = std::make_unique<kernel::Model>();
  kernel::Item* raw = item.get();
  model_->addItem(std::move(item), simpleName);
  return raw;
}

// Afterwards model_ is never null, and an existing model object is emptied in place, so pointers
// to it stay good while pointers to its items may not.
void C3dModel::resetKernelModel() {
  if (model_) {
    model_->deleteItems();
    model_->removeAllAttributes();
  } else {
    model_ = std::make_unique<kernel::Model>();
  }
}

// The tessellation goes first because it was built from the items deleted next. The model object
// itself is kept, along with its attributes, which resetKernelModel removes.
void C3dModel::clear() {
  tessellation_.reset();
  if (model_ && model_->itemsCount() > 0) model_->deleteItems();
  extra_.clear();
}

void C3dModel::decomposeAssemblies() {
  if (model_ && model_->itemsCount() > 0) model_->decomposeAssemblies();
}

bool C3dModel::isSingleAssembly() const {
  return model_ && model_->itemsCount() == 1 && model_->item(0)->type() == kernel::kAssemblyType;
}

kernel::Item* C3dModel::replaceItem(const kernel::Item* oldItem, std::shared_ptr<kernel::Item> newItem) {
  if (!model_ || !newItem) return nullptr;
  // Read before the deletion, which may free the old item. The replacement inherits the name, so
  // shell names derived from it keep their base.
  const std::uint32_t name = oldItem ? oldItem->simpleName : kernel::kProgramItemName;
  model_->deleteItem(oldItem);
  return addItem(std::move(newItem), name);
}

std::vector<kernel::PlacedSolid> C3dModel::placedSolids() const {
  return model_ ? model_->solids() : std::vector<kernel::PlacedSolid>{};
}

std::vector<kernel::Item*> C3dModel::rootItems() const {
  std::vector<kernel::Item*> out;
  if (model_)
    for (const auto& item : model_->items()) out.push_back(item.get());
  return out;
}

// Takes metres and stores millimetres: 0.1 becomes 100. Vertices are held by unique_ptr, so the
// returned pointer survives growth of the vector, until the vertex is removed or the list cleared.
kernel::Vertex* C3dModel::addVertex(double x, double y, double z) {
  extra_.push_back(std::make_unique<kernel::Vertex>(kernel::Point{x * 1000.0, y * 1000.0, z * 1000.0}));
  return extra_.back().get();
}

void C3dModel::removeVertex(const kernel::Vertex* v) {
  std::erase_if(extra_, [&](const auto& p) { return p.get() == v; });
}

import::C3Dtessellation* C3dModel::tessellation() {
  // Built on first use and kept, so code that changes the geometry has to call dropTessellation or
  // the old triangles stay. Null as long as there is no kernel model.
  if (!tessellation_ && model_) tessellation_ = std::make_unique<import::C3Dtessellation>(*this);
  return tessellation_.get();
}

void C3dModel::dropTessellation() { tessellation_.reset(); }

// Names are built from the solid's base, a letter for the kind and the index in the shell: solid 2
// has 2:f0, 2:e0, 2:v0. A program-made solid at position 1 gets p1:f0 instead, where the p keeps
// it apart from an imported solid numbered 1.
void C3dModel::nameShells() {
  std::size_t position = 0;
  for (const kernel::PlacedSolid& ps : placedSolids()) {
    // Solids the program made carry no simple name of their own: their position stands in.
    const std::string base = ps.solid->simpleName == kernel::kProgramItemName ? "p" + std::to_string(position)
                                                                              : std::to_string(ps.solid->simpleName);
    // Counts all solids, not just the program-made ones, so a solid's fallback name depends on
    // what stands before it.
    ++position;
    const kernel::Shell& shell = ps.solid->shell();
    for (std::size_t i = 0; i < shell.faces.size(); ++i) shell.faces[i]->setName(base + ":f" + std::to_string(i));
    for (std::size_t i = 0; i < shell.edges.size(); ++i) shell.edges[i]->setName(base + ":e" + std::to_string(i));
    for (std::size_t i = 0; i < shell.vertices.size(); ++i) shell.vertices[i]->setName(base + ":v" + std::to_string(i));
  }
}

// Splits touching faces against each other and returns the matching loops. Names are refreshed for
// all solids when one that had names was changed; solids without names stay so.
std::vector<kernel::LoopMatch> C3dModel::imprint() {
  std::vector<kernel::Solid*> solids;
  for (const kernel::PlacedSolid& ps : placedSolids()) solids.push_back(ps.solid);
  std::vector<bool> hadNames;
  // Recorded before the imprint, since split faces are new and would no longer tell whether the
  // solid had been named. The first face speaks for the whole shell.
  for (kernel::Solid* s : solids) hadNames.push_back(!s->shell().faces.empty() && !s->shell().faces[0]->name().empty());
  auto matches = kernel::imprintTouchingFaces(solids, 1e-6);
  // Faces split by the imprint are new objects: the solids that changed are named afresh.
  bool renamed = false;
  for (std::size_t i = 0; i < solids.size(); ++i)
    if (hadNames[i] && solids[i]->changeState() != kernel::ChangeState::unchanged) renamed = true;
  if (renamed) nameShells();
  // Matches or renamed faces mean the cached triangles may describe faces that have been replaced.
  if (!matches.empty() || renamed) dropTessellation();
  return matches;
}

// Replaces the kernel model alone; the user map and mesh are not rebuilt, as importStep does. The
// old content is gone even if the read fails.
bool C3dModel::readStep(const std::string& path, std::string* message) {
  kernel::StepReadResult read = kernel::readStep(path);
  resetKernelModel();
  if (!read.content) {
    if (message) *message = read.message;
    return false;
  }
  // A lone solid is wrapped so that the root is an assembly in either case.
  if (read.content->type() != kernel::kAssemblyType) {
    auto assembly = std::make_shared<kernel::Assembly>();
    assembly->items.push_back(read.content);
    read.content = assembly;
  }
  addItem(read.content, kernel::kProgramItemName);
  if (message) *message = read.message;
  return read.code == 0;
}

bool C3dModel::importStep(const std::string& path, Model& model, std::string* message) {
  // Read first, so that a file that does not import changes nothing.
  kernel::StepReadResult read = kernel::readStep(path);
  if (!read.content) {
    if (message) *message = read.message;
    return false;
  }
  // The model built on the kernel items is reset before those items are deleted.
  model.reset();
  dropTessellation();
  clear();
  resetKernelModel();
  if (read.content->type() != kernel::kAssemblyType) {
    auto assembly = std::make_shared<kernel::Assembly>();
    assembly->items.push_back(read.content);
    read.content = assembly;
  }
  addItem(read.content, kernel::kProgramItemName);
  // Flattens the wrapper and nested assemblies to root items, so the numbering below runs over the
  // solids in their final order.
  decomposeAssemblies();
  // The file's solids are numbered in order; their shells' names derive from that number.
  std::uint32_t next = 0;
  for (const kernel::PlacedSolid& ps : placedSolids()) ps.solid->simpleName = next++;
  // Has to follow the numbering, which supplies the base of each name, and precede the conversion,
  // because imprint renames split solids only if they already had names.
  nameShells();
  import::convertModel(*this, model.userModel());
  model.mesh(1);
  if (message) message->clear();
  return !isEmpty();
}

namespace {
// Gives the writer a single item: null for an empty model, the item itself if it is alone,
// otherwise an assembly of instances. The assembly is owned by holder, which the caller must keep
// alive while using the returned pointer.
const kernel::Item* exportContent(const kernel::Model& model, std::shared_ptr<kernel::Assembly>& holder) {
  if (model.itemsCount() == 0) return nullptr;
  if (model.itemsCount() == 1) return model.item(0).get();
  holder = std::make_shared<kernel::Assembly>();
  for (const auto& item : model.items()) {
    if (item->type() == kernel::kInstanceType) {
      const auto& inst = static_cast<const kernel::Instance&>(*item);
      // An instance without an item has nothing to write and is left out.
      if (!inst.item) continue;
      auto copy = std::make_shared<kernel::Instance>();
      copy->item = inst.item;
      copy->placement = inst.placement;
      for (const auto& a : inst.allAttributes()) copy->addAttribute(a);
      holder->items.push_back(copy);
    } else {
      // Plain items are wrapped in an instance with the default placement, so the assembly holds
      // instances throughout.
      auto wrap = std::make_shared<kernel::Instance>();
      wrap->item = item;
      holder->items.push_back(wrap);
    }
  }
  return holder.get();
}
}  // namespace

bool C3dModel::writeStep(const std::string& path, std::string* message) const {
  if (path.empty()) return false;
  // Declared out here so that an assembly made by exportContent lives until the write is done.
  std::shared_ptr<kernel::Assembly> holder;
  const kernel::Item* content = model_ ? exportContent(*model_, holder) : nullptr;
  std::string text;
  const bool ok = kernel::writeStep(path, content, text);
  if (message) *message = text;
  return ok;
}

// One inner vertex inside the outer solid is enough, because the shells must also be apart: a
// connected solid reaching outside would cross the outer shell at distance 0. An inner solid
// without vertices counts as not contained.
bool C3dModel::solidContains(const kernel::Solid& outer, const kernel::Solid& inner, double limit) const {
  const auto& vertices = inner.shell().vertices;
  if (vertices.empty()) return false;
  // The kernel's region tolerance, in millimetres.
  if (kernel::classifyPoint(outer, vertices[0]->point(), 1e-7) != 1) return false;
  const double d = kernel::shellDistance(outer, inner);
  // False only for NaN, so a distance that could not be computed counts as not contained.
  if (!(d == d)) return false;
  // Distances within the limit are reported; any of them that is zero means the shells touch.
  (void)limit;
  // A box against the inside wall has distance 0 and is refused, though its volume lies within.
  return d > 1e-7;
}

// Takes ownership of both parts. The tessellation is dropped first, as it was built from the model
// being replaced.
void C3dModel::installKernelModel(std::unique_ptr<kernel::Model> model,
                                  std::vector<std::unique_ptr<kernel::Vertex>> extra) {
  tessellation_.reset();
  model_ = std::move(model);
  extra_ = std::move(extra);
}

}  // namespace kv::geom3d
