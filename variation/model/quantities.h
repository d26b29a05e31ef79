#pragma once
// Result quantities: what a recorded value of a study names (a local field quantity at the
// points of a vertex label or along a contour, an integral over a contour, or a quantity of a
// circuit element), their value ids, names, tree items and evaluation, and the catalogue that
// makes one object per quantity index for the life of the process.
//
// The evaluation reads the solved problem through ResultSource, the tool's seam over the
// results objects of the main program.

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "variation/model/records.h"
#include "variation/model/tree_sink.h"

namespace tvl {

struct CLValDescr;

/// The values of one point of the field, as the results objects give them. Members are named
/// as the automation names them ("Potential", "Grad", "KGrad", "Energy", "K", "Stress", ...).
class FieldPoint {
public:
  virtual ~FieldPoint() = default;
  virtual double X() = 0;
  virtual double Y() = 0;
  virtual double Scalar(const std::string& member) = 0;
  /// None when the point has no such vector.
  virtual std::optional<std::array<double, 2>> Vector(const std::string& member) = 0;
  virtual std::complex<double> Complex(const std::string& member) = 0;
  /// XX, YY, XY, the larger and the smaller principal value.
  virtual std::array<double, 5> Tensor(const std::string& member) = 0;
  /// The harmonic kinds: the mode the ordinary values are given in.
  virtual void SetMode(int) {}
};

/// An integral value of the main program: its type code (1 real, 2 vector, 6 complex, 7
/// complex vector, 8 oscillating, 9 oscillating vector) and its numbers by type: 1 {v}; 2 {x,
/// y}; 6 {re, im}; 7 {ax, ay, phase, polarization}; 8 {mean, amplitude}; 9 {mean x, mean y,
/// amplitude}.
struct IntegralValue {
  int type = 1;
  std::array<double, 4> v{};
};

/// A contour made in the results; its length and the rows of a table along it.
class ResultContour {
public:
  virtual ~ResultContour() = default;
  virtual double Length() = 0;
  virtual std::vector<std::unique_ptr<FieldPoint>> TableRows() = 0;
};

/// What the quantities read of a solved problem and its results. Failures raise ComError.
class ResultSource {
public:
  virtual ~ResultSource() = default;
  virtual bool StoresTimeLayers() = 0;
  virtual void SetTime(double time) = 0;
  virtual void SetPhase(double degrees) = 0;
  /// The points of the vertices that carry a vertex label (none: empty).
  virtual std::vector<std::unique_ptr<FieldPoint>> PointsOfVertexLabel(const std::string& name) = 0;
  /// The contour of a value's place: a study contour, or the edges or blocks of a label.
  /// Raises ComError when it cannot be made; throws a double (kEdgeNotAdded, kBlockNotAdded)
  /// when the main program refuses a label.
  virtual std::unique_ptr<ResultContour> Contour(const CLValDescr& value) = 0;
  /// The integral number n on the contour; raises ComError when it is not available.
  virtual IntegralValue Integral(int number, ResultContour& contour) = 0;
  /// A circuit element's current (voltage false) or voltage; none when the element is unknown
  /// or has no such value.
  virtual std::optional<std::complex<double>> DeviceValue(const std::string& element, bool voltage) = 0;
};

class CLQuantity {
public:
  virtual ~CLQuantity() = default;
  int Index() const { return index_; }

  virtual int GetComponentCount() const { return 0; }
  virtual int MakeValueId(int component) const { return component * 1000 + index_; }
  virtual std::string GetBaseName() const = 0;
  virtual std::string GetComponentName(int) const { return {}; }
  virtual std::string GetComponentPrefix(int) const { return {}; }
  virtual std::string GetModeName() const { return {}; }
  virtual int GetImage(int) const { return 4; }
  virtual bool HasNoOwnValue() const { return false; }
  virtual bool NeedsPhase(int) const { return false; }
  virtual int GetPlotCode(int) const { return -1; }
  /// Computes the value of a component on a solved problem into the result cell.
  virtual bool Evaluate(CLResult& result, ResultSource& source, const CLValDescr& value, int component) const = 0;

  std::string GetDisplayName(int component) const;
  TreeSink::Item AddToTree(TreeSink& tree, TreeSink::Item parent) const;

protected:
  friend class QuantityCache;
  int index_ = 0;
};

/// The kind of analysis of the problem whose values are built or evaluated (set by whoever
/// builds a value tree or collects results).
int& GetCurrentProblemKind();
/// The class (0 plane, 1 axisymmetric) of the problem opened last.
int& GetCurrentProblemClass();

/// The local or circuit quantity of an index 1-70 (none for another index).
CLQuantity* GetFieldQuantity(int index);
/// The integral number n with its flag word (slot 200 + n, or 450 + n in kinds 6 and 8).
CLQuantity* GetIntegralQuantity(int number, int flags);
CLQuantity* QuantityFromValueId(int id, int& component);
bool SplitIntegralValueId(int id, int& number, int& flags);
/// The name of integral n in a kind (empty for a number the kind does not name).
std::string IntegralQuantityName(int number, int kind);
/// The main program's local quantity name of code k in a kind.
std::string LocalQuantityName(int code, int kind);

// Value trees.
void AddLocalValuesTree(TreeSink& tree, int kind);
void AddIntegralValuesTree(TreeSink& tree, int kind, int geometryClass);
void AddCircuitValuesTree(TreeSink& tree, int kind);
/// The physical integrals of a kind in tree order as (number, flag word).
const std::vector<std::pair<int, int>>& PhysicalIntegrals(int kind);
const std::vector<std::pair<int, int>>& GeometricIntegrals();

}  // namespace tvl
