#pragma once
// Integral quantities of the harmonic postprocessor: the value record every integral fills,
// the integration flags of the quantity numbers, the segment rule along a contour and the
// triangle rule over areas, each followed by its final factors (axisymmetric 2 pi, length
// units, model depth). Custom integrands come from a client through IntegrandCallback; a
// failing callback ends the integral with its error.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "post/acvalues/ac_tracer.h"

namespace DavuZaduzEddy {

/// 22 numbers: 0 real; 2, 3 complex; 4-6 oscillating scalar (twice the mean, cosine and sine
/// of the double-frequency part); 7-12 oscillating vector; 13-16 complex vector; 17 contour
/// length; 18 doubled signed area; 19 contour measure; 20 area measure; 21 last piece's K.
struct IntegralValue {
  std::array<double, 22> v{};
  double& operator[](std::size_t i) { return v[i]; }
  double operator[](std::size_t i) const { return v[i]; }
  IntegralValue& operator+=(const IntegralValue& o) {
    for (std::size_t i = 0; i < v.size(); ++i) v[i] += o.v[i];
    return *this;
  }
  IntegralValue& operator*=(double s) {
    for (double& x : v) x *= s;
    return *this;
  }
};

/// Result kinds: 1 real, 6 complex, 7 complex vector, 8 oscillating, 9 oscillating vector.
namespace ValueKind {
inline constexpr int kReal = 1, kComplex = 6, kComplexVector = 7, kOscillating = 8, kOscillatingVector = 9;
}

inline constexpr int kCustomContour = 301, kCustomArea = 302, kWizardCurrent = 201, kWizardFlux = 202;

/// Integration flags of a quantity number (0x1 contour, 0x12 area, 0x4 vector, 0x40 average,
/// 0x200 not times the depth, 0x400 oscillating, 0x800 real); 0 for an unknown number.
std::uint16_t IntegrationFlags(int number, int kind);

/// The oscillating product of two complex scalars: (Re Re + Im Im, Re Re - Im Im, Re Im + Im Re).
std::array<double, 3> OscillatingProduct(Phasor u, Phasor v);

/// The client's integrand: fills the record (all 22 numbers may be used) and its value kind
/// at a point of a block; false with an error text when it fails.
class IntegrandCallback {
public:
  virtual ~IntegrandCallback() = default;
  virtual bool Evaluate(const AcPoint& point, const std::string& label, IntegralValue& value, int& kind,
                        std::string& error) = 0;
};

struct IntegralResult {
  IntegralValue value;
  int kind = ValueKind::kReal;
  bool ok = true;
  std::string error;
};

/// Area integrals triangle by triangle over blocks.
class AreaIntegrator {
public:
  AreaIntegrator(const ShowDoc& doc, int number, IntegrandCallback* callback = nullptr, int mode = 4);
  /// The record of one triangle (counter-clockwise corners give a positive area).
  IntegralValue AccumulateTriangle(int block, const AcPoint& p1, const AcPoint& p2, const AcPoint& p3);
  /// Adds every triangle of a block in use (number 21 skips non-conducting blocks).
  void AddBlock(int block);
  /// Adds the part of a block inside a closed counter-clockwise polygon.
  void AddBlockInside(int block, const std::vector<Vec2>& polygon);
  /// The final factors; once.
  IntegralResult Finish();

private:
  const ShowDoc& doc_;
  AcEvaluator eval_;
  int number_;
  IntegrandCallback* callback_;
  int mode_;
  IntegralResult result_;
};

IntegralResult IntegrateOverBlocks(const ShowDoc& doc, int number, const std::vector<int>& blocks,
                                   IntegrandCallback* callback = nullptr, int mode = 4);
/// The blocks whose label record is the given one; all blocks in use for -1.
IntegralResult IntegrateOverLabel(const ShowDoc& doc, int number, int record, IntegrandCallback* callback = nullptr,
                                  int mode = 4);
IntegralResult IntegrateOverSelectedBlocks(const ShowDoc& doc, int number, IntegrandCallback* callback = nullptr,
                                           int mode = 4);

/// The blocks' area inside a closed contour (its parts in order, arcs walked as fine chords):
/// whole triangles inside it, and the inner pieces of the triangles it cuts, in either sense
/// of travel.
IntegralResult IntegrateInsideContour(const ShowDoc& doc, int number, const std::vector<ContourPart>& contour,
                                      IntegrandCallback* callback = nullptr, int mode = 4);

/// Contour integrals along the parts of a contour, one branch after the other.
class ContourIntegrator {
public:
  ContourIntegrator(const ShowDoc& doc, int number, IntegrandCallback* callback = nullptr, int mode = 4);
  /// The record of one segment inside one triangle.
  IntegralValue AccumulateSegment(int block, const AcPoint& p1, const AcPoint& p2);
  /// Traces a part and adds its steps.
  void AddPart(const ContourPart& part);
  IntegralResult Finish();

private:
  const ShowDoc& doc_;
  AcEvaluator eval_;
  int number_;
  IntegrandCallback* callback_;
  int mode_;
  IntegralResult result_;
};

IntegralResult EvaluateContourIntegral(const ShowDoc& doc, int number, const std::vector<ContourPart>& contour,
                                       IntegrandCallback* callback = nullptr, int mode = 4);

}  // namespace DavuZaduzEddy
