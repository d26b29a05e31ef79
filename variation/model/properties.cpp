/*
 * Maps property codes to reads and writes of label, problem and circuit data. A static table gives
 * each code a rule, a name source and member names; the registry makes one object per row on
 * request, and that object switches on the rule to find the member behind a component. The tree
 * fillers choose codes by kind of analysis, label type and condition and insert them as items
 * whose data holds the property id. Some names and formula checks depend on the registry's kind,
 * which must therefore match the problem in use. A read that meets a curve or formula writes a
 * marker number and returns false.
 */
#include "variation/model/properties.h"

#include <cmath>
#include <map>
#include <optional>

#include "variation/model/tool_texts.h"

namespace tvl {

namespace {

// Returned by reference so that the setter below can assign through it; 6.6 applies until then.
// The version checks in the reads, writes and tree fillers follow this value.
ProgramVersion& Version() {
  static ProgramVersion version{6, 6, 0, 0};
  return version;
}

// The angle of the coercive force is kept in radians and shown in degrees: writing 90 stores about
// 1.5708, and reading multiplies it back to 90.
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

// A rule decides the component names, the images, the read and the write together, each in its own
// switch. A rule missing from those switches falls to the defaults: no components, image 4, a read
// that gives false and a write that changes nothing.
enum class Rule {
  k,           // permittivity or permeability pair: nonlinear check, relative and absolute, aniso rule
  single,      // one member
  xy,          // X and Y members, X/Y rule
  phase,       // component 0 the value, 1 the phase
  coercive,    // magnitude and direction of the coercive force
  linear,      // a linear function c0 + c1 x + c2 y
  linearPhase, // a linear potential with its phase
  exchange,    // convection or radiation: coefficient and ambient temperature
  pair,        // components 0 and 1 the first member, 2 the second
  spring,      // the X and Y springs of a vertex
  vector,      // component 0 the isotropic value, 1-3 the elastic constants' vector
  thermal,     // thermal expansion and its vector
  shear,       // shear modulus and the anisotropic Gxy
  stress,      // allowable stress tensor
  frequency,
  zLength,
  circuitValue,
  circuitPhase,
};

// The test made before a number is read; the read looks at it under Rule::single alone.
enum class Check { none, formula, curve, temperatureText, loadFormula };

/// The name of a property: a string id, a fixed text or a name table by kind.
struct NameSource {
  int stringId = 0;
  const char* fixed = nullptr;
  // A table of 0 or more takes precedence over the other two sources, because its text changes
  // with the kind of analysis.
  int table = -1;
};

struct Row {
  int code;
  Rule rule;
  NameSource name;
  // Null for problem and circuit rows, which makes the label operations return false before they
  // touch the label.
  const char* iface;
  const char* a = nullptr;   // first member
  const char* b = nullptr;   // second member
  Check check = Check::none;
  const char* checkMember = nullptr;
  // Becomes part of the member path: 0 reads AllowableStress0, 1 reads AllowableStress1.
  int index = 0;             // allowable stress index
};

// The length of the list is the component count, and element 0 names component 1. Component 0
// stands for the property as a whole and has no entry. The empty first name of the linear rules
// marks the constant term, for which the tree shows the property's own name.
std::vector<std::string> ComponentNames(const Row& r) {
  switch (r.rule) {
    case Rule::k: return {"X", "Y", LoadResString(202), LoadResString(203)};
    case Rule::xy:
    case Rule::pair:
    case Rule::spring: return {"X", "Y"};
    case Rule::phase: return {LoadResString(206)};
    case Rule::coercive: return {LoadResString(204), LoadResString(205)};
    case Rule::linear: return {"", LoadResString(200), LoadResString(201)};
    case Rule::linearPhase: return {"", LoadResString(200), LoadResString(201), LoadResString(206)};
    case Rule::exchange: return {r.code == 13 ? "Alpha" : "Beta", "T"};
    case Rule::vector:
    case Rule::thermal: return {"X", "Y", "Z"};
    case Rule::shear: return {LoadResString(207)};
    case Rule::stress: return {"xx", "yy", "xy" + LoadResString(209)};
    default: return {};
  }
}

// Built on first use and never changed, so the property objects can keep references to its rows.
// Codes 53 to 57 must stay consecutive and in this order, because the circuit tree finds them by
// adding the element type to 53.
const std::vector<Row>& Rows() {
  // The braces after the rule are the name source: {247} is a string id, {0, nullptr, 1} selects
  // name table 1, and {0, "R"} is a fixed text.
  static const std::vector<Row> rows = {
      {1, Rule::k, {0, nullptr, 0}, "LabelBlockMS", "PermeabilityX", "PermeabilityY"},
      {2, Rule::single, {0, nullptr, 1}, "LabelBlockMS", "CurrentDensity", nullptr, Check::formula, "CurrentDensityText"},
      {3, Rule::coercive, {247}, "LabelBlockMS", "CoerciveForce"},
      {4, Rule::single, {319}, "LabelBlockMS", "TemperatureText", nullptr, Check::temperatureText},
      {5, Rule::k, {0, nullptr, 0}, "LabelBlockES", "PermittivityX", "PermittivityY"},
      {6, Rule::single, {0, nullptr, 1}, "LabelBlockES", "ChargeDensity"},
      {7, Rule::xy, {0, nullptr, 0}, "LabelBlockHT", "ConductivityX", "ConductivityY"},
      {8, Rule::single, {0, nullptr, 1}, "LabelBlockHT", "HeatSource", nullptr, Check::curve, "HeatSourceIsCurve"},
      {9, Rule::linear, {0, nullptr, 2}, "LabelEdge", "Potential"},
      {10, Rule::single, {0, nullptr, 3}, "LabelEdge", "SurfaceLoad", nullptr, Check::loadFormula, "SurfaceLoadText"},
      {11, Rule::single, {0, nullptr, 2}, "LabelVertex", "Potential"},
      {12, Rule::single, {0, nullptr, 4}, "LabelVertex", "PointLoad", nullptr, Check::loadFormula, "PointLoadText"},
      {13, Rule::exchange, {248}, "LabelEdgeHT", "Convection"},
      {14, Rule::exchange, {249}, "LabelEdgeHT", "Radiation"},
      {15, Rule::single, {250}, "LabelBlockHT", "SpecificHeat", nullptr, Check::curve, "SpecificHeatIsCurve"},
      {16, Rule::single, {251}, "LabelBlockHT", "MassDensity"},
      {17, Rule::phase, {0, nullptr, 2}, "LabelVertexHE", "Potential", "PotentialPhase"},
      {18, Rule::phase, {0, nullptr, 4}, "LabelVertexHE", "PointLoad", "PointLoadPhase"},
      {19, Rule::linearPhase, {0, nullptr, 2}, "LabelEdgeHE", "Potential", "PotentialPhase"},
      {20, Rule::phase, {0, nullptr, 3}, "LabelEdgeHE", "SurfaceLoad", "SurfaceLoadPhase"},
      {21, Rule::k, {0, nullptr, 0}, "LabelBlockHE", "PermeabilityX", "PermeabilityY"},
      {22, Rule::single, {220}, "LabelBlockHE", "Conductivity"},
      {23, Rule::phase, {0, nullptr, 1}, "LabelBlockHE", "SourceCurrent", "SourcePhase"},
      {24, Rule::single, {319}, "LabelBlockHE", "TemperatureText", nullptr, Check::temperatureText},
      {25, Rule::xy, {220}, "LabelBlockCF", "ConductivityX", "ConductivityY"},
      {26, Rule::single, {319}, "LabelBlockCF", "TemperatureText", nullptr, Check::temperatureText},
      {27, Rule::pair, {252}, "LabelVertexSA", "FixedX", "FixedY"},
      {28, Rule::pair, {253}, "LabelVertexSA", "ForceX", "ForceY"},
      {29, Rule::spring, {211}, "LabelVertexSA", "Displacement"},
      {30, Rule::spring, {254}, "LabelVertexSA", "Elasticity"},
      {31, Rule::linear, {255}, "LabelEdgeSA", "FixedXLinear"},
      {32, Rule::linear, {256}, "LabelEdgeSA", "FixedYLinear"},
      {33, Rule::linear, {257}, "LabelEdgeSA", "PressureLinear"},
      {34, Rule::pair, {258}, "LabelEdgeSA", "Force", "ForceY"},
      {35, Rule::vector, {259}, "LabelBlockSA", "Young"},
      {36, Rule::vector, {260}, "LabelBlockSA", "Poisson"},
      {37, Rule::shear, {261}, "LabelBlockSA", "Shear"},
      {38, Rule::thermal, {262}, "LabelBlockSA", "ThermalExpansion"},
      {39, Rule::single, {263}, "LabelBlockSA", "Temperature"},
      {40, Rule::linear, {264}, "LabelBlockSA", "BodyForceX"},
      {41, Rule::linear, {265}, "LabelBlockSA", "BodyForceY"},
      {42, Rule::stress, {266}, "LabelBlockSA", nullptr, nullptr, Check::none, nullptr, 0},
      {43, Rule::stress, {267}, "LabelBlockSA", nullptr, nullptr, Check::none, nullptr, 1},
      {44, Rule::single, {220}, "LabelBlockMS", "Conductivity"},
      {45, Rule::phase, {0, nullptr, 2}, "LabelVertexEC", "Potential", "PotentialPhase"},
      {46, Rule::phase, {0, nullptr, 4}, "LabelVertexEC", "PointLoad", "PointLoadPhase"},
      {47, Rule::linearPhase, {0, nullptr, 2}, "LabelEdgeEC", "Potential", "PotentialPhase"},
      {48, Rule::phase, {0, nullptr, 3}, "LabelEdgeEC", "SurfaceLoad", "SurfaceLoadPhase"},
      {49, Rule::k, {0, nullptr, 0}, "LabelBlockEC", "PermittivityX", "PermittivityY"},
      {50, Rule::xy, {452}, "LabelBlockEC", "ConductivityX", "ConductivityY"},
      {51, Rule::frequency, {453}, nullptr},
      {52, Rule::zLength, {574}, nullptr},
      {53, Rule::circuitValue, {0, "R"}, nullptr},
      {54, Rule::circuitValue, {0, "C"}, nullptr},
      {55, Rule::circuitValue, {0, "L"}, nullptr},
      {56, Rule::circuitValue, {0, "U"}, nullptr},
      {57, Rule::circuitValue, {0, "I"}, nullptr},
      {58, Rule::circuitPhase, {0, "Phi"}, nullptr},
      {59, Rule::k, {0, nullptr, 0}, "LabelBlockTV", "PermittivityX", "PermittivityY"},
      {60, Rule::xy, {452}, "LabelBlockTV", "ConductivityX", "ConductivityY"},
  };
  return rows;
}

// Joins a dotted member path. Nested calls go deeper: Elast with Young, then with X, gives
// "Elast.Young.X".
std::string Member(const char* a, const char* b) { return std::string(a) + "." + b; }

class TableProperty : public CLProperty {
public:
  // Texts are loaded once here and kept. Rows named by a table leave name_ empty, since their text
  // is looked up at each GetName.
  explicit TableProperty(const Row& row) : row_(row), components_(ComponentNames(row)) {
    if (row.name.stringId) name_ = LoadResString(row.name.stringId);
    else if (row.name.fixed) name_ = row.name.fixed;
  }

  int ComponentCount() const override { return static_cast<int>(components_.size()); }

  std::string GetName() const override {
    // Looked up on each call because the kind can change while the object lives: code 1 uses
    // string 308 in kind 0 but 309 in kind 1.
    if (row_.name.table >= 0) return LoadResString(NameTableString(row_.name.table, Registry().kind));
    return name_;
  }

  std::string GetComponentName(int c) const override {
    // Comes before the range check, so component 0 of a shear property also has a name, string
    // 208, and GetFullName(0) appends it.
    if (row_.rule == Rule::shear) return LoadResString(c == 1 ? 207 : 208);
    if (c < 1 || c > ComponentCount()) return {};
    return components_[static_cast<std::size_t>(c - 1)];
  }

  int GetImage(int c) const override {
    // Image 8 goes with X, 9 with Y and 19 with a phase or angle. In the linear rules component 1
    // is the constant, so X and Y move up to components 2 and 3.
    switch (row_.rule) {
      case Rule::k: return c == 1 || c == 3 ? 8 : c == 2 || c == 4 ? 9 : 4;
      case Rule::xy:
      case Rule::pair:
      case Rule::spring: return c == 1 ? 8 : c == 2 ? 9 : 4;
      case Rule::phase: return c == 1 ? 19 : 4;
      case Rule::linear: return c == 2 ? 8 : c == 3 ? 9 : 4;
      case Rule::linearPhase: return c == 2 ? 8 : c == 3 ? 9 : c == 4 ? 19 : 4;
      case Rule::coercive: return c == 2 ? 19 : 6;
      case Rule::circuitPhase: return 19;
      default: return 4;
    }
  }

  // Gives false for a row that is not about labels, but throws if the label lacks the data
  // interface the row needs.
  bool GetLabelValue(LabelObject& label, double* out, int c) const override {
    if (!row_.iface) return false;
    std::unique_ptr<LabelContent> d = Content(label);
    return Read(*d, out, c);
  }

  // Fetches the content, changes it and hands it back as the last step, so an exception in Content
  // or Write leaves PutContent uncalled.
  bool SetLabelValue(LabelObject& label, const double* value, int c) const override {
    if (!row_.iface) return false;
    std::unique_ptr<LabelContent> d = Content(label);
    Write(label, *d, *value, c);
    label.PutContent(*d);
    return true;
  }

  bool GetProblemValue(ProblemObject& problem, double* out, int) const override {
    if (row_.rule == Rule::frequency) {
      *out = problem.Frequency();
      return true;
    }
    // Before 5.4 the problem is not asked for its Z-length; the read succeeds with 100 instead.
    if (row_.rule == Rule::zLength) {
      *out = MainAppAtLeast(kVersion54) ? problem.ZLength() : 100.0;
      return true;
    }
    return false;
  }

  bool SetProblemValue(ProblemObject& problem, const double* value, int) const override {
    if (row_.rule == Rule::frequency) {
      problem.SetFrequency(*value);
      return true;
    }
    if (row_.rule == Rule::zLength) {
      // On an older program the write is accepted without touching the problem, in step with the
      // fixed 100 that the read gives there.
      if (MainAppAtLeast(kVersion54)) problem.SetZLength(*value);
      return true;
    }
    return false;
  }

  bool GetCircuitValue(DeviceObject& device, double* out, int) const override {
    if (row_.rule == Rule::circuitValue) {
      double value = 0;
      // The element keeps its value as text. Text that is not a number counts as a formula: the
      // marker is written and the read gives false.
      if (ParseDouble(value, device.ValueText()) == ParseResult::notANumber) {
        *out = PROP_FORMULA;
        return false;
      }
      *out = value;
      return true;
    }
    if (row_.rule == Rule::circuitPhase) {
      *out = device.Phase();
      return true;
    }
    return false;
  }

  bool SetCircuitValue(DeviceObject& device, const double* value, int) const override {
    if (row_.rule == Rule::circuitValue) {
      device.SetValue(*value);
      return true;
    }
    if (row_.rule == Rule::circuitPhase) {
      device.SetPhase(*value);
      return true;
    }
    return false;
  }

private:
  // Checks the interface once, so Read and Write can use the row's member names directly. Callers
  // must first turn away rows whose iface is null, since the message builds a string from it.
  std::unique_ptr<LabelContent> Content(LabelObject& label) const {
    std::unique_ptr<LabelContent> d = label.GetContent();
    if (!d || !d->Answers(row_.iface)) throw ComError(kEPointer, "The label's data has no interface " + std::string(row_.iface) + ".");
    return d;
  }

  // True means *out holds a plain number, false that it holds a marker or that the rule has no
  // label value. Components must lie within the range of the rule, because for most rules a higher
  // number leaves *out as the caller set it.
  bool Read(LabelContent& d, double* out, int c) const {
    const char* a = row_.a;
    const char* b = row_.b;
    switch (row_.rule) {
      case Rule::k:
        // Tested before the component is looked at, so a nonlinear material gives the marker for
        // the whole pair, whichever component is asked for.
        if (d.GetBool("Nonlinear")) {
          *out = PROP_NONLINEAR;
          return false;
        }
        // Components 0 to 2 read with the flag false and 3 and 4 with it true; component 0 gives
        // the first member, as component 1 does.
        if (c <= 1) *out = d.Get(a, false);
        else if (c == 2) *out = d.Get(b, false);
        else if (c == 3) *out = d.Get(a, true);
        else if (c == 4) *out = d.Get(b, true);
        return true;
      case Rule::single:
        switch (row_.check) {
          case Check::formula:
            // The text form is asked about from 5.0 on; otherwise the number is read directly.
            if (MainAppAtLeast(kVersion50) && d.IsText(row_.checkMember)) return Formula(out);
            break;
          case Check::loadFormula: {
            const int kind = Registry().kind;
            // Load formulas are looked for in kinds 1 to 3, on an interface more specific than the
            // row's own. The name is built from code and kind: code 10 in kind 3 needs
            // "LabelEdgeHT", and code 12 in kind 1 needs "LabelVertexMS".
            if (MainAppAtLeast(kVersion50) && kind >= 1 && kind <= 3) {
              const bool edge = row_.code == 10;
              const std::string iface = std::string(edge ? "LabelEdge" : "LabelVertex") + (kind == 1 ? "MS" : "HT");
              if (!d.Answers(iface)) throw ComError(kEPointer, "The label's data has no interface " + iface + ".");
              if (d.IsText(row_.checkMember)) return Formula(out);
            }
            break;
          }
          case Check::curve:
            // Here checkMember names a flag that says whether the quantity is a curve, not a text
            // member as in the formula checks.
            if (d.GetBool(row_.checkMember)) {
              *out = PROP_NONLINEAR;
              return false;
            }
            break;
          case Check::temperatureText:
            // The value member itself may hold text, so it is tested directly and without a
            // version check.
            if (d.IsText(a)) return Formula(out);
            break;
          case Check::none: break;
        }
        *out = d.Get(a);
        return true;
      case Rule::xy:
      case Rule::pair:
        if (c <= 1) *out = d.Get(a);
        else if (c == 2) *out = d.Get(b);
        return true;
      case Rule::phase:
        if (c == 0) *out = d.Get(a);
        else if (c == 1) *out = d.Get(b);
        return true;
      case Rule::coercive:
        // The vector is stored as radius and angle; components 0 and 1 both give the radius, and 2
        // gives the angle in degrees.
        if (c <= 1) *out = d.Get(Member(a, "Radius"));
        else if (c == 2) *out = d.Get(Member(a, "Angle")) * kRadToDeg;
        return true;
      case Rule::linear:
      case Rule::linearPhase: {
        // Component 4 is the phase, which lies in a member outside the linear function, so it is
        // answered before that function is fetched.
        if (row_.rule == Rule::linearPhase && c == 4) {
          *out = d.Get(b);
          return true;
        }
        // For 5 + 2x + 3y the components 1, 2 and 3 read 5, 2 and 3, and component 0 also reads 5.
        const LinFunc f = d.GetLin(a);
        if (c <= 1) *out = f.c0;
        else if (c == 2) *out = f.c1;
        else if (c == 3) *out = f.c2;
        return true;
      }
      case Rule::exchange: {
        const bool on = d.GetBool(Member(a, "On"));
        // A formula counts only while the term is switched on. The text lies under a parallel
        // name: component 2 of code 13 tests "ConvectionText.T" and otherwise reads
        // "Convection.T".
        if (MainAppAtLeast(kVersion50) && on &&
            d.IsText(Member((std::string(a) + "Text").c_str(), c == 2 ? "T" : "Coef")))
          return Formula(out);
        *out = d.Get(Member(a, c == 2 ? "T" : "Coef"));
        return true;
      }
      // The row's member comes last in the path here: component 2 of code 30 reads
      // "SpringY.Elasticity".
      case Rule::spring:
        *out = d.Get(Member(c == 2 ? "SpringY" : "SpringX", a));
        return true;
      // Component 0 reads the isotropic member, the others the elastic vector: component 2 of code
      // 35 reads "Elast.Young.Y".
      case Rule::vector:
        if (c == 0) *out = d.Get(a);
        else if (c <= 3) *out = d.Get(Member(Member("Elast", a).c_str(), c == 1 ? "X" : c == 2 ? "Y" : "Z"));
        return true;
      // Works like the vector rule, except that the vector has a fixed name of its own and does
      // not lie under Elast.
      case Rule::thermal:
        if (c == 0) *out = d.Get(a);
        else if (c <= 3) *out = d.Get(Member("ThermalExpansionVector", c == 1 ? "X" : c == 2 ? "Y" : "Z"));
        return true;
      case Rule::shear:
        *out = c == 1 ? d.Get("Elast.Shear") : d.Get(a);
        return true;
      // Components 0 and 1 both read XX: code 43 gives "AllowableStress1.XX" for them and
      // "AllowableStress1.XY" for component 3.
      case Rule::stress:
        *out = d.Get(Member(("AllowableStress" + std::to_string(row_.index)).c_str(), c == 2 ? "YY" : c == 3 ? "XY" : "XX"));
        return true;
      default: return false;
    }
  }

  // Returns false so that a read can leave with the marker in a single statement.
  static bool Formula(double* out) {
    *out = PROP_FORMULA;
    return false;
  }

  // Uses the same component numbering as Read but makes none of its curve or formula checks; the
  // number goes straight to the member.
  void Write(LabelObject&, LabelContent& d, double v, int c) const {
    const char* a = row_.a;
    const char* b = row_.b;
    switch (row_.rule) {
      case Rule::k:
        // An isotropic label must keep its two members equal, so a write to either goes to both:
        // 1000 for component 2 sets X and Y to 1000. Components 3 and 4 do the same with the flag
        // true.
        if (!d.GetBool("Anisotropic")) {
          if (c <= 2) d.Put(a, v, false), d.Put(b, v, false);
          else if (c <= 4) d.Put(a, v, true), d.Put(b, v, true);
        } else {
          // In an anisotropic label component 0 still sets both members, while 1 to 4 change just
          // one.
          if (c == 0) d.Put(a, v, false), d.Put(b, v, false);
          else if (c == 1) d.Put(a, v, false);
          else if (c == 2) d.Put(b, v, false);
          else if (c == 3) d.Put(a, v, true);
          else if (c == 4) d.Put(b, v, true);
        }
        return;
      case Rule::single: d.Put(a, v); return;
      case Rule::xy:
        // The same rule without the second form: both members are written for component 0 or an
        // isotropic label, one member otherwise.
        if (c == 0 || !d.GetBool("Anisotropic")) d.Put(a, v), d.Put(b, v);
        else if (c == 1) d.Put(a, v);
        else if (c == 2) d.Put(b, v);
        return;
      case Rule::pair:
        // The two members are independent here, so no anisotropy flag is asked, and component 0
        // means the first member rather than both.
        if (c <= 1) d.Put(a, v);
        else if (c == 2) d.Put(b, v);
        return;
      case Rule::phase:
        if (c == 0) d.Put(a, v);
        else if (c == 1) d.Put(b, v);
        return;
      case Rule::coercive:
        if (c <= 1) d.Put(Member(a, "Radius"), v);
        else if (c == 2) d.Put(Member(a, "Angle"), v * kDegToRad);
        return;
      case Rule::linear:
      case Rule::linearPhase: {
        // The function is stored as a whole, so it is read first to keep the other coefficients:
        // writing 7 to component 2 of 5 + 2x + 3y stores 5 + 7x + 3y. For the phase, component 4,
        // it goes back unchanged.
        LinFunc f = d.GetLin(a);
        if (row_.rule == Rule::linearPhase && c == 4) d.Put(b, v);
        else if (c <= 1) f.c0 = v;
        else if (c == 2) f.c1 = v;
        else if (c == 3) f.c2 = v;
        d.PutLin(a, f);
        return;
      }
      case Rule::exchange:
        d.Put(Member(a, c == 2 ? "T" : "Coef"), v);
        // Setting the coefficient or the temperature also switches the term on, even if it was off
        // before.
        d.PutBool(Member(a, "On"), true);
        return;
      case Rule::spring: d.Put(Member(c == 2 ? "SpringY" : "SpringX", a), v); return;
      case Rule::vector:
        if (c == 0) d.Put(a, v);
        else if (c <= 3) d.Put(Member(Member("Elast", a).c_str(), c == 1 ? "X" : c == 2 ? "Y" : "Z"), v);
        return;
      case Rule::thermal:
        if (c == 0) d.Put(a, v);
        else if (c <= 3) d.Put(Member("ThermalExpansionVector", c == 1 ? "X" : c == 2 ? "Y" : "Z"), v);
        return;
      case Rule::shear:
        // Component 1 is the anisotropic modulus; every other number, 0 included, goes to the
        // isotropic one.
        if (c == 1) d.Put("Elast.Shear", v);
        else d.Put(a, v);
        return;
      case Rule::stress:
        d.Put(Member(("AllowableStress" + std::to_string(row_.index)).c_str(), c == 2 ? "YY" : c == 3 ? "XY" : "XX"), v);
        return;
      default: return;
    }
  }

  // Refers into the static table, which stays in place once built; a row on the stack would leave
  // this dangling.
  const Row& row_;
  std::vector<std::string> components_;
  std::string name_;
};

}  // namespace

ProgramVersion MainAppVersion() { return Version(); }
void SetMainAppVersion(const ProgramVersion& version) { Version() = version; }

std::string CLProperty::GetComponentName(int) const { return {}; }
int CLProperty::GetImage(int) const { return 4; }
// The base versions of the value operations refuse and leave the output or object alone, so a
// property overrides just those that apply to it.
bool CLProperty::GetLabelValue(LabelObject&, double*, int) const { return false; }
bool CLProperty::SetLabelValue(LabelObject&, const double*, int) const { return false; }
bool CLProperty::GetProblemValue(ProblemObject&, double*, int) const { return false; }
bool CLProperty::SetProblemValue(ProblemObject&, const double*, int) const { return false; }
bool CLProperty::GetCircuitValue(DeviceObject&, double*, int) const { return false; }
bool CLProperty::SetCircuitValue(DeviceObject&, const double*, int) const { return false; }

TreeSink::Item CLProperty::InsertIntoTree(TreeSink& tree, TreeSink::Item parent) const {
  // The item's data is the bare code, which equals the id of component 0. Children add 200 per
  // component, so component 2 of code 9 carries 409.
  const TreeSink::Item item = tree.Insert(parent, GetName(), GetImage(0), GetImage(0), code_);
  for (int i = 1; i <= ComponentCount(); ++i) {
    std::string text = GetComponentName(i);
    // The constant term of a linear function has no name of its own and is listed under the
    // property's name.
    if (text.empty()) text = GetName();
    tree.Insert(item, text, GetImage(i), GetImage(i), MakePropertyId(code_, i));
  }
  return item;
}

std::string CLProperty::GetFullName(int component) const {
  std::string text = GetName();
  const std::string part = GetComponentName(component);
  if (!part.empty()) text += " " + part;
  return text;
}

CLProperty* PropertyRegistry::GetProperty(int code) {
  // 200 matches the id factor, so the remainder taken in GetPropertyById stays within the slots.
  if (code < 0 || code >= 200) return nullptr;
  std::unique_ptr<CLProperty>& slot = slots_[static_cast<std::size_t>(code)];
  // The registry owns the object and returns the same pointer on later calls. A code without a row
  // leaves its slot empty and gives null.
  if (!slot) {
    for (const Row& row : Rows())
      if (row.code == code) {
        slot = std::make_unique<TableProperty>(row);
        // Needed before the object is used, because InsertIntoTree builds its ids from this code.
        slot->code_ = code;
      }
  }
  return slot.get();
}

// Splits an id again: 409 gives component 2 and code 9. A negative id gives null and leaves
// component unset, so callers must test the result before using it.
CLProperty* PropertyRegistry::GetPropertyById(int id, int& component) {
  if (id < 0) return nullptr;
  component = id / kPropertyIdFactor;
  return GetProperty(id % kPropertyIdFactor);
}

PropertyRegistry& Registry() {
  static PropertyRegistry registry;
  return registry;
}

// The first index is the table and the second the kind: table 1 in kind 6 gives 314. Kind 4 has
// 311 throughout, because its rows carry names of their own.
int NameTableString(int table, int kind) {
  static constexpr int tables[5][10] = {
      {308, 309, 310, 310, 311, 312, 239, 239, 308, 308},
      {313, 314, 315, 315, 311, 316, 314, 314, 314, 313},
      {317, 318, 319, 319, 311, 317, 318, 318, 317, 317},
      {320, 321, 322, 322, 311, 323, 321, 321, 323, 323},
      {324, 325, 326, 326, 311, 327, 325, 325, 327, 327},
  };
  // Numbers outside the tables get the same string as kind 4, so the lookup never reads past the
  // array.
  if (table < 0 || table > 4 || kind < 0 || kind > 9) return 311;
  return tables[table][kind];
}

namespace {

/// One entry of a property tree: a code at a level, or a caption (code 0) that holds the next level.
struct Entry {
  // Depth in the tree, 0 being directly under the root.
  int level;
  int code;
  // A string id; when it is not 0 the entry is a caption and its code is ignored.
  int caption = 0;
  bool expanded = false;
};

// Builds the tree from a flat list in one pass. The map holds, for each level, the item that the
// next entry of that level hangs from, so a parent must come before its children and no level may
// be skipped.
void FillEntries(TreeSink& tree, const std::vector<Entry>& entries) {
  std::map<int, TreeSink::Item> at{{0, TreeSink::kRoot}};
  std::vector<std::pair<TreeSink::Item, bool>> captions;
  for (const Entry& e : entries) {
    const TreeSink::Item parent = at[e.level];
    if (e.caption) {
      const TreeSink::Item item = tree.Insert(parent, LoadResString(e.caption), 2, 2, 0);
      // The new item becomes the parent for the level below and replaces an earlier one. With {0,
      // 0, 399, true}, {1, 15}, {1, 16} both codes land under caption 399.
      at[e.level + 1] = item;
      captions.emplace_back(item, e.expanded);
    } else if (CLProperty* p = Registry().GetProperty(e.code)) {
      at[e.level + 1] = p->InsertIntoTree(tree, parent);
    }
  }
  // Expanded after the whole list is in, when the captions already have their children.
  for (const auto& [item, expanded] : captions)
    if (expanded) tree.Expand(item);
}

// The item carries data 0, like a caption, so it cannot be taken for a property, whose codes start
// at 1.
void Message(TreeSink& tree, int id) { tree.Insert(TreeSink::kRoot, LoadResString(id), 4, 4, 0); }

}  // namespace

// Collects the entries first and inserts them at the end, so a case that ends in a message leaves
// nothing else in the tree.
void FillLabelPropertyTree(TreeSink& tree, int kind, int labelType, const LabelFacts& facts) {
  if (!facts.hasData) return Message(tree, 805);
  if (facts.isEmpty) return Message(tree, 806);
  std::vector<Entry> e;
  if (labelType == 3) {
    switch (kind) {
      case 0: e = {{0, 5}, {0, 6}}; break;
      case 1: e = {{0, 1}, {0, 2}, {0, 3}}; break;
      case 2: e = {{0, 7}, {0, 8}}; break;
      // Kind 3 offers what kind 2 does and adds codes 15 and 16 under a caption that starts
      // expanded.
      case 3: e = {{0, 7}, {0, 8}, {0, 0, 399, true}, {1, 15}, {1, 16}}; break;
      case 4:
        // Caption 419 sits at level 1 under 401 and holds codes 40 and 41 at level 2; the next
        // level 0 entry closes both.
        e = {{0, 0, 400}, {1, 35}, {1, 36}, {1, 37}, {0, 0, 401}, {1, 38}, {1, 39}, {1, 0, 419}, {2, 40}, {2, 41},
             {0, 0, 402}, {1, 42}, {1, 43}};
        break;
      case 5: e = {{0, 25}, {0, 26}}; break;
      case 6: e = {{0, 21}, {0, 22}, {0, 23}, {0, 24}}; break;
      case 7: e = {{0, 1}, {0, 2}, {0, 3}, {0, 44}, {0, 4}}; break;
      case 8: e = {{0, 49}, {0, 50}}; break;
      case 9: e = {{0, 59}, {0, 60}}; break;
      default: return Message(tree, 807);
    }
  } else if (labelType == 2) {
    // Kind 4 lists the same edge properties whatever the condition type says.
    if (kind == 4) {
      e = {{0, 0, 398}, {1, 31}, {1, 32}, {0, 33}, {0, 34}};
    } else {
      if (facts.conditionType == 3) return Message(tree, 808);
      // Condition 1 offers the potential and 2 the surface load, with separate codes for kinds 6
      // and 8 because their labels use other interfaces and have phases.
      if (facts.conditionType == 1) e.push_back({0, kind == 6 ? 19 : kind == 8 ? 47 : 9});
      else if (facts.conditionType == 2) e.push_back({0, kind == 6 ? 20 : kind == 8 ? 48 : 10});
      // The exchange terms are added besides the condition, so an edge with condition 0 and
      // convection on still lists code 13.
      if (kind == 2 || kind == 3) {
        if (facts.convectionOn) e.push_back({0, 13});
        if (facts.radiationOn) e.push_back({0, 14});
      }
    }
  } else if (labelType == 1) {
    if (kind == 4) {
      e = {{0, 27}, {0, 28}, {0, 0, 397}, {1, 30}, {1, 29}};
    } else if (facts.conditionType == 1) {
      // Vertices follow the pattern of the edges, but their load belongs to condition 4 instead of
      // 2.
      e.push_back({0, kind == 6 ? 17 : kind == 8 ? 45 : 11});
    } else if (facts.conditionType == 4) {
      e.push_back({0, kind == 6 ? 18 : kind == 8 ? 46 : 12});
    }
  }
  // Reached with nothing collected for a label type other than 1 to 3, or for a condition that
  // offers no property.
  if (e.empty()) return Message(tree, 809);
  FillEntries(tree, e);
}

void FillProblemPropertyTree(TreeSink& tree, int kind, int geometryClass) {
  // Codes 51 and 52 have rows in the table, so the pointers can be used without a test.
  if (kind == 6 || kind == 8) Registry().GetProperty(51)->InsertIntoTree(tree, TreeSink::kRoot);
  if (MainAppAtLeast(kVersion54) && geometryClass == 0) Registry().GetProperty(52)->InsertIntoTree(tree, TreeSink::kRoot);
}

void FillCircuitElementTree(TreeSink& tree, int kind, int elementType) {
  // The range keeps 53 + elementType within 53 to 57, the codes of the element values.
  if (elementType < 0 || elementType > 4) return Message(tree, 806);
  Registry().GetProperty(53 + elementType)->InsertIntoTree(tree, TreeSink::kRoot);
  // The phase is offered in kind 6 for types 3 and 4, which are codes 56 and 57, named U and I.
  if (kind == 6 && (elementType == 3 || elementType == 4)) Registry().GetProperty(58)->InsertIntoTree(tree, TreeSink::kRoot);
}

}  // namespace tvl
