#pragma once
// Integral quantities of the stress postprocessor (kind 4): along the contour the contour
// length, the surface of revolution, the force and torque of the tractions and the lengthening
// (the strain integrated along the contour); over the area the contour's closed branches
// enclose, over given blocks, a label or the whole model the cross-section area, the volume
// and a client's integrand (quantity 302). Integration works in metres and SI units; the shown
// value gives lengths in the problem's length unit.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "post/stressdoc/stress_document.h"
#include "post/values/contour.h"
#include "post/values/integrals.h"

namespace kv::post::values {

/// A client's integrand over stress results: seven values and a result type (1 scalar) at an
/// element point (document length unit) of a block.
class IStressIntegrand {
public:
  virtual ~IStressIntegrand() = default;
  /// False with a message when the client's integrand failed.
  virtual bool Evaluate(const DavuZaduzStress::ShowDoc& doc, int block, const DavuZaduzStress::ElementPoint& at,
                        IntegrandValue& out, std::string& error) = 0;
};

// The result must be zero on entry; the return value is the status (1, or for quantity 302 the
// result type of the client's integrand). A failing integrand raises UserIntegrandError.

/// Quantities 100, 101, 22, 23 and 24 along every part of the contour through the meshed blocks,
/// and a client's integrand (quantity 301; mode 1 the integrand along the contour, 3 its flux
/// through it). For 301 the status is the result type the integrand last gave.
int EvaluateStressContourIntegral(const DavuZaduzStress::ShowDoc& doc, int quantity, const Contour& contour,
                                  IntegralResult& result, IStressIntegrand* integrand = nullptr, int mode = 1);
/// Over the area the contour's closed branches enclose (with their orientation).
int IntegrateStressOverContour(const DavuZaduzStress::ShowDoc& doc, int quantity, const Contour& contour,
                               IntegralResult& result, IStressIntegrand* integrand = nullptr, int mode = 4);
/// Over the given meshed blocks.
int IntegrateStressOverBlocks(const DavuZaduzStress::ShowDoc& doc, int quantity, const std::vector<int>& blocks,
                              IntegralResult& result, IStressIntegrand* integrand = nullptr, int mode = 4);
/// Over the meshed blocks of a model label (-1: every meshed block).
int IntegrateStressOverLabel(const DavuZaduzStress::ShowDoc& doc, int quantity, int label, IntegralResult& result,
                             IStressIntegrand* integrand = nullptr, int mode = 4);
int IntegrateStressOverAllBlocks(const DavuZaduzStress::ShowDoc& doc, int quantity, IntegralResult& result,
                                 IStressIntegrand* integrand = nullptr, int mode = 4);

/// The value of one quantity (code: flags << 16 | id) as shown: lengths, areas and volumes in
/// the problem's length unit, the lengthening too.
IntegralResult ComputeStressIntegralValue(const DavuZaduzStress::ShowDoc& doc, const Contour& contour,
                                          std::uint32_t code);

}  // namespace kv::post::values
