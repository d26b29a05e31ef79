/*
 * Loads, evaluates, edits and stores label items in their editable form. Loading runs in a fixed
 * order: the stored tag is applied, then a mode word is read where the stored code calls for one,
 * then the payloads, whose layout follows from the tag bits just set. Storing mirrors this, and
 * picks between an item's own tag and its alternate tag depending on whether a part is a formula
 * or curve. Temperature items wrap the same path to split off and restore unit suffixes, and
 * linear items turn stored gradients into formula text. Formula items are evaluated from their
 * text on each request, with the item's context filling in arguments that are not given.
 */
#include "data/items/data_item_rw.h"

#include <cmath>
#include <memory>

#include "common/geometry_helpers.h"
#include "common/resource_texts.h"
#include "core/formula/formula.h"
#include "core/numerics/physical_constants.h"
#include "data/records/item_streams.h"
#include "data/records/label_data.h"
#include "platform/base/res/message_box.h"
#include "kit/format/temperature_units.h"
#include "res/kelvane.h"
#include "data/kinds/item_codes.h"

namespace {

// Compared as float because kUnset is exactly the most negative float; a double that rounds to it
// also counts as not given.
bool IsGiven(double v) { return static_cast<float>(v) != -FLT_MAX; }

constexpr std::uint16_t kCurveBits = kTagCurve | kTagTable;

// Both bits must be set for a payload to hold knots; with one of them alone the payload is read
// and written as a formula or float.
bool HasStoredCurve(std::uint16_t tag) { return (tag & kCurveBits) == kCurveBits; }

}  // namespace

// Layout: a 16-bit knot count, the limits, then five floats per knot. When the payload is shorter
// than its count claims, the whole knots present are kept: a count of 3 with 45 bytes left yields
// 2 knots. The tag is not looked at here, so callers check HasStoredCurve first.
void ReadCurvePayload(ItemDataStreamIn& in, CSpline& curve) {
  std::uint16_t n = 0;
  in.ReadShort(n);
  for (float& limit : curve.limits) in.ReadFloat(limit);
  curve.Clear();
  // Bounded by the bytes present: 20 per knot.
  for (std::uint16_t k = 0; k < n && in.BytesLeft() >= 20; ++k) {
    float v[5];
    for (float& f : v) in.ReadFloat(f);
    curve.AppendStoredKnot(v[0], v[1], v[2], v[3], v[4]);
  }
  // This is the value GetValue returns for a table when no curve argument is given: y of the first
  // knot, or 0 without knots. It is not stored, so it has to be derived again after each read.
  curve.emptyValue = curve.Empty() ? 0.0f : curve.First()->y;
}

// The field order and the narrowing to float must match ReadCurvePayload, which counts on 20 bytes
// per knot.
void WriteCurvePayload(ItemDataStreamOut& out, const CSpline& curve) {
  out.WriteShort(curve.Count());
  for (float limit : curve.limits) out.WriteFloat(limit);
  const SplineMisc::splineNode* k = curve.First();
  for (int i = 0; i < curve.Count(); ++i, k = k->next)
    out.WriteFloat(k->x)
        .WriteFloat(k->y)
        .WriteFloat(static_cast<float>(k->b))
        .WriteFloat(static_cast<float>(k->c))
        .WriteFloat(static_cast<float>(k->d));
}

namespace {

// Part i takes bit 2i for a table and bit 2i + 1 for a formula, the layout SetModeFromMask
// expects. Part 0 as a formula and part 1 as a table give 2 + 4 = 6. The curve bit has no place in
// the word; ApplyPartMode sets it again for a table part.
std::int16_t ModeWord(const DataItemSingleRW<float>& p0, const DataItemSingleRW<float>& p1) {
  int m = 0;
  if (p0.IsTable()) m |= 1;
  if (p0.IsFormula()) m |= 2;
  if (p1.IsTable()) m |= 4;
  if (p1.IsFormula()) m |= 8;
  return static_cast<std::int16_t>(m);
}

// Must run before the parts' payloads are read, since the bits set here decide whether each part
// reads a curve, a text or a float.
void ReadMode(ItemDataStreamIn& in, DataItemSingleRW<float>& p0, DataItemSingleRW<float>& p1) {
  std::int16_t mode = 0;
  in.ReadShort(mode);
  ApplyPartMode(p0, mode, 0);
  ApplyPartMode(p1, mode, 1);
}

/// Stored tag of a compound item: its own, or the alternate with the own curve bit.
std::uint16_t CompoundTag(const DataItemSingleRW<float>& item, bool anyVariable) {
  if (anyVariable || (item.alternateTag & ItemTag::kCodeMask) == ItemCode::kNone) return item.tag;
  return static_cast<std::uint16_t>((item.alternateTag & ~kTagCurve) | (item.tag & kTagCurve));
}

// Creates and compiles the formula anew on each call, so errors in the text surface here as
// exceptions and repeated evaluation pays for compiling each time. Each argument falls back to the
// context on its own: with x given and y unset, the point is (x, context.y).
double FormulaValue(const std::string& text, double t, double x, double y,
                    const DataItemSingle<float>& context) {
  std::unique_ptr<Formula> f(Formula::Create(text.c_str()));
  if (!f) throw std::bad_alloc();
  f->Compile();
  // Time and point are set outside the formula object, so they must be set before Evaluate, and
  // anew for each evaluation.
  SetFormulaTime(IsGiven(t) ? t : context.time);
  SetFormulaPoint(IsGiven(x) ? x : context.x, IsGiven(y) ? y : context.y);
  return f->Evaluate();
}

/// A temperature formula text in memory: suffixed exactly when its unit is not the display unit.
void ResolveTemperatureText(DataItemSingleRW<float>& item, std::int32_t& unit) {
  // A text without a suffix counts as unit 0 (kelvin). With display unit 1, such a text sets unit
  // to 0 and gets the unit 0 suffix below, while a text in unit 1 stays bare in memory.
  if (item.IsVariable() && !item.formula.empty()) {
    const TemperatureLabel split = SplitTemperatureUnit(item.formula);
    unit = split.unit < 0 ? 0 : split.unit;
    item.formula = split.label;
  }
  if (unit != GetTemperatureUnit() && item.IsVariable() && !item.formula.empty())
    item.formula = SetTemperatureUnitSuffix(item.formula, unit);
}

/// The stored form of a temperature formula text: always with its unit suffix.
std::string StoredTemperatureText(const DataItemSingleRW<float>& item, std::int32_t unit) {
  if (!item.IsVariable() || item.formula.empty()) return item.formula;
  const TemperatureLabel split = SplitTemperatureUnit(item.formula);
  // A suffix in the text itself wins, then the item's unit, then the display unit when the item's
  // unit is negative.
  const int u = split.unit >= 0 ? split.unit : (unit >= 0 ? unit : GetTemperatureUnit());
  return SetTemperatureUnitSuffix(split.label, u);
}

/// The value of a temperature item. In memory a formula text carries a unit suffix when its
/// unit is not the display unit; the suffix is no part of the formula, so it is split off and
/// the value turned into the display unit in which records hold temperatures.
float TemperatureItemValue(const DataItemSingleRW<float>& item, double t, double x, double y,
                           double argument) {
  if (item.IsFormula() && !item.IsTable()) {
    const TemperatureLabel split = SplitTemperatureUnit(item.formula);
    if (split.unit >= 0) {
      const double v = FormulaValue(split.label, t, x, y, item);
      return static_cast<float>(TemperatureUnitToDisplay(v, split.unit));
    }
  }
  // The qualified call avoids virtual dispatch: the temperature classes override GetValue to come
  // here, so a virtual call would recurse without end. Constants, tables and texts without a
  // suffix take this path unconverted.
  return item.DataItemSingleRW<float>::GetValue(t, x, y, argument);
}

std::string FormatLinearNumber(double v) { return kv::common::FormatNumberOfKind(v, 3, true, false); }

}  // namespace

// ---- DataItemSingleRW<float>

float DataItemSingleRW<float>::GetValue(double t, double xx, double yy, double argument) const {
  // The table bit is tested before the formula bit, so an item with both evaluates its curve.
  // Unlike the read-only items, the result is not multiplied by the scale.
  if (IsTable()) {
    if (!IsGiven(argument)) return curve.emptyValue;
    return static_cast<float>(curve.Evaluate(argument));
  }
  if (IsFormula()) return static_cast<float>(FormulaValue(formula, t, xx, yy, *this));
  return constant;
}

bool DataItemSingleRW<float>::Equals(const DataItemSingleRW& o) const {
  constexpr std::uint16_t kBits = kTagFormula | kTagTable | kTagCurve;
  if (Code() != o.Code() || (tag & kBits) != (o.tag & kBits)) return false;
  // The constant is compared only when there is no formula, so a number left over beneath a
  // formula does not matter. A changed flag on either curve makes the items unequal.
  if (IsFormula() ? formula != o.formula : constant != o.constant) return false;
  return !curve.changed && !o.curve.changed;
}

int DataItemSingleRW<float>::SetTags(std::uint16_t primary, int alternate) {
  tag = primary;
  // A negative alternate means there is no separate one: the primary tag serves for both. The
  // result is the alternate's code byte.
  alternateTag = alternate < 0 ? primary : static_cast<std::uint16_t>(alternate);
  return alternateTag & 0xFF;
}

// The payload carries no mark of its own kind, so the tag must be set before this runs. The test
// order has to stay the same as in WritePayload. Members that are not read keep their former
// values.
void DataItemSingleRW<float>::ReadPayload(ItemDataStreamIn& in) {
  if (HasStoredCurve(tag))
    ReadCurvePayload(in, curve);
  else if (IsFormula())
    in.ReadString(formula);
  else
    in.ReadFloat(constant);
}

void DataItemSingleRW<float>::WritePayload(ItemDataStreamOut& out) const {
  if (HasStoredCurve(tag))
    WriteCurvePayload(out, curve);
  else if (IsFormula())
    out.WriteString(formula.c_str());
  else
    out.WriteFloat(constant);
}

void DataItemSingleRW<float>::LoadFromItem(const LabelItemCursor& cursor) {
  ItemDataStreamIn in(cursor);
  // Keeping the code matters when the record was stored under the alternate code: the item still
  // takes the stored bits but remains under its own code.
  SetTag(cursor.Tag(), true);
  ReadPayload(in);
}

// A plain constant goes out under the alternate code when there is one; formulas and tables need
// the item's own tag. Apart from the curve bit, the flags then come from alternateTag, not from
// tag.
std::uint16_t DataItemSingleRW<float>::StoredTag() const {
  if (!(tag & (kTagFormula | kTagTable)) && (alternateTag & ItemTag::kCodeMask) != ItemCode::kNone)
    return static_cast<std::uint16_t>((alternateTag & ~kTagCurve) | (tag & kTagCurve));
  return tag;
}

void DataItemSingleRW<float>::StoreToItem(LabelData& record) const {
  ItemDataStreamOut out;
  WritePayload(out);
  record.AddItem(out, StoredTag());
}

// Turns an emptied formula or a table without knots into the constant 0, so that a later store
// writes a float instead of an empty text or a curve of no knots. Returns the resulting tag.
std::uint16_t DataItemSingleRW<float>::Normalize() {
  if (IsFormula() && formula.empty()) {
    constant = 0;
    tag &= static_cast<std::uint16_t>(~kTagFormula);
  }
  if (IsTable() && curve.Empty()) {
    constant = 0;
    tag &= static_cast<std::uint16_t>(~kCurveBits);
  }
  return tag;
}

// A table has no single value to show, so it yields an empty variant; a formula yields its text.
void DataItemSingleRW<float>::GetVariant(kv::com::Variant* value) const {
  if (!value) return;
  if (IsTable())
    *value = kv::com::Variant();
  else if (IsFormula())
    *value = kv::com::Variant::FromUtf8(formula);
  else
    *value = kv::com::Variant::FromR8(constant);
}

// Tries the value as a number first, so the text "1.5" becomes a constant and not a formula. What
// is not a number is taken as formula text and must compile before the item is touched; on failure
// the item keeps its old content.
void DataItemSingleRW<float>::PutNumberOrText(const kv::com::Variant& value, bool checked,
                                              std::string* error, bool* ok) {
  kv::com::Variant number;
  // The fixed locale keeps the decimal point a "." whatever the user's regional settings are.
  if (kv::com::ChangeType(value, kv::com::VT_R8, &number, kv::com::LOCALE_EN_US) >= 0) {
    SetConstant(static_cast<float>(number.R8()));
    *ok = true;
    return;
  }
  kv::com::Variant text;
  if (kv::com::ChangeType(value, kv::com::VT_BSTR, &text) < 0) {
    *ok = false;
    return;
  }
  const std::string s = text.String().ToUtf8();
  if (checked) {
    // The checked path reports a bad formula through error and ok; the unchecked one below lets
    // the exception reach the caller.
    if (!ValidateFormula(s.c_str(), error)) {
      *ok = false;
      return;
    }
  } else {
    CompileFormulaOrThrow(s.c_str());
  }
  formula = s;
  tag = static_cast<std::uint16_t>((tag & ~kTagTable) | kTagFormula);
  *ok = true;
}

bool DataItemSingleRW<float>::PutVariant(const kv::com::Variant& value, std::string* error) {
  bool ok = false;
  PutNumberOrText(value, true, error, &ok);
  return ok;
}

// A formula that does not compile throws, but a value that converts to neither number nor text is
// dropped without notice and the item stays as it was.
void DataItemSingleRW<float>::PutVariantUnchecked(const kv::com::Variant& value) {
  bool ok = false;
  PutNumberOrText(value, false, nullptr, &ok);
}

template <class Convert>
void DataItemSingleRW<float>::ConvertConstant(Convert convert) {
  // A formula has no single number to convert, so it is left alone. An item with the curve bit
  // goes on, and is reduced to its value without an argument.
  if (IsVariable() && !IsCurve()) return;
  const double v = GetValue(kUnset, kUnset, kUnset, kUnset);
  SetConstant(static_cast<float>(convert(v)));
  tag &= static_cast<std::uint16_t>(~kTagCurve);
}

void DataItemSingleRW<float>::TemperatureToDisplayUnit() {
  ConvertConstant([](double v) { return TemperatureToDisplay(v); });
}
void DataItemSingleRW<float>::TemperatureFromDisplayUnit() {
  ConvertConstant([](double v) { return TemperatureFromDisplay(v); });
}
// Differences need their own conversion: 10 K of difference is 10 °C of difference, while an
// absolute 10 K is -263.15 °C.
void DataItemSingleRW<float>::TempDeltaToDisplayUnit() {
  ConvertConstant([](double v) { return TempDeltaToDisplay(v); });
}
void DataItemSingleRW<float>::TempDeltaFromDisplayUnit() {
  ConvertConstant([](double v) { return TempDeltaFromDisplay(v); });
}

// ---- temperatures

DataItemTemperatureRW<float>::DataItemTemperatureRW(std::uint16_t code, std::uint16_t alternate)
    : DataItemSingleRW(code, alternate), unit(GetTemperatureUnit()) {}

float DataItemTemperatureRW<float>::GetValue(double t, double xx, double yy, double arg) const {
  return TemperatureItemValue(*this, t, xx, yy, arg);
}

void DataItemTemperatureRW<float>::ReadPayload(ItemDataStreamIn& in) {
  DataItemSingleRW::ReadPayload(in);
  // Needs the text just read, and also sets the unit from its suffix.
  ResolveTemperatureText(*this, unit);
}

void DataItemTemperatureRW<float>::WritePayload(ItemDataStreamOut& out) const {
  // The suffix is written even when the unit is the display unit, so the stored text keeps its
  // meaning under another display unit. A stored curve goes first, as in the base class.
  if (IsFormula() && !HasStoredCurve(tag)) {
    out.WriteString(StoredTemperatureText(*this, unit).c_str());
    return;
  }
  DataItemSingleRW::WritePayload(out);
}

void DataItemTemperatureRW<float>::LoadFromItem(const LabelItemCursor& cursor) {
  ItemDataStreamIn in(cursor);
  SetTag(cursor.Tag(), true);
  ReadPayload(in);
}

void DataItemTemperatureRW<float>::StoreToItem(LabelData& record) const {
  ItemDataStreamOut out;
  WritePayload(out);
  record.AddItem(out, StoredTag());
}

// ---- linear items

void DataItemLinearRW::SetGradient(float a, float b) {
  if (a == 0 && b == 0) return;
  std::string text;
  if (constant != 0) text = FormatLinearNumber(constant);
  if (a != 0) {
    if (a > 0 && !text.empty()) text += "+";
    text += FormatLinearNumber(a) + "*x";
  }
  if (b != 0) {
    if (b > 0 && !text.empty()) text += "+";
    text += FormatLinearNumber(b) + "*y";
  }
  formula = text;
  tag |= kTagFormula;
}

void DataItemLinearRW::ReadPayload(ItemDataStreamIn& in) {
  DataItemSingleRW::ReadPayload(in);
  // Two slopes follow the base payload unless it is a formula. The test has to come before
  // SetGradient, which sets the formula bit itself.
  if (!IsFormula()) {
    float a = 0, b = 0;
    in.ReadFloat(a).ReadFloat(b);
    SetGradient(a, b);
  }
}

void DataItemLinearRW::WritePayload(ItemDataStreamOut& out) const {
  DataItemSingleRW::WritePayload(out);
  // Slopes other than zero already live in the formula text, so a non-formula item has none; the
  // zeros fill the two places ReadPayload expects.
  if (!IsFormula()) out.WriteFloat(0).WriteFloat(0);
}

void DataItemLinearRW::LoadFromItem(const LabelItemCursor& cursor) {
  ItemDataStreamIn in(cursor);
  SetTag(cursor.Tag(), true);
  ReadPayload(in);
}

void DataItemLinearRW::StoreToItem(LabelData& record) const {
  ItemDataStreamOut out;
  WritePayload(out);
  record.AddItem(out, StoredTag());
}

void DataItemLinearRW::GetLinear(float& c, float& a, float& b) const {
  if (!IsVariable() && !IsCurve()) {
    c = constant;
    a = b = 0;
    return;
  }
  // Samples the value at (0,0), (1,0) and (0,1) and takes differences. For 2+3*x-1*y the samples
  // are 2, 5 and 1, giving c = 2, a = 3, b = -1. This is exact only for a formula linear in x and
  // y; x*x would come out as a = 1. Time is taken from the context.
  c = GetValue(kUnset, 0, 0, kUnset);
  a = GetValue(kUnset, 1, 0, kUnset) - c;
  b = GetValue(kUnset, 0, 1, kUnset) - c;
}

void DataItemLinearRW::SetLinear(float c, float a, float b) {
  // The order matters: SetGradient reads the constant to build the text.
  SetConstant(c);
  SetGradient(a, b);
}

DataItemLinearTemperatureRW<float>::DataItemLinearTemperatureRW(std::uint16_t code,
                                                         std::uint16_t alternate)
    : DataItemLinearRW(code, alternate), unit(GetTemperatureUnit()) {}

float DataItemLinearTemperatureRW<float>::GetValue(double t, double xx, double yy,
                                                   double arg) const {
  return TemperatureItemValue(*this, t, xx, yy, arg);
}

void DataItemLinearTemperatureRW<float>::LoadFromItem(const LabelItemCursor& cursor) {
  DataItemLinearRW::LoadFromItem(cursor);
  ResolveTemperatureText(*this, unit);
}

void DataItemLinearTemperatureRW<float>::WritePayload(ItemDataStreamOut& out) const {
  // A formula is written without trailing slopes, which fits DataItemLinearRW::ReadPayload: it
  // reads slopes only for items that are not formulas.
  if (IsFormula() && !HasStoredCurve(tag)) {
    out.WriteString(StoredTemperatureText(*this, unit).c_str());
    return;
  }
  DataItemLinearRW::WritePayload(out);
}

// ---- two-part items

bool DataItemMultiRW<2>::IsNonZero() const {
  return !IsZero() || !parts[0].IsZero() || !parts[1].IsZero();
}

void DataItemMultiRW<2>::LoadFromItem(const LabelItemCursor& cursor) {
  ItemDataStreamIn in(cursor);
  // Taken before SetTag, which gives an item with code 0 the stored code.
  const int own = Code();
  SetTag(cursor.Tag(), true);
  // A mode word is present only when the item was stored under its own, primary code. Under
  // another code the parts are read with the tags they already have.
  if (cursor.Code() == own && IsPrimaryItemCode(own)) ReadMode(in, parts[0], parts[1]);
  parts[0].ReadPayload(in);
  parts[1].ReadPayload(in);
}

void DataItemMultiRW<2>::StoreToItem(LabelData& record) const {
  const bool variable = parts[0].NeedsMode() || parts[1].NeedsMode();
  ItemDataStreamOut out;
  // The mode word and the tag chosen below belong together: the alternate code tells the reader
  // that no mode word precedes the parts.
  if (variable || (alternateTag & ItemTag::kCodeMask) == ItemCode::kNone) out.WriteShort(ModeWord(parts[0], parts[1]));
  parts[0].WritePayload(out);
  parts[1].WritePayload(out);
  std::uint16_t stored = tag;
  // Unlike StoredTag, this carries over the marker bit as well as the curve bit from the item's
  // own tag.
  if (!variable && (alternateTag & ItemTag::kCodeMask) != ItemCode::kNone)
    stored = static_cast<std::uint16_t>((alternateTag & ~(kTagCurve | kTagMarker)) |
                                        (tag & (kTagCurve | kTagMarker)));
  record.AddItem(out, stored);
}

void DataStrainRW::LoadFromItem(const LabelItemCursor& cursor) {
  ItemDataStreamIn in(cursor);
  SetTag(cursor.Tag(), true);
  if (IsPrimaryItemCode(cursor.Code())) ReadMode(in, temperatures[0], temperatures[1]);
  // The three plain floats lie between the mode word and the temperatures, which the mode word
  // describes; the mode does not apply to them.
  in.ReadFloat(c[0]).ReadFloat(c[1]).ReadFloat(c[2]);
  temperatures[0].ReadPayload(in);
  temperatures[1].ReadPayload(in);
}

void DataStrainRW::StoreToItem(LabelData& record) const {
  const bool variable = temperatures[0].NeedsMode() || temperatures[1].NeedsMode();
  ItemDataStreamOut out;
  if (variable) out.WriteShort(ModeWord(temperatures[0], temperatures[1]));
  out.WriteFloat(c[0]).WriteFloat(c[1]).WriteFloat(c[2]);
  temperatures[0].WritePayload(out);
  temperatures[1].WritePayload(out);
  record.AddItem(out, CompoundTag(*this, variable));
}

bool DataVectorLinearRW::IsZeroAll() const {
  return IsZero() && parts[0].IsZeroAll() && parts[1].IsZeroAll();
}

void DataVectorLinearRW::LoadFromItem(const LabelItemCursor& cursor) {
  ItemDataStreamIn in(cursor);
  SetTag(cursor.Tag(), true);
  // A kTemperature item is read without a mode word, even if its code counts as primary.
  if (IsPrimaryItemCode(cursor.Code()) && cursor.Code() != ItemCode::kTemperature) ReadMode(in, parts[0], parts[1]);
  // The base version is called on purpose: the parts' own ReadPayload would take two slopes after
  // each part, but here the four slopes come together after both payloads.
  parts[0].DataItemSingleRW::ReadPayload(in);
  parts[1].DataItemSingleRW::ReadPayload(in);
  if (!IsFormula()) {
    float g[4] = {0, 0, 0, 0};
    for (float& f : g) in.ReadFloat(f);
    // The slopes are stored as x of part 0, x of part 1, y of part 0, y of part 1. With 1, 2, 3,
    // 4, part 0 gets 1*x and 3*y, part 1 gets 2*x and 4*y. A part that is already a formula skips
    // its slopes, though they are still read from the stream.
    if (!parts[0].IsFormula()) parts[0].SetGradient(g[0], g[2]);
    if (!parts[1].IsFormula()) parts[1].SetGradient(g[1], g[3]);
  }
}

void DataVectorLinearRW::StoreToItem(LabelData& record) const {
  const bool variable = parts[0].NeedsMode() || parts[1].NeedsMode();
  ItemDataStreamOut out;
  if (variable || (alternateTag & ItemTag::kCodeMask) == ItemCode::kNone) out.WriteShort(ModeWord(parts[0], parts[1]));
  parts[0].DataItemSingleRW::WritePayload(out);
  parts[1].DataItemSingleRW::WritePayload(out);
  // The test is on the item itself, not on its parts, as in LoadFromItem; the zeros stand for
  // slopes that are now held in the parts' formulas.
  if (!IsFormula()) out.WriteFloat(0).WriteFloat(0).WriteFloat(0).WriteFloat(0);
  record.AddItem(out, CompoundTag(*this, variable));
}

// ---- edge conditions

void DataEdgeRadRW::LoadFromItem(const LabelItemCursor& cursor) {
  ItemDataStreamIn in(cursor);
  SetTag(cursor.Tag(), true);
  const bool primary = cursor.Code() == ItemCode::kEdgeRadiationVariable;
  if (primary) ReadMode(in, ambient, coefficient);
  ambient.ReadPayload(in);
  coefficient.ReadPayload(in);
  // The form without a mode word holds the coefficient already multiplied by the Stefan-Boltzmann
  // constant, as StoreToItem writes it, so the constant is scaled back here. The variable form
  // holds the coefficient as it is.
  if (!primary) coefficient.constant = static_cast<float>(coefficient.constant * 17635751.194822144);
}

void DataEdgeRadRW::StoreToItem(LabelData& record) const {
  const bool variable = ambient.NeedsMode() || coefficient.NeedsMode();
  ItemDataStreamOut out;
  if (variable || (alternateTag & ItemTag::kCodeMask) == ItemCode::kNone) out.WriteShort(ModeWord(ambient, coefficient));
  ambient.WritePayload(out);
  if (variable) {
    coefficient.WritePayload(out);
  } else {
    // Works on a copy so that the item in memory keeps the bare coefficient and can be stored
    // again.
    DataItemSingleRW<float> product = coefficient;
    product.constant = static_cast<float>(coefficient.constant * kv::physics::kStefanBoltzmann);
    product.WritePayload(out);
  }
  record.AddItem(out, CompoundTag(*this, variable));
}

void DataEdgeThirdRW::LoadFromItem(const LabelItemCursor& cursor) {
  ItemDataStreamIn in(cursor);
  SetTag(cursor.Tag(), true);
  // Here the mode word is the only difference between the two forms; the coefficient is stored
  // unscaled in both, unlike in the radiation item.
  if (cursor.Code() == ItemCode::kEdgeConvectionVariable) ReadMode(in, ambient, coefficient);
  ambient.ReadPayload(in);
  coefficient.ReadPayload(in);
}

void DataEdgeThirdRW::StoreToItem(LabelData& record) const {
  const bool variable = ambient.NeedsMode() || coefficient.NeedsMode();
  ItemDataStreamOut out;
  if (variable) out.WriteShort(ModeWord(ambient, coefficient));
  ambient.WritePayload(out);
  coefficient.WritePayload(out);
  record.AddItem(out, CompoundTag(*this, variable));
}

// ---- sources

bool DataAreaSourceRW::IsZero() const {
  // A source of value 0 still counts as present when mode bit 0 or 1 is set: mode 2 makes it
  // non-zero, mode 4 does not.
  return DataItemSingleRW::IsZero() && (mode & 0x3) == 0;
}

bool DataAreaSourceRW::EqualsSource(const DataAreaSourceRW& o) const {
  // Equals compares texts only for formula items; here the texts must match even when neither is
  // in use. Mode bits above bit 2 are ignored.
  return Equals(o) && (mode & 0x7) == (o.mode & 0x7) && formula == o.formula;
}

void DataAreaSourceRW::LoadSource(const LabelItemCursor& cursor, bool withMode) {
  ItemDataStreamIn in(cursor);
  SetTag(cursor.Tag(), true);
  // The caller has to know whether the record holds the mode word; a wrong answer shifts
  // everything read after it. StoreToItem writes the word in each case, so its items need withMode
  // set.
  if (withMode) in.ReadShort(mode);
  ReadPayload(in);
}

void DataAreaSourceRW::StoreToItem(LabelData& record) const {
  ItemDataStreamOut out;
  out.WriteShort(mode);
  WritePayload(out);
  record.AddItem(out, StoredTag());
}

// Only the first part and the mode count; a second part other than 0 does not make the source
// non-zero.
bool DataAreaSourceTrigRW::IsZero() const { return parts[0].IsZero() && (mode & 0x3) == 0; }

bool DataAreaSourceTrigRW::EqualsSource(const DataAreaSourceRW& other) const {
  // A source that is not of this two-part type never compares equal, even when the common fields
  // agree.
  const auto* o = dynamic_cast<const DataAreaSourceTrigRW*>(&other);
  return DataAreaSourceRW::EqualsSource(other) && o && parts[0].Equals(o->parts[0]) &&
         parts[1].Equals(o->parts[1]);
}

void DataAreaSourceTrigRW::LoadSource(const LabelItemCursor& cursor, bool withMode) {
  ItemDataStreamIn in(cursor);
  SetTag(cursor.Tag(), true);
  if (withMode) in.ReadShort(mode);
  // Up to two words precede the parts: first the source mode, then the mode word of the parts.
  // StoreToItem writes them in the same order.
  if (cursor.Code() == ItemCode::kAreaSourceVariable) ReadMode(in, parts[0], parts[1]);
  parts[0].ReadPayload(in);
  parts[1].ReadPayload(in);
}

void DataAreaSourceTrigRW::StoreToItem(LabelData& record) const {
  const bool variable = parts[0].NeedsMode() || parts[1].NeedsMode();
  ItemDataStreamOut out;
  out.WriteShort(mode);
  if (variable) out.WriteShort(ModeWord(parts[0], parts[1]));
  parts[0].WritePayload(out);
  parts[1].WritePayload(out);
  record.AddItem(out, CompoundTag(*this, variable));
}

void DataLinearTrigRW::LoadFromItem(const LabelItemCursor& cursor) {
  ItemDataStreamIn in(cursor);
  SetTag(cursor.Tag(), true);
  // The mode word, present only under this code, has to be applied to both parts before either
  // payload is read.
  if (cursor.Code() == ItemCode::kEdgeFixedVariable) ReadMode(in, linear, second);
  linear.ReadPayload(in);
  second.ReadPayload(in);
}

void DataLinearTrigRW::StoreToItem(LabelData& record) const {
  const bool variable = linear.NeedsMode() || second.NeedsMode();
  ItemDataStreamOut out;
  if (variable) out.WriteShort(ModeWord(linear, second));
  linear.WritePayload(out);
  second.WritePayload(out);
  record.AddItem(out, CompoundTag(*this, variable));
}

// ---- magnitude and angle

void DataItemPairRW::LoadFromItem(const LabelItemCursor& cursor) {
  // This code holds a Cartesian pair of floats instead of magnitude and angle; other codes hold
  // the two parts themselves.
  if (cursor.Code() == ItemCode::kDirection) {
    float xy[2] = {0, 0};
    cursor.CopyPayload(xy, sizeof xy);
    SetFromCartesian(xy[0], xy[1]);
    return;
  }
  HcDataItem hc;
  // The temporary starts from the present parts, so they keep their codes and tags where the
  // stored item does not replace them.
  hc.parts[0] = magnitude;
  hc.parts[1] = angle;
  hc.LoadFromItem(cursor);
  magnitude.AssignValue(hc.parts[0]);
  // AssignValue copies neither curve nor formula, so both have to follow separately.
  magnitude.curve = hc.parts[0].curve;
  magnitude.formula = hc.parts[0].formula;
  angle = hc.parts[1];
}

void DataItemPairRW::StoreToItem(LabelData& record) const {
  if (magnitude.IsVariable() || angle.IsVariable()) {
    HcDataItem hc;
    hc.parts[0] = magnitude;
    hc.parts[1] = angle;
    hc.StoreToItem(record);
    return;
  }
  // Constants are stored as x and y, so the polar form may come back changed: magnitude 2 at 270
  // degrees is stored as (0, -2) and loads as 2 at -90. With magnitude 0 the angle is lost and
  // loads as 0.
  const double m = magnitude.GetValue(kUnset, kUnset, kUnset, kUnset);
  const double a = angle.GetValue(kUnset, kUnset, kUnset, kUnset);
  const float xy[2] = {static_cast<float>(m * kv::common::CosDeg(a)),
                       static_cast<float>(m * kv::common::SinDeg(a))};
  record.AddItem(xy, ItemCode::kDirection, sizeof xy);
}

// Interactive variant: a formula error opens a message box and yields (0, 0), which the caller
// cannot tell from a true zero vector. The overload with an error text reports failure by an empty
// result instead.
std::pair<float, float> DataItemPairRW::PolarToCartesian() const {
  std::string error;
  if (const auto xy = PolarToCartesian(&error)) return *xy;
  kv::base::MessageBoxRes(kv::res::kelvane::IDS_FORMULA_ERROR, kv::base::Buttons::Ok, kv::base::Icon::Warning,
                          kv::base::FormatArgs{kv::base::FormatArg(error)});
  return {0.0f, 0.0f};
}

std::optional<std::pair<float, float>> DataItemPairRW::PolarToCartesian(std::string* error) const {
  try {
    const double a = angle.GetValue(kUnset, kUnset, kUnset, kUnset);
    const double m = magnitude.GetValue(kUnset, kUnset, kUnset, kUnset);
    return std::pair{static_cast<float>(m * kv::common::CosDeg(a)), static_cast<float>(m * kv::common::SinDeg(a))};
  } catch (const CFormulaException& e) {
    std::string text;
    e.FormatMessage(text);
    if (error != nullptr) *error = text;
  }
  return std::nullopt;
}

void DataItemPairRW::SetFromCartesian(float x, float y) {
  // Handled apart so that a zero vector always gets angle 0; with x = -0.0, atan2 would give 180
  // degrees.
  if (x == 0 && y == 0) {
    magnitude.SetConstant(0);
    angle.SetConstant(0);
    return;
  }
  magnitude.SetConstant(std::sqrt(x * x + y * y));
  // Degrees, as CosDeg and SinDeg take them, from -180 to 180: (0, -2) gives magnitude 2 and angle
  // -90.
  angle.SetConstant(static_cast<float>(std::atan2(y, x) * 57.29577951308232));
}

void DataItemPairRW::SetFromCartesian(double x, double y) {
  if (x == 0 && y == 0) {
    magnitude.SetConstant(0);
    angle.SetConstant(0);
    return;
  }
  // Unlike squaring and adding, hypot does not overflow on the way when x or y is very large.
  magnitude.SetConstant(static_cast<float>(std::hypot(x, y)));
  angle.SetConstant(static_cast<float>(std::atan2(y, x) * 57.29577951308232));
}
