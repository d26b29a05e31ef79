/*
 * Builds the lists of physical quantities for a problem kind, filters them against a contour, and
 * supplies label texts and time-curve groups. BuildLocalQuantities and BuildIntegralQuantities
 * fill a QuantityList in a fixed order, which QuantityIterator keeps while a tester skips entries.
 * Names, symbols and units are read from string resources when an entry is added, but their
 * coordinate markers are expanded only when a symbol or unit is asked for. The label tables stand
 * apart from these lists: they are keyed by quantity number, shared by the whole program and read
 * through QuantityLabelTexts.
 */
#include "post/generaldoc/quantities.h"

#include <algorithm>
#include <stdexcept>

#include "common/resource_texts.h"
#include "common/problem_kind.h"
#include "platform/base/res/resource_module.h"

namespace kv::post {

namespace {

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

std::string Trim(std::string s) {
  s = TrimRight(std::move(s));
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

std::string Line(unsigned id, int n) {
  // Id 0 means there is no text. IntegralTextId returns it for ids out of range, which then get
  // empty strings instead of a resource lookup.
  if (id == 0) return {};
  return kv::base::GetLine(kv::base::LoadResString(id), n);
}

bool Polar(const ProblemDescriptor& d) { return (d.flags & 0x8) != 0; }

}  // namespace

// The descriptor is kept as a pointer and read on later calls, so it must outlive the quantity.
// Entries of a QuantityList point at the list's own descriptor_.
PhysicalQuantity::PhysicalQuantity(std::int32_t flags, std::int32_t number, const ProblemDescriptor* descriptor,
                                   std::string symbol, std::string name, std::string unit)
    : flags_(flags), number_(number), descriptor_(descriptor), symbol_(std::move(symbol)), name_(std::move(name)),
      unit_(std::move(unit)) {}

// The first three tests depend on the problem kind alone and follow the same number ranges as
// BuildLocalQuantities, so a change to one needs the same change in the other. The remaining tests
// look at the block.
bool PhysicalQuantity::IsDefinedIn(bool noBlock, bool nonzeroPair) const {
  const int kind = descriptor_->kind;
  const int f = QuantityFamilyOfKind(kind);
  const int n = number_;
  if (f == 2 && n == 8) return false;
  if (f != 0 && n >= 9 && n <= 13) return false;
  if (kind != ProblemKind::TransientMagnetics && n >= 14 && n <= 19) return false;
  if (noBlock) return true;
  if (kind == ProblemKind::TransientMagnetics && nonzeroPair) return true;
  // Numbers 14 to 19 get this far only for transient magnetics. In a block without a nonzero pair
  // 18 stays defined, while 14 to 17 and 19 do not.
  return !(n == 14 || n == 15 || n == 16 || n == 17 || n == 19);
}

std::string PhysicalQuantity::GetSymbol() const {
  // The -1 stands in place of a length unit; GetUnit passes the descriptor's real one, because
  // only there does the unit matter to the text.
  return TrimRight(kv::common::ExpandCoordinateMarkersFor(symbol_, descriptor_->geometryClass, Polar(*descriptor_), -1));
}

std::string PhysicalQuantity::GetUnit() const {
  return TrimRight(
      kv::common::ExpandCoordinateMarkersFor(unit_, descriptor_->geometryClass, Polar(*descriptor_), descriptor_->lengthUnit));
}

bool ContourTester::Test(const PhysicalQuantity& q) const {
  // Without a contour, or with one that has no parts yet, every quantity passes, local ones
  // included. Once there are parts, only integral quantities can pass.
  if (!contour_ || contour_->parts == 0) return true;
  // A single part closes a contour only if its size is positive, so a closed flag on one part of
  // size 0 still counts as open.
  const bool closed = contour_->closedFlag && (contour_->parts >= 2 || contour_->firstPartSize > 0);
  if (!q.IsIntegral()) return false;
  const std::int32_t f = q.GetFlags();
  if ((f & QuantityFlags::kClosedContour) && !closed) return false;
  if ((f & QuantityFlags::kAxisymmetricOnly) && geometryClass_ != 1) return false;
  if ((f & QuantityFlags::kPlaneOnly) && geometryClass_ != 0) return false;
  if ((f & QuantityFlags::kNonlinearOnly) && !(flags_ & 0x2)) return false;
  return true;
}

bool QuantityIterator::HasNext() const {
  const auto& items = list_->Storage();
  // Looks ahead without moving position_, so repeated calls give the same answer. A null tester
  // accepts every entry.
  for (std::size_t i = position_; i < items.size(); ++i)
    if (!tester_ || tester_->Test(items[i])) return true;
  return false;
}

const PhysicalQuantity* QuantityIterator::Next() {
  const auto& items = list_->Storage();
  while (position_ < items.size()) {
    // The position moves on before the test, so rejected entries are not visited again. The
    // returned pointer refers to the list's storage and may become stale after an Insert or
    // Remove.
    const PhysicalQuantity& q = items[position_++];
    if (!tester_ || tester_->Test(q)) return &q;
  }
  return nullptr;
}

std::unique_ptr<QuantityIterator> QuantityList::NewIterator(const QuantityTester* tester,
                                                            const PhysicalQuantity* startAfter) const {
  auto it = std::make_unique<QuantityIterator>(*this, tester);
  // The search for startAfter runs through the tester too. If that entry is rejected by the tester
  // or is not in the list, the iterator comes back already exhausted.
  if (startAfter)
    while (it->HasNext())
      if (it->Next() == startAfter) break;
  return it;
}

// Matches by address, not by number, because one number can occur twice in a list with different
// flags. A pointer from elsewhere changes nothing.
void QuantityList::Remove(const PhysicalQuantity* q) {
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (&*it == q) {
      // Erasing invalidates the loop iterator, so the method has to return at once.
      items_.erase(it);
      return;
    }
}

// Returns the first match only. In the magnetic integral list number 10 occurs twice, and the
// entry with flags 0x604 is found, not the one with 0x40604.
const PhysicalQuantity* QuantityList::Find(std::int32_t number) const {
  for (const PhysicalQuantity& q : items_)
    if (q.GetNumber() == number) return &q;
  return nullptr;
}

void QuantityList::Insert(const PhysicalQuantity& q, const PhysicalQuantity* before) {
  // The copy is made before items_ changes, since q may itself be an entry of this list and could
  // move during the insertion.
  PhysicalQuantity copy = q;
  // The copy must refer to this list's descriptor; otherwise its texts would follow the problem of
  // the list it came from and depend on that list's lifetime.
  copy.descriptor_ = &descriptor_;
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (&*it == before) {
      items_.insert(it, std::move(copy));
      return;
    }
  // Reached when before is null or not found: the entry goes to the end.
  items_.push_back(std::move(copy));
}

// Each kind has one string for names, one for units and one for symbols, with the quantity number
// as line number. Kind 5 gives 35065, 35075 and 35085. The bases are ten apart, so the ranges stay
// separate for kinds 0 to 9.
unsigned LocalNameTextId(int kind) { return 35060u + static_cast<unsigned>(kind); }
unsigned LocalUnitTextId(int kind) { return 35070u + static_cast<unsigned>(kind); }
unsigned LocalSymbolTextId(int kind) { return 35080u + static_cast<unsigned>(kind); }

unsigned IntegralTextId(int kind, int id) {
  // Ids 100 to 104 have the same text for all kinds, for example 103 gives 35353; ids 0 to 32
  // count from a base that depends on the kind.
  if (id >= 100 && id <= 104) return 35350u + static_cast<unsigned>(id - 100);
  if (id < 0 || id > 32) return 0;
  return kv::common::IntegralTextBase(kind) + static_cast<unsigned>(id);
}

void QuantityList::AddLocal(std::int32_t number, std::int32_t flags) {
  const int k = descriptor_.kind;
  items_.emplace_back(flags, number, &descriptor_, Line(LocalSymbolTextId(k), number), Line(LocalNameTextId(k), number),
                      Line(LocalUnitTextId(k), number));
}

void QuantityList::AddIntegral(std::int32_t id, std::int32_t flags) {
  const unsigned text = IntegralTextId(descriptor_.kind, id);
  items_.emplace_back(flags, id, &descriptor_, Line(text, 0), Line(text, 1), Line(text, 2));
}

std::unique_ptr<QuantityList> BuildLocalQuantities(const ProblemDescriptor& descriptor) {
  auto list = std::make_unique<QuantityList>(descriptor);
  const int kind = descriptor.kind;
  const int f = QuantityFamilyOfKind(kind);
  // The order of the calls is the order iterators deliver, so it deliberately does not follow the
  // numbers. For family 2 it comes out as 0, 1, 2, 3, 20, 21, 4, 5, 6, 22, 23, 7.
  for (auto [n, fl] : {std::pair{0, 0x4}, {1, 0xC}, {2, 0x4}, {3, 0x4}, {20, 0x6}, {21, 0x6}}) list->AddLocal(n, fl);
  if (f == 0)
    for (int n = 9; n <= 13; ++n) list->AddLocal(n, 0x4);
  if (f != 2) list->AddLocal(8, 0x4);
  for (auto [n, fl] : {std::pair{4, 0xC}, {5, 0x4}, {6, 0x4}, {22, 0x6}, {23, 0x6}}) list->AddLocal(n, fl);
  if (kind == ProblemKind::TransientMagnetics)
    for (int n = 14; n <= 19; ++n) list->AddLocal(n, 0x4);
  list->AddLocal(7, 0x4);
  return list;
}

std::unique_ptr<QuantityList> BuildIntegralQuantities(const ProblemDescriptor& descriptor) {
  auto list = std::make_unique<QuantityList>(descriptor);
  using P = std::pair<int, int>;
  // These four come first for every kind, and they are the whole list for a kind that has no case
  // in the switch below.
  for (auto [id, fl] : {P{100, 0x20605}, P{103, 0x22A05}, P{101, 0x8605}, P{102, 0x2A05}}) list->AddIntegral(id, fl);
  // Shared by the two magnetic kinds below. A number listed twice makes two separate entries that
  // differ in their flags, so ContourTester can treat them differently.
  const std::vector<P> magnetic = {{15, 0x160C},  {16, 0x5604},  {17, 0x2A04}, {4, 0x20604},  {3, 0x604},
                                   {13, 0x2A04},  {14, 0x12A04}, {12, 0x12A04}, {10, 0x604},  {10, 0x40604},
                                   {1, 0x42A04},  {6, 0x42A0C},  {8, 0x42A0C},  {7, 0x42A04}, {9, 0x42A04},
                                   {2, 0x20604},  {5, 0x604}};
  std::vector<P> rows;
  switch (KindFromCode(descriptor.kind)) {
    case ProblemKind::Electrostatics:
      rows = {{5, 0x1604},   {15, 0x160C}, {16, 0x5604},  {12, 0x2A04}, {10, 0x604},  {2, 0x20604}, {2, 0x40604},
              {1, 0x42A04},  {6, 0x42A0C}, {8, 0x42A0C},  {7, 0x42A04}, {9, 0x42A04}, {4, 0x20604}, {3, 0x604}};
      break;
    case ProblemKind::Magnetostatics: rows = magnetic; break;
    case ProblemKind::TransientMagnetics:
      // The transient rows go ahead of the shared ones, which gives 4 + 4 + 17 = 25 entries in
      // all.
      rows = {{18, 0x22A04}, {19, 0x22A04}, {20, 0x22A04}, {21, 0x2A04}};
      rows.insert(rows.end(), magnetic.begin(), magnetic.end());
      break;
    case ProblemKind::DcConduction:
      rows = {{5, 0x604},   {11, 0x2A04}, {2, 0x20604},  {10, 0x604},  {10, 0x40604}, {1, 0x42A04},
              {6, 0x42A0C}, {8, 0x42A0C}, {7, 0x42A04},  {9, 0x42A04}, {3, 0x604},    {4, 0x20604}};
      break;
    case ProblemKind::SteadyHeat:
    case ProblemKind::TransientHeat:
      rows = {{5, 0x604},   {2, 0x20604}, {2, 0x40604}, {1, 0x42A04}, {6, 0x42A0C},
              {8, 0x42A0C}, {7, 0x42A04}, {9, 0x42A04}, {4, 0x20604}, {3, 0x604}};
      break;
    default: break;
  }
  for (auto [id, fl] : rows) list->AddIntegral(id, fl);
  return list;
}

// Label tables.

QuantityDescriptor::QuantityDescriptor(std::int32_t id, std::initializer_list<std::int32_t> parts)
    : textId(id == 0 ? kNoText : id), components(5, 0) {
  std::size_t i = 0;
  for (std::int32_t p : parts)
    if (i < components.size()) components[i++] = p;
}

std::vector<std::int32_t> QuantityDescriptor::Components() const {
  std::vector<std::int32_t> out;
  for (std::int32_t c : components) {
    // Zero ends the list, so it cannot serve as a component itself. Stored as 36010, 36011, 0, 0,
    // 0, the result holds two ids.
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

namespace {

using QD = QuantityDescriptor;

/// The columns of the general table: potential, field, flux, coefficient and energy ids of a
/// kind group; the component rows follow one pattern.
QuantityLabelMap GeneralMap(int group) {
  // group: 0 kind 0, 1 kinds 1 and 7, 2 heat, 5 kind 5, 9 kind 9
  const std::int32_t u = group == 1 ? 36060 : group == 2 ? 824 : 36050;
  const std::int32_t e = group == 1 ? 36061 : group == 2 ? 36081 : 36051;
  const std::int32_t d = group == 1 ? 36062 : group == 2 ? 36082 : group == 5 ? 36064 : 36052;
  const std::int32_t c = group == 1 ? 36063 : group == 2 ? 36083 : group == 5 ? 36066 : 36053;
  QuantityLabelMap m;
  m[0] = QD(u, {});
  m[1] = QD(e, {});
  m[2] = QD(e, {36010});
  m[3] = QD(e, {36011});
  m[4] = QD(d, {});
  m[5] = QD(d, {36010});
  m[6] = QD(d, {36011});
  m[7] = QD(c, {});
  // The heat group has no keys 8 and 26; its key 0 already carries text 824, which the other
  // groups keep under 26.
  if (group != 2) m[8] = QD(group == 5 ? 36065 : 36054, {});
  if (group == 0 || group == 9) {
    m[9] = QD(36055, {36010, 36010});
    m[10] = QD(36055, {36011, 36011});
    m[11] = QD(36055, {36010, 36011});
    m[12] = QD(36055, {36013});
    m[13] = QD(36055, {36014});
  }
  if (group == 1) {
    m[14] = QD(36064, {36018});
    m[15] = QD(36064, {36019});
    m[16] = QD(36064, {36020});
    m[23] = QD(36065, {});
    m[24] = QD(36066, {});
    m[25] = QD(35804, {});
    // Key 31 is not asked for by callers as such: Lookup puts it in place of number 0 for magnetic
    // problems of geometry class 1.
    m[31] = QD(36068, {});
  }
  if (group == 9) {
    m[17] = QD(36064, {});
    m[18] = QD(36064, {36010});
    m[19] = QD(36064, {36011});
    m[20] = QD(36090, {});
    m[21] = QD(36090, {36010});
    m[22] = QD(36090, {36011});
    m[23] = QD(36065, {});
    m[24] = QD(36066, {});
  }
  if (group != 2) m[26] = QD(824, {});
  m[27] = QD(e, {36016});
  m[28] = QD(e, {36017});
  m[29] = QD(d, {36016});
  m[30] = QD(d, {36017});
  return m;
}

// The keys count differently from GeneralMap: the text in e sits under key 2 here and under key 1
// there. A number is therefore meaningful only together with its kind, and Lookup turns these
// kinds away.
QuantityLabelMap HarmonicMap(int kind) {
  QuantityLabelMap m;
  const bool k6 = kind == ProblemKind::AcMagnetics;
  const std::int32_t e = k6 ? 36061 : 36051, d = k6 ? 36062 : 36052;
  m[0] = QD(k6 ? 36060 : 36050, {});
  m[1] = QD(k6 ? 35804 : 36110, {});
  m[2] = QD(e, {});
  m[3] = QD(e, {36010});
  m[4] = QD(e, {36011});
  m[5] = QD(d, {});
  m[6] = QD(d, {36010});
  m[7] = QD(d, {36011});
  // Keys 8 to 18 hold different quantities in the two branches, while 19 to 25 have the same
  // layout again, so code for one kind cannot reuse the other's numbers here.
  if (k6) {
    m[8] = QD(36064, {36018});
    m[9] = QD(36064, {36019});
    m[10] = QD(36064, {36020});
    m[11] = QD(36065, {});
    m[12] = QD(36054, {});
    m[13] = QD(36100, {});
    m[14] = QD(36100, {36010});
    m[15] = QD(36100, {36011});
    m[16] = QD(36101, {});
    m[17] = QD(36101, {36010});
    m[18] = QD(36101, {36011});
  } else {
    m[8] = QD(36064, {36021});
    m[9] = QD(36064, {36021, 36010});
    m[10] = QD(36064, {36021, 36011});
    m[11] = QD(36064, {36022});
    m[12] = QD(36064, {36022, 36010});
    m[13] = QD(36064, {36022, 36011});
    m[14] = QD(36064, {36023});
    m[15] = QD(36064, {36023, 36010});
    m[16] = QD(36064, {36023, 36011});
    m[17] = QD(36111, {});
    m[18] = QD(36112, {});
  }
  m[19] = QD(36066, {});
  m[20] = QD(k6 ? 36063 : 36053, {});
  m[21] = QD(824, {});
  m[22] = QD(e, {36016});
  m[23] = QD(e, {36017});
  m[24] = QD(d, {36016});
  m[25] = QD(d, {36017});
  if (k6) {
    m[26] = QD(36100, {36016});
    m[27] = QD(36100, {36017});
    m[28] = QD(36101, {36016});
    m[29] = QD(36101, {36017});
    m[30] = QD(36068, {});
    m[32] = QD(36069, {});
  } else {
    m[26] = QD(36064, {36021, 36016});
    m[27] = QD(36064, {36021, 36017});
    m[28] = QD(36064, {36022, 36016});
    m[29] = QD(36064, {36022, 36017});
  }
  return m;
}

QuantityLabelMap StressMap() {
  QuantityLabelMap m;
  m[0] = QD(36120, {});
  // Keys 1 to 5 take the consecutive texts 36125 to 36129; 36124 itself is used with a component
  // by keys 6 to 8.
  for (int n = 1; n <= 5; ++n) m[n] = QD(36124 + n, {});
  m[6] = QD(36124, {36013});
  m[7] = QD(36124, {36014});
  m[8] = QD(36124, {36015});
  m[9] = QD(36123, {36010, 36010});
  m[10] = QD(36123, {36011, 36011});
  m[11] = QD(36123, {36010, 36011});
  m[12] = QD(36120, {36010});
  m[13] = QD(36120, {36011});
  m[14] = QD(824, {});
  m[15] = QD(36121, {36010, 36010});
  m[16] = QD(36121, {36011, 36011});
  m[17] = QD(36121, {36010, 36011});
  m[18] = QD(36122, {36013});
  m[19] = QD(36122, {36014});
  m[20] = QD(36122, {36015});
  m[21] = QD(36123, {36016});
  m[22] = QD(36123, {36017});
  m[23] = QD(36123, {36016, 36017});
  m[24] = QD(36121, {36016});
  m[25] = QD(36121, {36017});
  m[26] = QD(36121, {36016, 36017});
  m[27] = QD(36120, {36016});
  m[28] = QD(36120, {36017});
  return m;
}

struct LabelTables {
  QuantityLabelMap es = GeneralMap(0), ms = GeneralMap(1), ht = GeneralMap(2), cf = GeneralMap(5),
                   tm = GeneralMap(1), tv = GeneralMap(9), he = HarmonicMap(6), ec = HarmonicMap(8), sa = StressMap();
  // Only kinds 0, 2 and 5 have entries, here and in kindTexts3d; a new kind has to be added to
  // both maps.
  std::map<std::int32_t, std::map<std::int32_t, std::int32_t>> texts3d = {
      {0, {{0, 36050}, {1, 36051}, {5, 36052}, {9, 870}}},
      {2, {{0, 824}, {1, 36081}, {5, 36082}, {9, 36083}}},
      {5, {{0, 36050}, {1, 36051}, {5, 36064}, {9, 36066}}}};
  std::map<std::int32_t, std::int32_t> kindTexts3d = {{0, 35220}, {2, 35260}, {5, 35240}};
};

// Built during static initialisation, before any document exists; read-only afterwards.
const LabelTables kTables;

}  // namespace

// Returns a reference to a table that lasts as long as the program. An unknown kind gets an empty
// map, so callers can search the result without a check.
const QuantityLabelMap& QuantityLabelsOfKind(int kind) {
  static const QuantityLabelMap empty;
  switch (KindFromCode(kind)) {
    case ProblemKind::Electrostatics: return kTables.es;
    case ProblemKind::Magnetostatics: return kTables.ms;
    case ProblemKind::SteadyHeat:
    case ProblemKind::TransientHeat: return kTables.ht;
    case ProblemKind::Stress: return kTables.sa;
    case ProblemKind::DcConduction: return kTables.cf;
    case ProblemKind::AcMagnetics: return kTables.he;
    case ProblemKind::TransientMagnetics: return kTables.tm;
    case ProblemKind::AcConduction: return kTables.ec;
    case ProblemKind::TransientElectric: return kTables.tv;
    default: return empty;
  }
}

// at() throws std::out_of_range for a kind other than 0, 2 or 5, so callers must know that the
// kind has 3D texts.
const std::map<std::int32_t, std::int32_t>& Quantity3DTexts(int kind) { return kTables.texts3d.at(kind); }
std::int32_t Quantity3DKindText(int kind) { return kTables.kindTexts3d.at(kind); }

const QuantityDescriptor* QuantityLabelTexts::Lookup(int number) const {
  if (kind == ProblemKind::Stress || kind == ProblemKind::AcMagnetics || kind == ProblemKind::AcConduction || !IsKnownKindCode(kind)) return nullptr;
  const QuantityLabelMap& map = QuantityLabelsOfKind(kind);
  // For a magnetic problem of geometry class 1, number 0 is read from key 31 and gives text 36068
  // instead of 36060.
  const int key = (number == 0 && (kind == ProblemKind::Magnetostatics || kind == ProblemKind::TransientMagnetics) && geometryClass == 1) ? 31 : number;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

std::string QuantityLabelTexts::Name(int number) const {
  const QuantityDescriptor* d = Lookup(number);
  if (!d || d->textId == kNoText) return {};
  return Line(static_cast<unsigned>(d->textId), 0);
}

std::string QuantityLabelTexts::Symbol(int number) const {
  const QuantityDescriptor* d = Lookup(number);
  if (!d || d->textId == kNoText) return {};
  std::string s = Line(static_cast<unsigned>(d->textId), 1);
  bool first = true;
  for (std::int32_t c : d->Components()) {
    if (!first) s += "{-,}";
    first = false;
    s += kv::common::ExpandCoordinateMarkersFor(kv::base::LoadResString(static_cast<unsigned>(c)), geometryClass, polar,
                                             lengthUnit);
  }
  return Trim(s);
}

std::string QuantityLabelTexts::Unit(int number) const {
  const QuantityDescriptor* d = Lookup(number);
  if (!d || d->textId == kNoText) return {};
  return Trim(kv::common::ExpandCoordinateMarkersFor(Line(static_cast<unsigned>(d->textId), 2), geometryClass, polar,
                                                  lengthUnit));
}

// Time-curve families.

TimeCurveFamily TimeCurveFamily::Of(int main) {
  TimeCurveFamily f;
  f.main = main;
  std::vector<int> curves;
  switch (main) {
    case 0: case 7: case 8: case 23: case 24: case 25: case 26: curves = {main}; break;
    case 1: curves = {1, 2, 3}; break;
    case 4: curves = {4, 5, 6}; break;
    case 9: curves = {9, 10, 11, 12, 13}; break;
    // The order within a family is the order of its curves, so 16 stands before 15 on purpose. An
    // unlisted main number gives a family without curves.
    case 14: curves = {14, 16, 15}; break;
    case 17: curves = {17, 18, 19}; break;
    case 20: curves = {20, 21, 22}; break;
    default: break;
  }
  for (std::size_t i = 0; i < curves.size(); ++i) {
    f.curves[i] = curves[i];
    // One bit per quantity number: the family of 4 sets bits 4, 5 and 6, which is 112. The largest
    // number here is 26, so the mask fits an int.
    f.mask |= 1 << curves[i];
  }
  return f;
}

// Relies on -1 filling the unused places after the curves. The bound is tested first, so a family
// that uses all nine places does not read past the array.
int TimeCurveFamily::CurveCount() const {
  int n = 0;
  while (n < 9 && curves[n] != -1) ++n;
  return n;
}

bool TimeCurveFamily::Holds(int number) const {
  for (int c : curves) {
    if (c == -1) break;
    if (c == number) return true;
  }
  return false;
}

// The order of the calls fixes the family indexes that FamilyIndexOfQuantity and IndexOf return.
// These indexes shift with the kind and with hasTimeLayers, so an index from one result does not
// fit another.
TimeCurveFamilies TimeCurveFamilies::Build(int kind, bool hasTimeLayers) {
  TimeCurveFamilies out;
  auto add = [&](int main) { out.families.push_back(TimeCurveFamily::Of(main)); };
  const int f = QuantityFamilyOfKind(kind);
  add(0), add(1), add(4);
  if (f == 0) add(9);
  if (f == 1 && hasTimeLayers) add(14), add(24), add(23), add(25), add(26);
  add(7);
  if (kind == ProblemKind::TransientElectric) add(17), add(20), add(24), add(23);
  if (f != 2) add(8);
  return out;
}

const TimeCurveFamily* TimeCurveFamilies::FindFamily(int number) const {
  for (const TimeCurveFamily& f : families)
    if (f.Holds(number)) return &f;
  return nullptr;
}

// Falls back to 0, which is also the index of the first family; FindFamily tells the two cases
// apart by returning null.
int TimeCurveFamilies::FamilyIndexOfQuantity(int number) const {
  if (number > 30) return 0;
  for (std::size_t i = 0; i < families.size(); ++i)
    if (families[i].Holds(number)) return static_cast<int>(i);
  return 0;
}

int TimeCurveFamilies::IndexOf(const TimeCurveFamily* f) const {
  if (!f) return -1;
  // Compares addresses, so a copy of a family is not recognised and gives families.size(), as any
  // foreign pointer does. Null gives -1.
  for (std::size_t i = 0; i < families.size(); ++i)
    if (&families[i] == f) return static_cast<int>(i);
  return static_cast<int>(families.size());
}

}  // namespace kv::post
