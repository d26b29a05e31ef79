/*
 * Looks up the descriptor of a quantity and builds its name, symbol or unit from resource strings.
 * One string holds the three texts on separate lines, and the getters differ in the line they take
 * and in the expansion and trimming that follow. A null descriptor from Lookup turns into an empty
 * string in each getter.
 */
#include "post/acvalues/ac_texts.h"

#include "common/resource_texts.h"
#include "common/problem_kind.h"
#include "platform/base/res/resource_module.h"
#include "post/generaldoc/quantities.h"

namespace DavuZaduzEddy {

namespace {

const kv::post::QuantityDescriptor* Lookup(const ShowDoc& doc, int quantity) {
  const int kind = doc.Props().kind;
  if (kind != ProblemKind::AcMagnetics && kind != ProblemKind::AcConduction) return nullptr;
  const kv::post::QuantityLabelMap& map = kv::post::QuantityLabelsOfKind(kind);
  // Quantity 0 of a magnetic problem with geometryClass 1 is looked up under key 30; in other
  // cases the number itself is the key.
  const int key = quantity == 0 && kind == ProblemKind::AcMagnetics && doc.Props().geometryClass == 1 ? 30 : quantity;
  const auto it = map.find(key);
  return it == map.end() || it->second.textId == kv::post::kNoText ? nullptr : &it->second;
}

std::string Trim(std::string s) {
  const std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::string Line(const kv::post::QuantityDescriptor& d, int n) {
  return kv::base::GetLine(kv::base::LoadResString(static_cast<unsigned>(d.textId)), n);
}

std::string Expand(const ShowDoc& doc, const std::string& s) {
  return kv::common::ExpandCoordinateMarkersFor(s, doc.Props().geometryClass, doc.PolarCoordinates(), doc.LengthUnit());
}

}  // namespace

std::string GetQuantityName(const ShowDoc& doc, int quantity) {
  const kv::post::QuantityDescriptor* d = Lookup(doc, quantity);
  return d ? Line(*d, 0) : std::string();
}

std::string GetQuantitySymbol(const ShowDoc& doc, int quantity) {
  const kv::post::QuantityDescriptor* d = Lookup(doc, quantity);
  if (!d) return {};
  std::string s = Line(*d, 1);
  bool first = true;
  for (std::int32_t c : d->Components()) {
    // The separator goes only between components, so the first one follows the symbol directly.
    if (!first) s += "{-,}";
    first = false;
    s += Expand(doc, kv::base::LoadResString(static_cast<unsigned>(c)));
  }
  return Trim(s);
}

std::string GetQuantityUnit(const ShowDoc& doc, int quantity) {
  const kv::post::QuantityDescriptor* d = Lookup(doc, quantity);
  return d ? Trim(Expand(doc, Line(*d, 2))) : std::string();
}

}  // namespace DavuZaduzEddy
