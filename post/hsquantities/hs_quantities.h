#pragma once
// Physical quantities of the harmonic (kinds 6 and 8) and the stress (kind 4) postprocessors:
// the quantity record with its flag word and the one-line predicates over it, the local and
// integral quantity lists, their iterators and the local-point and contour testers. The two
// postprocessors share one design; they differ in the list contents (built by the copy's own
// builders) and in the limit of integral ids that carry a text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/kinds/kinds.h"

namespace kv::post::hs {

/// The two postprocessors of this design.
enum class Copy { harmonic, stress };

/// What a quantity asks of a block: whether the quantity has a value in it.
class QuantityBlock {
public:
  virtual ~QuantityBlock() = default;
  virtual bool Defines(std::int32_t id) const = 0;
};

class PhysicalQuantity {
public:
  /// A local quantity of the descriptor's kind: name, symbol and unit from line id of the
  /// texts 35060, 35080 and 35070 plus the kind (empty where a text is missing).
  static PhysicalQuantity Local(Copy copy, const ProblemDescriptor* problem, std::int32_t id, std::int32_t flags);
  /// An integral quantity: text 35250 + id for ids 100 to 104, else the kind's base plus id up
  /// to the copy's limit (33 harmonic, 27 stress), else no text; lines symbol, name, unit.
  static PhysicalQuantity Integral(Copy copy, const ProblemDescriptor* problem, std::int32_t id, std::int32_t flags);

  PhysicalQuantity(std::int32_t flags, std::int32_t id, const ProblemDescriptor* problem, std::string symbol,
                   std::string name, std::string unit);
  PhysicalQuantity(const PhysicalQuantity&) = default;
  /// Copies flags, id and texts; the problem reference stays as it was.
  PhysicalQuantity& operator=(const PhysicalQuantity& other);

  bool IsValid() const { return true; }
  /// Without a block: defined. With one: the block's answer.
  bool IsDefinedIn(const QuantityBlock* block) const { return !block || block->Defines(id_); }
  double Reserved() const { return 0.0; }
  const std::string& GetName() const { return name_; }
  /// The symbol with its coordinate markup expanded for the problem, trailing blanks removed.
  std::string GetSymbol() const;
  /// The unit with its markup expanded for the problem's length unit, trailing blanks removed.
  std::string GetUnit() const;
  const std::string& RawSymbol() const { return symbol_; }
  const std::string& RawUnit() const { return unit_; }
  const ProblemDescriptor* Problem() const { return problem_; }

  std::int32_t GetId() const { return id_; }
  std::int32_t GetFlags() const { return flags_; }
  bool HasBit0() const { return flags_ & 0x1; }
  bool LacksBit0() const { return !(flags_ & 0x1); }
  bool HasBit2() const { return flags_ & 0x4; }
  bool IsFormPlain() const { return (flags_ & 0x78) == 0; }
  bool IsForm8() const { return (flags_ & 0x78) == 0x8; }
  bool IsForm10() const { return (flags_ & 0x50) == 0x10; }
  bool IsForm40() const { return (flags_ & 0x78) == 0x40; }
  bool IsForm8Or40() const { return (flags_ & 0x48) != 0 && (flags_ & 0x30) == 0; }
  bool HasBit5() const { return flags_ & 0x20; }
  bool AlwaysFalse() const { return false; }
  bool HasBit7() const { return flags_ & 0x80; }
  bool LacksBits8And9() const { return (flags_ & 0x300) == 0; }
  bool HasBit1() const { return flags_ & 0x2; }
  bool HasBit8() const { return flags_ & 0x100; }
  bool IsContourIntegral() const { return flags_ & 0x200; }
  bool IsContourOnlyIntegral() const { return (flags_ & 0xA00) == 0x200; }
  bool IsAnyIntegral() const { return (flags_ & 0xA00) != 0; }

private:
  friend class IntrinsicQuantityList;
  std::int32_t flags_;
  std::int32_t id_;
  const ProblemDescriptor* problem_;
  std::string symbol_, name_, unit_;
};

class QuantityTester {
public:
  virtual ~QuantityTester() = default;
  virtual bool Accepts(const PhysicalQuantity& q) const = 0;
};

/// Offered for values at a point: not flag 0x2, and defined in the block when one is given.
class LocalPointTester : public QuantityTester {
public:
  explicit LocalPointTester(const QuantityBlock* block = nullptr) : block_(block) {}
  bool Accepts(const PhysicalQuantity& q) const override { return !q.HasBit1() && q.IsDefinedIn(block_); }

private:
  const QuantityBlock* block_;
};

/// What the contour tester reads of a contour.
struct ContourFacts {
  std::int32_t flags = 0;       ///< 0x2: closed
  std::int32_t count = 0;       ///< the contour's count field
  double firstPartLength = 0;
};

class ContourTester : public QuantityTester {
public:
  /// contour null: every quantity passes.
  ContourTester(const ContourFacts* contour, const ProblemDescriptor& problem) : contour_(contour), problem_(problem) {}
  bool Accepts(const PhysicalQuantity& q) const override;

private:
  const ContourFacts* contour_;
  ProblemDescriptor problem_;
};

class IntrinsicQuantityList;

class IntrinsicQuantityIterator {
public:
  IntrinsicQuantityIterator(const IntrinsicQuantityList* list, const QuantityTester* tester) : list_(list), tester_(tester) {}
  bool HasMore() const;
  /// The next element (accepted by the tester), or null.
  const PhysicalQuantity* Next();
  void Reset() {
    if (list_) position_ = 0;
  }

private:
  const IntrinsicQuantityList* list_;
  const QuantityTester* tester_;
  std::size_t position_ = 0;
};

class IntrinsicQuantityList {
public:
  explicit IntrinsicQuantityList(const ProblemDescriptor& descriptor) : descriptor_(descriptor) {}
  IntrinsicQuantityList(const IntrinsicQuantityList&) = delete;
  IntrinsicQuantityList& operator=(const IntrinsicQuantityList&) = delete;

  /// An iterator at the first element; with start, advanced until start was returned (at the
  /// end when it never is).
  std::unique_ptr<IntrinsicQuantityIterator> NewIterator(const QuantityTester* tester = nullptr,
                                                         const PhysicalQuantity* start = nullptr) const;
  bool IsEmpty() const { return items_.empty(); }
  std::size_t Count() const { return items_.size(); }
  /// Removes the element that is that very object; anything else leaves the list unchanged.
  void Remove(const PhysicalQuantity* q);
  void Clear() { items_.clear(); }
  const PhysicalQuantity* FindById(std::int32_t id) const;
  /// The name, symbol and unit of the quantity of the id; empty texts for an id not listed.
  std::string NameOf(std::int32_t id) const;
  std::string SymbolOf(std::int32_t id) const;
  std::string UnitOf(std::int32_t id) const;
  /// Inserts a copy before `before` (appended when null or not an element). The copy refers
  /// to this list's descriptor.
  void Insert(const PhysicalQuantity& q, const PhysicalQuantity* before = nullptr);
  const std::vector<PhysicalQuantity>& Items() const { return items_; }
  const ProblemDescriptor& Descriptor() const { return descriptor_; }

private:
  ProblemDescriptor descriptor_;
  std::vector<PhysicalQuantity> items_;
};

/// The text numbers of a local quantity of a kind: name 35060, unit 35070, symbol 35080 + kind.
unsigned LocalNameText(int kind);
unsigned LocalUnitText(int kind);
unsigned LocalSymbolText(int kind);
/// The text of an integral id in a copy (0 for none).
unsigned IntegralText(Copy copy, int kind, std::int32_t id);

}  // namespace kv::post::hs

namespace DavuZaduzEddy {
using kv::post::hs::IntrinsicQuantityList;
/// The local list of kinds 6 and 8 (empty for other kinds).
std::unique_ptr<IntrinsicQuantityList> BuildLocalQuantities(const ProblemDescriptor& descriptor);
/// The four common integral quantities, then those of kind 6 or 8.
std::unique_ptr<IntrinsicQuantityList> BuildIntegralQuantities(const ProblemDescriptor& descriptor);
}  // namespace DavuZaduzEddy

namespace DavuZaduzStress {
using kv::post::hs::IntrinsicQuantityList;
/// The 29 local quantities, whatever the kind.
std::unique_ptr<IntrinsicQuantityList> BuildLocalQuantities(const ProblemDescriptor& descriptor);
/// The four common integral quantities, and for kind 4 three more.
std::unique_ptr<IntrinsicQuantityList> BuildIntegralQuantities(const ProblemDescriptor& descriptor);
}  // namespace DavuZaduzStress
