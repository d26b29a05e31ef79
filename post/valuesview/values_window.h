#pragma once
// The Values window's engine: its chapters in order (local, integral, then a wizard's), the
// routing of activations to the chapter that holds the item, and the document's update hints.

#include <memory>
#include <vector>

#include "post/valuesview/integral_chapter.h"
#include "post/valuesview/local_chapter.h"

namespace kv::post::valuesview {

namespace Hints {
inline constexpr int kContour = 2, kCoordinates = 3, kLengthUnit = 4, kTime = 5, kPhase = 7, kTemperatureUnit = 9;
inline constexpr int kFirstPass = 256, kSecondPass = 512;
}  // namespace Hints

class ValuesWindowModel {
public:
  ValuesWindowModel(LocalValueSource& local, IntegralSource& integral);
  /// A further chapter (a wizard's), after the local and integral ones; before Initialise.
  void AddChapter(std::unique_ptr<ValuesChapter> chapter) { extra_.push_back(std::move(chapter)); }
  /// The chapter roots, in order.
  void Initialise();

  ValuesTree& Tree() { return tree_; }
  LocalValuesChapter& Local() { return local_; }
  IntegralValuesChapter& Integral() { return integral_; }
  ValuesChapter* Chapter(std::size_t i);
  std::size_t ChapterCount() const { return 2 + extra_.size(); }
  ValuesItem* FindItemById(int id);
  ValuesChapter* ChapterOf(const ValuesItem& item);

  /// Double click or Return; false when no chapter handles the item.
  bool ActivateItem(ValuesItem& item, bool onIcon);
  /// A click on an item's icon: integral quantities open or close.
  bool ClickIcon(ValuesItem& item) { return integral_.ClickIcon(item); }
  /// Whether the tree may expand (or collapse) an item: expanding the local chapter's root is
  /// refused while its text is the chapter's "no point" text.
  bool AllowExpand(const ValuesItem& item, bool expand) const;
  /// The image the tree shows for an item: its selected image while expanded.
  static int ShownImage(const ValuesItem& item) { return item.expanded ? item.SelectedImage() : item.image; }
  /// A document update (code and pass flags); the first pass of a two-pass hint is ignored.
  void OnUpdate(int code, int flags);

private:
  void RefillIntegral();
  ValuesTree tree_;
  LocalValueSource& localSource_;
  LocalValuesChapter local_;
  IntegralValuesChapter integral_;
  std::vector<std::unique_ptr<ValuesChapter>> extra_;
};

}  // namespace kv::post::valuesview
