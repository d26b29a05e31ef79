/*
 * Describes the local, integral and circuit values a field problem offers, builds the trees they
 * are chosen from and computes a chosen one. The tree functions get quantities through getters
 * that make each on first use and keep it in one shared cache, and AddToTree stores a value id
 * with the entries that have a value. QuantityFromValueId splits such an id into quantity and
 * component again, and Evaluate then reads points, an integral or a circuit device from the
 * ResultSource. Names, the conversion of K and the class of an integral depend on the process-wide
 * problem kind, so it must be set before quantities are asked for.
 */
#include "variation/model/quantities.h"

#include <cmath>
#include <functional>
#include <map>

#include "variation/model/seams.h"
#include "variation/model/tool_texts.h"
#include "variation/model/value_descr.h"

namespace tvl {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
// Turns the peak of a sine into its RMS value: a peak of 10 gives 7.07.
constexpr double kSqrtHalf = 0.7071067811865475;

// Starts at 0 and is handed out by reference through GetCurrentProblemKind, so a caller changes
// the kind for all quantities by assigning to it.
int& Kind() {
  static int kind = 0;
  return kind;
}
int& GeometryClass() {
  static int geometryClass = 0;
  return geometryClass;
}

// Momentary value of a phasor at a phase in degrees. The angle is added, so z = i at 90 degrees
// gives cos(90 + 90) = -1.
double ValueAt(std::complex<double> z, double degrees) { return std::abs(z) * std::cos(std::arg(z) + degrees / kRadToDeg); }

// Selects the branch of ReadPoint. The first four need only the coordinates of the point; k,
// jModeHE and jTE ask for fixed member names there, and the rest use the row's member.
enum class Read { x, y, r, phi, scalar, vector, complex, tensor, k, jModeHE, jTE, conductivityEC, conductivityTV };

// One local quantity as data. The index is the number that value ids and the group lists in
// AddLocalValuesTree refer to, so it must stay unique and unchanged. The images list is one entry
// longer than components, because its first entry belongs to the quantity itself.
struct LocalRow {
  int index;
  Read read;
  int nameId;        // string id of the name, 0 for the local-name rule
  int localCode;     // the local name's code (also the plot base), -1 none
  std::vector<std::string> components;
  std::vector<int> images;  // component 0, then each component
  const char* member = nullptr;
  int mode = -1;            // mode quantities: 0 momentary, 1 RMS/average, 2 peak
  bool averageMode = false; // losses and energy density: mode 1 is "Average "
  // Set for tensors, which have no single value: AddToTree gives their own entry the id 0 and only
  // the components can be chosen.
  bool noOwnValue = false;
  // Component 0 gets the base itself. A vector therefore takes three codes in a row: Grad uses 1
  // to 3 and KGrad starts at 4.
  int plotBase = -1;        // GetPlotCode = plotBase + c
  const char* iface = nullptr;
};

std::vector<std::string> Strs(std::initializer_list<int> ids) {
  std::vector<std::string> out;
  for (int id : ids) out.push_back(LoadResString(id));
  return out;
}

// Built once, on the first call, and never changed afterwards. LocalQuantity keeps references into
// this vector, which is why it has to be static and must not grow later.
const std::vector<LocalRow>& LocalRows() {
  static const std::vector<LocalRow> rows = [] {
    const std::vector<std::string> xy = {"X", "Y"}, cplx = {"Phi", "Re", "Im"};
    const std::vector<std::string> tens = {"XX", "YY", "XY", "1", "2"}, stress = {"XX", "YY", "XY", "1", "2", "Z"};
    // These texts are loaded once with the table, so string resources must be available by the
    // first call. Names given by nameId are loaded anew each time they are asked for.
    const std::vector<std::string> jt = Strs({244, 245});
    // The order of the fields is that of LocalRow. Rows with nameId 0 and a local code take their
    // name from LocalQuantityName, so one row serves several problem kinds under different names,
    // such as "Strength" or "Flux Density" for row 6.
    std::vector<LocalRow> r = {
        {1, Read::x, 0, -1, {}, {4}, nullptr, -1, false, false, -1},
        {2, Read::y, 0, -1, {}, {4}},
        {3, Read::r, 0, -1, {}, {4}},
        {4, Read::phi, 0, -1, {}, {4}},
        {5, Read::scalar, 0, 0, {}, {4}, "Potential", -1, false, false, 0},
        {6, Read::vector, 0, 1, xy, {6, 8, 9}, "Grad", -1, false, false, 1},
        {7, Read::vector, 0, 4, xy, {6, 8, 9}, "KGrad", -1, false, false, 4},
        {8, Read::scalar, 0, 8, {}, {4}, "Energy", -1, false, false, 8},
        {9, Read::k, 0, 7, {}, {4}, "K", -1, false, false, 7},
        {10, Read::tensor, 210, -1, tens, {21, 4, 4, 4, 4, 4}, "FieldGradient", -1, false, true, 8, "FieldPointES"},
        {11, Read::vector, 211, -1, xy, {6, 8, 9}, "Displacement", -1, false, false, -1, "FieldPointSA"},
        {12, Read::tensor, 212, -1, stress, {15, 4, 4, 4, 4, 4, 4}, "Stress", -1, false, true, -1, "FieldPointSA"},
        {13, Read::tensor, 214, -1, stress, {16, 4, 4, 4, 4, 4, 4}, "Strain", -1, false, true, -1, "FieldPointSA"},
        {14, Read::scalar, 215, -1, {}, {4}, "Tresca"},
        {15, Read::scalar, 216, -1, {}, {4}, "VonMises"},
        {16, Read::scalar, 217, -1, {}, {4}, "Mohr"},
        {17, Read::scalar, 218, -1, {}, {4}, "Prager"},
        {18, Read::scalar, 219, -1, {}, {4}, "TsaiHill"},
        {19, Read::scalar, 220, -1, {}, {4}, "Conductivity"},
        {20, Read::complex, 221, -1, cplx, {18, 19, 8, 9}, "MagneticPotential"},
        {21, Read::complex, 222, -1, cplx, {18, 19, 8, 9}, "ElectricPotential"},
        {22, Read::complex, 223, -1, cplx, {18, 19, 8, 9}, "JTotal"},
        {23, Read::complex, 224, -1, cplx, {18, 19, 8, 9}, "JEddy"},
        {24, Read::complex, 225, -1, cplx, {18, 19, 8, 9}, "JSource"},
    };
    // The mode quantities of AC magnetics (indices 25-42) and AC conduction (49-60).
    struct ModeKind { int nameId; Read read; const char* member; std::vector<std::string> comps; std::vector<int> images; bool average; };
    // Each kind is written once and expanded below into one row per mode, so that the RMS, peak
    // and momentary variants cannot differ in anything but index and mode.
    const ModeKind losses{226, Read::scalar, "Losses", {}, {4}, true}, energy{227, Read::scalar, "Energy", {}, {4}, true},
        potential{228, Read::scalar, "Potential", {}, {4}, false}, grad{229, Read::vector, "Grad", xy, {6, 8, 9}, false},
        kgrad{230, Read::vector, "KGrad", xy, {6, 8, 9}, false}, jmode{231, Read::jModeHE, "J", jt, {2, 4, 4}, false};
    // Leaves plotBase at -1, so rows made here have no plot code.
    auto mode = [&](int index, const ModeKind& m, int md) {
      LocalRow row{index, m.read, m.nameId, -1, m.comps, m.images, m.member, md, m.average};
      r.push_back(row);
    };
    // The three lines run in the order RMS, peak, momentary, with the same six quantities in each.
    // The same quantity is thus 6 indices further in the next line: potential is 27, 33 and 39.
    mode(25, losses, 1), mode(26, energy, 1), mode(27, potential, 1), mode(28, grad, 1), mode(29, kgrad, 1), mode(30, jmode, 1);
    mode(31, losses, 2), mode(32, energy, 2), mode(33, potential, 2), mode(34, grad, 2), mode(35, kgrad, 2), mode(36, jmode, 2);
    mode(37, losses, 0), mode(38, energy, 0), mode(39, potential, 0), mode(40, grad, 0), mode(41, kgrad, 0), mode(42, jmode, 0);
    r.push_back({43, Read::jTE, 231, -1, jt, {2, 4, 4}, "J", -1, false, false, -1, "FieldPointTE"});
    r.push_back({44, Read::scalar, 226, -1, {}, {4}, "Losses", -1, false, false, -1, "FieldPointTE"});
    r.push_back({45, Read::scalar, 220, -1, {}, {4}, "Conductivity", -1, false, false, -1, "FieldPointTE"});
    r.push_back({46, Read::scalar, 446, -1, {}, {4}, "JActiveRMS", -1, false, false, -1, "FieldPointEC"});
    r.push_back({47, Read::scalar, 447, -1, {}, {4}, "JReactiveRMS", -1, false, false, -1, "FieldPointEC"});
    r.push_back({48, Read::scalar, 448, -1, {}, {4}, "JApparentRMS", -1, false, false, -1, "FieldPointEC"});
    // The members match those of AC magnetics but the name strings do not: Grad has string 230
    // here and 229 there, and KGrad shares string 211 with the Displacement row.
    const ModeKind potEC{228, Read::scalar, "Potential", {}, {4}, false}, gradEC{230, Read::vector, "Grad", xy, {6, 8, 9}, false},
        kgradEC{211, Read::vector, "KGrad", xy, {6, 8, 9}, false};
    mode(49, potEC, 1), mode(50, gradEC, 1), mode(51, kgradEC, 1);
    r.push_back({52, Read::scalar, 449, -1, {}, {4}, "LossesActive", -1, false, false, -1, "FieldPointEC"});
    r.push_back({53, Read::scalar, 450, -1, {}, {4}, "LossesReactive", -1, false, false, -1, "FieldPointEC"});
    r.push_back({54, Read::scalar, 451, -1, {}, {4}, "LossesApparent", -1, false, false, -1, "FieldPointEC"});
    mode(55, potEC, 2), mode(56, gradEC, 2), mode(57, kgradEC, 2);
    mode(58, potEC, 0), mode(59, gradEC, 0), mode(60, kgradEC, 0);
    r.push_back({61, Read::conductivityEC, 220, -1, {}, {4}, "Conductivity", -1, false, false, -1, "FieldPointEC"});
    // Indices 62 to 65 are left out of the table on purpose of numbering: GetFieldQuantity makes
    // circuit quantities for them without looking here.
    r.push_back({66, Read::tensor, 210, -1, tens, {21, 4, 4, 4, 4, 4}, "FieldGradient", -1, false, true, 8, "FieldPointTV"});
    r.push_back({67, Read::scalar, 226, -1, {}, {4}, "Losses", -1, false, false, -1, "FieldPointTV"});
    r.push_back({68, Read::conductivityTV, 220, -1, {}, {4}, "Conductivity", -1, false, false, -1, "FieldPointTV"});
    r.push_back({69, Read::vector, 0, 17, xy, {6, 8, 9}, "Current", -1, false, false, 17, "FieldPointTV"});
    r.push_back({70, Read::vector, 0, 20, xy, {6, 8, 9}, "DisplacementCurrent", -1, false, false, 20, "FieldPointTV"});
    return r;
  }();
  return rows;
}

/// The evaluation of a local value over its place: the largest value, the smallest as second.
bool EvaluateOverPlace(const CLQuantity& q, CLResult& result, ResultSource& source, const CLValDescr& d, int c,
                       const std::function<bool(FieldPoint&, double&)>& read) {
  // Time and phase are settings of the source and hold for all points read below, so they are made
  // before any point is fetched. Both come from the same field of the description.
  if (source.StoresTimeLayers()) source.SetTime(d.timeOrPhase);
  if (q.NeedsPhase(c)) source.SetPhase(d.timeOrPhase);
  result.value = kNotComputed;
  double high = -1e30, low = 1e30;
  std::vector<std::unique_ptr<FieldPoint>> points;
  // A single vertex has no contour to build, so its points are fetched by label name. A vertex
  // that is part of a compound contour goes the contour way.
  const bool vertexPlace = d.place.source == kDataLabel && d.place.kind == 1 && !d.onCompoundContour;
  if (vertexPlace) {
    points = source.PointsOfVertexLabel(d.place.name);
  } else {
    // Both failures end the evaluation with a code in result.value and still return true. A thrown
    // double is itself the code to show, while a ComError is mapped to a fixed one.
    std::unique_ptr<ResultContour> contour;
    try {
      contour = source.Contour(d);
    } catch (const ComError&) {
      result.value = kCannotMakeContour;
      return true;
    } catch (double code) {
      result.value = code;
      return true;
    }
    points = contour->TableRows();
  }
  for (const std::unique_ptr<FieldPoint>& p : points) {
    // The reader starts from the previous value, so one that returns true without writing leaves
    // it as it was. For a tensor's component 0 that is kNotComputed at each point.
    double v = result.value;
    if (!read(*p, v)) v = kCannotCalculate;
    result.value = v;
    // Error codes take part in the comparison like ordinary numbers. For readings 3, 7 and 5 the
    // result is 7 with 3 as second value.
    high = std::max(high, v);
    low = std::min(low, v);
  }
  result.value = high;
  result.secondValue = low;
  // The untouched start value shows that no point was found, which for a vertex means that the
  // label name is not known.
  if (vertexPlace && high == -1e30) result.value = kUnknownLabel;
  return true;
}

// A local value described by one table row. Objects are cached across changes of the problem kind,
// so the name of a row without nameId and the scaling of K are worked out on each call instead of
// being stored.
class LocalQuantity : public CLQuantity {
public:
  explicit LocalQuantity(const LocalRow& row) : row_(row) {}

  int GetComponentCount() const override { return static_cast<int>(row_.components.size()); }
  std::string GetBaseName() const override {
    switch (row_.read) {
      case Read::x: return "X";
      case Read::y: return "Y";
      case Read::r: return "R";
      case Read::phi: return "Phi";
      default: break;
    }
    if (row_.nameId) return LoadResString(row_.nameId);
    return LocalQuantityName(row_.localCode, GetCurrentProblemKind());
  }
  std::string GetComponentName(int c) const override {
    // For current density even component 0 has a name part, so its display name is the base name
    // followed by string 246. In ReadPoint that component is JTotal.
    if (row_.read == Read::jModeHE || row_.read == Read::jTE) return c == 0 ? LoadResString(246) : c <= 2 ? row_.components[static_cast<std::size_t>(c - 1)] : "";
    if (c < 1 || c > GetComponentCount()) return {};
    return row_.components[static_cast<std::size_t>(c - 1)];
  }
  std::string GetComponentPrefix(int c) const override {
    // Applies to the components 1, 2 and Z of stress and strain. A prefix also makes AddToTree
    // show the full display name in place of the short component name.
    return (row_.index == 12 || row_.index == 13) && c >= 4 ? LoadResString(213) : std::string();
  }
  std::string GetModeName() const override {
    switch (row_.mode) {
      case 0: return LoadResString(328);
      // Losses and energy density are averaged over time, so mode 1 has another text for them than
      // the RMS quantities.
      case 1: return LoadResString(row_.averageMode ? 441 : 329);
      case 2: return LoadResString(331);
      case 3: return LoadResString(330);
      default: return {};
    }
  }
  int GetImage(int c) const override {
    if (c >= 0 && c < static_cast<int>(row_.images.size())) return row_.images[static_cast<std::size_t>(c)];
    // A component beyond the list takes the last component's image, or 4 where the row has only
    // its own image.
    return row_.images.size() > 1 ? row_.images.back() : 4;
  }
  bool HasNoOwnValue() const override { return row_.noOwnValue; }
  // Only momentary values depend on the phase; EvaluateOverPlace passes it to the source on this
  // answer.
  bool NeedsPhase(int) const override { return row_.mode == 0; }
  int GetPlotCode(int c) const override {
    if (row_.index == 11) return 200;
    // The components are listed as XX, YY, XY, 1, 2, Z but the codes do not follow that order, so
    // base plus component would not do: XX has 209 and component 4 has 206. Component 0 has no
    // code.
    if (row_.index == 12) return c >= 1 && c <= 6 ? std::array{209, 210, 211, 206, 207, 208}[static_cast<std::size_t>(c - 1)] : -1;
    if (row_.index == 13) return c >= 1 && c <= 6 ? std::array{215, 216, 217, 218, 219, 220}[static_cast<std::size_t>(c - 1)] : -1;
    // For the FieldGradient tensors the base is 8, so XX to 2 get 9 to 13. Code 8 itself belongs
    // to the Energy row and is not reached by a choice in the tree, as a tensor has no own value.
    return row_.plotBase < 0 ? -1 : row_.plotBase + c;
  }

  bool Evaluate(CLResult& result, ResultSource& source, const CLValDescr& d, int c) const override {
    return EvaluateOverPlace(*this, result, source, d, c, [&](FieldPoint& p, double& v) { return ReadPoint(p, v, c, d.timeOrPhase); });
  }

private:
  // Reads one component at one point into v; false means that the point has no such value, which
  // the caller turns into kCannotCalculate.
  bool ReadPoint(FieldPoint& p, double& v, int c, double phase) const {
    // The mode has to be set before the member is read. Current density is left out because its
    // modes are derived from the complex value further down.
    if (row_.mode >= 0 && row_.read != Read::jModeHE) p.SetMode(row_.mode);
    switch (row_.read) {
      case Read::x: v = p.X(); return true;
      case Read::y: v = p.Y(); return true;
      // Polar coordinates about the origin, with the angle in degrees from -180 to 180: the point
      // (3, 4) gives r = 5 and phi = 53.13.
      case Read::r: v = std::hypot(p.X(), p.Y()); return true;
      case Read::phi: v = std::atan2(p.Y(), p.X()) * kRadToDeg; return true;
      case Read::scalar:
      case Read::conductivityEC:
      case Read::conductivityTV: v = p.Scalar(row_.member); return true;
      case Read::vector: {
        const auto vec = p.Vector(row_.member);
        if (!vec) return false;
        // Any component but 1 and 2 gives the length of the vector, so (3, 4) reads 3, 4 and, for
        // component 0, 5.
        v = c == 1 ? (*vec)[0] : c == 2 ? (*vec)[1] : std::hypot((*vec)[0], (*vec)[1]);
        return true;
      }
      case Read::complex: {
        const std::complex<double> z = p.Complex(row_.member);
        // Follows the order Phi, Re, Im of the row's components, with the modulus as component 0.
        // For z = 3 + 4i these are 53.13 degrees, 3, 4 and 5.
        v = c == 1 ? std::arg(z) * kRadToDeg : c == 2 ? z.real() : c == 3 ? z.imag() : std::abs(z);
        return true;
      }
      case Read::tensor: {
        // Nothing to read: v keeps what the caller put in, and the point does not count as failed.
        if (c == 0) return true;
        if (c == 6) {
          // The sixth component, Z, exists only for stress and strain and is not in the array that
          // Tensor returns. It is a scalar whose name is put together, for instance
          // "PrincipalStress3".
          v = p.Scalar(std::string("Principal") + row_.member + "3");
          return true;
        }
        // The elements must come in the order XX, YY, XY, 1, 2 of the component names, as
        // component 3 simply reads element 2.
        v = p.Tensor(row_.member)[static_cast<std::size_t>(c - 1)];
        return true;
      }
      case Read::k: {
        const double x = p.Scalar("K");
        // The same member stands for different material properties, so the conversion follows the
        // current problem kind and not the row. Kinds 1, 6, 7 and 5 take a reciprocal: for kind 5
        // a K of 4 is shown as 0.25. Kinds 2 and 3 pass it unchanged.
        switch (GetCurrentProblemKind()) {
          case 0: case 8: case 9: v = x * 112940906675.8147; break;
          case 1: case 6: case 7: v = 795774.7154594767 / x; break;
          case 5: v = 1 / x; break;
          default: v = x; break;
        }
        return true;
      }
      case Read::jModeHE: {
        const std::complex<double> z = p.Complex(c == 1 ? "JEddy" : c == 2 ? "JSource" : "JTotal");
        // For a modulus of 10, mode 1 gives 7.07 and mode 2 gives 10, while mode 0 gives the value
        // at the given phase, between -10 and 10.
        v = row_.mode == 0 ? ValueAt(z, phase) : row_.mode == 1 ? std::abs(z) * kSqrtHalf : row_.mode == 2 ? std::abs(z) : 0;
        return true;
      }
      case Read::jTE: v = p.Scalar(c == 1 ? "JEddy" : c == 2 ? "JSource" : "JTotal"); return true;
    }
    return false;
  }

  // Refers into the static table of LocalRows; a row from a temporary would dangle, since the
  // cached object lives until the program ends.
  const LocalRow& row_;
};

// ---- integrals

enum class IntClass { scalar, vect, complex, complexVect, quadro, quadroVect };

// An integral over a contour, surface or volume. The class fixes what the numbers in an
// IntegralValue mean, and with it the components, the images and the type code expected from the
// source.
class IntQuantity : public CLQuantity {
public:
  IntQuantity(int number, int flags, IntClass kind) : number_(number), flags_(flags), class_(kind) {}
  int Number() const { return number_; }
  int Flags() const { return flags_; }
  IntClass Class() const { return class_; }

  int GetComponentCount() const override { return static_cast<int>(Components().size()); }
  // The flags travel in the id so that the quantity can be made from the id alone. Number 15 with
  // flags 13, cached at index 215, gives 13 * 20000 + 2 * 1000 + 215 = 262215 for component 2.
  // Components must stay below 20 and the index below 1000, or the parts would run into each
  // other.
  int MakeValueId(int c) const override { return flags_ * 20000 + c * 1000 + index_; }
  std::string GetBaseName() const override { return IntegralQuantityName(number_, GetCurrentProblemKind()); }
  std::string GetComponentName(int c) const override {
    const auto names = Components();
    return c >= 1 && c <= static_cast<int>(names.size()) ? names[static_cast<std::size_t>(c - 1)] : std::string();
  }
  int GetImage(int c) const override {
    static const std::map<IntClass, std::vector<int>> images = {
        {IntClass::scalar, {4}}, {IntClass::vect, {6, 19, 8, 9}}, {IntClass::complex, {18, 19, 8, 9}},
        {IntClass::complexVect, {7, 8, 9, 19, 30}}, {IntClass::quadro, {12, 12, 11, 29}},
        {IntClass::quadroVect, {6, 6, 19, 8, 9, 29}}};
    const std::vector<int>& list = images.at(class_);
    return c >= 0 && c < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(c)] : 4;
  }
  // Component 0 of this class has no reading in ReadIntegral, so its tree entry must not be
  // selectable as a value.
  bool HasNoOwnValue() const override { return class_ == IntClass::complexVect; }

  // The type codes an IntegralValue carries for each class; ReadIntegral compares them before it
  // touches the numbers.
  int ValueType() const {
    switch (class_) {
      case IntClass::scalar: return 1;
      case IntClass::vect: return 2;
      case IntClass::complex: return 6;
      case IntClass::complexVect: return 7;
      case IntClass::quadro: return 8;
      default: return 9;
    }
  }

  // Sets the time first, then builds the contour, then integrates. The two steps are guarded
  // separately so that a place without a contour and an integral that cannot be computed give
  // different codes. The return value is true in both cases.
  bool Evaluate(CLResult& result, ResultSource& source, const CLValDescr& d, int c) const override {
    if (source.StoresTimeLayers()) source.SetTime(d.timeOrPhase);
    std::unique_ptr<ResultContour> contour;
    try {
      contour = source.Contour(d);
    } catch (const ComError&) {
      result.value = kCannotMakeContour;
      return true;
    } catch (double code) {
      result.value = code;
      return true;
    }
    result.secondValue = kNoSecondValue;
    IntegralValue value;
    try {
      value = source.Integral(number_, *contour);
    } catch (const ComError&) {
      result.value = kCannotCalculate;
      return true;
    }
    result.value = ReadIntegral(value, c);
    // A zero from a contour of no length says nothing about the field and is replaced by a code. A
    // zero over a contour of length 5 stays a true zero.
    if (result.value == 0 && contour->Length() == 0) result.value = kEmptyContour;
    return true;
  }

  // Picks one component from the raw numbers without any access to the source. The component order
  // must match the names in Components.
  double ReadIntegral(const IntegralValue& q, int c) const {
    // Guards against reading the numbers under the wrong meaning, for example a complex result as
    // a vector.
    if (q.type != ValueType()) return kCannotCalculate;
    const auto& v = q.v;
    switch (class_) {
      case IntClass::scalar: return v[0];
      case IntClass::vect: return c == 1 ? std::atan2(v[1], v[0]) * kRadToDeg : c == 2 ? v[0] : c == 3 ? v[1] : std::hypot(v[0], v[1]);
      case IntClass::complex: {
        const std::complex<double> z(v[0], v[1]);
        return c == 1 ? std::arg(z) * kRadToDeg : c == 2 ? z.real() : c == 3 ? z.imag() : std::abs(z);
      }
      case IntClass::complexVect: return c >= 1 && c <= 4 ? v[static_cast<std::size_t>(c - 1)] : kCannotCalculate;
      // Components 0 and 1 are the same first number and component 2 is the sum: for v = {10, 4}
      // the values are 10, 10, 14 and 4.
      case IntClass::quadro: return c == 2 ? v[1] + v[0] : c == 3 ? v[1] : v[0];
      case IntClass::quadroVect:
        // Components 0 and 1 both give the length of the vector in the first two numbers;
        // component 5 is the third number as it stands. For v = {3, 4, 2} they are 5, 5, 53.13, 3,
        // 4 and 2.
        return c == 2 ? std::atan2(v[1], v[0]) * kRadToDeg : c == 3 ? v[0] : c == 4 ? v[1] : c == 5 ? v[2] : std::hypot(v[0], v[1]);
    }
    return kCannotCalculate;
  }

private:
  // Position i here is component i + 1 in ReadIntegral and image i + 1 in GetImage, so the three
  // have to be changed together.
  std::vector<std::string> Components() const {
    switch (class_) {
      case IntClass::vect: return {"Phi", "X", "Y"};
      case IntClass::complex: return {"Phi", "Re", "Im"};
      case IntClass::complexVect: return {"AX", "AY", "Phi", LoadResString(232)};
      case IntClass::quadro: return Strs({233, 234, 235});
      case IntClass::quadroVect: return Strs({233, 236, 237, 238, 235});
      default: return {};
    }
  }

  int number_, flags_;
  IntClass class_;
};

// ---- circuits

class CircuitQuantity : public CLQuantity {
public:
  CircuitQuantity(bool voltage, bool complex) : voltage_(voltage), complex_(complex) {}
  int GetComponentCount() const override { return complex_ ? 5 : 0; }
  std::string GetBaseName() const override { return LoadResString(voltage_ ? 561 : 316); }
  std::string GetComponentName(int c) const override {
    if (!complex_ || c < 1 || c > 5) return {};
    return std::array<std::string, 5>{LoadResString(560), "Re", "Im", "Abs", "Phi"}[static_cast<std::size_t>(c - 1)];
  }
  int GetImage(int c) const override {
    if (c == 0) return voltage_ ? 32 : 31;
    return c <= 5 ? std::array{14, 8, 9, 18, 19}[static_cast<std::size_t>(c - 1)] : 4;
  }
  bool NeedsPhase(int c) const override { return complex_ && c == 1; }
  bool Evaluate(CLResult& result, ResultSource& source, const CLValDescr& d, int c) const override {
    if (source.StoresTimeLayers()) source.SetTime(d.timeOrPhase);
    const std::optional<std::complex<double>> z = source.DeviceValue(d.place.name, voltage_);
    result.secondValue = kNoSecondValue;
    if (!z) return false;
    if (!complex_) {
      result.value = std::abs(*z);
      return true;
    }
    switch (c) {
      case 1: result.value = ValueAt(*z, d.timeOrPhase); break;
      case 2: result.value = z->real(); break;
      case 3: result.value = z->imag(); break;
      case 4: result.value = std::abs(*z); break;
      case 5: result.value = std::arg(*z) * kRadToDeg; break;
      default: result.value = std::abs(*z) * kSqrtHalf; break;
    }
    return true;
  }

private:
  bool voltage_, complex_;
};

}  // namespace

class QuantityCache {
public:
  std::array<std::unique_ptr<CLQuantity>, 1000> slots;
  static void SetIndex(CLQuantity& q, int index) { q.index_ = index; }
};

namespace {
QuantityCache& Cache() {
  static QuantityCache cache;
  return cache;
}
}  // namespace

int& GetCurrentProblemKind() { return Kind(); }
int& GetCurrentProblemClass() { return GeometryClass(); }

std::string CLQuantity::GetDisplayName(int c) const {
  std::string text = GetComponentPrefix(c) + GetBaseName();
  const std::string part = GetComponentName(c);
  if (!part.empty()) text += " " + part;
  return text;
}

TreeSink::Item CLQuantity::AddToTree(TreeSink& tree, TreeSink::Item parent) const {
  const TreeSink::Item item = tree.Insert(parent, GetDisplayName(0), GetImage(0), GetImage(0), HasNoOwnValue() ? 0 : MakeValueId(0));
  for (int c = 1; c <= GetComponentCount(); ++c) {
    const std::string name = GetComponentName(c);
    const std::string text = !name.empty() && GetComponentPrefix(c).empty() ? name : GetModeName() + GetDisplayName(c);
    tree.Insert(item, text, GetImage(c), GetImage(c), MakeValueId(c));
  }
  return item;
}

CLQuantity* GetFieldQuantity(int index) {
  if (index < 1 || index > 70) return nullptr;  // a corrupt value id names nothing
  std::unique_ptr<CLQuantity>& slot = Cache().slots[static_cast<std::size_t>(index)];
  if (!slot) {
    if (index >= 62 && index <= 65) {
      slot = std::make_unique<CircuitQuantity>(index == 63 || index == 65, index <= 63);
    } else {
      for (const LocalRow& row : LocalRows())
        if (row.index == index) slot = std::make_unique<LocalQuantity>(row);
    }
    if (slot) QuantityCache::SetIndex(*slot, index);
  }
  return slot.get();
}

CLQuantity* GetIntegralQuantity(int number, int flags) {
  if (number < 0 || number > 249) return nullptr;
  const int kind = GetCurrentProblemKind();
  const bool harmonic = kind == 6 || kind == 8;
  const int index = (harmonic ? 450 : 200) + number;
  if (index >= 1000) return nullptr;
  std::unique_ptr<CLQuantity>& slot = Cache().slots[static_cast<std::size_t>(index)];
  if (!slot) {
    IntClass c = IntClass::scalar;
    if (harmonic) {
      if (flags & 0x800) c = IntClass::scalar;
      else if ((flags & 0x4) && (flags & 0x400)) c = IntClass::quadroVect;
      else if (flags & 0x4) c = IntClass::complexVect;
      else if (flags & 0x400) c = IntClass::quadro;
      else c = IntClass::complex;
    } else {
      c = (flags & 0x4) ? IntClass::vect : IntClass::scalar;
    }
    slot = std::make_unique<IntQuantity>(number, flags, c);
    QuantityCache::SetIndex(*slot, index);
  }
  return slot.get();
}

CLQuantity* QuantityFromValueId(int id, int& component) {
  if (id < 0) return nullptr;
  component = id / 1000 - (id / 20000) * 20;
  const int a = id % 1000;
  if (a < 200) return GetFieldQuantity(a);
  if (a < 450) return GetIntegralQuantity(a - 200, id / 20000);
  return GetIntegralQuantity(a - 450, id / 20000);
}

bool SplitIntegralValueId(int id, int& number, int& flags) {
  const int a = id % 1000;
  if (a < 200) return false;
  number = a > 449 ? a - 450 : a - 200;
  flags = id / 20000;
  return true;
}

std::string LocalQuantityName(int code, int kind) {
  if (code == 7 && (kind == 6 || kind == 8)) return LoadResString(239);
  if (code == 0 && (kind == 1 || kind == 7) && GetCurrentProblemClass() == 1) return LoadResString(434);
  static const std::map<int, std::map<int, std::string>> lines = {
      {0, {{0, "Voltage"}, {1, "Strength"}, {4, "Displacement"}, {7, "Permittivity"}, {8, "Energy Density"}}},
      {1, {{0, "Potential"}, {1, "Flux Density"}, {4, "Strength"}, {7, "Permeability"}, {8, "Energy Density"}}},
      {2, {{0, "Temperature"}, {1, "Gradient"}, {4, "Heat Flux"}, {7, "Conductivity"}}},
      {5, {{0, "Potential"}, {1, "Strength"}, {4, "Current Density"}, {7, "Resistivity"}, {8, "Joule Heat Density"}}},
      {9, {{0, "Voltage"}, {1, "Strength"}, {4, "Displacement"}, {7, "Permittivity"}, {8, "Energy Density"},
           {17, "Current"}, {20, "Displ. Current"}}},
  };
  const int table = kind == 3 ? 2 : kind == 7 ? 1 : kind;
  const auto t = lines.find(table);
  if (t == lines.end()) return {};
  const auto l = t->second.find(code);
  return l == t->second.end() ? std::string() : l->second;
}

std::string IntegralQuantityName(int n, int kind) {
  if (n >= 100) {
    static const std::map<int, std::string> geometric = {{100, "Contour length"}, {101, "Surface area"}, {102, "Volume"}, {103, "Cross section area"}};
    const auto found = geometric.find(n);
    return found == geometric.end() ? std::string() : found->second;
  }
  if (kind == 4) return n == 18 ? LoadResString(240) : n == 19 ? LoadResString(241) : n == 20 ? LoadResString(242) : std::string();
  static const std::map<int, std::map<int, std::string>> names = {
      {0, {{0, "Average surface potential"}, {1, "Average volume potential"}, {2, "Potential difference"}, {3, "Surface integral of strength"},
           {4, "Line integral of displacement"}, {5, "Electrical charge"}, {6, "Average volume strength"}, {7, "Mean square strength"},
           {8, "Average volume displacement"}, {9, "Mean square displacement"}, {10, "Surface energy"}, {12, "Stored energy"},
           {15, "Mechanical force"}, {16, "Mechanical torque"}}},
      {1, {{0, "Average surface potential"}, {1, "Average volume potential"}, {2, "Line integral of flux density"}, {3, "Magnetic flux"},
           {4, "Magnetomotive force"}, {5, "Surface integral of strength"}, {6, "Average volume flux density"}, {7, "Mean square flux density"},
           {8, "Average volume strength"}, {9, "Mean square strength"}, {10, "Surface energy"}, {12, "Linearized field energy"},
           {13, "Magnetic field energy"}, {14, "Magnetic field co-energy"}, {15, "Mechanical force"}, {16, "Mechanical torque"},
           {17, "Flux linkage per one turn"}}},
      {2, {{0, "Average surface temperature"}, {1, "Average volume temperature"}, {2, "Temperature difference"}, {3, "Surface integral of grad(T)"},
           {4, "Line integral of heat flux density"}, {5, "Heat flux"}, {6, "Average volume temperature gradient"},
           {7, "Mean square temperature gradient"}, {8, "Average volume heat flux density"}, {9, "Mean square heat flux density"}}},
      {5, {{0, "Average surface potential"}, {1, "Average volume potential"}, {2, "Potential difference"}, {3, "Surface integral of strength"},
           {4, "Line integral of current density"}, {5, "Current through surface"}, {6, "Average volume strength"}, {7, "Mean square strength"},
           {8, "Average volume current density"}, {9, "Mean square current density"}, {10, "Surface Joule Heat"}, {11, "Joule heat in a volume"}}},
      {6, {{0, "Average surface potential"}, {1, "Average volume potential"}, {2, "Line integral of flux density"}, {3, "Magnetic flux"},
           {4, "Magnetomotive force"}, {5, "Surface integral of strength"}, {6, "Average volume flux density"}, {7, "Mean square flux density"},
           {8, "Average volume strength"}, {9, "Mean square strength"}, {10, "Surface energy"}, {13, "Magnetic field energy"},
           {15, "Maxwell force"}, {16, "Maxwell torque"}, {17, "Flux linkage per one turn"}, {18, "Total Current"}, {19, "External Current"},
           {20, "Eddy Current"}, {21, "Joule heat"}, {22, "Power flow"}, {23, "Lorentz force"}, {24, "Lorentz torque"}, {32, "Core Loss"}}},
      {7, {{0, "Average surface potential"}, {1, "Average volume potential"}, {2, "Line integral of flux density"}, {3, "Magnetic flux"},
           {4, "Magnetomotive force"}, {5, "Surface integral of strength"}, {6, "Average volume flux density"}, {7, "Mean square flux density"},
           {8, "Average volume strength"}, {9, "Mean square strength"}, {10, "Surface energy"}, {12, "Linearized field energy"},
           {13, "Magnetic field energy"}, {14, "Magnetic field co-energy"}, {15, "Mechanical force"}, {16, "Mechanical torque"},
           {17, "Flux linkage per one turn"}, {18, "Total Current"}, {19, "External Current"}, {20, "Eddy Current"}, {21, "Joule heat"}}},
      {8, {{0, "Average surface potential"}, {1, "Average volume potential"}, {2, "Potential difference"}, {4, "Line integral of displacement"},
           {5, "Electrical charge"}, {6, "Average volume strength"}, {7, "Mean square strength"}, {8, "Average volume displacement"},
           {9, "Mean square displacement"}, {10, "Surface energy"}, {12, "Electric field energy"}, {15, "Mechanical force"},
           {16, "Mechanical torque"}, {25, "Active current through a given surface"}, {26, "Reactive current through a given surface"},
           {27, "Apparent current through a given surface"}, {28, "Active power produced in a volume"},
           {29, "Reactive power produced in a volume"}, {30, "Apparent power produced in a volume"}}},
      {9, {{0, "Average surface potential"}, {1, "Average volume potential"}, {2, "Potential difference"}, {3, "Surface integral of strength"},
           {4, "Line integral of displacement"}, {5, "Electrical charge"}, {6, "Average volume strength"}, {7, "Mean square strength"},
           {8, "Average volume displacement"}, {9, "Mean square displacement"}, {10, "Surface energy"}, {12, "Electric field energy"},
           {15, "Mechanical force"}, {16, "Mechanical torque"}, {25, "Active current through a given surface"},
           {26, "Reactive current through a given surface"}, {28, "Active power produced in a volume"}, {29, "Reactive power produced in a volume"}}},
  };
  const int table = kind == 3 ? 2 : kind;
  const auto t = names.find(table);
  if (t == names.end()) return {};
  const auto l = t->second.find(n);
  return l == t->second.end() ? std::string() : l->second;
}

const std::vector<std::pair<int, int>>& GeometricIntegrals() {
  static const std::vector<std::pair<int, int>> list = {{100, 0xa01}, {103, 0xa12}, {101, 0x821}, {102, 0x812}};
  return list;
}

const std::vector<std::pair<int, int>>& PhysicalIntegrals(int kind) {
  static const std::map<int, std::vector<std::pair<int, int>>> lists = {
      {0, {{5, 0x9}, {15, 0xd}, {16, 0x109}, {12, 0x12}, {10, 0x1}, {2, 0x201}, {0, 0x41}, {1, 0x52}, {6, 0x56}, {8, 0x56}, {7, 0x52}, {9, 0x52}, {4, 0x201}, {3, 0x1}}},
      {1, {{15, 0xd}, {16, 0x109}, {17, 0x12}, {4, 0x201}, {3, 0x1}, {13, 0x12}, {14, 0x92}, {12, 0x92}, {10, 0x1}, {0, 0x41}, {1, 0x52}, {6, 0x56}, {8, 0x56}, {7, 0x52}, {9, 0x52}, {2, 0x201}, {5, 0x1}}},
      {2, {{5, 0x1}, {2, 0x201}, {0, 0x41}, {1, 0x52}, {6, 0x56}, {8, 0x56}, {7, 0x52}, {9, 0x52}, {4, 0x201}, {3, 0x1}}},
      {4, {{18, 0xd}, {19, 0x9}, {20, 0x5}}},
      {5, {{5, 0x1}, {11, 0x12}, {2, 0x201}, {10, 0x1}, {0, 0x41}, {1, 0x52}, {6, 0x56}, {8, 0x56}, {7, 0x52}, {9, 0x52}, {3, 0x1}, {4, 0x201}}},
      {6, {{18, 0x212}, {19, 0x212}, {20, 0x212}, {21, 0x412}, {32, 0x812}, {22, 0x401}, {15, 0x40d}, {16, 0x509}, {23, 0x416}, {24, 0x512}, {13, 0x412}, {17, 0x12}, {4, 0x201}, {3, 0x1}, {10, 0x401}, {0, 0x41}, {1, 0x52}, {6, 0x56}, {8, 0x56}, {7, 0x452}, {9, 0x452}, {2, 0x201}, {5, 0x1}}},
      {7, {{18, 0x212}, {19, 0x212}, {20, 0x212}, {21, 0x12}, {15, 0xd}, {16, 0x109}, {17, 0x12}, {4, 0x201}, {3, 0x1}, {13, 0x12}, {14, 0x92}, {12, 0x92}, {10, 0x1}, {0, 0x41}, {1, 0x52}, {6, 0x56}, {8, 0x56}, {7, 0x52}, {9, 0x52}, {2, 0x201}, {5, 0x1}}},
      // The second entry of integral 5 would show the object made for the first again: dropped.
      {8, {{25, 0x1}, {26, 0x1}, {27, 0x1}, {28, 0x412}, {29, 0x412}, {30, 0x412}, {15, 0x40d}, {16, 0x509}, {12, 0x412}, {10, 0x401}, {2, 0x201}, {0, 0x41}, {1, 0x52}, {6, 0x56}, {8, 0x56}, {7, 0x452}, {9, 0x452}, {5, 0x201}, {4, 0x201}}},
      {9, {{5, 0x1}, {25, 0x1}, {26, 0x1}, {28, 0x12}, {29, 0x12}, {15, 0xd}, {16, 0x109}, {12, 0x12}, {10, 0x1}, {2, 0x201}, {0, 0x41}, {1, 0x52}, {6, 0x56}, {8, 0x56}, {7, 0x52}, {9, 0x52}, {3, 0x1}, {4, 0x201}}},
  };
  static const std::vector<std::pair<int, int>> none;
  const auto found = lists.find(kind == 3 ? 2 : kind);
  return found == lists.end() ? none : found->second;
}

namespace {

struct Group {
  int caption;
  int image;
  std::vector<int> indices;
  bool expanded;
};

void AddGroups(TreeSink& tree, const std::vector<Group>& groups) {
  for (const Group& g : groups) {
    TreeSink::Item parent = TreeSink::kRoot;
    if (g.caption) parent = tree.Insert(TreeSink::kRoot, LoadResString(g.caption), g.image, g.image, 0);
    for (int index : g.indices)
      if (CLQuantity* q = GetFieldQuantity(index)) q->AddToTree(tree, parent);
    if (g.caption && g.expanded) tree.Expand(parent);
  }
}

}  // namespace

void AddLocalValuesTree(TreeSink& tree, int kind) {
  std::vector<Group> groups = {{393, 2, {1, 2, 3, 4}, false}};
  switch (kind) {
    case 0: groups.push_back({0, 0, {5, 6, 10, 7, 8, 9}, false}); break;
    case 2:
    case 3: groups.push_back({0, 0, {5, 6, 7, 9}, false}); break;
    case 4:
      groups.push_back({0, 0, {12, 13}, false});
      groups.push_back({403, 17, {14, 15, 16, 17, 18}, false});
      groups.push_back({0, 0, {11}, false});
      break;
    case 6:
      groups.insert(groups.end(), {{404, 10, {27, 28, 29, 30}, true}, {405, 12, {25, 26}, true},
                                   {406, 11, {33, 34, 35, 36, 31, 32}, true}, {407, 14, {39, 40, 41, 42, 37, 38}, false},
                                   {408, 13, {20, 21, 22, 23, 24}, true}, {394, 2, {19, 9}, true}});
      break;
    case 7: groups.push_back({0, 0, {5, 6, 7, 8, 43, 44, 45, 9}, false}); break;
    case 8:
      groups.insert(groups.end(), {{404, 10, {49, 50, 51, 46, 47, 48}, true}, {405, 12, {52, 53, 54}, true},
                                   {406, 11, {55, 56, 57}, true}, {407, 14, {58, 59, 60}, false}, {394, 2, {61, 9}, true}});
      break;
    case 9: groups.push_back({0, 0, {5, 6, 66, 7, 69, 70, 67, 68, 9, 8}, false}); break;
    default: groups.push_back({0, 0, {5, 6, 7, 8, 9}, false}); break;
  }
  AddGroups(tree, groups);
}

void AddIntegralValuesTree(TreeSink& tree, int kind, int geometryClass) {
  auto add = [&](const std::vector<std::pair<int, int>>& list) {
    for (const auto& [n, flags] : list) {
      if ((flags & 0x20) && geometryClass != 1) continue;
      if ((flags & 0x100) && geometryClass != 0) continue;
      if (CLQuantity* q = GetIntegralQuantity(n, flags)) q->AddToTree(tree, TreeSink::kRoot);
    }
  };
  add(GeometricIntegrals());
  add(PhysicalIntegrals(kind));
}

void AddCircuitValuesTree(TreeSink& tree, int kind) {
  if (kind == 6) AddGroups(tree, {{408, 13, {62, 63}, true}});
  else if (kind == 7) AddGroups(tree, {{0, 0, {64, 65}, false}});
}

}  // namespace tvl
