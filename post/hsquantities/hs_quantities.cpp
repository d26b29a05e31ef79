/*
 * Builds the ordered lists of local and integral quantities for a problem and filters them by the
 * selected contour. The builders create a list around a descriptor, then insert quantities whose
 * symbol, name and unit are read from string resources. Each inserted quantity points at the
 * list's own descriptor, which later steers how coordinate and unit markers in its texts are
 * expanded. Iterators walk a list by index and can skip entries that a tester rejects, judging by
 * the flag bits given in the builders' tables.
 */
#include "post/hsquantities/hs_quantities.h"

#include <algorithm>
#include <utility>

#include "common/resource_texts.h"
#include "common/problem_kind.h"
#include "platform/base/res/resource_module.h"

namespace kv::post::hs {

namespace {

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

// Id 0 means there is no text and gives an empty string without touching the resources;
// IntegralText returns it for ids out of range.
std::string Line(unsigned id, int n) {
  if (id == 0) return {};
  return kv::base::GetLine(kv::base::LoadResString(id), n);
}

bool Polar(const ProblemDescriptor& d) { return (d.flags & 0x8) != 0; }

}  // namespace

// One resource per kind holds a line for each quantity id. The three ranges are ten apart, so
// kinds must stay within 0 to 9: kind 10 would give 35070, the unit text of kind 0.
unsigned LocalNameText(int kind) { return 35060u + static_cast<unsigned>(kind); }
unsigned LocalUnitText(int kind) { return 35070u + static_cast<unsigned>(kind); }
unsigned LocalSymbolText(int kind) { return 35080u + static_cast<unsigned>(kind); }

// Ids 100 to 104 share their texts across kinds, for example 100 gives 35350. Other ids are
// offsets from the base of the kind.
unsigned IntegralText(Copy copy, int kind, std::int32_t id) {
  if (id >= 100 && id <= 104) return 35250u + static_cast<unsigned>(id);
  const unsigned limit = copy == Copy::harmonic ? 33u : 27u;
  // The unsigned cast turns a negative id into a huge number, so this one comparison rejects both
  // ends of the range.
  if (static_cast<std::uint32_t>(id) > limit) return 0;
  return kv::common::IntegralTextBase(kind) + static_cast<unsigned>(id);
}

// The problem is dereferenced for its kind, so it must not be null. The id selects the line within
// the resources of the kind.
PhysicalQuantity PhysicalQuantity::Local(Copy, const ProblemDescriptor* problem, std::int32_t id, std::int32_t flags) {
  const int kind = problem->kind;
  return PhysicalQuantity(flags, id, problem, Line(LocalSymbolText(kind), id), Line(LocalNameText(kind), id),
                          Line(LocalUnitText(kind), id));
}

PhysicalQuantity PhysicalQuantity::Integral(Copy copy, const ProblemDescriptor* problem, std::int32_t id,
                                            std::int32_t flags) {
  const unsigned text = IntegralText(copy, problem->kind, id);
  return PhysicalQuantity(flags, id, problem, Line(text, 0), Line(text, 1), Line(text, 2));
}

PhysicalQuantity::PhysicalQuantity(std::int32_t flags, std::int32_t id, const ProblemDescriptor* problem,
                                   std::string symbol, std::string name, std::string unit)
    : flags_(flags), id_(id), problem_(problem), symbol_(std::move(symbol)), name_(std::move(name)),
      unit_(std::move(unit)) {}

// Leaves problem_ as it is, so a list element that is overwritten, as when Remove shifts entries
// down, keeps pointing at its own list's descriptor.
PhysicalQuantity& PhysicalQuantity::operator=(const PhysicalQuantity& other) {
  flags_ = other.flags_;
  id_ = other.id_;
  symbol_ = other.symbol_;
  name_ = other.name_;
  unit_ = other.unit_;
  return *this;
}

// Passes -1 where GetUnit passes the problem's length unit. Without a problem the markers stay
// unexpanded and only trailing white space is cut.
std::string PhysicalQuantity::GetSymbol() const {
  if (!problem_) return TrimRight(symbol_);
  return TrimRight(kv::common::ExpandCoordinateMarkersFor(symbol_, problem_->geometryClass, Polar(*problem_), -1));
}

std::string PhysicalQuantity::GetUnit() const {
  if (!problem_) return TrimRight(unit_);
  return TrimRight(
      kv::common::ExpandCoordinateMarkersFor(unit_, problem_->geometryClass, Polar(*problem_), problem_->lengthUnit));
}

// With no contour, or an empty one, everything passes. Otherwise only contour integrals do, and
// each flag bit adds a condition: 0x2000 a closed contour, 0x8000 geometry class 1, 0x4000
// geometry class 0, 0x10000 problem flag 0x2. For example 0x6A64 contains 0x4000 and 0x2000, so it
// needs both class 0 and a closed contour.
bool ContourTester::Accepts(const PhysicalQuantity& q) const {
  if (!contour_ || contour_->count == 0) return true;
  // The closed flag alone is not enough: a contour with a single part also needs a positive first
  // part length.
  const bool closed = (contour_->flags & 0x2) && (contour_->count >= 2 || contour_->firstPartLength > 0);
  if (!q.IsContourIntegral()) return false;
  const std::int32_t f = q.GetFlags();
  if ((f & 0x2000) && !closed) return false;
  if ((f & 0x8000) && problem_.geometryClass != 1) return false;
  if ((f & 0x4000) && problem_.geometryClass != 0) return false;
  if ((f & 0x10000) && !(problem_.flags & 0x2)) return false;
  return true;
}

// Looks ahead for an acceptable entry without moving the position, so it can be called repeatedly
// between calls of Next.
bool IntrinsicQuantityIterator::HasMore() const {
  if (!list_) return false;
  const auto& items = list_->Items();
  if (!tester_) return position_ < items.size();
  for (std::size_t i = position_; i < items.size(); ++i)
    if (tester_->Accepts(items[i])) return true;
  return false;
}

const PhysicalQuantity* IntrinsicQuantityIterator::Next() {
  if (!list_) return nullptr;
  const auto& items = list_->Items();
  if (position_ >= items.size()) return nullptr;
  if (!tester_) return &items[position_++];
  for (std::size_t i = position_; i < items.size(); ++i)
    if (tester_->Accepts(items[i])) {
      // Continues after the returned entry, passing over the rejected ones before it for good.
      // When nothing is accepted the position stays unchanged.
      position_ = i + 1;
      return &items[i];
    }
  return nullptr;
}

std::unique_ptr<IntrinsicQuantityIterator> IntrinsicQuantityList::NewIterator(const QuantityTester* tester,
                                                                              const PhysicalQuantity* start) const {
  auto it = std::make_unique<IntrinsicQuantityIterator>(this, tester);
  // Consumes entries up to and including start, so the first Next gives the one after it. If start
  // is not in the list, or the tester rejects it, the iterator ends up exhausted.
  if (start) {
    while (it->HasMore())
      if (it->Next() == start) break;
  }
  return it;
}

// Finds the entry by address, not by value, so a pointer to an equal copy removes nothing.
// Pointers to later entries then see their successor's values, and a pointer to the last entry is
// no longer valid.
void IntrinsicQuantityList::Remove(const PhysicalQuantity* q) {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (&items_[i] == q) {
      for (std::size_t k = i; k + 1 < items_.size(); ++k) items_[k] = items_[k + 1];
      items_.pop_back();
      return;
    }
}

const PhysicalQuantity* IntrinsicQuantityList::FindById(std::int32_t id) const {
  for (const PhysicalQuantity& q : items_)
    if (q.GetId() == id) return &q;
  return nullptr;
}

std::string IntrinsicQuantityList::NameOf(std::int32_t id) const {
  const PhysicalQuantity* q = FindById(id);
  return q ? q->GetName() : std::string();
}

std::string IntrinsicQuantityList::SymbolOf(std::int32_t id) const {
  const PhysicalQuantity* q = FindById(id);
  return q ? q->GetSymbol() : std::string();
}

std::string IntrinsicQuantityList::UnitOf(std::int32_t id) const {
  const PhysicalQuantity* q = FindById(id);
  return q ? q->GetUnit() : std::string();
}

// Appends when before is null or not an element of this list. Pointers obtained earlier may become
// invalid, so fetch them again after inserting.
void IntrinsicQuantityList::Insert(const PhysicalQuantity& q, const PhysicalQuantity* before) {
  PhysicalQuantity copy(q);
  // Whatever problem the source belonged to, the stored copy expands its texts by this list's
  // descriptor.
  copy.problem_ = &descriptor_;
  std::size_t at = items_.size();
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (&items_[i] == before) {
      at = i;
      break;
    }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
}

}  // namespace kv::post::hs

namespace {

using kv::post::hs::Copy;
using kv::post::hs::IntrinsicQuantityList;
using kv::post::hs::PhysicalQuantity;
using Row = std::pair<std::int32_t, std::int32_t>;

// Listed in the order they are inserted, which is not id order. By their bits, 102 and 103 need a
// closed contour and 101 needs geometry class 1.
constexpr Row kCommonIntegrals[] = {{100, 0x20605}, {103, 0x22A05}, {101, 0x8605}, {102, 0x2A05}};

void AddLocals(IntrinsicQuantityList& list, Copy copy, std::initializer_list<Row> rows) {
  for (auto [id, flags] : rows) list.Insert(PhysicalQuantity::Local(copy, &list.Descriptor(), id, flags));
}

void AddIntegrals(IntrinsicQuantityList& list, Copy copy, std::initializer_list<Row> rows) {
  for (auto [id, flags] : rows) list.Insert(PhysicalQuantity::Integral(copy, &list.Descriptor(), id, flags));
}

}  // namespace

namespace DavuZaduzEddy {

std::unique_ptr<IntrinsicQuantityList> BuildLocalQuantities(const ProblemDescriptor& descriptor) {
  // The entries point into the list's descriptor, so the list is created on the heap, where its
  // address stays the same when ownership passes to the caller.
  auto list = std::make_unique<IntrinsicQuantityList>(descriptor);
  // Row order is the order iterators deliver, so it must not be sorted by id. Any other kind gets
  // an empty list.
  if (descriptor.kind == ProblemKind::AcMagnetics)
    AddLocals(*list, Copy::harmonic,
              {{0, 0x44},  {1, 0x44},  {2, 0x4C},  {3, 0x44},  {4, 0x44},  {21, 0x46}, {22, 0x46}, {5, 0x4C},
               {6, 0x44},  {7, 0x44},  {23, 0x46}, {24, 0x46}, {8, 0x44},  {9, 0x44},  {10, 0x44}, {11, 0x64},
               {12, 0x64}, {13, 0x6C}, {14, 0x64}, {15, 0x64}, {25, 0x66}, {26, 0x66}, {16, 0x6C}, {17, 0x64},
               {18, 0x64}, {27, 0x66}, {28, 0x66}, {19, 0x04}, {20, 0x04}});
  else if (descriptor.kind == ProblemKind::AcConduction)
    AddLocals(*list, Copy::harmonic,
              {{0, 0x44},  {2, 0x4C},  {3, 0x44},  {4, 0x44},  {21, 0x46}, {22, 0x46}, {5, 0x4C},  {6, 0x44},
               {7, 0x44},  {23, 0x46}, {24, 0x46}, {8, 0x4C},  {9, 0x44},  {10, 0x44}, {25, 0x66}, {26, 0x66},
               {11, 0x4C}, {12, 0x44}, {13, 0x44}, {27, 0x66}, {28, 0x66}, {14, 0x4C}, {15, 0x44}, {16, 0x44},
               {17, 0x64}, {18, 0x64}, {1, 0x64},  {19, 0x04}, {20, 0x04}});
  return list;
}

std::unique_ptr<IntrinsicQuantityList> BuildIntegralQuantities(const ProblemDescriptor& descriptor) {
  auto list = std::make_unique<IntrinsicQuantityList>(descriptor);
  // The four common integrals come first for every kind; a kind other than the two below gets just
  // these.
  for (auto [id, flags] : kCommonIntegrals) AddIntegrals(*list, Copy::harmonic, {{id, flags}});
  if (descriptor.kind == ProblemKind::AcMagnetics)
    AddIntegrals(*list, Copy::harmonic,
                 {{18, 0x22A44}, {19, 0x22A44}, {20, 0x22A44}, {21, 0x2A64}, {32, 0x2A44}, {22, 0x624},
                  {15, 0x162C},  {16, 0x5624},  {23, 0x2A6C},  {24, 0x6A64}, {13, 0x2A64}, {17, 0x2A44},
                  {4, 0x20604},  {3, 0x604},    {10, 0x624},   {0, 0x40604}, {1, 0x42A44}, {6, 0x42A4C},
                  {8, 0x42A4C},  {7, 0x42A64},  {9, 0x42A64},  {2, 0x20604}, {5, 0x604}});
  else if (descriptor.kind == ProblemKind::AcConduction)
    AddIntegrals(*list, Copy::harmonic,
                 {{25, 0x604},   {26, 0x604},   {27, 0x604},   {28, 0x2A64}, {29, 0x2A64}, {30, 0x2A64},
                  {15, 0x162C},  {16, 0x5624},  {12, 0x2A64},  {10, 0x624},  {2, 0x20604}, {0, 0x40604},
                  {1, 0x42A44},  {6, 0x42A4C},  {8, 0x42A4C},  {7, 0x42A64}, {9, 0x42A64}, {5, 0x604},
                  {4, 0x20604}});
  return list;
}

}  // namespace DavuZaduzEddy

namespace DavuZaduzStress {

std::unique_ptr<IntrinsicQuantityList> BuildLocalQuantities(const ProblemDescriptor& descriptor) {
  auto list = std::make_unique<IntrinsicQuantityList>(descriptor);
  for (std::int32_t id = 0; id <= 28; ++id) {
    // Ids 21 to 28 carry the extra bit 0x2; as quantity numbers they map to codes 221 to 228,
    // which IsContourOnlyCode accepts.
    const std::int32_t flags = id >= 21 ? 0x06 : (id == 9 || id == 15) ? 0x14 : 0x04;
    list->Insert(PhysicalQuantity::Local(Copy::stress, &list->Descriptor(), id, flags));
  }
  return list;
}

std::unique_ptr<IntrinsicQuantityList> BuildIntegralQuantities(const ProblemDescriptor& descriptor) {
  auto list = std::make_unique<IntrinsicQuantityList>(descriptor);
  for (auto [id, flags] : kCommonIntegrals) AddIntegrals(*list, Copy::stress, {{id, flags}});
  // None of these three carries a closed contour or geometry bit, so ContourTester takes them on
  // open contours too, provided they count as contour integrals.
  if (descriptor.kind == ProblemKind::Stress) AddIntegrals(*list, Copy::stress, {{22, 0x160C}, {23, 0x1604}, {24, 0x60C}});
  return list;
}

}  // namespace DavuZaduzStress
