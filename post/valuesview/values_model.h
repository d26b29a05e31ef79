#pragma once
// The item model of the Values window: a tree of items grouped in chapters (local values,
// integral values, a wizard's results). Each chapter owns its items in creation order; the
// tree holds the parent links and the display order. The window (GUI) only mirrors this tree.

#include <cfloat>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv::post::valuesview {

/// An item that shows no value.
inline constexpr double kNoValue = FLT_MAX;

/// Item ids below the string ids: the local point's coordinates and the integral quantities.
namespace ItemIds {
inline constexpr int kFirstString = 10000;
inline constexpr int kCartesianX = -10, kCartesianY = -9, kRadius = -8, kAngle = -7;
inline constexpr int kIntegralBase = 2000;
}  // namespace ItemIds

class ValuesChapter;

struct ValuesItem {
  virtual ~ValuesItem() = default;
  int id = 0;
  int level = 0;  ///< 0 chapter root, 1 heading or top-level quantity, 2 and 3 below
  std::string name, symbol, unit, comment;
  double value = kNoValue;
  int image = 0;
  int selectedImage = -1;  ///< negative: the image serves for both
  bool bold = false;
  bool expanded = false;
  ValuesChapter* chapter = nullptr;
  ValuesItem* parent = nullptr;
  std::vector<ValuesItem*> children;  ///< in display order

  int SelectedImage() const { return selectedImage < 0 ? image : selectedImage; }
  bool HasValue() const { return value != kNoValue; }
};

/// The tree the chapters live in: its top-level items, the caret and a change signal for the
/// window that shows it.
class ValuesTree {
public:
  const std::vector<ValuesItem*>& TopLevel() const { return topLevel_; }
  /// Every item in display order (depth first).
  std::vector<const ValuesItem*> DisplayOrder() const;
  ValuesItem* Caret() const { return caret_; }
  void SetCaret(ValuesItem* item) { caret_ = item, Changed(); }
  /// Called after every change of items, values or expansion.
  std::function<void()> onChanged;
  void Changed() const {
    if (onChanged) onChanged();
  }

private:
  friend class ValuesChapter;
  void Link(ValuesItem& item, ValuesItem* parent);
  void Unlink(ValuesItem& item);
  std::vector<ValuesItem*> topLevel_;
  ValuesItem* caret_ = nullptr;
};

/// The common part of the chapters.
class ValuesChapter {
public:
  explicit ValuesChapter(ValuesTree& tree) : tree_(tree) {}
  virtual ~ValuesChapter();
  ValuesChapter(const ValuesChapter&) = delete;
  ValuesChapter& operator=(const ValuesChapter&) = delete;

  virtual void CreateRoot() = 0;
  virtual void Fill() {}
  /// Fills the texts of an item created without a name.
  virtual void SetItemTexts(ValuesItem& item);
  /// Double click or Return on an item of this chapter; true when handled.
  virtual bool OnActivateItem(ValuesItem& /*item*/, bool /*onIcon*/) { return false; }
  /// Drops results computed for another time layer or phase.
  virtual void DiscardResults() {}

  /// Adds an item under the last item of the level above (top level when there is none);
  /// string ids name the item with their text; a level 0 or 1 item without symbol is bold.
  ValuesItem& AddItem(int level, int id, int image, int selectedImage = -1);
  /// Puts an item made elsewhere into the tree: under the parent (its level follows), or
  /// under the last item of the level above. Texts are left as they are.
  ValuesItem& InsertItem(std::unique_ptr<ValuesItem> item, ValuesItem* parent);
  /// Deletes the item and the items below it.
  void RemoveItem(ValuesItem& item);
  /// Deletes every item but the root.
  void ClearItems();
  /// Empties the chapter to its root and one message item, root expanded.
  void ResetChapter(int messageId);

  ValuesItem* Root() const { return items_.empty() ? nullptr : items_.front().get(); }
  ValuesItem* FindItem(int id) const;
  bool Holds(const ValuesItem& item) const;
  std::size_t ItemCount() const { return items_.size(); }
  const std::vector<std::unique_ptr<ValuesItem>>& Items() const { return items_; }
  /// The root is expanded and holds more than a message.
  bool IsShowingValues() const { return Root() && Root()->expanded && items_.size() > 2; }
  void ExpandRoot(bool expand);
  ValuesTree& Tree() const { return tree_; }

private:
  ValuesItem* ParentFor(int level) const;
  ValuesTree& tree_;
  std::vector<std::unique_ptr<ValuesItem>> items_;
};

/// The text of a string id, empty when the program has none.
std::string StringOfId(int id);

}  // namespace kv::post::valuesview
