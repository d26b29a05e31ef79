#pragma once
// The example problems: their geometry, labels and problem settings built by our own code, and
// the key result of each with its analytic value and the tolerance it is checked against.

#include <complex>
#include <filesystem>
#include <string>
#include <vector>
#include "common/problem_kind.h"

namespace kv::examples {

struct Example {
  std::string name;        ///< base name of its files
  std::string title;
  int kind = KindCode(ProblemKind::Electrostatics);            ///< kind of analysis
  int geometryClass = 0;   ///< 0 plane, 1 axisymmetric, 3 three-dimensional
  std::string dataExtension;
  std::string quantity;    ///< the key result
  std::string unit;        ///< its unit as printed
  double reference = 0;    ///< analytic value in that unit
  double tolerance = 0;    ///< relative
  std::string reference_text;  ///< where the analytic value comes from
  std::string sharedModel{};   ///< the example whose model file this one solves on (empty: its own)
  std::string linkedProblem{}; ///< the example whose results this one imports (empty: none)
};

/// The examples in the order they are written and solved.
const std::vector<Example>& Examples();

/// What one example's files are.
struct WrittenExample {
  const Example* example = nullptr;
  std::filesystem::path problem, model, data;
  int meshNodes = 0;
};

/// Writes model, data and problem files of every example into the folder (created when
/// missing) and removes results of earlier runs; only the example of that name when one is
/// given; every spacing multiplied by spacingScale (the benchmarks' large models). Returns an
/// empty text on success.
std::string WriteExamples(const std::filesystem::path& folder, std::vector<WrittenExample>* written = nullptr,
                          const std::string& only = {}, float spacingScale = 1);

/// The three-dimensional examples (geometry class 3), each made from a STEP file our own code
/// writes: their model files are 3D model files.
const std::vector<Example>& Examples3D();

/// Writes the STEP, 3D model, data and problem files of every 3D example (or only the one named)
/// into the folder and removes results of earlier runs. Returns an empty text on success.
std::string WriteExamples3D(const std::filesystem::path& folder, std::vector<WrittenExample>* written = nullptr,
                            const std::string& only = {});

/// The exact potential (V) of the coaxial-capacitor example at radius r (m): 1 V on the inner
/// conductor, 0 V on the shield, ln-shaped in each dielectric with the displacement continuous.
double CoaxialPotential(double r);
/// The inner conductor's and the shield's radii of that example (m).
double CoaxialInnerRadius();
double CoaxialOuterRadius();

/// The exact temperature (K) of the slab-heating example at depth x (m) below its heated face
/// at time t (s): the semi-infinite solid's erfc profile.
double SlabTemperature(double x, double t);

/// The impedance per metre (ohm) of the circuit-fed wire example's field element: the wire's
/// internal impedance (Bessel functions) and the external inductance to its boundary; and the
/// complex amplitude (A) of the circuit's current.
std::complex<double> CircuitWireImpedance();
std::complex<double> CircuitWireCurrent();

/// The skin-effect wire example's current density (A/m2, peak phasor at phase 0) at radius r
/// (m) inside the wire: the Kelvin-function profile of 1 A in copper at 10 kHz.
std::complex<double> SkinWireDensity(double r);

/// The thick-cylinder example's von Mises stress (Pa) at radius r (m) between bore and outer
/// face: Lamé's solution in plane strain.
double ThickCylinderVonMises(double r);

/// The results file of an example's problem in the folder.
std::filesystem::path ResultsPath(const std::filesystem::path& folder, const Example& example);

}  // namespace kv::examples
