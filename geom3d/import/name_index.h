#pragma once
// Look-ups of kernel items by the text of their names, and of solids by simple name. Valid
// while the kernel model is unchanged; takes no references.

#include "geom3d/kernel/c3d_model.h"

#include <cstdint>
#include <map>
#include <string>

namespace kv::geom3d {

/// The text of an item's name; "NONE" for no item.
std::string itemNameText(const kernel::Object* item);
/// Empty for no item; quoted: a blank, an apostrophe, the text and an apostrophe.
std::string nameText(const kernel::Object* item, bool quoted);

class KernelNameIndex {
public:
  explicit KernelNameIndex(const C3dModel& container);
  /// Walks the kernel model again without clearing the maps.
  void rebuild();

  kernel::Edge* edgeByName(const std::string& text) const;
  kernel::Face* faceByName(const std::string& text) const;
  kernel::Vertex* vertexByName(const std::string& text) const;
  kernel::Solid* solidByName(std::uint32_t simpleName) const;

  const std::map<std::string, kernel::Vertex*>& vertices() const { return vertices_; }
  const std::map<std::string, kernel::Edge*>& edges() const { return edges_; }
  const std::map<std::string, kernel::Face*>& faces() const { return faces_; }
  const std::map<std::uint32_t, kernel::Solid*>& solids() const { return solids_; }

private:
  void indexItem(const kernel::Item* item, int depth);
  void indexSolid(kernel::Solid* solid);
  void indexFace(kernel::Face* face);
  void indexLoop(const kernel::Loop* loop);
  void indexEdge(kernel::Edge* edge);

  const C3dModel* container_;
  std::map<std::string, kernel::Vertex*> vertices_;
  std::map<std::string, kernel::Edge*> edges_;
  std::map<std::string, kernel::Face*> faces_;
  std::map<std::uint32_t, kernel::Solid*> solids_;
};

}  // namespace kv::geom3d
