#pragma once
// The sketches of a CAD document with the path of component, feature and sub-feature names
// that leads to each ("|" before every name), and the tree the selection dialog shows of them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "addins/sketch/engine/cad_interface.h"

namespace sketchport {

/// Every offered sketch of a document with its path, ordered by the sketch object's identity
/// (its address: an order without meaning to a user, which the tree keeps).
class SketchMap {
public:
  struct Entry {
    std::shared_ptr<cad::Sketch> sketch;
    std::string path;
  };
  /// Stores the path under the sketch (a sketch met again gets the later path).
  void Put(std::shared_ptr<cad::Sketch> sketch, std::string path);
  /// The path of a sketch, empty when it is not in the map.
  std::string PathOf(const cad::Sketch* sketch) const;
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  /// The entries in map order.
  std::vector<const Entry*> Entries() const;

private:
  std::map<const cad::Sketch*, Entry> entries_;
};

/// Adds the sketches of the document's features and of its components' documents.
void CollectSketches(SketchMap& map, cad::Document* document, const std::string& prefix);
/// Adds the sketch at the feature (when it is one and offered) and those below its sub-features.
void CollectFeatureSketches(SketchMap& map, cad::Feature& feature, const std::string& prefix);

/// One item of the selection tree; sketch is set for the leaf of a sketch's path only.
struct SketchTreeItem {
  std::string text;
  cad::Sketch* sketch = nullptr;
  std::vector<SketchTreeItem> children;
};
/// The tree: the caption as root, below it the steps of every path in map order; a path met
/// before (equal names at the same place) adds nothing, so its second sketch has no item.
SketchTreeItem BuildSketchTree(const SketchMap& map, const std::string& caption);

}  // namespace sketchport
