#include "examples/generator/examples.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <exception>
#include <functional>
#include <numbers>

#include "circuit/document/circuit_doc.h"
#include "core/numerics/physical_constants.h"
#include "core/progress/messages.h"
#include "data/library/data_labels.h"
#include "data/records/label_records.h"
#include "model/services/model_builder.h"
#include "platform/base/io/atomic_file.h"
#include "problem/file/problem_file.h"
#include "problem/props/problem_props.h"
#include "kit/format/temperature_units.h"
#include "data/kinds/item_codes.h"
#include "geom3d/kernel/c3d_model.h"
#include "geom3d/kernel/kernel.h"
#include "geom3d/model/model.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/region_mesher.h"
#include "common/problem_kind.h"

namespace kv::examples {
namespace {

using ModelSpace::ModelBuilder;
using Point = ModelBuilder::Point;

using kv::physics::kEpsilon0;
using kv::physics::kMu0;
constexpr float kMm = 0.001f;

// A spacing typed in millimetres as the model stores it: converted in double precision and
// rounded once, as the model converts a value given in its length unit (a user's or a
// client's), so that a model drawn in millimetres through the program equals the example.
float SpacingMm(double millimetres) { return static_cast<float>(millimetres * ModelSpace::LengthUnitFactor(1)); }

// ---- geometry and data of each example ----

// Coaxial capacitor: inner conductor 1 mm, two dielectric rings to 3 mm and 5 mm.
constexpr double kCoaxR1 = 1e-3, kCoaxR2 = 3e-3, kCoaxR3 = 5e-3;
constexpr double kCoaxEps1 = 2.25, kCoaxEps2 = 2.1;

// Heat sink fin: 40 mm long, 2 mm thick aluminium, base at 80 °C, convection to 20 °C air.
constexpr double kFinLength = 40e-3, kFinThickness = 2e-3, kFinConductivity = 200, kFinFilm = 25;
constexpr double kFinBase = 353.15, kFinAir = 293.15;

// Busbar: copper, 100 mm long, 10 mm wide, 5 mm thick (the model's depth), 1 mV across.
constexpr double kBarLength = 100e-3, kBarWidth = 10e-3, kBarDepth = 5e-3, kBarConductivity = 5.8e7;
constexpr double kBarVolts = 1e-3;

// Slab: steel, 100 mm deep, face raised from 20 °C to 100 °C at t = 0; the temperature 10 mm
// inside after 30 s (the far end stays cold, so the slab is semi-infinite for that time).
constexpr double kSlabDepth = 100e-3, kSlabHeight = 10e-3, kSlabConductivity = 50, kSlabDensity = 7800,
                 kSlabHeat = 500, kSlabStart = 293.15, kSlabFace = 373.15, kSlabTime = 30, kSlabStep = 0.25,
                 kSlabProbe = 10e-3;

// Go-and-return conductor with an iron sleeve: copper rod 2 mm, air to 3 mm, linear iron to
// 6 mm, air to 7 mm, return conductor to 8 mm; 100 A.
constexpr double kRodA = 2e-3, kSleeveB = 3e-3, kSleeveC = 6e-3, kReturnD = 7e-3, kReturnE = 8e-3;
constexpr double kIronMu = 100, kCurrent = 100;

// Toroidal core: the plane cross-section of an iron ring (3 mm to 6 mm) wound with a coil whose
// inner turns fill the rod (2 mm) and whose outer turns fill the ring from 7 mm to 8 mm; 300
// ampere-turns saturate the iron. Its B-H curve, as knots (B in T, H in A/m), goes on as air
// past the last one.
constexpr double kCoreCurrent = 300;
constexpr std::array<std::pair<double, double>, 5> kCoreCurve = {
    {{0, 0}, {1.2, 300}, {1.5, 1500}, {1.7, 6000}, {1.9, 30000}}};

// Thick cylinder: steel, bore 100 mm, outside 200 mm, 10 MPa inside, long (plane strain); a
// quarter of the section with the symmetry planes fixed.
// RL circuit with a coil: a copper rod (2 mm) in a linear iron sleeve (3 mm to 6 mm, mu_r
// 1000, not conducting) inside a perfectly conducting return at 7 mm (A = 0), 1 m deep, fed
// through 1 mOhm by a 10 mV step; the current rises with the time constant L / R. The rod's
// own field settles in mu0 sigma a^2 = 0.3 ms, so its inductance is the uniform current's.
constexpr double kCoilMu = 1000, kCoilSigma = 5.8e7, kCoilSeries = 1e-3, kCoilVolts = 1e-2;

double CoilInductance() {  // H, 1 m deep
  return kMu0 / (8 * std::numbers::pi) +
         kMu0 / (2 * std::numbers::pi) *
             (std::log(kSleeveB / kRodA) + kCoilMu * std::log(kSleeveC / kSleeveB) + std::log(kReturnD / kSleeveC));
}
double CoilResistance() { return kCoilSeries + 1 / (kCoilSigma * std::numbers::pi * kRodA * kRodA); }
double CoilTimeConstant() { return CoilInductance() / CoilResistance() * 1e3; }  // ms

// Skin effect: a copper wire of 2 mm radius at 10 kHz (a / delta = 3.03) carrying 1 A, air
// to 6 mm where A = 0.
constexpr double kWireA = 2e-3, kWireR = 6e-3, kWireSigma = 5.8e7, kWireFrequency = 1e4, kWireCurrent = 1;

using Complex = std::complex<double>;

/// Bessel function of the first kind of order 0 or 1 of a complex argument, by its series.
Complex BesselJ(int n, Complex z) {
  Complex term = 1, sum = 0;
  for (int k = 1; k <= n; ++k) term *= z / (2.0 * k);
  for (int m = 0; m < 80; ++m) {
    sum += term;
    term *= -(z * z / 4.0) / (static_cast<double>(m + 1) * (m + 1 + n));
  }
  return sum;
}

double WireResistanceRatio() {  // R_ac / R_dc of the round wire: Re(ka J0(ka) / (2 J1(ka)))
  const double omega = 2 * std::numbers::pi * kWireFrequency;
  const Complex k = Complex(1, -1) * std::sqrt(omega * kMu0 * kWireSigma / 2);
  return (k * kWireA * BesselJ(0, k * kWireA) / (2.0 * BesselJ(1, k * kWireA))).real();
}

// The same wire fed by a circuit: a source and a series resistor.
constexpr double kFedWireVolts = 1e-2, kFedWireSeries = 1e-3;

double WireDcResistance() { return 1 / (kWireSigma * std::numbers::pi * kWireA * kWireA); }  // Ohm per metre

}  // namespace

std::complex<double> CircuitWireImpedance() {
  const double omega = 2 * std::numbers::pi * kWireFrequency;
  const Complex k = Complex(1, -1) * std::sqrt(omega * kMu0 * kWireSigma / 2);
  const Complex inner = WireDcResistance() * k * kWireA * BesselJ(0, k * kWireA) / (2.0 * BesselJ(1, k * kWireA));
  return inner + Complex(0, omega * kMu0 / (2 * std::numbers::pi) * std::log(kWireR / kWireA));
}

std::complex<double> CircuitWireCurrent() { return kFedWireVolts / (kFedWireSeries + CircuitWireImpedance()); }

namespace {

// Lossy dielectric: a coaxial insulation 1 mm to 5 mm, relative permittivity 4 and
// conductivity 1 uS/m, 10 V at 5 kHz across it.
constexpr double kLossyR1 = 1e-3, kLossyR2 = 5e-3, kLossyEps = 4, kLossySigma = 1e-6, kLossyFrequency = 5e3,
                 kLossyVolts = 10;

double LossyAdmittance() {  // |Y'| in uS/m: 2 pi |sigma + j omega eps| / ln(r2/r1)
  const Complex y(kLossySigma, 2 * std::numbers::pi * kLossyFrequency * kEpsilon0 * kLossyEps);
  return std::abs(2 * std::numbers::pi * y / std::log(kLossyR2 / kLossyR1)) * 1e6;
}

// Induction heating of a steel billet: the cross-section of a slab 50 mm thick and 20 mm high
// whose faces the inductors hold at A = +A0 and -A0 (amplitudes) at 1 kHz; hot steel is not
// magnetic. Then 60 s of heating by the induced losses, the billet insulated: its mean
// temperature rises by the heat over its heat capacity.
constexpr double kBilletW = 25e-3, kBilletH = 20e-3, kBilletSigma = 1e6, kBilletFrequency = 1e3, kBilletA0 = 1e-3;
constexpr double kBilletDensity = 7800, kBilletHeat = 600, kBilletConductivity = 30, kBilletTime = 60,
                 kBilletStep = 1, kBilletStart = 293.15;

double BilletPower() {  // W per metre of depth: 1/2 sigma w^2 int |A|^2 over the section
  const double omega = 2 * std::numbers::pi * kBilletFrequency;
  const double delta = std::sqrt(2 / (omega * kMu0 * kBilletSigma));
  const double u = 2 * kBilletW / delta;
  return 0.5 * kBilletSigma * omega * omega * kBilletH * kBilletA0 * kBilletA0 * delta * (std::sinh(u) - std::sin(u)) /
         (std::cosh(u) - std::cos(u));
}
double BilletMeanRise() {  // K after the heating time
  return BilletPower() * kBilletTime / (kBilletDensity * kBilletHeat * 2 * kBilletW * kBilletH);
}

// Long solenoid (axisymmetric, x the axis, y the radius): a section 20 mm long of a winding
// from 10 mm to 15 mm carrying 100 turns of 1 A, air in the bore and to 20 mm outside. The
// section's ends are planes of symmetry of the endless coil and the field outside it is zero,
// so no condition but A = 0 on the axis is needed: L = mu0 pi N^2 (3a^2 + 2ab + b^2) / (6 l).
constexpr double kCoilLength = 20e-3, kCoilInner = 10e-3, kCoilOuter = 15e-3, kCoilAir = 20e-3, kCoilTurns = 100,
                 kCoilTurnCurrent = 1;

double SolenoidInductance() {  // µH
  const double a = kCoilInner, b = kCoilOuter;
  return kMu0 * std::numbers::pi * kCoilTurns * kCoilTurns * (3 * a * a + 2 * a * b + b * b) / (6 * kCoilLength) * 1e6;
}

// Concentric spheres (axisymmetric): 10 mm and 20 mm radii, relative permittivity 2.5 between.
constexpr double kSphereA = 10e-3, kSphereB = 20e-3, kSphereEps = 2.5;

double SpheresCapacitance() {  // pF
  return 4 * std::numbers::pi * kEpsilon0 * kSphereEps * kSphereA * kSphereB / (kSphereB - kSphereA) * 1e12;
}

constexpr double kTubeA = 0.1, kTubeB = 0.2, kTubePressure = 1e7, kTubeE = 2e11, kTubeNu = 0.3;

double CoaxCapacitance() {  // pF/m
  const double inverse = std::log(kCoaxR2 / kCoaxR1) / kCoaxEps1 + std::log(kCoaxR3 / kCoaxR2) / kCoaxEps2;
  return 2 * std::numbers::pi * kEpsilon0 / inverse * 1e12;
}

double FinTipRise() {  // K, convective tip
  const double m = std::sqrt(2 * kFinFilm / (kFinConductivity * kFinThickness));
  const double ml = m * kFinLength;
  return (kFinBase - kFinAir) / (std::cosh(ml) + kFinFilm / (m * kFinConductivity) * std::sinh(ml));
}

double BarResistance() {  // µΩ
  return kBarLength / (kBarConductivity * kBarWidth * kBarDepth) * 1e6;
}

double SlabProbeTemperature() {  // °C
  const double diffusivity = kSlabConductivity / (kSlabDensity * kSlabHeat);
  const double rise = (kSlabFace - kSlabStart) * std::erfc(kSlabProbe / (2 * std::sqrt(diffusivity * kSlabTime)));
  return kSlabStart + rise - 273.15;
}

double SleeveInductance() {  // µH/m
  const double inner = kMu0 / (8 * std::numbers::pi);
  const double gaps = kMu0 / (2 * std::numbers::pi) * (std::log(kSleeveB / kRodA) + std::log(kReturnD / kSleeveC));
  const double iron = kMu0 * kIronMu / (2 * std::numbers::pi) * std::log(kSleeveC / kSleeveB);
  const double d2 = kReturnD * kReturnD, e2 = kReturnE * kReturnE;
  const double outer = kMu0 / (2 * std::numbers::pi) *
                       (e2 * e2 / ((e2 - d2) * (e2 - d2)) * std::log(kReturnE / kReturnD) -
                        (3 * e2 - d2) / (4 * (e2 - d2)));
  return (inner + gaps + iron + outer) * 1e6;
}

// H of the core's curve at flux density b (the polyline through the knots, then air).
double CoreFieldStrength(double b) {
  for (std::size_t k = 0; k + 1 < kCoreCurve.size(); ++k)
    if (b < kCoreCurve[k + 1].first)
      return kCoreCurve[k].second + (b - kCoreCurve[k].first) * (kCoreCurve[k + 1].second - kCoreCurve[k].second) /
                                        (kCoreCurve[k + 1].first - kCoreCurve[k].first);
  return kCoreCurve.back().second + (b - kCoreCurve.back().first) / kMu0;
}

// The flux density where the field strength is h: the curve inverted by bisection.
double CoreFluxDensity(double h) {
  double low = 0, high = 10;
  for (int i = 0; i < 200; ++i) {
    const double mid = (low + high) / 2;
    (CoreFieldStrength(mid) < h ? low : high) = mid;
  }
  return (low + high) / 2;
}

double CoreFlux() {  // mWb/m: the integral of B(I / (2 pi r)) across the iron, by Simpson's rule
  const int n = 2000;
  const double step = (kSleeveC - kSleeveB) / n;
  double sum = 0;
  for (int i = 0; i <= n; ++i) {
    const double r = kSleeveB + i * step;
    const double weight = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
    sum += weight * CoreFluxDensity(kCoreCurrent / (2 * std::numbers::pi * r));
  }
  return sum * step / 3 * 1e3;
}

double TubeBoreDisplacement() {  // µm, plane strain Lamé
  const double a2 = kTubeA * kTubeA, b2 = kTubeB * kTubeB;
  const double A = kTubePressure * a2 / (b2 - a2), B = kTubePressure * a2 * b2 / (b2 - a2);
  const double r = kTubeA;
  return (1 + kTubeNu) / kTubeE * ((1 - 2 * kTubeNu) * A * r + B / r) * 1e6;
}

bool Near(double a, double b) { return std::fabs(a - b) < 1e-7; }
auto OnCircle(double r) {
  return [r](Point a, Point b) {
    return Near(std::hypot(a.x, a.y), r) && Near(std::hypot(b.x, b.y), r);
  };
}
auto OnVertical(double x) { return [x](Point a, Point b) { return Near(a.x, x) && Near(b.x, x); }; }
auto OnHorizontal(double y) { return [y](Point a, Point b) { return Near(a.y, y) && Near(b.y, y); }; }
auto NotOnVertical(double x) { return [x](Point a, Point b) { return !(Near(a.x, x) && Near(b.x, x)); }; }

// The label library of one data file, emptied before the example's labels go in.
std::shared_ptr<DataLabels> FreshLabels(int dataKind, const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  auto labels = DataLabels::Open(dataKind, path.c_str(), nullptr);
  if (!labels) throw std::runtime_error("cannot make the data file " + path.string());
  for (int list = 0; list < 3; ++list)
    while (labels->GetList(list).Count() > 0) labels->GetList(list).Remove(labels->GetList(list).Labels().front().name);
  return labels;
}

void SaveLabels(DataLabels& labels, const std::filesystem::path& path) {
  labels.SetModified(true);
  if (!labels.SaveIfModified()) throw std::runtime_error("cannot save " + path.string());
}

// A number as a circuit value text.
std::string FloatText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// A kelvin value as the label records hold it between editing and storing.
float Display(double kelvin) { return static_cast<float>(TemperatureUnitToDisplay(kelvin, 0)); }

using Builder = std::function<std::string(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props)>;

std::string BuildCoax(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  model.AddCircle(static_cast<float>(kCoaxR1), SpacingMm(0.1));
  model.AddCircle(static_cast<float>(kCoaxR2), SpacingMm(0.2));
  model.AddCircle(static_cast<float>(kCoaxR3), SpacingMm(0.3));
  for (const std::string& e : {model.LabelAreaAt({2 * kMm, 0.5f * kMm}, "Polyethylene"),
                               model.LabelAreaAt({4 * kMm, 0.5f * kMm}, "PTFE"),
                               model.LabelEdges(OnCircle(kCoaxR1), "Inner conductor"),
                               model.LabelEdges(OnCircle(kCoaxR3), "Outer shield")})
    if (!e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::Electrostatics), data);
  for (auto [name, eps] : {std::pair{"Polyethylene", kCoaxEps1}, std::pair{"PTFE", kCoaxEps2}}) {
    BlockDataES block;
    block.permittivity = StoredPermittivityPair(eps);
    block.StoreToLabel(labels->GetList(0).Add(name));
  }
  for (auto [name, volts] : {std::pair{"Inner conductor", 1.0f}, std::pair{"Outer shield", 0.0f}}) {
    EdgeDataES edge;
    edge.condition = 1;
    edge.potential.SetLinear(volts, 0, 0);
    edge.StoreToLabel(labels->GetList(1).Add(name));
  }
  SaveLabels(*labels, data);
  return {};
}

std::string BuildFin(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  model.AddRectangle(0, 0, static_cast<float>(kFinLength), static_cast<float>(kFinThickness), 0.5f * kMm);
  for (const std::string& e : {model.LabelAreaAt({20 * kMm, 1 * kMm}, "Aluminium"),
                               model.LabelEdges(OnVertical(0), "Base"),
                               model.LabelEdges(NotOnVertical(0), "Air")})
    if (!e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::SteadyHeat), data);
  BlockDataHT block;
  block.conductivity = {static_cast<float>(kFinConductivity), static_cast<float>(kFinConductivity)};
  block.StoreToLabel(labels->GetList(0).Add("Aluminium"));
  EdgeDataHT base;
  base.condition = 1;
  base.temperature.SetLinear(Display(kFinBase), 0, 0);
  base.StoreToLabel(labels->GetList(1).Add("Base"));
  EdgeDataHT air;
  air.condition = 2;
  air.fluxFlags = 2;
  air.convection.coefficient.SetConstant(static_cast<float>(kFinFilm));
  air.convection.ambient.SetConstant(Display(kFinAir));
  air.StoreToLabel(labels->GetList(1).Add("Air"));
  SaveLabels(*labels, data);
  return {};
}

std::string BuildBusbar(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  props.zLength = static_cast<float>(kBarDepth);
  model.AddRectangle(0, 0, static_cast<float>(kBarLength), static_cast<float>(kBarWidth), 1 * kMm);
  for (const std::string& e : {model.LabelAreaAt({50 * kMm, 5 * kMm}, "Copper"),
                               model.LabelEdges(OnVertical(0), "Supply"),
                               model.LabelEdges(OnVertical(kBarLength), "Return")})
    if (!e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::DcConduction), data);
  BlockDataCF block;
  block.conductivity = {static_cast<float>(kBarConductivity), static_cast<float>(kBarConductivity)};
  block.StoreToLabel(labels->GetList(0).Add("Copper"));
  for (auto [name, volts] : {std::pair{"Supply", static_cast<float>(kBarVolts)}, std::pair{"Return", 0.0f}}) {
    EdgeDataES edge;
    edge.condition = 1;
    edge.potential.SetLinear(volts, 0, 0);
    edge.StoreToLabel(labels->GetList(1).Add(name));
  }
  SaveLabels(*labels, data);
  return {};
}

std::string BuildSlab(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  props.computeSchedule = {0.0f, static_cast<float>(kSlabTime), static_cast<float>(kSlabStep), 0.0f};
  props.outputSchedule = {0.0f, static_cast<float>(kSlabTime), 1.0f, 0.0f};
  props.initialTemperature = "293.15";
  model.AddRectangle(0, 0, static_cast<float>(kSlabDepth), static_cast<float>(kSlabHeight), 1 * kMm);
  for (const std::string& e : {model.LabelAreaAt({50 * kMm, 5 * kMm}, "Steel"),
                               model.LabelEdges(OnVertical(0), "Hot face")})
    if (!e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::SteadyHeat), data);
  BlockDataHT block;
  block.conductivity = {static_cast<float>(kSlabConductivity), static_cast<float>(kSlabConductivity)};
  block.density = static_cast<float>(kSlabDensity);
  block.specificHeat = static_cast<float>(kSlabHeat);
  block.StoreToLabel(labels->GetList(0).Add("Steel"));
  EdgeDataHT face;
  face.condition = 1;
  face.temperature.SetLinear(Display(kSlabFace), 0, 0);
  face.StoreToLabel(labels->GetList(1).Add("Hot face"));
  SaveLabels(*labels, data);
  return {};
}

// The go-and-return geometry of the iron sleeve and the toroidal core: a rod, air, a ring of
// the middle material, air and a return ring, A = 0 outside; the rod and the return ring
// carry the current each way. The middle material's label is filled by the caller.
struct GoAndReturn {
  const char *go, *middle, *back;
  double current;
  std::array<float, 5> spacing;
};

std::string BuildGoAndReturn(ModelBuilder& model, const std::filesystem::path& data, const GoAndReturn& setup,
                             const std::function<void(LabelData&)>& middle) {
  const double radii[] = {kRodA, kSleeveB, kSleeveC, kReturnD, kReturnE};
  for (int i = 0; i < 5; ++i) model.AddCircle(static_cast<float>(radii[i]), setup.spacing[static_cast<std::size_t>(i)]);
  for (const std::string& e : {model.LabelAreaAt({0.5f * kMm, 0.5f * kMm}, setup.go),
                               model.LabelAreaAt({2.5f * kMm, 0.2f * kMm}, "Air"),
                               model.LabelAreaAt({4.5f * kMm, 0.2f * kMm}, setup.middle),
                               model.LabelAreaAt({6.5f * kMm, 0.2f * kMm}, "Air"),
                               model.LabelAreaAt({7.5f * kMm, 0.2f * kMm}, setup.back),
                               model.LabelEdges(OnCircle(kReturnE), "Outside")})
    if (!e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::Magnetostatics), data);
  auto conductor = [&](const char* name, double density) {
    BlockDataMS block;
    block.permeability = StoredReluctivityPair(1);
    block.source.SetConstant(static_cast<float>(density));
    block.StoreToLabel(labels->GetList(0).Add(name));
  };
  conductor(setup.go, setup.current / (std::numbers::pi * kRodA * kRodA));
  conductor(setup.back, -setup.current / (std::numbers::pi * (kReturnE * kReturnE - kReturnD * kReturnD)));
  BlockDataMS air;
  air.permeability = StoredReluctivityPair(1);
  air.StoreToLabel(labels->GetList(0).Add("Air"));
  middle(labels->GetList(0).Add(setup.middle));
  EdgeDataMS outside;
  outside.condition = 1;
  outside.potential.SetLinear(0, 0, 0);
  outside.StoreToLabel(labels->GetList(1).Add("Outside"));
  SaveLabels(*labels, data);
  return {};
}

std::string BuildSleeve(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  const GoAndReturn setup{"Rod", "Iron", "Return", kCurrent, {0.2f * kMm, 0.2f * kMm, 0.25f * kMm, 0.25f * kMm, 0.25f * kMm}};
  return BuildGoAndReturn(model, data, setup, [](LabelData& label) {
    BlockDataMS iron;
    iron.permeability = StoredReluctivityPair(kIronMu);
    iron.StoreToLabel(label);
  });
}

std::string BuildCore(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  const GoAndReturn setup{"Inner turns", "Core", "Outer turns", kCoreCurrent,
                          {0.2f * kMm, 0.15f * kMm, 0.15f * kMm, 0.25f * kMm, 0.25f * kMm}};
  return BuildGoAndReturn(model, data, setup, [](LabelData& label) {
    // The curve H(B) as straight segments (no cubic terms), so it rises everywhere.
    BlockDataMS core;
    core.nonlinear = 1;
    for (std::size_t k = 0; k < kCoreCurve.size(); ++k) {
      const bool last = k + 1 == kCoreCurve.size();
      const double slope = last ? 1 / kMu0
                                : (kCoreCurve[k + 1].second - kCoreCurve[k].second) /
                                      (kCoreCurve[k + 1].first - kCoreCurve[k].first);
      core.bhCurve.AppendStoredKnot(static_cast<float>(kCoreCurve[k].first), static_cast<float>(kCoreCurve[k].second),
                                    slope, 0, 0);
    }
    core.StoreToLabel(label);
  });
}

std::string BuildTube(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  props.flags |= ProblemFlags::kPlaneStrain;
  const float h = 4 * kMm;
  const float a = static_cast<float>(kTubeA), b = static_cast<float>(kTubeB);
  const double quarter = std::numbers::pi / 2;
  model.AddEdge({a, 0}, {b, 0}, 0, h);
  model.AddEdge({b, 0}, {0, b}, quarter, h);
  model.AddEdge({0, b}, {0, a}, 0, h);
  model.AddEdge({a, 0}, {0, a}, quarter, h);
  const float middle = static_cast<float>((kTubeA + kTubeB) / 2 * std::numbers::sqrt2 / 2);
  for (const std::string& e : {model.LabelAreaAt({middle, middle}, "Steel"),
                               model.LabelEdges(OnCircle(kTubeA), "Bore"),
                               model.LabelEdges(OnVertical(0), "Symmetry x"),
                               model.LabelEdges(OnHorizontal(0), "Symmetry y")})
    if (!e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::Stress), data);
  BlockDataSA steel;
  const float E = static_cast<float>(kTubeE), nu = static_cast<float>(kTubeNu);
  const float constants[7] = {E, E, E, nu, nu, nu, static_cast<float>(kTubeE / (2 * (1 + kTubeNu)))};
  std::copy(constants, constants + 7, steel.elasticity);
  steel.StoreToLabel(labels->GetList(0).Add("Steel"), false);
  EdgeDataSA bore;
  bore.pressure.SetLinear(static_cast<float>(kTubePressure), 0, 0);
  bore.StoreToLabel(labels->GetList(1).Add("Bore"));
  EdgeDataSA symmetryX;
  symmetryX.fixedX = 1;
  symmetryX.StoreToLabel(labels->GetList(1).Add("Symmetry x"));
  EdgeDataSA symmetryY;
  symmetryY.fixedY = 1;
  symmetryY.StoreToLabel(labels->GetList(1).Add("Symmetry y"));
  SaveLabels(*labels, data);
  return {};
}

std::string BuildCoil(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  props.zLength = 1;
  // Steps of a hundredth of the time constant to twice it, every one written.
  const float step = static_cast<float>(CoilTimeConstant() * 1e-5), end = 200 * step;
  props.computeSchedule = {0.0f, end, step, 0.0f};
  props.outputSchedule = {step, end, step, 0.0f};
  const float spacing[] = {0.2f * kMm, 0.2f * kMm, 0.25f * kMm, 0.25f * kMm};
  const double radii[] = {kRodA, kSleeveB, kSleeveC, kReturnD};
  for (int i = 0; i < 4; ++i) model.AddCircle(static_cast<float>(radii[i]), spacing[i]);
  for (const std::string& e : {model.LabelAreaAt({0.5f * kMm, 0.5f * kMm}, "Rod"),
                               model.LabelAreaAt({2.5f * kMm, 0.2f * kMm}, "Air"),
                               model.LabelAreaAt({4.5f * kMm, 0.2f * kMm}, "Iron"),
                               model.LabelAreaAt({6.5f * kMm, 0.2f * kMm}, "Air"),
                               model.LabelEdges(OnCircle(kReturnD), "Return")})
    if (!e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::Magnetostatics), data);
  // The rod carries the circuit's current: a total-current conductor whose total is 0 here.
  BlockDataMS rod;
  rod.permeability = StoredReluctivityPair(1);
  rod.sourceFlag0 = 1;
  rod.conductivity.SetConstant(static_cast<float>(kCoilSigma));
  rod.StoreToLabel(labels->GetList(0).Add("Rod"));
  BlockDataMS air;
  air.permeability = StoredReluctivityPair(1);
  air.StoreToLabel(labels->GetList(0).Add("Air"));
  BlockDataMS iron;
  iron.permeability = StoredReluctivityPair(kCoilMu);
  iron.StoreToLabel(labels->GetList(0).Add("Iron"));
  EdgeDataMS back;
  back.condition = 1;
  back.potential.SetLinear(0, 0, 0);
  back.StoreToLabel(labels->GetList(1).Add("Return"));
  SaveLabels(*labels, data);

  // The circuit: the source, the series resistor and the rod in one loop.
  const std::filesystem::path circuit = std::filesystem::path(data).replace_extension(".kcr");
  CCircuitDoc doc;
  doc.AddDevice({0, 0}, CircuitType::kVoltageSource)->value = FloatText(kCoilVolts);
  doc.AddDevice({100, 0}, CircuitType::kResistor)->value = FloatText(kCoilSeries);
  CCircDevice* block = doc.AddDevice({200, 0}, CircuitType::kBlock);
  block->name = "Rod";
  const std::int32_t far = block->GetTerminal(1).x;
  doc.AddWire(CCircWire({60, 0}, {100, 0}));
  doc.AddWire(CCircWire({160, 0}, {200, 0}));
  doc.AddWire(CCircWire({far, 0}, {far, 100}));
  doc.AddWire(CCircWire({far, 100}, {0, 100}));
  doc.AddWire(CCircWire({0, 100}, {0, 0}));
  doc.CommitEdit(nullptr);
  if (!doc.OnSaveDocument(circuit)) return "cannot save the circuit " + circuit.string();
  props.files[kCircuitSlot] = circuit.string();
  return {};
}

// A label item of floats as stored: the code's payload.
void FloatItem(LabelData& label, std::uint16_t code, std::initializer_list<float> values) {
  const std::vector<float> payload(values);
  label.AddItem(payload.data(), code, payload.size() * sizeof(float));
}

// The material item (code 0) of an AC magnetic block: the reluctivity of a relative permeability.
void ReluctivityItem(LabelData& label, double relative) {
  const FloatPair nu = StoredReluctivityPair(relative);
  FloatItem(label, ItemCode::kMaterial, {nu.x, nu.y});
}

std::string BuildWire(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  props.frequency = static_cast<float>(kWireFrequency);
  model.AddCircle(static_cast<float>(kWireA), static_cast<float>(kWireA / 16));
  model.AddCircle(static_cast<float>(kWireR), static_cast<float>(kWireA / 6));
  for (const std::string& e : {model.LabelAreaAt({0.5f * kMm, 0.5f * kMm}, "Copper"),
                               model.LabelAreaAt({4 * kMm, 0.2f * kMm}, "Air"),
                               model.LabelEdges(OnCircle(kWireR), "Far")})
    if (!e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::AcMagnetics), data);
  // Reluctivity, conductivity, and the total current (amplitude, phase) of the wire.
  LabelData& copper = labels->GetList(0).Add("Copper");
  ReluctivityItem(copper, 1);
  FloatItem(copper, ItemCode::kSecondMaterial, {static_cast<float>(kWireSigma)});
  FloatItem(copper, ItemCode::kConductorSource, {static_cast<float>(kWireCurrent), 0});
  ReluctivityItem(labels->GetList(0).Add("Air"), 1);
  FloatItem(labels->GetList(1).Add("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  SaveLabels(*labels, data);
  return {};
}

// The skin-effect wire fed by a circuit: a 10 mV source and a 1 mOhm resistor in series with
// the wire, which the circuit names as its field element.
std::string BuildCircuitWire(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  props.zLength = 1;
  props.frequency = static_cast<float>(kWireFrequency);
  model.AddCircle(static_cast<float>(kWireA), static_cast<float>(kWireA / 16));
  model.AddCircle(static_cast<float>(kWireR), static_cast<float>(kWireA / 6));
  for (const std::string& e : {model.LabelAreaAt({0.5f * kMm, 0.5f * kMm}, "Copper"),
                               model.LabelAreaAt({4 * kMm, 0.2f * kMm}, "Air"),
                               model.LabelEdges(OnCircle(kWireR), "Far")})
    if (!e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::AcMagnetics), data);
  // A conducting block of a problem with a circuit carries the circuit's current.
  LabelData& copper = labels->GetList(0).Add("Copper");
  ReluctivityItem(copper, 1);
  FloatItem(copper, ItemCode::kSecondMaterial, {static_cast<float>(kWireSigma)});
  ReluctivityItem(labels->GetList(0).Add("Air"), 1);
  FloatItem(labels->GetList(1).Add("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  SaveLabels(*labels, data);

  const std::filesystem::path circuit = std::filesystem::path(data).replace_extension(".kcr");
  CCircuitDoc doc;
  CCircDevice* source = doc.AddDevice({0, 0}, CircuitType::kVoltageSource);
  source->value = FloatText(kFedWireVolts);
  source->phase = "0";
  doc.AddDevice({100, 0}, CircuitType::kResistor)->value = FloatText(kFedWireSeries);
  CCircDevice* block = doc.AddDevice({200, 0}, CircuitType::kBlock);
  block->name = "Copper";
  const std::int32_t far = block->GetTerminal(1).x;
  doc.AddWire(CCircWire({60, 0}, {100, 0}));
  doc.AddWire(CCircWire({160, 0}, {200, 0}));
  doc.AddWire(CCircWire({far, 0}, {far, 100}));
  doc.AddWire(CCircWire({far, 100}, {0, 100}));
  doc.AddWire(CCircWire({0, 100}, {0, 0}));
  doc.CommitEdit(nullptr);
  if (!doc.OnSaveDocument(circuit)) return "cannot save the circuit " + circuit.string();
  props.files[kCircuitSlot] = circuit.string();
  return {};
}

std::string BuildLossy(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  props.frequency = static_cast<float>(kLossyFrequency);
  model.AddCircle(static_cast<float>(kLossyR1), 0.05f * kMm);
  model.AddCircle(static_cast<float>(kLossyR2), 0.2f * kMm);
  for (const std::string& e : {model.LabelAreaAt({3 * kMm, 0.2f * kMm}, "Insulation"),
                               model.LabelEdges(OnCircle(kLossyR1), "Conductor"),
                               model.LabelEdges(OnCircle(kLossyR2), "Screen")})
    if (!e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::AcConduction), data);
  BlockDataEC insulation;
  insulation.first = StoredPermittivityPair(kLossyEps);
  insulation.second = {static_cast<float>(kLossySigma), static_cast<float>(kLossySigma)};
  insulation.StoreToLabel(labels->GetList(0).Add("Insulation"));
  FloatItem(labels->GetList(1).Add("Conductor"), ItemCode::kEdgeFixed, {static_cast<float>(kLossyVolts), 0, 0, 0});
  FloatItem(labels->GetList(1).Add("Screen"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  SaveLabels(*labels, data);
  return {};
}

// The billet's section: one rectangle, its two faces labelled; meshed alike for both problems.
std::string BilletModel(ModelBuilder& model) {
  model.AddRectangle(static_cast<float>(-kBilletW), 0, static_cast<float>(kBilletW), static_cast<float>(kBilletH),
                     0.5f * kMm);
  for (const std::string& e : {model.LabelAreaAt({0, 10 * kMm}, "Billet"),
                               model.LabelEdges(OnVertical(-kBilletW), "Left inductor"),
                               model.LabelEdges(OnVertical(kBilletW), "Right inductor")})
    if (!e.empty()) return e;
  return {};
}

std::string BuildBilletField(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  props.frequency = static_cast<float>(kBilletFrequency);
  if (std::string e = BilletModel(model); !e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::AcMagnetics), data);
  LabelData& billet = labels->GetList(0).Add("Billet");
  ReluctivityItem(billet, 1);
  FloatItem(billet, ItemCode::kSecondMaterial, {static_cast<float>(kBilletSigma)});
  FloatItem(labels->GetList(1).Add("Left inductor"), ItemCode::kEdgeFixed, {static_cast<float>(-kBilletA0), 0, 0, 0});
  FloatItem(labels->GetList(1).Add("Right inductor"), ItemCode::kEdgeFixed, {static_cast<float>(kBilletA0), 0, 0, 0});
  SaveLabels(*labels, data);
  return {};
}

std::string BuildBilletHeating(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  props.computeSchedule = {0.0f, static_cast<float>(kBilletTime), static_cast<float>(kBilletStep), 0.0f};
  props.outputSchedule = {0.0f, static_cast<float>(kBilletTime), 10.0f, 0.0f};
  props.initialTemperature = "293.15";
  if (std::string e = BilletModel(model); !e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::SteadyHeat), data);
  BlockDataHT billet;
  billet.conductivity = {static_cast<float>(kBilletConductivity), static_cast<float>(kBilletConductivity)};
  billet.density = static_cast<float>(kBilletDensity);
  billet.specificHeat = static_cast<float>(kBilletHeat);
  billet.StoreToLabel(labels->GetList(0).Add("Billet"));
  // The inductors' faces are insulated here: labels without a condition.
  for (const char* face : {"Left inductor", "Right inductor"}) EdgeDataHT{}.StoreToLabel(labels->GetList(1).Add(face));
  SaveLabels(*labels, data);
  // Heat from the AC problem of the billet's field, solved first.
  ProblemLink& link = props.links[0];
  if (!link.SetType(CouplingLinkType(props.kind, KindCode(ProblemKind::AcMagnetics)), KindCode(ProblemKind::AcMagnetics))) return "the heat problem cannot import the AC problem";
  link.file = (data.parent_path() / "billet_field.pbm").string();
  link.linkedKind = KindCode(ProblemKind::AcMagnetics);
  link.time = -1;
  props.linkCount = 1;
  return {};
}

std::string BuildSolenoid(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  const float l = static_cast<float>(kCoilLength), h = 0.5f * kMm;
  const float radii[] = {0, static_cast<float>(kCoilInner), static_cast<float>(kCoilOuter), static_cast<float>(kCoilAir)};
  for (int i = 0; i < 3; ++i) {
    model.AddEdge({0, radii[i]}, {0, radii[i + 1]}, 0, h);
    model.AddEdge({l, radii[i]}, {l, radii[i + 1]}, 0, h);
  }
  for (float r : radii) model.AddEdge({0, r}, {l, r}, 0, h);
  for (const std::string& e : {model.LabelAreaAt({10 * kMm, 5 * kMm}, "Bore"),
                               model.LabelAreaAt({10 * kMm, 12.5f * kMm}, "Winding"),
                               model.LabelAreaAt({10 * kMm, 17.5f * kMm}, "Air"),
                               model.LabelEdges(OnHorizontal(0), "Axis")})
    if (!e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::Magnetostatics), data);
  BlockDataMS winding;
  winding.permeability = StoredReluctivityPair(1);
  winding.source.SetConstant(
      static_cast<float>(kCoilTurns * kCoilTurnCurrent / (kCoilLength * (kCoilOuter - kCoilInner))));
  winding.StoreToLabel(labels->GetList(0).Add("Winding"));
  for (const char* name : {"Bore", "Air"}) {
    BlockDataMS air;
    air.permeability = StoredReluctivityPair(1);
    air.StoreToLabel(labels->GetList(0).Add(name));
  }
  EdgeDataMS axis;
  axis.condition = 1;
  axis.potential.SetLinear(0, 0, 0);
  axis.StoreToLabel(labels->GetList(1).Add("Axis"));
  SaveLabels(*labels, data);
  return {};
}

std::string BuildSpheres(ModelBuilder& model, const std::filesystem::path& data, ProblemProps& props) {
  props.lengthUnit = 1;
  const float a = static_cast<float>(kSphereA), b = static_cast<float>(kSphereB), h = 0.25f * kMm;
  model.AddEdge({a, 0}, {b, 0}, 0, h);
  model.AddEdge({b, 0}, {-b, 0}, std::numbers::pi, h);
  model.AddEdge({-b, 0}, {-a, 0}, 0, h);
  model.AddEdge({a, 0}, {-a, 0}, std::numbers::pi, h);
  for (const std::string& e : {model.LabelAreaAt({0, 15 * kMm}, "Dielectric"),
                               model.LabelEdges(OnCircle(kSphereA), "Inner sphere"),
                               model.LabelEdges(OnCircle(kSphereB), "Outer sphere")})
    if (!e.empty()) return e;
  auto labels = FreshLabels(KindCode(ProblemKind::Electrostatics), data);
  BlockDataES block;
  block.permittivity = StoredPermittivityPair(kSphereEps);
  block.StoreToLabel(labels->GetList(0).Add("Dielectric"));
  for (auto [name, volts] : {std::pair{"Inner sphere", 1.0f}, std::pair{"Outer sphere", 0.0f}}) {
    EdgeDataES edge;
    edge.condition = 1;
    edge.potential.SetLinear(volts, 0, 0);
    edge.StoreToLabel(labels->GetList(1).Add(name));
  }
  SaveLabels(*labels, data);
  return {};
}

// ---- the three-dimensional examples ----
// Each is made as a user makes one: solids written to a STEP file, the STEP file imported into a
// 3D model, spacings set on its vertices, its faces and regions labelled, the model saved.

// Plate capacitor: two dielectric layers 20 x 20 mm, 2 mm of eps_r = 4 under 3 mm of air,
// between plates at z = 0 (0 V) and z = 5 mm (1 V); the side faces bear no charge, so the field
// is uniform in each layer and exact at the nodes.
constexpr double kPlateSide = 20e-3, kPlateLower = 2e-3, kPlateUpper = 3e-3, kPlateLowerEps = 4;

double PlatesCapacitance() {  // pF
  return kEpsilon0 * kPlateSide * kPlateSide / (kPlateLower / kPlateLowerEps + kPlateUpper) * 1e12;
}

struct Labels3D {
  /// The face label of a face whose nodes all pass the rule (empty: none).
  std::function<std::string(const kv::geom3d::MicroNode&)> face;
  /// The region label by a point inside the region (metres).
  std::function<std::string(double x, double y, double z)> region;
};

using Solids = std::vector<std::shared_ptr<kv::kernel::Solid>>;

// Writes the solids as a STEP file, imports it, meshes it once to find the faces and regions
// by their nodes, labels them and saves the model file.
std::string WriteModel3D(const Solids& solids, const std::filesystem::path& step, const std::filesystem::path& model,
                         const std::function<double(double, double, double)>& spacingMm, const Labels3D& rule,
                         int* meshNodes) {
  kv::geom3d::C3dModel container;
  for (const auto& s : solids) container.addItem(s, kv::kernel::kProgramItemName);
  std::string message;
  if (!container.writeStep(step.string(), &message)) return "cannot write " + step.string() + ": " + message;
  kv::geom3d::Model m;
  kv::mesh3d::installMeshers(m);
  if (!m.kernel().importStep(step.string(), m, &message)) return "cannot import " + step.string() + ": " + message;
  for (auto* v : m.userModel().vertices()) {
    const auto p = v->kernelObject()->point();
    v->setSpacing(spacingMm(p.x, p.y, p.z) * 1e-3, true);
  }
  m.clearMesh();
  if (m.mesh(3) != 0) return "the 3D model of " + step.filename().string() + " does not mesh";
  auto& hyper = m.hyperModel();
  *meshNodes = 0;
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < hyper.entityCount(d); ++i) *meshNodes += static_cast<int>(hyper.entity(d, i)->nodes.size());
  for (std::size_t i = 0; i < hyper.entityCount(2); ++i) {
    kv::geom3d::HyperEntity* e = hyper.entity(2, i);
    if (e->nodes.empty() || !e->owner || e->owner->dimension != 2) continue;
    const std::string first = rule.face(*e->nodes.front());
    bool all = !first.empty();
    for (const auto* n : e->nodes) all = all && rule.face(*n) == first;
    if (all) e->owner->label = first;
  }
  // A thin region may have no node of its own: the centre of one of its tetrahedra names it.
  for (auto* r : hyper.entities<3>())
    for (auto c = r->mesh.cells_begin(); c != r->mesh.cells_end() && r->owner; ++c) {
      bool inside = true;
      for (int i = 0; i < 4; ++i) inside = inside && c->vertex(i)->index >= 0 && c->vertex(i)->node;
      if (!inside) continue;
      double p[3] = {0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        p[0] += c->vertex(i)->node->x / 4;
        p[1] += c->vertex(i)->node->y / 4;
        p[2] += c->vertex(i)->node->z / 4;
      }
      r->owner->label = rule.region(p[0], p[1], p[2]);
      break;
    }
  m.clearMesh();
  if (!kv::geom3d::saveModelFile(m, model.string(), &message)) return "cannot save " + model.string() + ": " + message;
  return {};
}

void Electrodes3D(DataLabels& labels, std::initializer_list<std::pair<const char*, double>> regions,
                  std::initializer_list<std::pair<const char*, float>> faces) {
  // A 3D model's regions read the block list, its faces the edge list.
  for (auto [name, eps] : regions) {
    BlockDataES block;
    block.permittivity = StoredPermittivityPair(eps);
    block.StoreToLabel(labels.GetList(0).Add(name));
  }
  for (auto [name, volts] : faces) {
    EdgeDataES face;
    face.condition = 1;
    face.potential.SetLinear(volts, 0, 0);
    face.StoreToLabel(labels.GetList(1).Add(name));
  }
}

using Builder3D = std::function<std::string(const std::filesystem::path& step, const std::filesystem::path& model,
                                            const std::filesystem::path& data, int* meshNodes)>;

double RadiusMm(const kv::geom3d::MicroNode& n) { return std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) * 1e3; }

std::string BuildSpheres3D(const std::filesystem::path& step, const std::filesystem::path& model,
                           const std::filesystem::path& data, int* meshNodes) {
  const double a = kSphereA * 1e3, b = kSphereB * 1e3;
  Labels3D rule;
  rule.face = [a, b](const kv::geom3d::MicroNode& n) -> std::string {
    const double r = RadiusMm(n);
    return std::abs(r - a) < 1e-3 ? "Inner sphere" : std::abs(r - b) < 1e-3 ? "Outer sphere" : "";
  };
  rule.region = [a](double x, double y, double z) -> std::string { return std::hypot(x, y, z) * 1e3 > a ? "Dielectric" : ""; };
  // Finer at the inner sphere, where the field is strongest.
  if (std::string e = WriteModel3D({kv::kernel::makeSphere({0, 0, 0}, b), kv::kernel::makeSphere({0, 0, 0}, a)}, step,
                                   model, [a](double x, double y, double z) { return std::hypot(x, y, z) < a + 1 ? 0.8 : 1.6; },
                                   rule, meshNodes);
      !e.empty())
    return e;
  auto labels = FreshLabels(KindCode(ProblemKind::Electrostatics), data);
  Electrodes3D(*labels, {{"Dielectric", kSphereEps}}, {{"Inner sphere", 1.0f}, {"Outer sphere", 0.0f}});
  SaveLabels(*labels, data);
  return {};
}

std::string BuildPlates3D(const std::filesystem::path& step, const std::filesystem::path& model,
                           const std::filesystem::path& data, int* meshNodes) {
  const double side = kPlateSide * 1e3, lower = kPlateLower * 1e3, upper = kPlateUpper * 1e3;
  Labels3D rule;
  rule.face = [lower, upper](const kv::geom3d::MicroNode& n) -> std::string {
    const double z = n.z * 1e3;
    return std::abs(z) < 1e-6 ? "Bottom plate" : std::abs(z - lower - upper) < 1e-6 ? "Top plate" : "";
  };
  rule.region = [lower](double, double, double z) -> std::string { return z * 1e3 < lower ? "Dielectric" : "Air"; };
  if (std::string e = WriteModel3D({kv::kernel::makeBox({0, 0, 0}, side, side, lower), kv::kernel::makeBox({0, 0, lower}, side, side, upper)},
                                   step, model, [](double, double, double) { return 2.0; }, rule, meshNodes);
      !e.empty())
    return e;
  auto labels = FreshLabels(KindCode(ProblemKind::Electrostatics), data);
  Electrodes3D(*labels, {{"Dielectric", kPlateLowerEps}, {"Air", 1.0}}, {{"Bottom plate", 0.0f}, {"Top plate", 1.0f}});
  SaveLabels(*labels, data);
  return {};
}

// The folder, made when missing, as an absolute path in base; an error text when it cannot be made.
std::string MakeFolder(const std::filesystem::path& folder, std::filesystem::path& base) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return "cannot make the folder " + folder.string() + ": " + error.message();
  base = std::filesystem::absolute(folder, error).lexically_normal();
  return {};
}

// The message sinks of now without the status texts: the mesher's node counts while it works
// are of no use here; warnings and errors still go where they go.
kv::lib::MessageSinks QuietSinks() {
  kv::lib::MessageSinks sinks = kv::lib::SetMessageSinks({});
  kv::lib::SetMessageSinks(sinks);
  sinks.status = [](const std::string&) {};
  return sinks;
}

// Saves the problem file naming the example's model and data files, stamped now.
void SaveProblem(ProblemProps& props, const WrittenExample& files) {
  props.files[kModelSlot] = files.model.string();
  props.files[kDataSlot] = files.data.string();
  props.timeStamp = CurrentTimeStamp32();
  kv::base::AtomicSaveFile out(files.problem);
  WriteProblemFile(out, props);
  out.Commit();
}

struct Recipe {
  const Example* example;
  Builder build;
};

std::vector<Recipe> Recipes() {
  const std::vector<Example>& all = Examples();
  return {{&all[0], BuildCoax}, {&all[1], BuildFin}, {&all[2], BuildBusbar}, {&all[3], BuildSlab},
          {&all[4], BuildSleeve}, {&all[5], BuildCore}, {&all[6], BuildTube},
          {&all[7], BuildCoil}, {&all[8], BuildWire}, {&all[9], BuildLossy},
          {&all[10], BuildBilletField}, {&all[11], BuildBilletHeating}, {&all[12], BuildSolenoid},
          {&all[13], BuildSpheres}, {&all[14], BuildCircuitWire}};
}

}  // namespace

double CoaxialPotential(double r) {
  const double q = 1 / (std::log(kCoaxR2 / kCoaxR1) / kCoaxEps1 + std::log(kCoaxR3 / kCoaxR2) / kCoaxEps2);
  return r <= kCoaxR2 ? 1 - q / kCoaxEps1 * std::log(r / kCoaxR1) : q / kCoaxEps2 * std::log(kCoaxR3 / r);
}

double SlabTemperature(double x, double t) {
  const double diffusivity = kSlabConductivity / (kSlabDensity * kSlabHeat);
  if (t <= 0) return x <= 0 ? kSlabFace : kSlabStart;
  return kSlabStart + (kSlabFace - kSlabStart) * std::erfc(x / (2 * std::sqrt(diffusivity * t)));
}

std::complex<double> SkinWireDensity(double r) {
  const double omega = 2 * std::numbers::pi * kWireFrequency;
  const Complex k = Complex(1, -1) * std::sqrt(omega * kMu0 * kWireSigma / 2);
  return kWireCurrent * k * BesselJ(0, k * r) / (2 * std::numbers::pi * kWireA * BesselJ(1, k * kWireA));
}

double ThickCylinderVonMises(double r) {
  const double a2 = kTubeA * kTubeA, b2 = kTubeB * kTubeB;
  const double A = kTubePressure * a2 / (b2 - a2), B = kTubePressure * a2 * b2 / (b2 - a2);
  const double s1 = A + B / (r * r), s2 = A - B / (r * r), sz = kTubeNu * (s1 + s2);
  return std::sqrt(((s1 - s2) * (s1 - s2) + (s2 - sz) * (s2 - sz) + (sz - s1) * (sz - s1)) / 2);
}

double CoaxialInnerRadius() { return kCoaxR1; }
double CoaxialOuterRadius() { return kCoaxR3; }

const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = {
      {"coaxial_capacitor", "Coaxial capacitor with two dielectrics", KindCode(ProblemKind::Electrostatics), 0, ".des", "capacitance per metre",
       "pF/m", CoaxCapacitance(), 0.02,
       "2 pi eps0 / (ln(r2/r1)/eps1 + ln(r3/r2)/eps2); from the results: 2 W / U^2, W the field energy per metre"},
      {"heat_sink_fin", "Heat sink fin with convection", KindCode(ProblemKind::SteadyHeat), 0, ".dht", "temperature rise of the fin tip", "K",
       FinTipRise(), 0.01,
       "fin with a convective tip: (Tb - Ta) / (cosh mL + h/(m k) sinh mL), m = sqrt(2h/(k t)); from the results: "
       "T at the tip's centre minus the air temperature"},
      {"busbar", "Copper busbar in DC conduction", KindCode(ProblemKind::DcConduction), 0, ".dcf", "resistance", "uOhm", BarResistance(), 0.001,
       "L / (sigma w d); from the results: U / I, I the current through the supply edge"},
      {"slab_heating", "Transient heating of a steel slab", KindCode(ProblemKind::TransientHeat), 0, ".dht", "temperature 10 mm inside after 30 s",
       "degC", SlabProbeTemperature(), 0.02,
       "semi-infinite solid: T0 + (Ts - T0) erfc(x / (2 sqrt(a t))); from the results: T at (10 mm, 5 mm) at 30 s"},
      {"iron_sleeve", "Go-and-return conductor with a linear iron sleeve", KindCode(ProblemKind::Magnetostatics), 0, ".dms", "inductance per metre",
       "uH/m", SleeveInductance(), 0.02,
       "coaxial conductor inductance: mu0/8pi + mu0/2pi (ln(b/a) + ln(d/c)) + mu0 mur/2pi ln(c/b) + the return "
       "conductor's own term; from the results: 2 W / I^2"},
      {"toroidal_core", "Toroidal iron core wound with a coil, saturating", KindCode(ProblemKind::Magnetostatics), 0, ".dms", "core flux per metre",
       "mWb/m", CoreFlux(), 0.02,
       "H = N I / (2 pi r) in the core whatever its material; the flux is the integral of B(H) from the core's "
       "curve across it; from the results: A at the inside of the core minus A at its outside"},
      {"thick_cylinder", "Pressurised thick steel cylinder (plane strain)", KindCode(ProblemKind::Stress), 0, ".dsa", "radial displacement of the bore",
       "um", TubeBoreDisplacement(), 0.02,
       "Lame: u = (1 + nu)/E ((1 - 2 nu) p a^2 r / (b^2 - a^2) + p a^2 b^2 / ((b^2 - a^2) r)) at r = a; from the "
       "results: the displacement at the bore"},
      {"rl_coil", "RL circuit driving a coil with an iron core (transient)", KindCode(ProblemKind::TransientMagnetics), 0, ".dms",
       "time constant of the current", "ms", CoilTimeConstant(), 0.02,
       "tau = L / R, L = mu0/8pi + mu0/2pi (ln(b/a) + mu_r ln(c/b) + ln(d/c)), R the series resistor and the rod's "
       "resistance; from the results: the time at which the rod's current reaches 1 - 1/e of its final value "
       "V / R"},
      {"skin_effect_wire", "Copper wire with skin effect at 10 kHz", KindCode(ProblemKind::AcMagnetics), 0, ".dhe", "AC resistance ratio", "Rac/Rdc",
       WireResistanceRatio(), 0.02,
       "Re(k a J0(k a) / (2 J1(k a))), k = (1 - j) / delta; from the results: Re(J0 / (sigma I)) / Rdc, J0 the "
       "wire's source density and Rdc = 1 / (sigma pi a^2)"},
      {"lossy_dielectric", "Lossy coaxial insulation at 5 kHz (AC conduction)", KindCode(ProblemKind::AcConduction), 0, ".dec",
       "admittance per metre |Y'|", "uS/m", LossyAdmittance(), 0.01,
       "2 pi |sigma + j omega eps| / ln(r2/r1); from the results: |y int |grad V|^2 dA| / |U|^2, y = sigma + j "
       "omega eps"},
      {"billet_field", "Induction heating of a steel billet: the AC field", KindCode(ProblemKind::AcMagnetics), 0, ".dhe", "induced power per metre",
       "W/m", BilletPower(), 0.02,
       "slab with A = +-A0 on its faces: P = 1/2 sigma w^2 H A0^2 delta (sinh u - sin u) / (cosh u - cos u), "
       "u = 2 w / delta; from the results: 1/2 sigma w^2 int |A|^2 dA"},
      {"billet_heating", "Induction heating of a steel billet: 60 s of heating (coupled)", KindCode(ProblemKind::TransientHeat), 0, ".dht",
       "mean temperature rise after 60 s", "K", BilletMeanRise(), 0.02,
       "the billet is insulated: P t / (rho c A) with P the induced power; from the results: the mean of T over "
       "the section minus the start temperature",
       "billet_field", "billet_field"},
      {"long_solenoid", "Long solenoid with a thick winding (axisymmetric)", KindCode(ProblemKind::Magnetostatics), 1, ".dms",
       "inductance of a 20 mm section", "uH", SolenoidInductance(), 0.02,
       "endless coil of N turns per length l wound from a to b: L = mu0 pi N^2 (3a^2 + 2ab + b^2) / (6 l); from the "
       "results: 2 W / I^2 with W = 1/2 int J A dV = pi int J (r A) dA over the winding, I the current of one turn"},
      {"concentric_spheres", "Capacitor of two concentric spheres (axisymmetric)", KindCode(ProblemKind::Electrostatics), 1, ".des", "capacitance", "pF",
       SpheresCapacitance(), 0.02,
       "C = 4 pi eps0 eps_r a b / (b - a); from the results: 2 W / U^2, W = 1/2 int eps |grad U|^2 2 pi r dA"},
      {"circuit_wire", "Copper wire at 10 kHz fed by a circuit", KindCode(ProblemKind::AcMagnetics), 0, ".dhe",
       "AC resistance ratio of the wire in the circuit", "Rac/Rdc", WireResistanceRatio(), 0.02,
       "Re(k a J0(k a) / (2 J1(k a))), k = (1 - j) / delta; from the results: Re(U / I) / Rdc, U and I the "
       "voltage and current of the circuit's field element and Rdc = 1 / (sigma pi a^2)"},
  };
  return examples;
}

const std::vector<Example>& Examples3D() {
  static const std::vector<Example> examples = {
      {"concentric_spheres_3d", "Capacitor of two concentric spheres (3D)", KindCode(ProblemKind::Electrostatics), 3, ".des",
       "capacitance", "pF", SpheresCapacitance(), 0.02,
       "C = 4 pi eps0 eps_r a b / (b - a); from the results: 2 W / U^2, W = 1/2 int eps |grad U|^2 dV over the "
       "tetrahedra"},
      {"plate_capacitor_3d", "Plate capacitor with two dielectric layers (3D)", KindCode(ProblemKind::Electrostatics), 3, ".des",
       "capacitance", "pF", PlatesCapacitance(), 0.001,
       "C = eps0 A / (d1 / eps1 + d2 / eps2); from the results: 2 W / U^2, W = 1/2 int eps |grad U|^2 dV over the "
       "tetrahedra"},
  };
  return examples;
}

std::string WriteExamples3D(const std::filesystem::path& folder, std::vector<WrittenExample>* written, const std::string& only) {
  std::filesystem::path base;
  if (std::string e = MakeFolder(folder, base); !e.empty()) return e;
  const kv::lib::ScopedMessageSinks quiet(QuietSinks());
  std::error_code error;
  const std::vector<Example>& all = Examples3D();
  const std::pair<const Example*, Builder3D> recipes[] = {{&all[0], BuildSpheres3D}, {&all[1], BuildPlates3D}};
  for (const auto& [example, build] : recipes) {
    if (!only.empty() && example->name != only) continue;
    WrittenExample files;
    files.example = example;
    files.problem = base / (example->name + ".pbm");
    files.model = base / (example->name + ".m3d");
    files.data = base / (example->name + example->dataExtension);
    try {
      std::filesystem::remove(ResultsPath(base, *example), error);
      if (std::string e = build(base / (example->name + ".step"), files.model, files.data, &files.meshNodes); !e.empty())
        return example->name + ": " + e;
      ProblemProps props(files.problem.string(), example->name);
      props.kind = example->kind;
      props.geometryClass = example->geometryClass;
      props.lengthUnit = 1;
      props.precision = 2;
      SaveProblem(props, files);
    } catch (const std::exception& e) {
      return example->name + ": " + e.what();
    }
    if (written) written->push_back(files);
  }
  return {};
}

std::filesystem::path ResultsPath(const std::filesystem::path& folder, const Example& example) {
  return folder / (example.name + ".res");
}

std::string WriteExamples(const std::filesystem::path& folder, std::vector<WrittenExample>* written,
                          const std::string& only, float spacingScale) {
  std::filesystem::path base;
  if (std::string e = MakeFolder(folder, base); !e.empty()) return e;
  const kv::lib::ScopedMessageSinks quiet(QuietSinks());
  std::error_code error;
  for (const Recipe& recipe : Recipes()) {
    const Example& example = *recipe.example;
    if (!only.empty() && example.name != only) continue;
    WrittenExample files;
    files.example = &example;
    files.problem = base / (example.name + ".pbm");
    files.model = base / (example.name + ".mod");
    files.data = base / (example.name + example.dataExtension);
    try {
      std::filesystem::remove(ResultsPath(base, example), error);
      ProblemProps props(files.problem.string(), example.name);
      props.kind = example.kind;
      props.geometryClass = example.geometryClass;
      ModelBuilder model(example.geometryClass == 1);
      model.SetSpacingScale(spacingScale);
      if (std::string e = recipe.build(model, files.data, props); !e.empty()) return example.name + ": " + e;
      if (std::string e = model.Mesh(); !e.empty()) return example.name + ": " + e;
      // A problem linked to another solves on that problem's model file (the same mesh).
      if (!example.sharedModel.empty()) files.model = base / (example.sharedModel + ".mod");
      if (example.sharedModel.empty() || !std::filesystem::exists(files.model))
        if (std::string e = model.Save(files.model); !e.empty()) return example.name + ": " + e;
      files.meshNodes = model.MeshNodeCount();
      SaveProblem(props, files);
    } catch (const std::exception& e) {
      return example.name + ": " + e.what();
    }
    if (written) written->push_back(files);
  }
  return {};
}

}  // namespace kv::examples
