#pragma once
// Public quantity codes of the harmonic and stress postprocessors, as other programs name
// quantities: codes below 1000 for local field quantities, 1000 to 1004 for the five values of
// a contour point, 5000 to 5499 for the integrals of the problem's kind and 5500 to 5503 for
// the four integrals every kind has. Each copy translates between its own quantity numbers
// and these codes through fixed tables searched in order (the first match wins).

#include <cstdint>
#include "common/problem_kind.h"

namespace kv::post::hs {

inline bool IsContourValueCode(std::int32_t code) { return code >= 1000 && code <= 1004; }
inline bool IsIntegralCode(std::int32_t code) { return code >= 5000 && code <= 5503; }
inline bool IsCommonIntegralCode(std::int32_t code) { return code >= 5500 && code <= 5503; }
inline bool IsKindIntegralCode(std::int32_t code) { return code >= 5000 && code <= 5499; }
inline bool IsLocalCode(std::int32_t code) { return code >= 0 && code <= 999; }
/// Values that exist only along a contour: directional components, the last three contour
/// values and the integrals.
bool IsContourOnlyCode(std::int32_t code);
/// 1000 + index for indexes 0 to 4, else -1.
inline std::int32_t ContourValueToCode(std::int32_t index) { return index >= 0 && index <= 4 ? 1000 + index : -1; }
/// code - 1000 for the contour value codes, else 1000.
inline std::int32_t ContourValueIndex(std::int32_t code) { return IsContourValueCode(code) ? code - 1000 : 1000; }

}  // namespace kv::post::hs

namespace DavuZaduzEddy {
using kv::post::hs::ContourValueIndex;
using kv::post::hs::ContourValueToCode;
using kv::post::hs::IsCommonIntegralCode;
using kv::post::hs::IsContourOnlyCode;
using kv::post::hs::IsContourValueCode;
using kv::post::hs::IsIntegralCode;
using kv::post::hs::IsKindIntegralCode;
using kv::post::hs::IsLocalCode;
/// The code of a local quantity number of kind 6 or 8 (other kinds use kind 6's table); -1
/// for a number not in the table.
std::int32_t QuantityNumberToCode(std::int32_t number, int kind);
/// Local codes (below 5000) to the quantity number (-1 when unknown); integral codes to the
/// integral id (0 when unknown).
std::int32_t CodeToQuantityNumber(std::int32_t code, int kind);
/// The code of an integral id (5000 when unknown).
std::int32_t IntegralNumberToCode(std::int32_t id);
}  // namespace DavuZaduzEddy

namespace DavuZaduzStress {
using kv::post::hs::ContourValueIndex;
using kv::post::hs::ContourValueToCode;
using kv::post::hs::IsCommonIntegralCode;
using kv::post::hs::IsContourOnlyCode;
using kv::post::hs::IsContourValueCode;
using kv::post::hs::IsIntegralCode;
using kv::post::hs::IsKindIntegralCode;
using kv::post::hs::IsLocalCode;
/// The code of a stress quantity number (200 when unknown); the kind is ignored.
std::int32_t QuantityNumberToCode(std::int32_t number, int kind = KindCode(ProblemKind::Stress));
/// Local codes to the quantity number (0 when unknown); integral codes to the id (0 when unknown).
std::int32_t CodeToQuantityNumber(std::int32_t code, int kind = KindCode(ProblemKind::Stress));
std::int32_t IntegralNumberToCode(std::int32_t id);
}  // namespace DavuZaduzStress
