#pragma once
// Physical quantities of the general postprocessor (kinds 0-3, 5, 7, 9): the local and the
// integral quantity lists of a problem with their flags and texts, iterators and testers over
// them, the quantity label tables (text id and component ids per quantity number and kind)
// and the name, symbol and unit texts built from them, and the time-curve families.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/kinds/kinds.h"

namespace kv::post {

inline constexpr int kLocalQuantityCount = 27;

/// Flag bits of a quantity.
namespace QuantityFlags {
inline constexpr std::int32_t kGeometric = 0x1;
inline constexpr std::int32_t kHiddenAtPoint = 0x2;
inline constexpr std::int32_t kB = 0x4;
inline constexpr std::int32_t kVector = 0x8;
inline constexpr std::int32_t kT = 0x80;
inline constexpr std::int32_t kG = 0x100;
inline constexpr std::int32_t kIntegral = 0x200;
inline constexpr std::int32_t kAlongContour = 0x400;
inline constexpr std::int32_t kEnclosed = 0x800;
inline constexpr std::int32_t kClosedContour = 0x2000;
inline constexpr std::int32_t kPlaneOnly = 0x4000;
inline constexpr std::int32_t kAxisymmetricOnly = 0x8000;
inline constexpr std::int32_t kNonlinearOnly = 0x10000;
inline constexpr std::int32_t kPairResult = 0x40000;
}  // namespace QuantityFlags

class QuantityList;

class PhysicalQuantity {
public:
  PhysicalQuantity(std::int32_t flags, std::int32_t number, const ProblemDescriptor* descriptor, std::string symbol,
                   std::string name, std::string unit);

  bool IsValid() const { return true; }
  /// Whether the quantity is defined in a block whose temperature-pair value item is
  /// non-zero, variable or a curve (nonzeroPair); noBlock asks without a block.
  bool IsDefinedIn(bool noBlock, bool nonzeroPair) const;
  const std::string& GetName() const { return name_; }
  /// The symbol and unit with coordinate and unit markers expanded for the problem.
  std::string GetSymbol() const;
  std::string GetUnit() const;
  const std::string& RawSymbol() const { return symbol_; }
  std::int32_t GetNumber() const { return number_; }
  std::int32_t GetFlags() const { return flags_; }
  bool IsGeometric() const { return flags_ & 0x1; }
  bool IsFieldQuantity() const { return !IsGeometric(); }
  bool HasFlagB() const { return flags_ & 0x4; }
  bool IsScalar() const { return (flags_ & 0x78) == 0; }
  bool IsVector() const { return (flags_ & 0x78) == 0x8; }
  bool IsForm10() const { return (flags_ & 0x50) == 0x10; }
  bool IsForm40() const { return (flags_ & 0x78) == 0x40; }
  bool IsForm48() const { return (flags_ & 0x48) != 0 && (flags_ & 0x30) == 0; }
  bool HasForm20() const { return flags_ & 0x20; }
  bool HasFlagT() const { return flags_ & 0x80; }
  bool IsLocal() const { return (flags_ & 0x300) == 0; }
  bool IsHiddenAtPoint() const { return flags_ & 0x2; }
  bool HasFlagG() const { return flags_ & 0x100; }
  bool IsIntegral() const { return flags_ & 0x200; }
  bool IsLineIntegral() const { return (flags_ & 0xA00) == 0x200; }
  bool HasIntegralFlags() const { return (flags_ & 0xA00) != 0; }

private:
  friend class QuantityList;
  std::int32_t flags_;
  std::int32_t number_;
  const ProblemDescriptor* descriptor_;
  std::string symbol_, name_, unit_;
};

class QuantityTester {
public:
  virtual ~QuantityTester() = default;
  virtual bool Test(const PhysicalQuantity& q) const = 0;
};

/// Offered as a local value at a point: a local quantity not hidden at points.
class LocalPointTester : public QuantityTester {
public:
  bool Test(const PhysicalQuantity& q) const override { return q.IsLocal() && !q.IsHiddenAtPoint(); }
};

/// What the contour tester needs of a contour.
struct ContourFacts {
  int parts = 0;
  bool closedFlag = false;
  double firstPartSize = 0;  ///< the size value of a single part
};

class ContourTester : public QuantityTester {
public:
  /// contour null: every quantity passes.
  ContourTester(const ContourFacts* contour, int geometryClass, std::int32_t problemFlags)
      : contour_(contour), geometryClass_(geometryClass), flags_(problemFlags) {}
  bool Test(const PhysicalQuantity& q) const override;

private:
  const ContourFacts* contour_;
  int geometryClass_;
  std::int32_t flags_;
};

class QuantityIterator {
public:
  QuantityIterator(const QuantityList& list, const QuantityTester* tester) : list_(&list), tester_(tester) {}
  bool HasNext() const;
  /// The next quantity (passing the tester), or null at the end.
  const PhysicalQuantity* Next();
  void Reset() { position_ = 0; }

private:
  const QuantityList* list_;
  const QuantityTester* tester_;
  std::size_t position_ = 0;
};

class QuantityList {
public:
  explicit QuantityList(const ProblemDescriptor& descriptor) : descriptor_(descriptor) {}
  QuantityList(const QuantityList&) = delete;
  QuantityList& operator=(const QuantityList&) = delete;

  /// An iterator at the first quantity; with startAfter, advanced past that quantity (at the
  /// end when the quantity is not in the list).
  std::unique_ptr<QuantityIterator> NewIterator(const QuantityTester* tester = nullptr,
                                                const PhysicalQuantity* startAfter = nullptr) const;
  bool IsEmpty() const { return items_.empty(); }
  std::size_t Count() const { return items_.size(); }
  void Remove(const PhysicalQuantity* q);
  void Clear() { items_.clear(); }
  /// The first quantity with the number, or null.
  const PhysicalQuantity* Find(std::int32_t number) const;
  /// Inserts a copy before `before` (appends when null or not in the list).
  void Insert(const PhysicalQuantity& q, const PhysicalQuantity* before = nullptr);
  const std::vector<PhysicalQuantity>& Storage() const { return items_; }
  const ProblemDescriptor& Descriptor() const { return descriptor_; }

  /// Appends a local quantity with its texts from the kind's name, symbol and unit tables.
  void AddLocal(std::int32_t number, std::int32_t flags);
  /// Appends an integral quantity with its texts (symbol, name and unit lines of one text).
  void AddIntegral(std::int32_t id, std::int32_t flags);

private:
  ProblemDescriptor descriptor_;
  std::vector<PhysicalQuantity> items_;
};

/// The two lists of a problem.
std::unique_ptr<QuantityList> BuildLocalQuantities(const ProblemDescriptor& descriptor);
std::unique_ptr<QuantityList> BuildIntegralQuantities(const ProblemDescriptor& descriptor);

/// Text numbers of the quantity texts.
unsigned LocalNameTextId(int kind);    ///< 35060 + kind
unsigned LocalUnitTextId(int kind);    ///< 35070 + kind
unsigned LocalSymbolTextId(int kind);  ///< 35080 + kind
/// The text of an integral id (0 for an id without text).
unsigned IntegralTextId(int kind, int id);

// Quantity label tables.

inline constexpr std::int32_t kNoText = 36000;

/// The label of a quantity: a text id and its component text ids (up to the first 0).
struct QuantityDescriptor {
  std::int32_t textId = kNoText;
  std::vector<std::int32_t> components;

  QuantityDescriptor() = default;
  /// id 0 takes 36000; five component slots, unused ones 0.
  QuantityDescriptor(std::int32_t id, std::initializer_list<std::int32_t> parts);
  /// The components before the first 0.
  std::vector<std::int32_t> Components() const;
};

using QuantityLabelMap = std::map<std::int32_t, QuantityDescriptor>;

/// The label map of a kind of the general postprocessor (0, 1, 2/3, 5, 7, 9), the harmonic
/// (6, 8) and the stress (4) postprocessors. Built once, read-only.
const QuantityLabelMap& QuantityLabelsOfKind(int kind);
/// The 3D maps: quantity text ids by 3D code, and the text id of each kind's integral pane;
/// both raise std::out_of_range for a kind other than 0, 2, 5.
const std::map<std::int32_t, std::int32_t>& Quantity3DTexts(int kind);
std::int32_t Quantity3DKindText(int kind);

/// The label texts of a quantity number for a problem (general postprocessor).
struct QuantityLabelTexts {
  int kind = KindCode(ProblemKind::Electrostatics);
  int geometryClass = 0;
  bool polar = false;
  int lengthUnit = 0;

  /// The label record, or null (quantity 0 of an axisymmetric magnetic problem uses 31).
  const QuantityDescriptor* Lookup(int number) const;
  std::string Name(int number) const;
  std::string Symbol(int number) const;
  std::string Unit(int number) const;
};

// Time-curve families.

struct TimeCurveFamily {
  std::int32_t main = 0;
  float minimum = 3.402823466e38f, maximum = -3.402823466e38f;
  std::int32_t mask = 0;
  std::int32_t curves[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

  /// The family of a main quantity number (empty with mask 0 for numbers without a family).
  static TimeCurveFamily Of(int main);
  /// Curve entries before the first -1 (at most 9).
  int CurveCount() const;
  bool Holds(int number) const;
};

/// The families a document offers, in order.
struct TimeCurveFamilies {
  std::vector<TimeCurveFamily> families;

  /// kind, and whether the document has time layers.
  static TimeCurveFamilies Build(int kind, bool hasTimeLayers);
  std::size_t Count() const { return families.size(); }
  const TimeCurveFamily* GetItem(std::size_t i) const { return i < families.size() ? &families[i] : nullptr; }
  const TimeCurveFamily* FindFamily(int number) const;
  /// 0 when none holds it or the number is above 30.
  int FamilyIndexOfQuantity(int number) const;
  /// -1 for null; Count() when not in the collection.
  int IndexOf(const TimeCurveFamily* f) const;
};

}  // namespace kv::post
