// Item ids and the kernel blob.

#include "geom3d/import/item_ids.h"

namespace kv::import {

// Gives kernel items the integer ids by which saved darts refer to them, and moves the kernel
// model to and from the archive's bytes. The ids are attributes of the items themselves, so
// assignItemIds has to run before writeKernelBlob for the blob to carry current ones. Old id
// attributes are removed before the new one is added, which lets numbering be repeated.
void setItemId(kernel::Object& item, std::int32_t id) {
  item.removeAttributes(kItemIdType, kItemIdSubtype);
  item.addAttribute({kItemIdType, kItemIdSubtype, kItemIdPrompt, true, id});
}

std::int32_t itemIdOf(const kernel::Object* item, int version) {
  if (!item) return -1;
  const auto ids = item->attributes(kItemIdType, kItemIdSubtype);
  if (ids.empty()) return -1;
  return version >= 2 ? ids.back()->value : ids.front()->value;
}

void assignItemIds(geom3d::C3dModel& container) {
  const auto solids = container.placedSolids();
  // With 2 solids the counter starts at 2: a first solid of 6 faces, 12 edges and 8 vertices takes
  // 2 to 27, and the next solid's faces start at 28.
  std::int32_t next = static_cast<std::int32_t>(solids.size());
  for (std::size_t i = 0; i < solids.size(); ++i) setItemId(*solids[i].solid, static_cast<std::int32_t>(i));
  for (const kernel::PlacedSolid& ps : solids) {
    const kernel::Shell& shell = ps.solid->shell();
    for (kernel::Face* f : shell.faces) setItemId(*f, next++);
    for (kernel::Edge* e : shell.edges) setItemId(*e, next++);
    for (kernel::Vertex* v : shell.vertices) setItemId(*v, next++);
  }
  std::int32_t extra = kExtraVertexIdBase;
  for (const auto& v : container.extraVertices()) setItemId(*v, extra++);
}

std::vector<std::uint8_t> writeKernelBlob(const geom3d::C3dModel& container) {
  std::vector<const kernel::Vertex*> extra;
  for (const auto& v : container.extraVertices()) extra.push_back(v.get());
  // A container without a kernel model is written as an empty model, so its extra vertices are
  // still saved.
  static const kernel::Model empty;
  const kernel::Model* model = container.kernelModel();
  return kernel::writeBlob(model ? *model : empty, extra);
}

bool readKernelBlob(geom3d::C3dModel& container, const std::vector<std::uint8_t>& bytes, std::string* message) {
  // Reading goes into locals that are installed after success, so a refused blob never touches the
  // container.
  auto model = std::make_unique<kernel::Model>();
  std::vector<std::unique_ptr<kernel::Vertex>> extra;
  std::string text;
  if (!kernel::readBlob(bytes.data(), bytes.size(), *model, extra, text)) {
    if (message) *message = text;
    return false;
  }
  container.installKernelModel(std::move(model), std::move(extra));
  return true;
}

}  // namespace kv::import
