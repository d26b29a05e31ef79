#pragma once
// The bounded history of undo entries of a 2D model document.

#include <array>
#include <cstdint>
#include <memory>

#include "model/document/model_state.h"

namespace ModelSpace {

struct UndoHistory {
  static constexpr int kSlots = 100;

  bool recording = false;  ///< an entry is open for recording
  std::array<std::unique_ptr<ModelState>, kSlots> entries;
  std::int32_t current = 0;  ///< entries before it are done, from it on undone
  std::int32_t savedAt = 0;  ///< where the document equals its file; -1 nowhere
  std::int32_t total = 0;    ///< entries held
  std::int32_t depth = kSlots;

  /// Destroys the entries from index on; a saved position among them becomes -1.
  void DropFrom(int index) {
    for (int i = index; i < total; ++i) entries[static_cast<std::size_t>(i)].reset();
    if (index < total) total = index;
    if (index < savedAt) savedAt = -1;
  }
  ModelState* At(int i) const {
    return i >= 0 && i < kSlots ? entries[static_cast<std::size_t>(i)].get() : nullptr;
  }
};

}  // namespace ModelSpace
