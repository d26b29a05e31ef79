/*
 * Holds the fixed table of field quantities and translates between value ids, public codes and
 * plot codes. A value id is the table index plus 1000 times the component, where component 0 is
 * the quantity as a whole. QuantityFromPublicCode builds such an id and leaves the range check to
 * QuantityFromValueId. Names are put together on request from string resources and the shared
 * problem kind and class, so these must be set before a name or the quantity tree is asked for.
 */
#include "addins/harmonics/engine/quantities.h"

#include <map>

#include "platform/base/res/resource_module.h"

namespace ondrel {

namespace {

using kv::base::LoadResString;

// How a quantity is named: from the kind's list (entry), or by a string of the add-in.
struct Naming {
  // Entry 0 is a real entry, hence -1 for none. BaseName tries this field first, then text, and
  // string last.
  int listEntry = -1;  ///< local entry of the kind's name list, or -1
  unsigned string = 0;
  const char* text = nullptr;  ///< a fixed name (the coordinates)
};

// Keeps the naming beside the quantity but out of callers' reach: GetFieldQuantity hands out only
// the quantity.
struct Row {
  AddinQuantity quantity;
  Naming naming;
};

// The position fixes the component number, counted from 1: "X" is 1 and "T" is 4. The image lists
// run parallel to the name lists and must keep their order and length.
const std::vector<std::string> kVector = {"X", "Y", "N", "T"};
const std::vector<int> kVectorImages = {8, 9, 31, 32};
const std::vector<std::string> kTensor = {"XX", "YY", "XY", "1", "2", "Z", "N", "T", "NT"};
const std::vector<int> kTensorImages(9, 4);
const std::vector<std::string> kComplex = {"Phi", "Re", "Im"};
const std::vector<int> kComplexImages = {19, 8, 9};
const std::vector<std::string> kCurrentParts = {"Eddy", "Source"};

// The current densities named total, eddy and source.
bool IsCurrentDensity(int index) { return index == 31 || index == 37 || index == 43 || index == 44 || index == 48; }
// The losses and the energy density, whose RMS reading is an average.
bool IsAveraged(int index) { return index == 26 || index == 27; }

// codes starts with the code of the whole quantity, followed by those of the components; -1 stands
// for none. In row 6, code 1 is the whole, 2 and 3 are X and Y, 14 and 15 are N and T.
Row Make(int index, int image, std::vector<std::string> components, std::vector<int> codes, Naming naming,
         std::vector<int> componentImages = {}) {
  Row r;
  r.quantity.index = index;
  r.quantity.image = image;
  r.quantity.components = std::move(components);
  r.quantity.codes = std::move(codes);
  // Reads the size from r.quantity.components because the parameter of that name has already been
  // moved from.
  r.quantity.componentImages = componentImages.empty() ? std::vector<int>(r.quantity.components.size(), 4)
                                                       : std::move(componentImages);
  r.naming = naming;
  return r;
}

const std::map<int, Row>& Table() {
  // Built at the first call from the lists above, so a static initialiser elsewhere must not call
  // it before those lists are constructed.
  static const std::map<int, Row> table = [] {
    std::map<int, Row> t;
    // emplace keeps a row that is already there, so of two rows with the same index the first
    // would stay.
    auto add = [&t](Row r) { t.emplace(r.quantity.index, std::move(r)); };
    const char* coordinates[] = {"X", "Y", "R", "Phi"};
    const int coordinateCodes[] = {1000, 1001, -1, -1};
    for (int k = 0; k < 4; ++k) add(Make(1 + k, 4, {}, {coordinateCodes[k]}, {-1, 0, coordinates[k]}));
    add(Make(5, 4, {}, {0}, {0, 0}));
    add(Make(6, 6, kVector, {1, 2, 3, 14, 15}, {1, 0}, kVectorImages));
    add(Make(7, 6, kVector, {4, 5, 6, 16, 17}, {4, 0}, kVectorImages));
    add(Make(8, 4, {}, {8}, {8, 0}));
    add(Make(9, 4, {}, {7}, {7, 0}));
    // The leading -1 says that this tensor has no code as a whole; XX then takes 9 and YY 10.
    add(Make(10, 21, {"XX", "YY", "XY", "1", "2"}, {-1, 9, 10, 11, 12, 13}, {-1, 210}));
    add(Make(11, 6, kVector, {200, 212, 213, 227, 228}, {0, 0}, kVectorImages));
    add(Make(12, 4, kTensor, {-1, 209, 210, 211, 206, 207, 208, 221, 222, 223}, {9, 0}, kTensorImages));
    add(Make(13, 4, kTensor, {-1, 215, 216, 217, 218, 219, 220, 224, 225, 226}, {15, 0}, kTensorImages));
    // Indices 14 to 18 take codes 201 to 205. QuantityFromPublicCode repeats this offset in a
    // branch of its own, so the two must change together.
    for (int k = 0; k < 5; ++k) add(Make(14 + k, 4, {}, {201 + k}, {1 + k, 0}));
    add(Make(19, 4, {}, {214}, {-1, 319}));
    // Time-harmonic magnetics: the conductivity, the complex values, then the readings in
    // RMS (or average), peak and momentary values.
    add(Make(20, 4, {}, {105}, {-1, 220}));
    add(Make(21, 18, kComplex, {-1}, {-1, 221}, kComplexImages));
    add(Make(22, 18, kComplex, {-1}, {-1, 222}, kComplexImages));
    add(Make(23, 18, kComplex, {101}, {-1, 223}, kComplexImages));
    add(Make(24, 18, kComplex, {103}, {-1, 224}, kComplexImages));
    add(Make(25, 18, kComplex, {102}, {-1, 225}, kComplexImages));
    const int modes[] = {1, 2, 0};
    for (int m = 0; m < 3; ++m) {
      // Each pass fills six indices: 26 to 31 with mode 1, 32 to 37 with mode 2, and 38 to 43 with
      // mode 0. IsCurrentDensity and IsAveraged name some of these by number and depend on this
      // layout.
      const int first = 26 + 6 * m;
      Row rows[] = {Make(first, 4, {}, {104}, {-1, 226}),
                    Make(first + 1, 4, {}, {8}, {-1, 227}),
                    Make(first + 2, 4, {}, {-1}, {-1, 228}),
                    Make(first + 3, 6, kVector, {1, 2, 3, 14, 15}, {-1, 229}, kVectorImages),
                    Make(first + 4, 6, kVector, {4, 5, 6, 16, 17}, {-1, 230}, kVectorImages),
                    Make(first + 5, 2, kCurrentParts, {101, 103, 102}, {-1, 231})};
      for (Row& r : rows) {
        r.quantity.mode = modes[m];
        add(std::move(r));
      }
    }
    // Transient magnetics.
    add(Make(44, 2, kCurrentParts, {-1}, {-1, 231}));
    add(Make(45, 4, {}, {104}, {-1, 226}));
    add(Make(46, 4, {}, {105}, {-1, 220}));
    add(Make(47, 6, kVector, {106, 107, 108, 112, 113}, {12, 0}, kVectorImages));
    add(Make(48, 2, kCurrentParts, {101, 103, 102}, {-1, 231}));
    add(Make(49, 4, {}, {104}, {-1, 226}));
    add(Make(50, 6, kVector, {150, 151, 152, 153, 154}, {-1, 3011}, kVectorImages));
    add(Make(51, 6, kVector, {155, 156, 157, 158, 159}, {-1, 3012}, kVectorImages));
    add(Make(52, 6, {"X", "Y"}, {160, 161, 162}, {-1, 3013}, {8, 9}));
    // The whole and "Active" share code 165; read back as a public code, 165 gives component 1.
    add(Make(53, 2, {"Active", "Reactive", "Apparent"}, {165, 165, 166, 167}, {-1, 3014}));
    return t;
  }();
  return table;
}

// at() throws std::out_of_range for an index without a row, so BaseName works only for quantities
// of the table.
const Naming& NamingOf(int index) { return Table().at(index).naming; }

}  // namespace

// Returned by reference because ContourReader assigns through it. The value is shared by the whole
// program and affects names made afterwards, not those already stored.
int& CurrentProblemKind() {
  static int kind = 0;
  return kind;
}
int& CurrentProblemClass() {
  static int geometryClass = 0;
  return geometryClass;
}

int AddinQuantity::GetPlotCode(int component) const {
  // A quantity may have fewer codes than components: index 23 has one code for the whole, so its
  // components 1 to 3 give -1.
  if (component < 0 || component >= static_cast<int>(codes.size())) return -1;
  return codes[static_cast<std::size_t>(component)];
}

std::string AddinQuantity::BaseName() const {
  const Naming& naming = NamingOf(index);
  const int kind = CurrentProblemKind();
  // Must precede the list lookup, because row 47 also has list entry 12, which would otherwise be
  // used.
  if (index == 47 && kind == 6) return "Poynting Vector";
  if (naming.listEntry >= 0) {
    int entry = naming.listEntry;
    if (index == 8 && kind == 6) entry = 11;  // the energy density's entry of AC magnetics
    return QuantityNameFromList(entry, kind, CurrentProblemClass());
  }
  if (naming.text != nullptr) return naming.text;
  return LoadResString(naming.string);
}

std::string AddinQuantity::ModeName() const {
  switch (mode) {
    case 0: return LoadResString(328);
    case 1: return LoadResString(IsAveraged(index) ? 441 : 329);
    case 2: return LoadResString(331);
    // Without a mode the text is empty, which lets QuantityChoice::Set put it before every name.
    default: return {};
  }
}

std::string AddinQuantity::DisplayName(int component) const {
  const std::string base = BaseName();
  // A component out of range gets the plain name. Component 0 does too, except for current
  // densities, which add string 246.
  if (component <= 0 || component > ComponentCount()) {
    if (IsCurrentDensity(index) && component == 0) return base + " " + LoadResString(246);
    return base;
  }
  std::string part;
  if (IsCurrentDensity(index)) part = LoadResString(component == 1 ? 244 : 245);
  else if (index == 53) part = LoadResString(3014 + static_cast<unsigned>(component));
  else part = components[static_cast<std::size_t>(component - 1)];
  // Components 4 to 6 are "1", "2" and "Z", names too short to stand alone, so string 213 goes
  // before them.
  if ((index == 12 || index == 13) && component >= 4 && component <= 6) part = LoadResString(213) + part;
  return base + " " + part;
}

const AddinQuantity* GetFieldQuantity(int index) {
  const auto it = Table().find(index);
  // Points into the static table: the caller does not own it, and it stays valid until the program
  // ends.
  return it == Table().end() ? nullptr : &it->second.quantity;
}

const AddinQuantity* QuantityFromValueId(int id, int* component) {
  if (id < 0) return nullptr;
  // Splits the id: 3006 is index 6 with component 3, the "N" of that vector.
  const AddinQuantity* q = GetFieldQuantity(id % 1000);
  const int c = id / 1000;
  // *component is written only on success, so after a refusal the caller's variable keeps its
  // value.
  if (q == nullptr || c > q->ComponentCount()) return nullptr;
  if (component != nullptr) *component = c;
  return q;
}

const AddinQuantity* QuantityFromPublicCode(int code, int* component) {
  // (first code, last code, index, component of the first code; -1: every code the same
  // component, given after it).
  struct Span {
    int first, last, index, component;
  };
  // Several rows can hold the same plot code; this list decides which one a public code means, as
  // 101 leads to row 48 and not to 31. The component counts up within a span: 15 lies one past 14,
  // so it gives component 4 of index 6, value id 4006.
  static const Span spans[] = {
      {0, 0, 5, 0},       {1, 3, 6, 0},       {4, 6, 7, 0},       {7, 7, 9, 0},       {8, 8, 8, 0},
      {9, 13, 10, 1},     {14, 15, 6, 3},     {16, 17, 7, 3},     {101, 101, 48, 0},  {102, 102, 48, 2},
      {103, 103, 48, 1},  {104, 104, 49, 0},  {106, 108, 47, 0},  {112, 113, 47, 3},  {150, 154, 50, 0},
      {155, 159, 51, 0},  {165, 167, 53, 1},  {200, 200, 11, 0},  {206, 208, 12, 4},  {209, 211, 12, 1},
      {212, 213, 11, 1},  {214, 214, 19, 0},  {215, 220, 13, 1},  {221, 223, 12, 7},  {224, 226, 13, 7},
      {227, 228, 11, 3},
  };
  int index = 0, c = 0;
  if (code >= 160 && code <= 162) {
    index = 52;  // the apparent current density as a whole for every one of its codes
  } else if (code >= 201 && code <= 205) {
    index = 14 + (code - 201);
  } else {
    bool found = false;
    for (const Span& s : spans)
      if (code >= s.first && code <= s.last) {
        index = s.index;
        c = s.component + (code - s.first);
        found = true;
        break;
      }
    if (!found) return nullptr;
  }
  return QuantityFromValueId(index + c * 1000, component);
}

std::string QuantityNameFromList(int entry, int kind, int flag) {
  if (entry == 7 && kind == 6) return LoadResString(239);
  if (entry == 0 && (kind == 1 || kind == 7) && flag == 1) return LoadResString(434);
  // A negative kind would wrap to a wrong resource number in the unsigned sums below.
  if (kind < 0) return {};
  const kv::base::ResString* list = kv::base::FindResString(35060 + static_cast<unsigned>(kind));
  if (list == nullptr) return {};
  if ((kind == 6 || kind == 8) && entry > 0) ++entry;
  return kv::base::GetLine(LoadResString(35060 + static_cast<unsigned>(kind)), entry);
}

bool QuantityChoice::Set(int id) {
  int component = 0;
  const AddinQuantity* q = QuantityFromValueId(id, &component);
  // An unknown id leaves the earlier choice untouched. The name stored below is fixed at this
  // moment, so a change of problem kind needs another Set to renew it.
  if (q == nullptr) return false;
  valueId = q->MakeValueId(component);
  name = q->ModeName() + q->DisplayName(component);
  code = q->GetPlotCode(component);
  return true;
}

namespace {

QuantityTreeItem ItemOf(int index) {
  const AddinQuantity* q = GetFieldQuantity(index);
  QuantityTreeItem item;
  if (q == nullptr) return item;
  item.text = q->DisplayName(0);
  item.image = q->image;
  item.data = q->MakeValueId(0);
  // Component 0 is the item itself, so component c is found at position c - 1 of the names and
  // images.
  for (int c = 1; c <= q->ComponentCount(); ++c)
    item.children.push_back({q->components[static_cast<std::size_t>(c - 1)],
                             q->componentImages[static_cast<std::size_t>(c - 1)], q->MakeValueId(c), {}});
  return item;
}

}  // namespace

std::vector<QuantityTreeItem> QuantityTree(int kind) {
  std::vector<QuantityTreeItem> items;
  auto add = [&items](std::initializer_list<int> indices) {
    for (int i : indices)
      if (GetFieldQuantity(i) != nullptr) items.push_back(ItemOf(i));
  };
  switch (kind) {
    case 0: add({5, 6, 10, 7, 8, 9}); break;
    case 2:
    case 3: add({5, 6, 7, 9}); break;
    case 4: {
      add({12, 13});
      // The group's data is 0, an id without a table row, so QuantityChoice::Set refuses it and
      // only the children can be chosen.
      QuantityTreeItem group{LoadResString(403), 17, 0, {}};
      for (int i : {14, 15, 16, 17, 18}) group.children.push_back(ItemOf(i));
      items.push_back(group);
      add({11, 19});
      break;
    }
    case 6: add({5, 6, 7, 47, 48, 49, 8}); break;
    case 7: add({5, 6, 7, 48, 9, 8}); break;
    case 8: {
      add({5, 6, 7});
      QuantityTreeItem group{LoadResString(231), 2, 0, {}};
      for (int i : {50, 51, 52}) group.children.push_back(ItemOf(i));
      items.push_back(group);
      add({53});
      break;
    }
    // Kinds without a case of their own, such as 1 and 5, get this common set.
    default: add({5, 6, 7, 8, 9}); break;
  }
  return items;
}

}  // namespace ondrel
