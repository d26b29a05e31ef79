/*
 * Walks a document's features, their sub-features and then its components' documents recursively,
 * extending a path string on the way down, and stores the offered sketches in a map keyed by
 * object address. BuildSketchTree later splits those paths again into nested items. The map shares
 * ownership of the sketches while tree items hold raw pointers, so a tree is usable only as long
 * as the sketches live.
 */
#include "addins/sketch/engine/collection.h"

namespace sketchport {

void SketchMap::Put(std::shared_ptr<cad::Sketch> sketch, std::string path) {
  // The key is read before the move below, which leaves the parameter null.
  const cad::Sketch* key = sketch.get();
  entries_[key] = Entry{std::move(sketch), std::move(path)};
}

std::string SketchMap::PathOf(const cad::Sketch* sketch) const {
  const auto it = entries_.find(sketch);
  return it == entries_.end() ? std::string() : it->second.path;
}

std::vector<const SketchMap::Entry*> SketchMap::Entries() const {
  std::vector<const Entry*> out;
  for (const auto& [key, entry] : entries_) out.push_back(&entry);
  return out;
}

void CollectFeatureSketches(SketchMap& map, cad::Feature& feature, const std::string& prefix) {
  const std::string path = prefix + "|" + feature.Name();
  if (std::shared_ptr<cad::Sketch> sketch = feature.AsSketch())
    if (sketch->Offered()) map.Put(sketch, path);
  for (std::shared_ptr<cad::Feature> sub = feature.FirstSubFeature(); sub; sub = feature.NextSubFeature())
    CollectFeatureSketches(map, *sub, path);
}

void CollectSketches(SketchMap& map, cad::Document* document, const std::string& prefix) {
  // A component without a document arrives here as null through the recursion, and the exception
  // ends the whole collection, not only that branch.
  if (document == nullptr) throw cad::CadError("no document");
  for (std::shared_ptr<cad::Feature> f = document->FirstFeature(); f; f = f->Next()) CollectFeatureSketches(map, *f, prefix);
  std::shared_ptr<cad::Component> root = document->RootComponent();
  if (!root) return;
  const std::optional<std::vector<std::shared_ptr<cad::Component>>> children = root->Children();
  if (!children) return;
  for (const std::shared_ptr<cad::Component>& child : *children) {
    if (!child) continue;
    const std::string name = child->Name();
    std::shared_ptr<cad::Document> childDocument = child->ComponentDocument();
    CollectSketches(map, childDocument.get(), prefix + "|" + name);
  }
}

SketchTreeItem BuildSketchTree(const SketchMap& map, const std::string& caption) {
  SketchTreeItem root{caption, nullptr, {}};
  // Items by the path prefix that leads to them, as index paths from the root.
  std::map<std::string, std::vector<std::size_t>> known;
  // Items are found by child indexes and not by pointers, because a push_back into a children
  // vector can move its items and leave pointers to them dangling.
  auto itemAt = [&root](const std::vector<std::size_t>& at) {
    SketchTreeItem* item = &root;
    for (std::size_t i : at) item = &item->children[i];
    return item;
  };
  for (const SketchMap::Entry* entry : map.Entries()) {
    const std::string& path = entry->path;
    std::vector<std::size_t> parent;
    // Starts at 1 to step over the leading bar. The path "|Part|Sketch1" gives the text "Part"
    // with prefix "|Part", then "Sketch1" with the whole path as prefix; only that last step
    // carries the sketch.
    std::size_t at = 1;
    while (at <= path.size()) {
      std::size_t bar = path.find('|', at);
      if (bar == std::string::npos) bar = path.size();
      const std::string text = path.substr(at, bar - at), prefix = path.substr(0, bar);
      const bool last = bar >= path.size();
      const auto found = known.find(prefix);
      if (found != known.end()) {
        parent = found->second;
      } else {
        SketchTreeItem* p = itemAt(parent);
        p->children.push_back({text, last ? entry->sketch.get() : nullptr, {}});
        parent.push_back(p->children.size() - 1);
        known.emplace(prefix, parent);
      }
      at = bar + 1;
    }
  }
  return root;
}

}  // namespace sketchport
