/*
 * Joins the local, integral and added chapters in one tree and passes activations and update hints
 * on to them. Chapters are addressed by index, local first, integral second, then the added ones,
 * and the searches follow that order. Update hints either refill a chapter, compute its values
 * again or discard them, depending on what the hint changes.
 */
#include "post/valuesview/values_window.h"

#include <cctype>

#include "common/resource_texts.h"

namespace kv::post::valuesview {

ValuesWindowModel::ValuesWindowModel(LocalValueSource& local, IntegralSource& integral)
    : localSource_(local), local_(tree_, local), integral_(tree_, integral) {}

void ValuesWindowModel::Initialise() {
  // Roots are linked in chapter order, which makes the local root the first top-level item;
  // AllowExpand relies on this.
  for (std::size_t i = 0; i < ChapterCount(); ++i) Chapter(i)->CreateRoot();
}

ValuesChapter* ValuesWindowModel::Chapter(std::size_t i) {
  if (i == 0) return &local_;
  if (i == 1) return &integral_;
  return i - 2 < extra_.size() ? extra_[i - 2].get() : nullptr;
}

ValuesItem* ValuesWindowModel::FindItemById(int id) {
  for (std::size_t i = 0; i < ChapterCount(); ++i)
    if (ValuesItem* item = Chapter(i)->FindItem(id)) return item;
  return nullptr;
}

ValuesChapter* ValuesWindowModel::ChapterOf(const ValuesItem& item) {
  for (std::size_t i = 0; i < ChapterCount(); ++i)
    if (Chapter(i)->Holds(item)) return Chapter(i);
  return nullptr;
}

bool ValuesWindowModel::ActivateItem(ValuesItem& item, bool onIcon) {
  ValuesChapter* chapter = ChapterOf(item);
  return chapter && chapter->OnActivateItem(item, onIcon);
}

namespace {
std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
constexpr int kLocalRootTexts = 35050;
}  // namespace

bool ValuesWindowModel::AllowExpand(const ValuesItem& item, bool expand) const {
  const auto& top = tree_.TopLevel();
  if (!expand || item.expanded || top.empty() || top.front() != &item) return true;
  return Lower(item.name) != Lower(kv::common::GetLine(StringOfId(kLocalRootTexts), 1));
}

void ValuesWindowModel::RefillIntegral() {
  // A chapter holding at most its root was never filled, and a hint must not fill it.
  if (integral_.ItemCount() <= 1) return;
  const bool expanded = integral_.Root()->expanded;
  integral_.Fill();
  integral_.ExpandRoot(expanded);
}

void ValuesWindowModel::OnUpdate(int code, int flags) {
  if (flags & Hints::kFirstPass) return;
  switch (code) {
    case Hints::kCoordinates:
    case Hints::kLengthUnit:
    case Hints::kTemperatureUnit:
      // Three items are the least that can show values; a root with one message is left alone.
      if (local_.ItemCount() >= 3 && !(localSource_.Settings() == local_.FilledSettings())) {
        // Both states are read before Fill, which rebuilds the items they depend on.
        const bool expanded = local_.Root()->expanded, showing = local_.IsShowingValues();
        local_.Fill();
        if (showing) local_.ReevaluatePoint();
        local_.ExpandRoot(expanded);
      }
      [[fallthrough]];
    case Hints::kContour:
      RefillIntegral();
      break;
    case Hints::kTime:
    case Hints::kPhase:
      if (integral_.ItemCount() > 1) integral_.RefreshShownValues();
      if (local_.ItemCount() > 2) local_.ReevaluatePoint();
      for (auto& c : extra_)
        if (c->ItemCount() > 1) c->DiscardResults();
      break;
    default:
      break;
  }
}

}  // namespace kv::post::valuesview
