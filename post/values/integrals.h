#pragma once
// Integral quantities of the general postprocessor: the catalogue (per kind of analysis, the
// ids with their flag words and texts, and the test whether one applies to the contour), the
// contour line integrals (along every part of the contour through the mesh, in closed form or
// by Simpson's rule), the region integrals (over the area the contour encloses, over one
// region, one label or the whole model, exact for fields linear in each triangle), the shown
// value of one quantity and the time series of shown values. Integration works in metres and
// SI units; the geometric measures are turned into the problem's length unit when shown.
//
// An automation client may supply its own integrand (quantities 301 along the contour and 302
// over the region); it is called through IUserIntegrand, and its failure ends the integral
// with the client's error (UserIntegrandError).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "post/generaldoc/general_document.h"
#include "post/values/contour.h"

namespace kv::post::values {

/// The result of one integration: [0], [1] the value (scalar, or x and y); contour integrals:
/// [2] the integrated length, [4] the contour's measure (length, or surface of revolution);
/// region integrals: [3] the sum of the doubled triangle areas, [5] the region's measure
/// (area, or volume); [6] scratch.
struct IntegralResult {
  std::array<double, 7> v{};
  double& operator[](std::size_t i) { return v[i]; }
  double operator[](std::size_t i) const { return v[i]; }
  IntegralResult& operator+=(const IntegralResult& o);
  IntegralResult& operator-=(const IntegralResult& o);
  IntegralResult& operator*=(double f);
  IntegralResult& operator/=(double f);
  void ScaleMeasures(double f) { v[4] *= f, v[5] *= f; }
  void ScaleValue(double f) { v[0] *= f, v[1] *= f; }
};

// The catalogue.

namespace IntegralFlags {
inline constexpr std::uint16_t kContour = 0x1, kRegion = 0x2, kVector = 0x4, kForceLike = 0x8, kNeedsRegion = 0x10,
                               kAxisymmetricOnly = 0x20, kAverage = 0x40, kNonlinearOnly = 0x80, kPlaneOnly = 0x100,
                               kNoDepth = 0x200, kGeometric = 0x800;
}

struct IntegralEntry {
  std::int16_t id = -1;
  std::uint16_t flags = 0;
  /// The entry read as one number: flags in the high 16 bits, the id in the low 16 bits.
  std::uint32_t Code() const { return (static_cast<std::uint32_t>(flags) << 16) | static_cast<std::uint16_t>(id); }
};

/// The four geometric measures of every kind: contour length, cross-section area, surface area, volume.
const std::array<IntegralEntry, 4>& CommonIntegralEntries();
/// The kind's table in display order (kinds 0-3, 5, 7, 9; kind 4 the stress table), or null.
const std::vector<IntegralEntry>* IntegralTableOfKind(int kind);
std::optional<IntegralEntry> FindIntegralEntry(int kind, int id);
std::uint16_t IntegralFlagsOf(int kind, int id);
/// Whether a quantity of these flags applies to the contour in a problem of that class.
bool IsIntegralApplicable(std::uint16_t flags, const Contour& contour, int geometryClass, bool nonlinear);

struct IntegralInfo {
  int id = -1;
  int flags = 0;
  int components = 0;  ///< 4 for a vector, else 1
  std::string symbol, unit, name;
};
IntegralInfo MakeIntegralInfo(int kind, int lengthUnit, int id);
std::vector<IntegralInfo> ListIntegralInfos(int kind, int lengthUnit);
inline int IntegralExtraColumns(const IntegralInfo& info) { return (info.flags & IntegralFlags::kVector) ? 2 : 0; }

/// What the integrals of a plane problem are taken for: "for a depth of 1 m" (the depth in
/// metres); empty for the other geometry classes, whose integrals need no depth.
std::string DepthNote(int geometryClass, double depthMetres);
/// The note of a general results document (its problem's z length; 1 m without a problem).
std::string DepthNoteOf(const ResultsDocument& doc);

// User integrands.

/// Where a user integrand is evaluated: the point (document length unit), its field values in
/// the block, and the block's label name.
struct IntegrandPoint {
  double x = 0, y = 0;
  int block = -1;
  PointRecord record;
  std::string labelName;
};
/// What a user integrand answers: its result type (1 scalar, otherwise a vector) and values.
struct IntegrandValue {
  int type = 1;
  std::array<double, 7> v{};
};
class IUserIntegrand {
public:
  virtual ~IUserIntegrand() = default;
  /// False with a message when the client's integrand failed.
  virtual bool Evaluate(const ResultsDocument& doc, const IntegrandPoint& at, IntegrandValue& out, std::string& error) = 0;
};
class UserIntegrandError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Integrations. The result must be zero on entry; the return value is the status (1, or for
// quantity 302 the result type of the user integrand).

int EvaluateContourIntegral(const ResultsDocument& doc, int quantity, const Contour& contour, IntegralResult& result,
                            IUserIntegrand* integrand = nullptr, int mode = 4);
/// Over the area the contour's closed branches enclose (counted with their orientation, so a
/// clockwise branch inside a counter-clockwise one cuts a hole).
int IntegrateOverContour(const ResultsDocument& doc, int quantity, const Contour& contour, IntegralResult& result,
                         IUserIntegrand* integrand = nullptr, int mode = 4);
/// Over the given meshed blocks (one region).
int IntegrateOverBlocks(const ResultsDocument& doc, int quantity, const std::vector<int>& blocks, IntegralResult& result,
                        IUserIntegrand* integrand = nullptr, int mode = 4);
/// Over the meshed blocks of a model label (-1: every meshed block).
int IntegrateOverLabel(const ResultsDocument& doc, int quantity, int label, IntegralResult& result,
                       IUserIntegrand* integrand = nullptr, int mode = 4);
int IntegrateOverAllBlocks(const ResultsDocument& doc, int quantity, IntegralResult& result,
                           IUserIntegrand* integrand = nullptr, int mode = 4);
/// The regions of a block label: one per block when its blocks count as separate turns, else
/// one holding all its meshed blocks (none when it has no meshed block).
std::vector<std::vector<int>> RegionsOfLabel(const ResultsDocument& doc, int label);

/// The value of one quantity (code: flags << 16 | id) as shown: geometric measures in the
/// problem's length unit, averages divided by their measure (by 1 when it is 0), heat
/// temperatures in the display unit.
IntegralResult ComputeIntegralValue(const ResultsDocument& doc, const Contour& contour, std::uint32_t code);

/// The shown values of integral quantities by time layer, computed on demand and kept until
/// the contour changes (Clear). Asking for another layer moves the document to it.
class IntegralTimeSeries {
public:
  using Record = std::array<double, 4>;  ///< {value, 0, 0, 0} or {x, y, magnitude, angle in degrees}
  Record Get(ResultsDocument& doc, const Contour& contour, int id, int layer);
  void Clear() { values_.clear(); }
  std::size_t Size() const { return values_.size(); }

private:
  std::vector<float> times_;
  bool timesRead_ = false;
  std::map<std::pair<int, int>, Record> values_;
};

}  // namespace kv::post::values
