#pragma once
// Where the model puts tree items: the property, value and step trees of the tool's dialogs
// and views. Any tree widget with per-item text, image and integer data serves; the tests use
// a recording one.

#include <cstdint>
#include <string>

namespace tvl {

class TreeSink {
public:
  using Item = std::intptr_t;
  static constexpr Item kRoot = 0;
  virtual ~TreeSink() = default;
  /// Appends an item as the last child of parent (kRoot for a root item); returns it.
  virtual Item Insert(Item parent, const std::string& text, int image, int selectedImage, std::int64_t data) = 0;
  virtual void Expand(Item) {}
  virtual void SetText(Item, const std::string&) {}
};

}  // namespace tvl
