#pragma once
// The generic IEnumVARIANT: a walk over a snapshot of variants or over a cursor object. Each
// enumerator owns its position, so Clone gives an independent walk.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/com/core/interfaces.h"
#include "platform/com/core/object.h"

namespace kv::com {

/// A position in a live sequence, for collections that walk their own data.
class EnumCursor {
public:
  virtual ~EnumCursor() = default;
  virtual bool HasCurrent() const = 0;
  /// The current item; the cursor moves to the next one.
  virtual Variant TakeAndAdvance() = 0;
  virtual void Restart() = 0;
  /// A cursor at the same position, walking on its own.
  virtual std::unique_ptr<EnumCursor> Clone() const = 0;
};

class VariantEnumerator final : public Object<VariantEnumerator, IEnumVARIANT> {
public:
  /// An enumerator over a copy of items.
  static HRESULT FromSnapshot(std::vector<Variant> items, IEnumVARIANT** out);
  /// An enumerator over a cursor (owned).
  static HRESULT FromCursor(std::unique_ptr<EnumCursor> cursor, IEnumVARIANT** out);

  explicit VariantEnumerator(std::unique_ptr<EnumCursor> cursor) : cursor_(std::move(cursor)) {}

  HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) override;
  HRESULT Skip(std::uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumVARIANT** out) override;

private:
  std::unique_ptr<EnumCursor> cursor_;
};

}  // namespace kv::com
