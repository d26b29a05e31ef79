/*
 * Serves IEnumVARIANT by passing every step to a cursor that holds the position. A snapshot is
 * first wrapped in a cursor of its own, so both factories end in the same enumerator. Clone copies
 * the cursor, and the clones of a snapshot share its items.
 */
#include "platform/com/core/enumerator.h"

namespace kv::com {
namespace {

class SnapshotCursor final : public EnumCursor {
public:
  SnapshotCursor(std::shared_ptr<const std::vector<Variant>> items, std::size_t position)
      : items_(std::move(items)), position_(position) {}
  bool HasCurrent() const override { return position_ < items_->size(); }
  Variant TakeAndAdvance() override { return (*items_)[position_++]; }
  void Restart() override { position_ = 0; }
  std::unique_ptr<EnumCursor> Clone() const override { return std::make_unique<SnapshotCursor>(items_, position_); }

private:
  std::shared_ptr<const std::vector<Variant>> items_;
  std::size_t position_;
};

}  // namespace

HRESULT VariantEnumerator::FromSnapshot(std::vector<Variant> items, IEnumVARIANT** out) {
  auto shared = std::make_shared<const std::vector<Variant>>(std::move(items));
  return FromCursor(std::make_unique<SnapshotCursor>(std::move(shared), 0), out);
}

HRESULT VariantEnumerator::FromCursor(std::unique_ptr<EnumCursor> cursor, IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!cursor) return E_INVALIDARG;
  return CreateInstance(out, std::move(cursor));
}

HRESULT VariantEnumerator::Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) {
  if (fetched) *fetched = 0;
  if (!items) return E_POINTER;
  // With a null fetched the result code alone tells how many items were filled, which works only
  // for a count of 1.
  if (!fetched && count != 1) return E_POINTER;
  // Clearing every slot first leaves the unfilled ones empty: with count 5 and 3 items left, slots
  // 3 and 4 stay empty, fetched is 3 and the result S_FALSE.
  for (std::uint32_t i = 0; i < count; ++i) items[i].Clear();
  std::uint32_t filled = 0;
  while (filled < count && cursor_->HasCurrent()) items[filled++] = cursor_->TakeAndAdvance();
  if (fetched) *fetched = filled;
  return filled == count ? S_OK : S_FALSE;
}

HRESULT VariantEnumerator::Skip(std::uint32_t count) {
  std::uint32_t skipped = 0;
  while (skipped < count && cursor_->HasCurrent()) {
    // Taking an item and dropping it is the cursor's only way forward.
    cursor_->TakeAndAdvance();
    ++skipped;
  }
  return skipped == count ? S_OK : S_FALSE;
}

HRESULT VariantEnumerator::Reset() {
  cursor_->Restart();
  return S_OK;
}

HRESULT VariantEnumerator::Clone(IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::unique_ptr<EnumCursor> copy = cursor_->Clone();
  if (!copy) return E_OUTOFMEMORY;
  return CreateInstance(out, std::move(copy));
}

}  // namespace kv::com
