// The kernel name index.

#include "geom3d/import/name_index.h"

#include "platform/base/services/trace.h"

#include <algorithm>
#include <vector>

namespace kv::geom3d {

// Builds maps from name text to faces, edges and vertices, and from simpleName to solids, by
// descending from the root items through instances and assemblies. Vertices are reached through
// the edges of face loops. The maps hold plain pointers into the kernel model, and a repeated walk
// adds to them without removing earlier entries.
std::string itemNameText(const kernel::Object* item) { return item ? item->name() : std::string("NONE"); }

std::string nameText(const kernel::Object* item, bool quoted) {
  if (!item) return {};
  return quoted ? " '" + itemNameText(item) + "'" : itemNameText(item);
}

KernelNameIndex::KernelNameIndex(const C3dModel& container) : container_(&container) { rebuild(); }

void KernelNameIndex::rebuild() {
  for (kernel::Item* item : container_->rootItems()) indexItem(item, 0);
}

void KernelNameIndex::indexItem(const kernel::Item* item, int depth) {
  // The limit ends runaway nesting: each instance or assembly adds one level, and items deeper
  // than 64 are left out.
  if (!item || depth > 64) return;
  switch (item->type()) {
    case kernel::kSolidType:
      // The maps hand out mutable pointers, though the walk takes const items.
      indexSolid(const_cast<kernel::Solid*>(static_cast<const kernel::Solid*>(item)));
      break;
    case kernel::kInstanceType:
      indexItem(static_cast<const kernel::Instance*>(item)->item.get(), depth + 1);
      break;
    case kernel::kAssemblyType:
      for (const auto& child : static_cast<const kernel::Assembly*>(item)->items) indexItem(child.get(), depth + 1);
      break;
    default:
      break;
  }
}

void KernelNameIndex::indexSolid(kernel::Solid* solid) {
  // A later solid with the same simpleName replaces the earlier one, whereas faces keep the first.
  solids_[solid->simpleName] = solid;
  for (kernel::Face* f : solid->shell().faces) indexFace(f);
}

void KernelNameIndex::indexFace(kernel::Face* face) {
  const std::string text = nameText(face, false);
  // emplace leaves an existing entry alone, so the first face keeps the name. Comparing addresses
  // keeps a second rebuild() from reporting a face as a duplicate of itself.
  if (!faces_.emplace(text, face).second && faces_[text] != face)
    kv::base::TraceLine("Face name '" + text + "' is not unique");
  for (const kernel::Loop* loop : face->loops) indexLoop(loop);
}

void KernelNameIndex::indexLoop(const kernel::Loop* loop) {
  std::vector<const kernel::OrientedEdge*> seen;
  for (const kernel::OrientedEdge* oe : loop->edges) {
    if (std::find(seen.begin(), seen.end(), oe) != seen.end()) continue;
    seen.push_back(oe);
    indexEdge(oe->edge);
  }
}

void KernelNameIndex::indexEdge(kernel::Edge* edge) {
  // An edge shared by several loops is written again with the same pointer; for different edges of
  // one name the last visited wins.
  edges_[nameText(edge, false)] = edge;
  if (edge->begin) vertices_[nameText(edge->begin, false)] = edge->begin;
  if (edge->end) vertices_[nameText(edge->end, false)] = edge->end;
}

kernel::Edge* KernelNameIndex::edgeByName(const std::string& text) const {
  const auto it = edges_.find(text);
  return it == edges_.end() ? nullptr : it->second;
}
kernel::Face* KernelNameIndex::faceByName(const std::string& text) const {
  const auto it = faces_.find(text);
  return it == faces_.end() ? nullptr : it->second;
}
kernel::Vertex* KernelNameIndex::vertexByName(const std::string& text) const {
  const auto it = vertices_.find(text);
  return it == vertices_.end() ? nullptr : it->second;
}
kernel::Solid* KernelNameIndex::solidByName(std::uint32_t simpleName) const {
  const auto it = solids_.find(simpleName);
  return it == solids_.end() ? nullptr : it->second;
}

}  // namespace kv::geom3d
