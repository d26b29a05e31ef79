/*
 * Translates between the tagged items of a LabelData and typed property objects, grouped by
 * problem kind. A LoadFromLabel walks the items with a LabelItemCursor and picks the member by
 * item code; nothing is reset first, so a field without an item keeps its value and the target
 * should start in its default state. A StoreToLabel empties the record and appends the items anew,
 * and a block without its main material value leaves it empty. The ReadStored functions walk the
 * same items one way into the structures of the solvers, without the display unit conversions that
 * the property objects apply to their temperatures.
 */
#include "data/records/label_records.h"

#include <algorithm>
#include <cstring>

#include "data/curves/effective_bh.h"
#include "data/records/item_streams.h"
#include "data/records/label_data.h"
#include "kit/format/rounding.h"

namespace {

// Stored curves carry both bits. The property objects test the table bit alone (HasTable) while
// the ReadStored functions want both (IsCurveTable), so an item written with just the table bit
// would be a curve to one side and raw numbers to the other.
constexpr std::uint16_t kCurveBits = kTagCurve | kTagTable;

bool HasTable(const LabelItemCursor& c) { return (c.Tag() & kTagTable) != 0; }

/// The code of a block's material item: the polar one along the polar axes.
int MaterialCode(bool polar) { return polar ? ItemCode::kMaterialPolar : ItemCode::kMaterial; }

// The tag is the bare item code without flag bits, so the item reads back as a constant. AddItem
// raises std::length_error when the record would grow too large, and by then the calling
// StoreToLabel has already dropped the old items.
void AddRaw(LabelData& label, int code, const void* data, std::size_t size) {
  label.AddItem(data, static_cast<std::uint16_t>(code), size);
}

// The length field stands in front of the payload, so the curve is first written to a memory
// stream and appended once its size is known. The code must fit the low byte of the tag, because
// the curve and table bits are merged in beside it.
void AddCurve(LabelData& label, int code, const CSpline& curve) {
  ItemDataStreamOut out;
  WriteCurvePayload(out, curve);
  label.AddItem(out, static_cast<std::uint16_t>(code | kCurveBits));
}

// With cacheFirstSlope the b of the curve's first entry is also kept, as a float, in emptyValue.
// An empty curve has no first entry, hence the test; its emptyValue is then left as
// ReadCurvePayload gave it.
void LoadCurve(const LabelItemCursor& c, CSpline& curve, bool cacheFirstSlope) {
  ItemDataStreamIn in(c);
  ReadCurvePayload(in, curve);
  if (cacheFirstSlope && !curve.Empty()) curve.emptyValue = static_cast<float>(curve.First()->b);
}

/// A property given as a pair (or float) or, with the table bit, as a curve.
void LoadPairOrCurve(const LabelItemCursor& c, void* field, std::size_t size,
                     std::int32_t& nonlinear, CSpline& curve, bool cacheFirstSlope) {
  // The table bit decides, not the item code. The nonlinear flag is raised here and not cleared in
  // the other branch, so after a curve item followed by a constant one for the same property the
  // flag stays 1 while both the curve and the field are filled.
  if (HasTable(c)) {
    nonlinear = 1;
    LoadCurve(c, curve, cacheFirstSlope);
  } else {
    // Copies what the payload has, up to the field's size. A payload of 4 bytes read into a pair
    // of floats fills x and leaves y as it was.
    c.CopyPayload(field, size);
  }
}

// Counterpart of LoadPairOrCurve: one of the two forms is written, so the constant field of a
// nonlinear property is not kept in the record, nor is the curve of a linear one.
void StorePairOrCurve(LabelData& label, int code, bool nonlinear, const CSpline& curve,
                      const void* field, std::size_t size) {
  if (nonlinear)
    AddCurve(label, code, curve);
  else
    AddRaw(label, code, field, size);
}

// The conditions without values are items with no payload, where the code says everything:
// condition 4 takes kCodes[1], the periodic code, and is stored as 4 bytes with a length field of
// 2, the smallest the cursor accepts. Any other condition, such as 0, writes nothing, and the
// range test also keeps the index within the table.
void StoreCondition(LabelData& label, int condition) {
  static const int kCodes[3] = {ItemCode::kEdgeTie, ItemCode::kEdgePeriodic, ItemCode::kEdgeAntiperiodic};
  if (condition >= 3 && condition <= 5) AddRaw(label, kCodes[condition - 3], nullptr, 0);
}

// Returns false and leaves condition untouched for any other code, so that callers can go on to
// test the codes that carry values. The numbers 3 to 5 must stay in step with the table in
// StoreCondition.
bool LoadCondition(int code, std::int32_t& condition) {
  if (code == ItemCode::kEdgeTie) condition = 3;
  else if (code == ItemCode::kEdgePeriodic) condition = 4;
  else if (code == ItemCode::kEdgeAntiperiodic) condition = 5;
  else return false;
  return true;
}

// Edge and vertex records with two valued conditions: condition 1 holds `first` (items of codes
// firstCode and firstCode + 1), condition 2 holds `second` (secondCode, secondCode + 1). Edge
// records also know the conditions 3-5 without values (`valueless`).
template <class First, class Second>
void LoadTwoConditions(const LabelData& label, bool valueless, std::int32_t& condition, First& first,
                       int firstCode, Second& second, int secondCode) {
  // Each matching item sets the condition again, so the last one in the record wins. If a record
  // holds items of both kinds, both objects are loaded but only the one of the last item is
  // active, and StoreTwoConditions later writes just that one.
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const int code = c.Code();
    if (valueless && LoadCondition(code, condition)) continue;
    // The variable form of an item is recognised as firstCode + 1. Any code pair passed in must
    // therefore be adjacent, constant form first; renumbering one of them would make its items go
    // unread.
    if (code == firstCode || code == firstCode + 1) {
      condition = 1;
      first.LoadFromItem(c);
    } else if (code == secondCode || code == secondCode + 1) {
      condition = 2;
      second.LoadFromItem(c);
    }
  }
}

// Which value is written follows from condition alone; a value left in the inactive object is
// dropped. Condition 0 gives a label without items, with or without valueless.
template <class First, class Second>
void StoreTwoConditions(LabelData& label, bool valueless, std::int32_t condition, const First& first,
                        const Second& second) {
  label.ClearItems();
  if (condition == 1) first.StoreToItem(label);
  else if (condition == 2) second.StoreToItem(label);
  else if (valueless) StoreCondition(label, condition);
}

// Splits the low mode bits into separate 0 or 1 flags: mode 5 gives f0 = 1, f1 = 0 and f2 = 1.
// Pass null for f2 when the caller has no third flag; the bit then stays in source.mode only.
void TakeSourceFlags(const DataAreaSourceRW& source, std::int32_t& f0, std::int32_t& f1,
                     std::int32_t* f2) {
  f0 = (source.mode & 1) != 0;
  f1 = (source.mode & 2) != 0;
  if (f2) *f2 = (source.mode & 4) != 0;
}

}  // namespace

// A pair with x equal to 0 counts as not given and so is not anisotropic, whatever y holds. For a
// nonlinear property the pair is not in use, and the answer is false.
bool IsAnisotropic(const FloatPair& pair, bool nonlinear) {
  return !nonlinear && pair.x != 0 && pair.x != pair.y;
}

// ---- electrostatics

void BlockDataES::LoadFromLabel(const LabelData& label) {
  // The polar code falls through to the plain one because both carry the same payload; the code
  // differs only to say which axes the pair refers to. The flag is set but not cleared here, so an
  // object reused for a second label would stay polar.
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case ItemCode::kMaterialPolar: polar = 1; [[fallthrough]];
      case ItemCode::kMaterial: CopyPayload(permittivity, c); break;
      case ItemCode::kSource: case ItemCode::kSourceVariable: chargeDensity.LoadFromItem(c); break;
      default: break;
    }
  }
}

void BlockDataES::StoreToLabel(LabelData& label) {
  label.ClearItems();
  // Zero x means that the block has no material. The record then stays without items, and a charge
  // density entered for such a block is not stored.
  if (permittivity.x == 0) return;
  AddRaw(label, MaterialCode(polar), &permittivity, sizeof permittivity);
  if (!chargeDensity.IsZero()) chargeDensity.StoreToItem(label);
}

// ---- magnetostatics

void BlockDataMS::LoadFromLabel(const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case ItemCode::kMaterialPolar: polar = 1; [[fallthrough]];
      case ItemCode::kMaterial:
        LoadPairOrCurve(c, &permeability, sizeof permeability, nonlinear, bhCurve, true); break;
      // This code says by itself that the first source flag is set, whereas an area source carries
      // its flags in the mode bits of its payload. The second argument of LoadSource tells the two
      // layouts apart.
      case ItemCode::kConductorSource: source.LoadSource(c, false); sourceFlag0 = 1; break;
      case ItemCode::kSource: case ItemCode::kSourceVariable: source.LoadSource(c, false); break;
      case ItemCode::kAreaSource: case ItemCode::kAreaSourceVariable:
        source.LoadSource(c, true);
        TakeSourceFlags(source, sourceFlag0, sourceFlag1, &sourceFlag2);
        break;
      case ItemCode::kDirection: case ItemCode::kDirectionVariable: coerciveForce.LoadFromItem(c); break;
      case ItemCode::kSecondMaterial: case ItemCode::kSecondMaterialAlt: conductivity.LoadFromItem(c); break;
      case ItemCode::kTemperature: temperature.LoadFromItem(c); temperature.TemperatureToDisplayUnit(); break;
      // The whole struct is copied for either code, so the flag member comes from the payload and
      // not from the item code.
      case ItemCode::kExtra: case ItemCode::kExtraFlagged: CopyPayload(extra, c); break;
      default: break;
    }
  }
}

// Writes the items in a fixed order, material first, and skips values that are zero. It is not
// const because it changes members on the way: the temperature is converted in place and the
// source flags are folded into source.mode.
void BlockDataMS::StoreToLabel(LabelData& label) {
  label.ClearItems();
  if (!nonlinear && permeability.x == 0) return;
  StorePairOrCurve(label, MaterialCode(polar), nonlinear, bhCurve, &permeability, sizeof permeability);
  if (!conductivity.IsZero()) conductivity.StoreToItem(label);
  // After this call the member is in the stored unit, so an object that is to be shown again after
  // storing should be loaded from the label anew. The item is stored without the zero test that
  // guards the values around it.
  temperature.TemperatureFromDisplayUnit();
  temperature.StoreToItem(label);
  // The three flags are the working copy while the block is edited, and source.mode has to be
  // brought in line before the source is written. Higher mode bits are kept. The third flag counts
  // only together with the first: flags 1, 0, 1 give 5, while flags 0, 1, 1 give 2.
  int mode = source.mode & ~0x7;
  if (sourceFlag0) mode |= 1;
  if (sourceFlag1) mode |= 2;
  if (sourceFlag2 && sourceFlag0) mode |= 4;
  source.mode = static_cast<std::int16_t>(mode);
  if (!source.IsZero()) source.StoreToItem(label);
  if (!coerciveForce.magnitude.IsZero()) coerciveForce.StoreToItem(label);
  if (extra.f[0] != 0)
    AddRaw(label, extra.flag ? ItemCode::kExtraFlagged : ItemCode::kExtra, &extra, sizeof extra);
}

// Two blocks without material are the same whatever else they hold, since StoreToLabel would write
// no items for either; one with and one without differ.
bool BlockDataMS::Differs(const BlockDataMS& o) const {
  const bool emptyA = !nonlinear && permeability.x == 0;
  const bool emptyB = !o.nonlinear && o.permeability.x == 0;
  if (emptyA || emptyB) return emptyA != emptyB;
  if (polar != o.polar || nonlinear != o.nonlinear || sourceFlag0 != o.sourceFlag0 ||
      sourceFlag1 != o.sourceFlag1 || sourceFlag2 != o.sourceFlag2)
    return true;
  // Compared to 5 digits, so that values which differ merely by rounding do not count as a change.
  // The comparison covers both components even when the block is nonlinear.
  if (!EqualToDigits(permeability.x, o.permeability.x, 5) ||
      !EqualToDigits(permeability.y, o.permeability.y, 5))
    return true;
  // Curves are not compared point by point. A curve on either side whose changed mark is set
  // counts as a difference; two different curves without the mark pass as equal here.
  if (bhCurve.changed || o.bhCurve.changed) return true;
  if (!source.EqualsSource(o.source)) return true;
  if (!coerciveForce.magnitude.Equals(o.coerciveForce.magnitude) ||
      !coerciveForce.angle.Equals(o.coerciveForce.angle) || !conductivity.Equals(o.conductivity) ||
      !temperature.Equals(o.temperature))
    return true;
  // The first number of extra decides whether the item is stored at all, so with 0 on both sides
  // the rest does not matter. The other two numbers take part only when the flag is set: with
  // equal first numbers and no flag, a difference in f[1] is ignored.
  if (extra.f[0] == 0 && o.extra.f[0] == 0) return false;
  if (extra.f[0] != o.extra.f[0] || extra.flag != o.extra.flag) return true;
  return extra.flag && (extra.f[1] != o.extra.f[1] || extra.f[2] != o.extra.f[2]);
}

// ---- AC magnetics

void BlockDataHE::LoadFromLabel(const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case ItemCode::kMaterialPolar: polar = 1; [[fallthrough]];
      case ItemCode::kMaterial:
        LoadPairOrCurve(c, &permeability, sizeof permeability, nonlinear, effectiveCurve, true); break;
      // A nonlinear block holds two curves: the material item gives effectiveCurve and this item
      // gives bhCurve. Either of them marks the block as nonlinear.
      case ItemCode::kEnteredBHCurve: nonlinear = 1; LoadCurve(c, bhCurve, true); break;
      case ItemCode::kConductorSource: source.LoadSource(c, false); sourceFlag0 = 1; break;
      case ItemCode::kSource: source.LoadSource(c, false); break;
      case ItemCode::kAreaSource: case ItemCode::kAreaSourceVariable:
        source.LoadSource(c, true);
        TakeSourceFlags(source, sourceFlag0, sourceFlag1, nullptr);
        break;
      case ItemCode::kSecondMaterial: case ItemCode::kSecondMaterialAlt: conductivity.LoadFromItem(c); break;
      case ItemCode::kTemperature: temperature.LoadFromItem(c); temperature.TemperatureToDisplayUnit(); break;
      case ItemCode::kLossCoefficients: lossCoefficients.Load(c); break;
      default: break;
    }
  }
}

void BlockDataHE::StoreToLabel(LabelData& label) {
  label.ClearItems();
  if (IsEmpty()) return;
  const int code = MaterialCode(polar);
  // Both curves are written, so a reader of the material item gets the effective curve directly
  // while the entered one stays available for UpdateEffectiveCurve.
  if (nonlinear) {
    AddCurve(label, code, effectiveCurve);
    AddCurve(label, ItemCode::kEnteredBHCurve, bhCurve);
  } else {
    AddRaw(label, code, &permeability, sizeof permeability);
  }
  if (!conductivity.IsZero()) conductivity.StoreToItem(label);
  temperature.TemperatureFromDisplayUnit();
  temperature.StoreToItem(label);
  // Clears two bits, not three as in the magnetostatic block: there is no third flag here, so a
  // mode bit of value 4 read from the record is written back as it came. Mode 7 with only the
  // first flag set becomes 5.
  int mode = source.mode & ~0x3;
  if (sourceFlag0) mode |= 1;
  if (sourceFlag1) mode |= 2;
  source.mode = static_cast<std::int16_t>(mode);
  if (!source.IsZero()) source.StoreToItem(label);
  if (lossCoefficients.IsNonzero()) lossCoefficients.Store(label);
}

// The permeability pair counts only for linear blocks, and for nonlinear ones only the changed
// mark of bhCurve does; effectiveCurve is not looked at.
bool BlockDataHE::Equals(const BlockDataHE& o) const {
  if (IsEmpty() || o.IsEmpty()) return IsEmpty() == o.IsEmpty();
  if (polar != o.polar || nonlinear != o.nonlinear) return false;
  if (nonlinear) {
    if (bhCurve.changed || o.bhCurve.changed) return false;
  } else if (!(permeability == o.permeability)) {
    return false;
  }
  // Both the flags and the low mode bits are compared. The flags follow the editing, while
  // source.mode catches up with them in StoreToLabel, so the two can disagree for a while within
  // one object. Formula and parts are tested in addition to source.Equals.
  return sourceFlag0 == o.sourceFlag0 && sourceFlag1 == o.sourceFlag1 &&
         conductivity.Equals(o.conductivity) && temperature.Equals(o.temperature) &&
         source.Equals(o.source) && (source.mode & 7) == (o.source.mode & 7) &&
         source.formula == o.source.formula && source.parts[0].Equals(o.source.parts[0]) &&
         source.parts[1].Equals(o.source.parts[1]) &&
         std::equal(lossCoefficients.v, lossCoefficients.v + 3, o.lossCoefficients.v);
}

// Refreshes the curve that is stored under the material code. Call it after bhCurve or the value
// has changed and before StoreToLabel, which writes effectiveCurve as it stands.
void BlockDataHE::UpdateEffectiveCurve(double value) {
  MakeEffectiveCurve(effectiveCurve, bhCurve, value);
}

// ---- heat transfer

void BlockDataHT::LoadFromLabel(const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case ItemCode::kMaterialPolar: polar = 1; [[fallthrough]];
      case ItemCode::kMaterial:
        LoadPairOrCurve(c, &conductivity, sizeof conductivity, nonlinear, conductivityCurve, false); break;
      case ItemCode::kSource: case ItemCode::kSourceVariable: heatSource.LoadFromItem(c); break;
      case ItemCode::kCapacity:
        LoadPairOrCurve(c, &specificHeat, sizeof specificHeat, capacityNonlinear, capacityCurve, false);
        break;
      // The old item holds one number and no density. With density 1 the product of density and
      // specific heat is that number: 3.6e6 gives 3.6e6 times 1. A kDensity item later in the
      // record would replace the 1. Storing writes the two separate items, so the old code does
      // not come back.
      case ItemCode::kCapacityOld: CopyPayload(specificHeat, c); density = 1.0f; break;
      case ItemCode::kDensity: CopyPayload(density, c); break;
      default: break;
    }
  }
}

void BlockDataHT::StoreToLabel(LabelData& label) {
  label.ClearItems();
  if (!nonlinear && conductivity.x == 0) return;
  StorePairOrCurve(label, MaterialCode(polar), nonlinear, conductivityCurve, &conductivity,
                   sizeof conductivity);
  if (!heatSource.IsZero()) heatSource.StoreToItem(label);
  // Density and capacity are stored independently of each other. A capacity given as a curve is
  // written even when specificHeat is 0, because the number is not in use then.
  if (density != 0) AddRaw(label, ItemCode::kDensity, &density, sizeof density);
  if (specificHeat != 0 || capacityNonlinear)
    StorePairOrCurve(label, ItemCode::kCapacity, capacityNonlinear, capacityCurve, &specificHeat,
                     sizeof specificHeat);
}

// Unlike the comparison for linear and nonlinear AC blocks, the conductivity pair and the changed
// marks of both curves count here whichever form is in use. The pair and the numbers are compared
// with no rounding allowance of their own in this method.
bool BlockDataHT::Differs(const BlockDataHT& o) const {
  const bool emptyA = !nonlinear && conductivity.x == 0;
  const bool emptyB = !o.nonlinear && o.conductivity.x == 0;
  if (emptyA || emptyB) return emptyA != emptyB;
  return polar != o.polar || nonlinear != o.nonlinear || !(conductivity == o.conductivity) ||
         conductivityCurve.changed || o.conductivityCurve.changed ||
         heatSource.Differs(o.heatSource) || specificHeat != o.specificHeat ||
         capacityNonlinear != o.capacityNonlinear || capacityCurve.changed ||
         o.capacityCurve.changed || density != o.density;
}

// ---- stress analysis

void BlockDataSA::LoadFromLabel(const LabelData& label, bool temperatureDifference) {
  // The flag chooses which of the two temperatures is converted: temperatures[0] as a difference
  // or temperatures[1] as a temperature. StoreToLabel has to be called with the same flag, or a
  // value would be stored in the display unit and another one converted back without need.
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      // In stress labels this code means elasticity along polar axes. The magnetic blocks read the
      // same two codes as a conductivity, so the meaning depends on the problem kind and not on
      // the code alone.
      case ItemCode::kSecondMaterialAlt: polar = 1; [[fallthrough]];
      case ItemCode::kSecondMaterial: CopyPayload(elasticity, c); break;
      case ItemCode::kThermalStrain: case ItemCode::kThermalStrainVariable:
        thermalStrain.LoadFromItem(c);
        if (temperatureDifference)
          thermalStrain.temperatures[0].TempDeltaToDisplayUnit();
        else
          thermalStrain.temperatures[1].TemperatureToDisplayUnit();
        break;
      case ItemCode::kBodyForce: case ItemCode::kBodyForceVariable: bodyForce.LoadFromItem(c); break;
      case ItemCode::kAllowable: CopyPayload(allowable, c); break;
      // The old form has two numbers that hold for both axes. They are spread over the six of the
      // current form: 200 and 100 become 200, 200, 0, 100, 100, 0. This is the pattern that
      // IsAnisotropic accepts as isotropic. A short payload leaves the missing number at 0.
      case ItemCode::kAllowableOld: {
        float ab[2] = {0, 0};
        c.CopyPayload(ab, sizeof ab);
        const float values[6] = {ab[0], ab[0], 0, ab[1], ab[1], 0};
        std::copy(values, values + 6, allowable);
        break;
      }
      default: break;
    }
  }
}

void BlockDataSA::StoreToLabel(LabelData& label, bool temperatureDifference) {
  label.ClearItems();
  // The first three elasticity values must all be nonzero; otherwise the block counts as empty,
  // and strain, forces and allowables are not stored either. Differs uses the same rule.
  if (elasticity[0] == 0 || elasticity[1] == 0 || elasticity[2] == 0) return;
  AddRaw(label, polar ? ItemCode::kSecondMaterialAlt : ItemCode::kSecondMaterial, elasticity,
         sizeof elasticity);
  // The conversion is made in place and only when there is something to store, so an all-zero
  // strain keeps its display unit values.
  if (thermalStrain.IsNonZero()) {
    if (temperatureDifference)
      thermalStrain.temperatures[0].TempDeltaFromDisplayUnit();
    else
      thermalStrain.temperatures[1].TemperatureFromDisplayUnit();
    thermalStrain.StoreToItem(label);
  }
  if (bodyForce.IsNonZero()) bodyForce.StoreToItem(label);
  if (std::any_of(allowable, allowable + 6, [](float v) { return v != 0; }))
    AddRaw(label, ItemCode::kAllowable, allowable, sizeof allowable);
}

// Once both blocks have material, this is an exact comparison of the seven elasticity values, the
// six allowables and the strain coefficients. The parts of the body force and the two strain
// temperatures are tested one by one beside the Equals of their owners.
bool BlockDataSA::Differs(const BlockDataSA& o) const {
  const bool emptyA = elasticity[0] == 0 || elasticity[1] == 0 || elasticity[2] == 0;
  const bool emptyB = o.elasticity[0] == 0 || o.elasticity[1] == 0 || o.elasticity[2] == 0;
  if (emptyA || emptyB) return emptyA != emptyB;
  return !std::equal(elasticity, elasticity + 7, o.elasticity) ||
         !bodyForce.Equals(o.bodyForce) || !bodyForce.parts[0].Equals(o.bodyForce.parts[0]) ||
         !bodyForce.parts[1].Equals(o.bodyForce.parts[1]) ||
         !thermalStrain.Equals(o.thermalStrain) ||
         !std::equal(thermalStrain.c, thermalStrain.c + 3, o.thermalStrain.c) ||
         !thermalStrain.temperatures[0].Equals(o.thermalStrain.temperatures[0]) ||
         !thermalStrain.temperatures[1].Equals(o.thermalStrain.temperatures[1]) ||
         !std::equal(allowable, allowable + 6, o.allowable) || polar != o.polar;
}

// Isotropic material must have equal moduli, equal ratios and a seventh value tied to them as E /
// (2 (1 + nu)). With E = 200000 and nu = 0.25 that is 200000 * 0.5 / 1.25 = 80000; anything that
// differs from it within 5 digits makes the block anisotropic.
bool BlockDataSA::IsAnisotropic() const {
  const float* e = elasticity;
  const float* nu = elasticity + 3;
  const auto differ = [](double a, double b) { return !EqualToDigits(a, b, 5); };
  const bool allE = e[0] != 0 && e[1] != 0 && e[2] != 0;
  // The first and second moduli are compared only when all three are nonzero, but the first and
  // third without that condition.
  if ((allE && differ(e[0], e[1])) || differ(e[0], e[2]) || differ(nu[0], nu[1]) || differ(nu[0], nu[2]) ||
      differ(elasticity[6], e[0] * 0.5 / (nu[0] + 1.0)))
    return true;
  const float* alpha = thermalStrain.c;
  const float* s = allowable;
  // Thermal coefficients and allowables are compared exactly. The allowables are isotropic when
  // they have the form a, a, 0, b, b, 0.
  return alpha[1] != alpha[0] || alpha[1] != alpha[2] || s[0] != s[1] || s[2] != 0 || s[3] != s[4] || s[5] != 0;
}

// ---- DC conduction

void BlockDataCF::LoadFromLabel(const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case ItemCode::kMaterialPolar: polar = 1; [[fallthrough]];
      case ItemCode::kMaterial:
        LoadPairOrCurve(c, &conductivity, sizeof conductivity, nonlinear, conductivityCurve, false); break;
      case ItemCode::kTemperature: temperature.LoadFromItem(c); temperature.TemperatureToDisplayUnit(); break;
      default: break;
    }
  }
}

// As in the magnetostatic block, the temperature is converted in place and stored without a zero
// test, so the object holds the stored unit afterwards.
void BlockDataCF::StoreToLabel(LabelData& label) {
  label.ClearItems();
  if (IsEmpty()) return;
  StorePairOrCurve(label, MaterialCode(polar), nonlinear, conductivityCurve, &conductivity,
                   sizeof conductivity);
  temperature.TemperatureFromDisplayUnit();
  temperature.StoreToItem(label);
}

bool BlockDataCF::Equals(const BlockDataCF& o) const {
  if (IsEmpty() || o.IsEmpty()) return IsEmpty() == o.IsEmpty();
  if (polar != o.polar || nonlinear != o.nonlinear || !temperature.Equals(o.temperature))
    return false;
  // For a nonlinear block the pair is ignored, and an unchanged mark on both curves is taken as
  // equality.
  if (nonlinear) return !conductivityCurve.changed && !o.conductivityCurve.changed;
  return conductivity == o.conductivity;
}

// ---- AC conduction

void BlockDataEC::LoadFromLabel(const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case ItemCode::kMaterialPolar: polar = 1; [[fallthrough]];
      case ItemCode::kMaterial: CopyPayload(first, c); break;
      case ItemCode::kSecondMaterial: CopyPayload(second, c); break;
      default: break;
    }
  }
}

// The second pair is stored as soon as one of its components is nonzero. Without its item, a
// freshly made object keeps its default pair on loading.
void BlockDataEC::StoreToLabel(LabelData& label) const {
  label.ClearItems();
  if (first.x == 0) return;
  AddRaw(label, MaterialCode(polar), &first, sizeof first);
  if (second.x != 0 || second.y != 0) AddRaw(label, ItemCode::kSecondMaterial, &second, sizeof second);
}

// ---- transient electric

BlockDataTV::BlockDataTV(const BlockDataTV& o)
    : polar(o.polar),
      firstNonlinear(o.firstNonlinear),
      secondNonlinear(o.secondNonlinear),
      permittivity(o.permittivity),
      conductivity(o.conductivity) {}

// The curves are not copied: the target gets empty ones, as with the copy constructor, although
// the nonlinear flags are taken over. The self-assignment test matters for this reason, since
// without it an object assigned to itself would lose its curves.
BlockDataTV& BlockDataTV::operator=(const BlockDataTV& o) {
  if (this == &o) return *this;
  polar = o.polar;
  firstNonlinear = o.firstNonlinear;
  secondNonlinear = o.secondNonlinear;
  permittivity = o.permittivity;
  conductivity = o.conductivity;
  permittivityCurve = CSpline();
  conductivityCurve = CSpline();
  return *this;
}

void BlockDataTV::LoadFromLabel(const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case ItemCode::kMaterialPolar: polar = 1; [[fallthrough]];
      case ItemCode::kMaterial:
        LoadPairOrCurve(c, &permittivity, sizeof permittivity, firstNonlinear, permittivityCurve, true);
        break;
      case ItemCode::kSecondMaterial:
        LoadPairOrCurve(c, &conductivity, sizeof conductivity, secondNonlinear, conductivityCurve, true);
        break;
      default: break;
    }
  }
}

void BlockDataTV::StoreToLabel(LabelData& label) const {
  label.ClearItems();
  if (!firstNonlinear && permittivity.x == 0) return;
  StorePairOrCurve(label, MaterialCode(polar), firstNonlinear, permittivityCurve, &permittivity,
                   sizeof permittivity);
  // The nonlinear flag is part of the test because the curve may be given while the pair is still
  // 0, 0.
  if (conductivity.x != 0 || conductivity.y != 0 || secondNonlinear)
    StorePairOrCurve(label, ItemCode::kSecondMaterial, secondNonlinear, conductivityCurve, &conductivity,
                     sizeof conductivity);
}

// There is no separate rule for empty objects as in the other blocks: two objects without material
// are still unequal if, for instance, their polar flags differ.
bool BlockDataTV::Equals(const BlockDataTV& o) const {
  return polar == o.polar && firstNonlinear == o.firstNonlinear &&
         secondNonlinear == o.secondNonlinear && permittivity == o.permittivity &&
         conductivity == o.conductivity && !permittivityCurve.changed &&
         !o.permittivityCurve.changed && !conductivityCurve.changed &&
         !o.conductivityCurve.changed;
}

// ---- edges and vertices

void EdgeDataES::LoadFromLabel(const LabelData& label) {
  // One object serves edge and vertex labels, so the codes of both are accepted and lead to the
  // same two members. StoreToLabel picks the codes again from the list that owns the record.
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const int code = c.Code();
    if (LoadCondition(code, condition)) continue;
    if (code == ItemCode::kEdgeFixed || code == ItemCode::kEdgeFixedVariable ||
        code == ItemCode::kVertexFixed || code == ItemCode::kVertexFixedVariable) {
      condition = 1;
      potential.LoadFromItem(c);
    } else if (code == ItemCode::kEdgeLoad || code == ItemCode::kEdgeLoadVariable ||
               code == ItemCode::kVertexLoad || code == ItemCode::kVertexLoadVariable) {
      condition = 2;
      surfaceCharge.LoadFromItem(c);
    }
  }
}

void EdgeDataES::StoreToLabel(LabelData& label) const {
  label.ClearItems();
  // List 2 takes the vertex codes; records of the other lists are written with the edge codes.
  const bool vertexForm = label.listIndex == 2;
  if (condition == 1) {
    if (vertexForm) {
      // The codes are changed on a copy, which keeps this method const and the member ready for an
      // edge label. The mask keeps the flag byte of the tag and replaces just the item code in the
      // low byte, so a curve or formula is still marked as one. The first argument is the variable
      // form, the second the constant one.
      DataItemLinearRW copy = potential;
      copy.SetTags(static_cast<std::uint16_t>((potential.tag & 0xFF00) | ItemCode::kVertexFixedVariable),
                   ItemCode::kVertexFixed);
      copy.StoreToItem(label);
    } else {
      potential.StoreToItem(label);
    }
  } else if (condition == 2) {
    if (vertexForm) {
      DataItemSingleRW<float> copy = surfaceCharge;
      copy.SetTags(static_cast<std::uint16_t>((surfaceCharge.tag & 0xFF00) | ItemCode::kVertexLoadVariable),
                   ItemCode::kVertexLoad);
      copy.StoreToItem(label);
    } else {
      surfaceCharge.StoreToItem(label);
    }
  } else {
    StoreCondition(label, condition);
  }
}

// Passing false makes the loader skip the conditions without values, so a tie or periodic item in
// a vertex record has no effect.
void VertexDataES::LoadFromLabel(const LabelData& label) {
  LoadTwoConditions(label, false, condition, potential, ItemCode::kVertexFixed, pointCharge,
                    ItemCode::kVertexLoad);
}

void VertexDataES::StoreToLabel(LabelData& label) const {
  StoreTwoConditions(label, false, condition, potential, pointCharge);
}

// Codes of the constant forms are enough here, as the shared loader takes the next code for the
// variable form.
void EdgeDataMS::LoadFromLabel(const LabelData& label) {
  LoadTwoConditions(label, true, condition, potential, ItemCode::kEdgeFixed, second, ItemCode::kEdgeLoad);
}

void EdgeDataMS::StoreToLabel(LabelData& label) const {
  StoreTwoConditions(label, true, condition, potential, second);
}

void EdgeDataHE::LoadFromLabel(const LabelData& label) {
  LoadTwoConditions(label, true, condition, potential, ItemCode::kEdgeFixed, surfaceCurrent,
                    ItemCode::kEdgeLoad);
}

void EdgeDataHE::StoreToLabel(LabelData& label) const {
  StoreTwoConditions(label, true, condition, potential, surfaceCurrent);
}

void VertexDataHE::LoadFromLabel(const LabelData& label) {
  LoadTwoConditions(label, false, condition, potential, ItemCode::kVertexFixed, pointCurrent,
                    ItemCode::kVertexLoad);
}

void VertexDataHE::StoreToLabel(LabelData& label) const {
  StoreTwoConditions(label, false, condition, potential, pointCurrent);
}

// Condition 2 can combine three kinds of heat exchange, told apart by fluxFlags: 1 for heat flux,
// 2 for convection, 4 for radiation. A record with a flux and a radiation item ends with flags 5.
// The flags are only added to, so they rely on starting at 0.
void EdgeDataHT::LoadFromLabel(const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const int code = c.Code();
    if (LoadCondition(code, condition)) continue;
    switch (code) {
      case ItemCode::kEdgeFixed: case ItemCode::kEdgeFixedVariable:
        condition = 1;
        temperature.LoadFromItem(c);
        temperature.TemperatureToDisplayUnit();
        break;
      case ItemCode::kEdgeLoad: case ItemCode::kEdgeLoadVariable:
        condition = 2;
        fluxFlags |= 1;
        heatFlux.LoadFromItem(c);
        break;
      case ItemCode::kEdgeConvection: case ItemCode::kEdgeConvectionVariable:
        condition = 2;
        fluxFlags |= 2;
        convection.LoadFromItem(c);
        convection.ambient.TemperatureToDisplayUnit();
        break;
      case ItemCode::kEdgeRadiation: case ItemCode::kEdgeRadiationVariable:
        condition = 2;
        fluxFlags |= 4;
        radiation.LoadFromItem(c);
        radiation.ambient.TemperatureToDisplayUnit();
        break;
      // The combined form has one ambient temperature for both mechanisms. It is set in both
      // objects before the unit conversion, since each converts its own copy. For 300, 10, 0 both
      // get ambient 300, and only the convection flag is set because the emissivity is 0. Storing
      // then writes separate items.
      case ItemCode::kEdgeExchange: {
        float v[3] = {0, 0, 0};  // ambient temperature, film coefficient, emissivity
        c.CopyPayload(v, sizeof v);
        condition = 2;
        convection.ambient.SetConstant(v[0]);
        radiation.ambient.SetConstant(v[0]);
        convection.ambient.TemperatureToDisplayUnit();
        radiation.ambient.TemperatureToDisplayUnit();
        convection.coefficient.SetConstant(v[1]);
        radiation.coefficient.SetConstant(v[2]);
        if (v[1] != 0) fluxFlags |= 2;
        if (v[2] != 0) fluxFlags |= 4;
        break;
      }
      default: break;
    }
  }
}

// Only the ambients that are written are converted to the stored unit. One whose flag is off keeps
// the display unit value and does not reach the record.
void EdgeDataHT::StoreToLabel(LabelData& label) {
  label.ClearItems();
  if (condition == 1) {
    temperature.TemperatureFromDisplayUnit();
    temperature.StoreToItem(label);
  } else if (condition == 2) {
    if (fluxFlags & 1) heatFlux.StoreToItem(label);
    if (fluxFlags & 2) {
      convection.ambient.TemperatureFromDisplayUnit();
      convection.StoreToItem(label);
    }
    if (fluxFlags & 4) {
      radiation.ambient.TemperatureFromDisplayUnit();
      radiation.StoreToItem(label);
    }
  } else {
    StoreCondition(label, condition);
  }
}

void VertexDataHT::LoadFromLabel(const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const int code = c.Code();
    if (code == ItemCode::kVertexFixed || code == ItemCode::kVertexFixedVariable) {
      condition = 1;
      temperature.LoadFromItem(c);
      temperature.TemperatureToDisplayUnit();
    } else if (code == ItemCode::kVertexLoad || code == ItemCode::kVertexLoadVariable) {
      condition = 2;
      heatSource.LoadFromItem(c);
    }
  }
}

void VertexDataHT::StoreToLabel(LabelData& label) {
  label.ClearItems();
  if (condition == 1) {
    temperature.TemperatureFromDisplayUnit();
    temperature.StoreToItem(label);
  }
  if (condition == 2) heatSource.StoreToItem(label);
}

// ---- stress supports and forces

void EdgeDataSA::LoadFromLabel(const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const int code = c.Code();
    // The axes belong to the whole edge and not to one item, so a single polar item makes the edge
    // polar. The test stands before the switch so that the cases can treat both forms alike.
    if (code == ItemCode::kEdgeFixedXPolar || code == ItemCode::kEdgeFixedYPolar || code == ItemCode::kEdgeForcePolar)
      polar = 1;
    switch (code) {
      case ItemCode::kEdgeFixedX: case ItemCode::kEdgeFixedXPolar:
        fixedX = 1; CopyPayload(displacementX, c); break;
      case ItemCode::kEdgeFixedY: case ItemCode::kEdgeFixedYPolar:
        fixedY = 1; CopyPayload(displacementY, c); break;
      case ItemCode::kEdgePressure: case ItemCode::kEdgePressureVariable: pressure.LoadFromItem(c); break;
      case ItemCode::kEdgeForce: case ItemCode::kEdgeForcePolar: case ItemCode::kEdgeForceVariable:
        surfaceForce.LoadFromItem(c);
        // The variable force has no polar code of its own, so its polar axes are told by the mark.
        // The constant force can show them by its code as well.
        if (surfaceForce.IsMarked()) polar = 1;
        break;
      default: break;
    }
  }
}

void EdgeDataSA::StoreToLabel(LabelData& label) {
  label.ClearItems();
  // Set on every store, with polar zero too, so that the mark follows the present axes and not
  // those the force was loaded with.
  surfaceForce.SetMarked(polar != 0);
  if (fixedX)
    AddRaw(label, polar ? ItemCode::kEdgeFixedXPolar : ItemCode::kEdgeFixedX, displacementX, sizeof displacementX);
  if (fixedY)
    AddRaw(label, polar ? ItemCode::kEdgeFixedYPolar : ItemCode::kEdgeFixedY, displacementY, sizeof displacementY);
  // With both directions held the pressure is left out of the record. With one direction free it
  // is stored.
  if (pressure.IsNonZero() && !(fixedX && fixedY)) pressure.StoreToItem(label);
  if (surfaceForce.IsNonZero()) {
    // Gives the polar code to the constant form, while the variable form keeps its usual code and
    // relies on the mark set above. The flag byte of the tag is carried over.
    if (polar)
      surfaceForce.SetTags(
          static_cast<std::uint16_t>((surfaceForce.tag & 0xFF00) | ItemCode::kEdgeForceVariable),
          ItemCode::kEdgeForcePolar);
    surfaceForce.StoreToItem(label);
  }
}

void VertexDataSA::LoadFromLabel(const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const int code = c.Code();
    if (code == ItemCode::kVertexFixedXPolar || code == ItemCode::kVertexFixedYPolar || code == ItemCode::kVertexForcePolar ||
        code == ItemCode::kVertexSpringXPolar || code == ItemCode::kVertexSpringYPolar)
      polar = 1;
    switch (code) {
      case ItemCode::kVertexFixedX: case ItemCode::kVertexFixedXPolar:
        fixedX = 1; CopyPayload(displacement[0], c); break;
      case ItemCode::kVertexFixedY: case ItemCode::kVertexFixedYPolar:
        fixedY = 1; CopyPayload(displacement[1], c); break;
      // A spring item sets no flag of its own; a nonzero first number in springX is what makes
      // StoreToLabel write it again.
      case ItemCode::kVertexSpringX: case ItemCode::kVertexSpringXPolar: CopyPayload(springX, c); break;
      case ItemCode::kVertexSpringY: case ItemCode::kVertexSpringYPolar: CopyPayload(springY, c); break;
      case ItemCode::kVertexForce: case ItemCode::kVertexForcePolar: case ItemCode::kVertexForceVariable:
        pointForce.LoadFromItem(c);
        if (pointForce.IsMarked()) polar = 1;
        break;
      default: break;
    }
  }
}

void VertexDataSA::StoreToLabel(LabelData& label) {
  label.ClearItems();
  pointForce.SetMarked(polar != 0);
  // A direction is either fixed or held by a spring, and fixing wins: with fixedX set and
  // springX[0] at 50, only the displacement item is written and the spring is lost from the
  // record. The two directions are decided separately, so a vertex may be fixed in x and sprung in
  // y.
  if (fixedX)
    AddRaw(label, polar ? ItemCode::kVertexFixedXPolar : ItemCode::kVertexFixedX, &displacement[0], sizeof(float));
  else if (springX[0] != 0)
    AddRaw(label, polar ? ItemCode::kVertexSpringXPolar : ItemCode::kVertexSpringX, springX, sizeof springX);
  if (fixedY)
    AddRaw(label, polar ? ItemCode::kVertexFixedYPolar : ItemCode::kVertexFixedY, &displacement[1], sizeof(float));
  else if (springY[0] != 0)
    AddRaw(label, polar ? ItemCode::kVertexSpringYPolar : ItemCode::kVertexSpringY, springY, sizeof springY);
  if (pointForce.IsNonZero()) {
    if (polar)
      pointForce.SetTags(
          static_cast<std::uint16_t>((pointForce.tag & 0xFF00) | ItemCode::kVertexForceVariable),
          ItemCode::kVertexForcePolar);
    pointForce.StoreToItem(label);
  }
}

// ---- labels as the solvers and the post-processing read them

namespace {

// Both bits are needed. An item with the curve bit alone is nonlinear but has no table to read
// segments from.
bool IsCurveTable(std::uint16_t tag) { return (tag & ItemTag::kCurve) && (tag & ItemTag::kTable); }

// Starting from 0 gives a defined result when the payload has fewer than 4 bytes.
float FirstFloat(const LabelItemCursor& c) {
  float v = 0;
  c.CopyPayload(&v, sizeof v);
  return v;
}

// Copies all 16 name bytes, including any after the terminator, and then ends the text, so a name
// of full length is terminated too.
void CopyName(char (&target)[17], const LabelData& label) {
  std::memcpy(target, label.name, 16);
  target[16] = 0;
}

}  // namespace

// Reads the items in record order, where a later item replaces an earlier one of the same kind.
// The members named any... are only raised and not lowered, so they tell that some item had the
// property, while totalCurrent, separate and inverseRadius follow the last area source.
void ReadStoredBlockLabel(StoredBlockLabel& r, const LabelData& label, ProblemKind kind) {
  using namespace ItemCode;
  CopyName(r.name, label);
  const bool dc = kind == ProblemKind::DcConduction;
  const bool ac = ProblemKinds::IsHarmonic(kind);
  // For these two kinds the second material item is a pair of numbers (or a curve) like the first.
  // For the other kinds the same codes hold a conductivity with its own temperature.
  const bool secondPair = kind == ProblemKind::AcConduction || kind == ProblemKind::TransientElectric;
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const int code = c.Code();
    const std::uint16_t tag = c.Tag();
    switch (code) {
      case kMaterialPolar:
        r.polar = true;
        [[fallthrough]];
      case kMaterial:
        r.material = true;
        r.materialTag = tag;
        r.materialBytes = c.PayloadSize();
        if (tag & ItemTag::kCurve) r.anyCurve = true;
        if (IsCurveTable(tag)) r.anyCurveTable = true;
        // A curve or formula is kept whole in conductivity.value instead of being reduced at once,
        // because the temperature it must be taken at may come in a later item. The pair is filled
        // after the walk.
        if (dc && (tag & (ItemTag::kCurve | ItemTag::kTable))) {
          // A DC conductivity given as a curve of temperature or a formula.
          r.temperatureConductivity = true;
          r.temperatureFollowsMaterial = false;
          r.conductivity.value.LoadFromItem(c);
        } else if (IsCurveTable(tag)) {
          // Emptied first, so a second curve item in the record replaces the segments of the first
          // and does not extend them.
          r.curve.clear();
          ReadCurveSegments(c, r.curve);
        } else {
          c.CopyPayload(&r.pair, sizeof r.pair);
        }
        break;
      case kSourceVariable:
      case kSource:
      case kConductorSource:
        if (code == kConductorSource) r.totalCurrent = r.anyTotalCurrent = true;
        if (ac) r.acSource.LoadSource(c, false);
        else r.source.LoadSource(c, false);
        r.hasSource = r.plainSource = true;
        r.plainSourceCurve = (tag & ItemTag::kCurve) != 0;
        break;
      case kAreaSource:
      case kAreaSourceVariable: {
        // The AC and the plain source share this base, so the flags can be taken in one place.
        // They are valid only after LoadSource has read the payload.
        DataAreaSourceRO& s = ac ? r.acSource : r.source;
        s.LoadSource(c, true);
        const std::uint16_t m = s.sourceFlags;
        r.totalCurrent = (m & 0x1) != 0;
        r.separate = (m & 0x2) != 0;
        r.inverseRadius = (m & 0x4) != 0;
        if (r.totalCurrent) r.anyTotalCurrent = true;
        if (r.separate) r.anySeparate = true;
        if (r.inverseRadius) r.anyInverseRadius = true;
        // The AC source is judged by its amplitude, the plain one by its value.
        r.modeSourceZero = ac ? r.acSource.amplitude.IsZero() : r.source.IsValueZero();
        r.hasSource = true;
        break;
      }
      case kDensity: r.density = FirstFloat(c); break;
      case kCapacity:
        r.capacity = true;
        r.capacityTag = tag;
        // Together with the assignment in the conductivity case this records the order of items: a
        // conductivity after the last capacity item leaves it true, a capacity after the last
        // conductivity item leaves it false.
        r.conductivityAfterCapacity = false;
        if (IsCurveTable(tag)) {
          r.capacityValue = 0;
          r.capacityCurve.clear();
          ReadCurveSegments(c, r.capacityCurve);
        } else {
          r.capacityValue = FirstFloat(c);
        }
        break;
      case kDirection:
      case kDirectionVariable:
        r.direction.LoadFromItem(c);
        r.hasDirection = true;
        break;
      case kSecondMaterial:
      case kSecondMaterialAlt:
        if (secondPair) {
          r.second = true;
          r.secondTag = tag;
          // Only the transient kind reads a curve here. In AC conduction the payload is copied as
          // a pair of numbers whatever the tag bits say, and secondTag keeps the tag for the
          // reader.
          if (kind == ProblemKind::TransientElectric && IsCurveTable(tag)) {
            r.anySecondCurveTable = true;
            r.secondCurve.clear();
            ReadCurveSegments(c, r.secondCurve);
          } else {
            c.CopyPayload(&r.secondPair, sizeof r.secondPair);
          }
        } else {
          r.conductivity.value.LoadFromItem(c);
          r.conductivityItem = true;
          r.conductivityAfterCapacity = true;
        }
        break;
      case kTemperature:
        r.conductivity.temperature.LoadFromItem(c);
        // True only when the temperature item comes after the curve or formula; a temperature read
        // before the material leaves it false.
        if (r.temperatureConductivity) r.temperatureFollowsMaterial = true;
        break;
      case kLossCoefficients: c.CopyPayload(r.lossCoefficients.v, sizeof r.lossCoefficients.v); break;
      default: break;
    }
  }
  // Runs after the walk because value and temperature may come in either order. The tag of the
  // last material item is tested as well: if a constant follows a curve, the pair holds the
  // constant and must not be overwritten.
  if (dc && r.temperatureConductivity && (r.materialTag & (ItemTag::kCurve | ItemTag::kTable)))
    r.pair.x = r.pair.y = r.conductivity.ValueAtOwnTemperature();
}

void ReadStoredEdgeLabel(StoredEdgeLabel& r, const LabelData& label, ProblemKind kind) {
  using namespace ItemCode;
  const bool ac = ProblemKinds::IsHarmonic(kind);
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case kEdgeFixed:
      case kEdgeFixedVariable:
        // Harmonic kinds have their own members for the fixed value and the load, so the same item
        // codes are read into another type. The fixed and load flags are shared, and the caller
        // needs the kind to know which member was filled.
        if (ac) r.acPotential.LoadFromItem(c);
        else r.potential.LoadFromItem(c);
        r.fixed = true;
        break;
      case kEdgeLoad:
      case kEdgeLoadVariable:
        if (ac) r.acSurfaceLoad.LoadFromItem(c);
        else r.surfaceLoad.LoadFromItem(c);
        r.load = true;
        break;
      case kEdgeExchange: {
        // The older combined form: ambient temperature, film coefficient, emissivity.
        float v[3] = {0, 0, 0};
        c.CopyPayload(v, sizeof v);
        r.combinedExchange = true;
        // The three numbers are also kept as they came, beside the separate objects made from
        // them. No unit conversion takes place, so all of them stay in the stored unit.
        c.CopyPayload(r.exchange, sizeof r.exchange);
        r.convection.ambient.SetConstant(v[0]);
        r.radiation.ambient.SetConstant(v[0]);
        r.convection.coefficient.SetConstant(v[1]);
        r.radiation.emissivity.SetConstant(v[2]);
        // Both count as given even when their coefficients are 0, but heatExchange needs a nonzero
        // one: 293, 0, 0 sets the two given flags and leaves heatExchange alone.
        r.convectionGiven = r.radiationGiven = true;
        if (v[1] != 0 || v[2] != 0) r.heatExchange = true;
        break;
      }
      case kEdgeConvection:
      case kEdgeConvectionVariable:
        r.convection.LoadFromItem(c);
        r.convectionGiven = true;
        if (!r.convection.IsZero()) r.heatExchange = true;
        break;
      case kEdgeRadiation:
      case kEdgeRadiationVariable:
        r.radiation.LoadFromItem(c);
        r.radiationGiven = true;
        if (!r.radiation.IsZero()) r.heatExchange = true;
        break;
      case kEdgeTie: r.tied = true; break;
      // An antiperiodic edge is matched like a periodic one, and matchedSecond tells them apart.
      case kEdgeAntiperiodic:
        r.matchedSecond = true;
        [[fallthrough]];
      case kEdgePeriodic: r.matched = true; break;
      default: break;
    }
  }
}

// Same split between harmonic and other kinds as for edges. Vertex labels know just these two
// conditions, and items with other codes are passed over.
void ReadStoredVertexLabel(StoredVertexLabel& r, const LabelData& label, ProblemKind kind) {
  using namespace ItemCode;
  const bool ac = ProblemKinds::IsHarmonic(kind);
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case kVertexFixed:
      case kVertexFixedVariable:
        if (ac) r.acFixedValue.LoadFromItem(c);
        else r.fixedValue.LoadFromItem(c);
        r.fixed = true;
        break;
      case kVertexLoad:
      case kVertexLoadVariable:
        if (ac) r.acPointLoad.LoadFromItem(c);
        else r.pointLoad.LoadFromItem(c);
        r.load = true;
        break;
      default: break;
    }
  }
}

// ---- stress labels as the stress solver and its post-processing read them

void ReadStoredStressBlockLabel(StoredStressBlockLabel& r, const LabelData& label) {
  using namespace ItemCode;
  CopyName(r.name, label);
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case kSecondMaterialAlt:
        r.polar = true;
        [[fallthrough]];
      case kSecondMaterial:
        r.elastic = true;
        c.CopyPayload(r.elasticity, sizeof r.elasticity);
        break;
      case kThermalStrain:
      case kThermalStrainVariable:
        r.thermalStrain.LoadFromItem(c);
        r.thermal = true;
        break;
      case kBodyForce:
      case kBodyForceVariable:
        r.bodyForce.LoadFromItem(c);
        r.body = true;
        break;
      // Expanded in the same way as in BlockDataSA::LoadFromLabel, so the solver and the editing
      // side see the same six values from an old record; a change to one has to be made in the
      // other.
      case kAllowableOld: {
        float ab[2] = {0, 0};
        c.CopyPayload(ab, sizeof ab);
        const float values[6] = {ab[0], ab[0], 0, ab[1], ab[1], 0};
        std::copy(values, values + 6, r.allowable);
        r.allowableGiven = true;
        break;
      }
      case kAllowable:
        c.CopyPayload(r.allowable, sizeof r.allowable);
        r.allowableGiven = true;
        break;
      default: break;
    }
  }
}

void ReadStoredStressEdgeLabel(StoredStressEdgeLabel& r, const LabelData& label) {
  using namespace ItemCode;
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case kEdgeFixedXPolar: r.polar = true; [[fallthrough]];
      case kEdgeFixedX:
        c.CopyPayload(r.displacementX, sizeof r.displacementX);
        r.fixedX = true;
        break;
      case kEdgeFixedYPolar: r.polar = true; [[fallthrough]];
      case kEdgeFixedY:
        c.CopyPayload(r.displacementY, sizeof r.displacementY);
        r.fixedY = true;
        break;
      case kEdgeForcePolar: r.polar = true; [[fallthrough]];
      case kEdgeForce:
      case kEdgeForceVariable:
        r.surfaceForce.LoadFromItem(c);
        r.force = true;
        // Polar axes come from the polar code or from the marker bit, and forceMarked records that
        // it was the bit. An unmarked item does not clear polar, since a displacement item may
        // have set it.
        if (c.Tag() & ItemTag::kMarker) r.polar = r.forceMarked = true;
        break;
      case kEdgePressure:
      case kEdgePressureVariable:
        r.pressure.LoadFromItem(c);
        r.pressureGiven = true;
        break;
      case kEdgeAntiperiodic: r.matchedSecond = true; [[fallthrough]];
      case kEdgePeriodic: r.matched = true; break;
      default: break;
    }
  }
}

// Fixed and spring items are noted independently, so a record that holds both for one direction
// raises both flags; the choice between them is left to the reader of the structure. A polar code
// in any of the items makes the whole vertex polar.
void ReadStoredStressVertexLabel(StoredStressVertexLabel& r, const LabelData& label) {
  using namespace ItemCode;
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case kVertexFixedXPolar: r.polar = true; [[fallthrough]];
      case kVertexFixedX:
        c.CopyPayload(&r.displacement[0], sizeof(float));
        r.fixedX = true;
        break;
      case kVertexFixedYPolar: r.polar = true; [[fallthrough]];
      case kVertexFixedY:
        c.CopyPayload(&r.displacement[1], sizeof(float));
        r.fixedY = true;
        break;
      case kVertexForcePolar: r.polar = true; [[fallthrough]];
      case kVertexForce:
      case kVertexForceVariable:
        r.pointForce.LoadFromItem(c);
        r.force = true;
        if (c.Tag() & ItemTag::kMarker) r.polar = r.forceMarked = true;
        break;
      case kVertexSpringXPolar: r.polar = true; [[fallthrough]];
      case kVertexSpringX:
        c.CopyPayload(r.springX, sizeof r.springX);
        // Set by the presence of the item, not by its value, so a spring stored with zeros still
        // counts as given here.
        r.springXGiven = true;
        break;
      case kVertexSpringYPolar: r.polar = true; [[fallthrough]];
      case kVertexSpringY:
        c.CopyPayload(r.springY, sizeof r.springY);
        r.springYGiven = true;
        break;
      default: break;
    }
  }
}
