/*
 * Shows integrals as subtrees under two headings, with a small cache behind them. Fill asks the
 * source which entries suit the contour and gives each a row at level 2. Toggle, reached by a
 * click or an activation, lets BuildChildren fetch the record through GetValue and lay out the
 * value rows. Cache slots go by quantity id, and a slot whose first number is kNoValue is empty,
 * so Forget is what forces a new computation. BuildChildren and RefreshValues rely on the same row
 * order for vectors and have to be changed together.
 */
#include "post/valuesview/integral_chapter.h"

#include <cmath>

#include "common/resource_texts.h"

namespace kv::post::valuesview {

using values::IntegralEntry;
using values::IntegralFlags::kVector;

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int kAngleSymbolText = 35037, kFirstCoordinateText = 35038, kSecondCoordinateText = 35039;
constexpr std::size_t kMaxKindEntries = 33;
}  // namespace

int DocumentIntegralSource::Kind() const { return doc_.Kind(); }
int DocumentIntegralSource::GeometryClass() const { return doc_.Descriptor().geometryClass; }
int DocumentIntegralSource::LengthUnit() const { return doc_.LengthUnit(); }
// The contour is held by reference, so the answer follows the contour as it is at the time of the
// call.
bool DocumentIntegralSource::IsApplicable(std::uint16_t flags) const {
  return values::IsIntegralApplicable(flags, contour_, GeometryClass(), nonlinear_);
}
values::IntegralResult DocumentIntegralSource::Compute(std::uint32_t code) {
  return values::ComputeIntegralValue(doc_, contour_, code);
}

IntegralValuesChapter::IntegralValuesChapter(ValuesTree& tree, IntegralSource& source)
    : ValuesChapter(tree), source_(source) {
  // Zero can be a real result, so the zeros the array starts with cannot stand for an empty slot.
  for (Record& r : cache_) r[0] = kNoValue;
}

// Packs two id ranges into the 37 slots: 0 to 32 keep their number, 100 to 103 become 33 to 36
// (102 gives 35). Other ids give -1, which the callers test before indexing. A wider range needs a
// larger kRecords too.
int IntegralValuesChapter::RecordIndex(int id) {
  if (id >= 0 && id <= 32) return id;
  if (id >= 100 && id <= 103) return id - 67;
  return -1;
}

void IntegralValuesChapter::Forget(int id) {
  if (const int k = RecordIndex(id); k >= 0) cache_[static_cast<std::size_t>(k)][0] = kNoValue;
}

bool IntegralValuesChapter::IsCached(int id) const {
  const int k = RecordIndex(id);
  return k >= 0 && cache_[static_cast<std::size_t>(k)][0] != kNoValue;
}

void IntegralValuesChapter::CreateRoot() {
  AddItem(0, IntegralTexts::kRoot, 22);
  NameRoot();
}

void IntegralValuesChapter::NameRoot() {
  if (!Root()) return;
  const std::string note = source_.DepthNote();
  Root()->name = StringOfId(IntegralTexts::kRoot) + (note.empty() ? std::string() : " (" + note + ")");
  // Also as the row's tip, for a pane too narrow to show the whole name.
  Root()->comment = note;
}

// Ids from kFirstString up are string ids and are left to the base class. A quantity's own number
// is its item id less kIntegralBase; an item outside both ranges keeps the name it has.
void IntegralValuesChapter::SetItemTexts(ValuesItem& item) {
  if (item.id >= ItemIds::kFirstString) return ValuesChapter::SetItemTexts(item);
  const int id = item.id - ItemIds::kIntegralBase;
  if ((id >= 0 && id <= 32) || (id >= 100 && id <= 104))
    item.name = values::MakeIntegralInfo(source_.Kind(), source_.LengthUnit(), id).name;
}

// Makes the heading at the first call and finds it again later, so Fill can call this repeatedly
// without adding a second one.
ValuesItem& IntegralValuesChapter::Heading(int id) {
  if (ValuesItem* h = FindItem(id)) return *h;
  return InsertItem(
      [&] {
        auto h = std::make_unique<ValuesItem>();
        h->level = 1, h->id = id, h->image = 2, h->selectedImage = 3;
        h->name = StringOfId(id);
        h->bold = true;
        return h;
      }(),
      Root());
}

// Splits the code into its halves: 0x00020005 means flags 2 and id 5. Value rows carry their
// parent's id, so the level and the cast keep them out; the flags must match as well as the id.
QuantitySubtree* IntegralValuesChapter::FindQuantitySubtree(std::uint32_t code) const {
  const IntegralEntry e{static_cast<std::int16_t>(code & 0xFFFF), static_cast<std::uint16_t>(code >> 16)};
  for (const auto& item : Items())
    if (item->level == 2 && item->id == ItemIds::kIntegralBase + e.id)
      if (auto* s = dynamic_cast<QuantitySubtree*>(item.get()); s && s->entry.flags == e.flags) return s;
  return nullptr;
}

QuantitySubtree& IntegralValuesChapter::AddQuantitySubtree(const IntegralEntry& entry) {
  auto s = std::make_unique<QuantitySubtree>();
  s->entry = entry;
  s->level = 2, s->id = ItemIds::kIntegralBase + entry.id, s->image = kClosedImage, s->selectedImage = kOpenImage;
  // Named while s still owns the item, since the insertion below moves it away.
  SetItemTexts(*s);
  ValuesItem& heading = Heading(entry.id >= 100 ? IntegralTexts::kGeometricHeading : IntegralTexts::kKindHeading);
  return static_cast<QuantitySubtree&>(InsertItem(std::move(s), &heading));
}

void IntegralValuesChapter::ListEntry(const IntegralEntry& entry) {
  if (!source_.IsApplicable(entry.flags)) return;
  Forget(entry.id);
  QuantitySubtree* s = FindQuantitySubtree(entry.Code());
  if (!s) {
    AddQuantitySubtree(entry);
  } else if (!s->children.empty()) {
    // Clearing leaves the subtree without children and its slot empty, so Toggle computes the
    // value anew and opens it. A subtree that was built and then collapsed therefore comes back
    // open.
    ClearChildren(*s);
    Toggle(*s);
  }
}

void IntegralValuesChapter::Fill() {
  // The z length may have changed since.
  NameRoot();
  if (!source_.HasContour()) return ResetChapter(IntegralTexts::kNoContour);
  // More than two rows means that quantities are listed already; they stay, so that ListEntry can
  // recompute the opened ones. A shorter list is cleared and built from nothing.
  if (ItemCount() > 2) {
    // Collected first, because RemoveItem changes the list this loop walks.
    std::vector<QuantitySubtree*> gone;
    for (const auto& item : Items())
      if (auto* s = dynamic_cast<QuantitySubtree*>(item.get()); s && !source_.IsApplicable(s->entry.flags))
        gone.push_back(s);
    for (QuantitySubtree* s : gone) {
      ClearChildren(*s);
      RemoveItem(*s);
    }
  } else {
    ClearItems();
  }
  Heading(IntegralTexts::kGeometricHeading);
  for (const IntegralEntry& e : values::CommonIntegralEntries()) ListEntry(e);
  Heading(IntegralTexts::kGeometricHeading).expanded = true;
  Heading(IntegralTexts::kKindHeading);
  // A kind without a table leaves its heading empty.
  if (const auto* table = values::IntegralTableOfKind(source_.Kind()))
    for (std::size_t i = 0; i < table->size() && i < kMaxKindEntries; ++i) ListEntry((*table)[i]);
  Heading(IntegralTexts::kKindHeading).expanded = true;
  Tree().Changed();
}

IntegralValuesChapter::Record IntegralValuesChapter::GetValue(std::uint32_t code) {
  const int id = static_cast<std::int16_t>(code & 0xFFFF);
  const int k = RecordIndex(id);
  // An id without a slot gets the empty record, and the source is not asked.
  if (k < 0) return {kNoValue, 0, 0, 0};
  Record& r = cache_[static_cast<std::size_t>(k)];
  if (r[0] == kNoValue) {
    const values::IntegralResult v = source_.Compute(code);
    // The flags are the upper half of the code. For x = 3 and y = 4 the record becomes {3, 4, 5,
    // 53.13}; a zero vector has no direction and gets angle 0.
    if ((code >> 16) & kVector) {
      const double x = v[0], y = v[1];
      if (x != 0 || y != 0)
        r = {x, y, std::hypot(x, y), std::atan2(y, x) * kDegreesPerRadian};
      else
        r = {x, y, 0, 0};
    } else {
      r = {v[0], 0, 0, 0};
    }
  }
  return r;
}

// Also drops the cached value, so that the next Toggle builds the rows again. The loop ends only
// because RemoveItem takes the row out of s.children.
void IntegralValuesChapter::ClearChildren(QuantitySubtree& s) {
  Forget(s.entry.id);
  while (!s.children.empty()) RemoveItem(*s.children.back());
  s.image = s.selectedImage = kClosedImage;
  s.expanded = false;
}

void IntegralValuesChapter::BuildChildren(QuantitySubtree& s) {
  if (!s.children.empty()) ClearChildren(s);
  const values::IntegralInfo info = values::MakeIntegralInfo(source_.Kind(), source_.LengthUnit(), s.entry.id);
  // Has to follow ClearChildren, which empties the slot; read earlier, the value shown would no
  // longer count as cached.
  const Record r = GetValue(s.entry.Code());
  const auto child = [&](int image, std::string symbol, std::string unit, double value) {
    auto c = std::make_unique<ValuesItem>();
    c->id = s.id, c->image = image, c->symbol = std::move(symbol), c->unit = std::move(unit), c->value = value;
    InsertItem(std::move(c), &s);
  };
  if (!s.IsVector()) return child(4, info.symbol, info.unit, r[0]);
  const auto component = [&](int text) {
    return info.symbol + "{-" +
           kv::common::ExpandCoordinateMarkersFor(StringOfId(text), source_.GeometryClass(), false,
                                                  source_.LengthUnit()) +
           "}";
  };
  // Magnitude, angle, then the components: the record {3, 4, 5, 53.13} gives the rows 5, 53.13, 3,
  // 4.
  child(6, info.symbol, info.unit, r[2]);
  child(19, StringOfId(kAngleSymbolText), "\xC2\xB0", r[3]);
  child(8, component(kFirstCoordinateText), info.unit, r[0]);
  child(9, component(kSecondCoordinateText), info.unit, r[1]);
}

void IntegralValuesChapter::RefreshValues(QuantitySubtree& s) {
  const Record r = GetValue(s.entry.Code());
  if (!s.IsVector()) {
    for (ValuesItem* c : s.children) c->value = r[0];
    return;
  }
  // The record index for each row, in the order BuildChildren adds them.
  const std::size_t order[4] = {2, 3, 0, 1};
  for (std::size_t i = 0; i < s.children.size() && i < 4; ++i) s.children[i]->value = r[order[i]];
}

void IntegralValuesChapter::Toggle(QuantitySubtree& s) {
  // Decided before BuildChildren, which adds children and may reset expanded, and so would change
  // the answer.
  const bool open = s.children.empty() || !s.expanded;
  if (!IsCached(s.entry.id)) BuildChildren(s);
  if (open) {
    s.expanded = true;
    s.image = s.selectedImage = kOpenImage;
  } else {
    s.expanded = false;
    s.image = kClosedImage;
  }
  Tree().Changed();
}

// Walks the kind's table only, which is why the common entries keep their values. A quantity
// without rows just loses its cached value and is computed when next opened; built rows, even
// collapsed ones, get new numbers without being rebuilt.
void IntegralValuesChapter::RefreshShownValues() {
  if (ItemCount() <= 1) return;
  if (const auto* table = values::IntegralTableOfKind(source_.Kind()))
    for (std::size_t i = 0; i < table->size() && i < kMaxKindEntries; ++i) {
      const IntegralEntry& e = (*table)[i];
      if (!source_.IsApplicable(e.flags)) continue;
      Forget(e.id);
      if (QuantitySubtree* s = FindQuantitySubtree(e.Code()); s && !s->children.empty()) RefreshValues(*s);
    }
  Tree().Changed();
}

bool IntegralValuesChapter::ClickIcon(ValuesItem& item) {
  auto* s = dynamic_cast<QuantitySubtree*>(&item);
  if (!s || !Holds(item)) return false;
  Toggle(*s);
  return true;
}

bool IntegralValuesChapter::OnActivateItem(ValuesItem& item, bool onIcon) {
  if (&item == Root()) {
    if (IsShowingValues() && source_.HasContour()) {
      ExpandRoot(false);
    } else if (source_.HasContour()) {
      Fill();
      ExpandRoot(true);
    } else {
      ResetChapter(IntegralTexts::kNoContour);
    }
    return true;
  }
  if (item.id >= ItemIds::kIntegralBase && item.id <= ItemIds::kIntegralBase + 103) {
    // A value row has its parent's id and arrives here too; ClickIcon refuses it, yet the
    // activation counts as handled.
    if (!onIcon) ClickIcon(item);
    return true;
  }
  return false;
}

}  // namespace kv::post::valuesview
