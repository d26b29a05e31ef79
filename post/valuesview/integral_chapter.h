#pragma once
// The integral values chapter: the geometric measures of the contour and the integrals of the
// problem's kind, each a collapsible subtree computed when first opened and cached until the
// contour, the shown time or the problem's settings change.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "post/values/integrals.h"
#include "post/valuesview/values_model.h"

namespace kv::post::valuesview {

namespace IntegralTexts {
inline constexpr int kNoContour = 35054, kRoot = 35055, kGeometricHeading = 35360, kKindHeading = 35361;
}

/// What the chapter needs of the results and the view's contour.
class IntegralSource {
public:
  virtual ~IntegralSource() = default;
  virtual int Kind() const = 0;
  virtual int GeometryClass() const = 0;
  virtual int LengthUnit() const = 0;
  virtual bool HasContour() const = 0;
  virtual bool IsApplicable(std::uint16_t flags) const = 0;
  /// The shown value of a quantity (code: flags << 16 | id).
  virtual values::IntegralResult Compute(std::uint32_t code) = 0;
  /// The depth the values are for ("for a depth of 1 m"); empty when they need none.
  virtual std::string DepthNote() const { return {}; }
};

/// The source over a general results document and a contour.
class DocumentIntegralSource : public IntegralSource {
public:
  DocumentIntegralSource(const ResultsDocument& doc, const values::Contour& contour, bool nonlinear = false)
      : doc_(doc), contour_(contour), nonlinear_(nonlinear) {}
  int Kind() const override;
  int GeometryClass() const override;
  int LengthUnit() const override;
  bool HasContour() const override { return !contour_.Branches().empty(); }
  bool IsApplicable(std::uint16_t flags) const override;
  values::IntegralResult Compute(std::uint32_t code) override;
  std::string DepthNote() const override { return values::DepthNoteOf(doc_); }

private:
  const ResultsDocument& doc_;
  const values::Contour& contour_;
  bool nonlinear_;
};

/// One listed quantity: its item shows the name; its children show the value (a scalar one
/// row; a vector magnitude, angle and the two components).
struct QuantitySubtree : ValuesItem {
  values::IntegralEntry entry;
  bool IsVector() const { return entry.flags & values::IntegralFlags::kVector; }
};

class IntegralValuesChapter : public ValuesChapter {
public:
  using Record = std::array<double, 4>;  ///< {value, 0, 0, 0} or {x, y, magnitude, angle in degrees}
  static constexpr int kRecords = 37;
  static constexpr int kClosedImage = 24, kOpenImage = 25;

  IntegralValuesChapter(ValuesTree& tree, IntegralSource& source);

  /// The root names the depth the values of a plane problem are for.
  void CreateRoot() override;
  /// Lists the quantities that apply to the contour; subtrees opened before are computed
  /// again and opened, new ones are added closed, ones that no longer apply go.
  void Fill() override;
  void SetItemTexts(ValuesItem& item) override;
  /// The root fills or collapses the chapter; a quantity opens or closes unless the hit was on
  /// its icon (the click there already did it).
  bool OnActivateItem(ValuesItem& item, bool onIcon) override;

  /// A click on an item's icon: a quantity opens or closes (true), other items do nothing.
  bool ClickIcon(ValuesItem& item);
  /// Opens a closed (or never opened) subtree, closes an open one; computes it when its value
  /// is not cached.
  void Toggle(QuantitySubtree& subtree);
  /// The cached record of a quantity, computed when it is not cached.
  Record GetValue(std::uint32_t code);
  bool IsCached(int id) const;
  /// After a change of the shown time or phase: the physical quantities opened before are
  /// computed again in place; the geometric measures stay.
  void RefreshShownValues();
  QuantitySubtree* FindQuantitySubtree(std::uint32_t code) const;

private:
  void NameRoot();
  QuantitySubtree& AddQuantitySubtree(const values::IntegralEntry& entry);
  void ListEntry(const values::IntegralEntry& entry);
  void BuildChildren(QuantitySubtree& subtree);
  void ClearChildren(QuantitySubtree& subtree);
  void RefreshValues(QuantitySubtree& subtree);
  ValuesItem& Heading(int id);
  static int RecordIndex(int id);
  void Forget(int id);

  IntegralSource& source_;
  std::array<Record, kRecords> cache_{};
};

}  // namespace kv::post::valuesview
