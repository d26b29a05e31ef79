/*
 * Translates between each copy's quantity numbers and the public codes by linear search over small
 * tables. Both directions share the same rows and the first match wins, so row order decides
 * wherever a number or code occurs twice. The harmonic local table depends on the problem kind.
 * The integral tables and the stress local table are built on first use and then kept.
 */
#include "post/hsquantities/hs_codes.h"

#include <span>
#include <vector>
#include "common/problem_kind.h"

namespace kv::post::hs {

// Codes 1000 and 1001 are contour value codes but are left out here; only 1002 to 1004 count as
// existing solely along a contour.
bool IsContourOnlyCode(std::int32_t code) {
  return (code >= 14 && code <= 17) || (code >= 112 && code <= 115) || (code >= 221 && code <= 228) ||
         (code >= 1002 && code <= 1004) || (code >= 5000 && code <= 5503);
}

}  // namespace kv::post::hs

namespace {

struct Pair {
  std::int32_t number, code;
};

// The first row doubles as the fallback for unknown input: number 21 has no row, so it yields -1.
// The 5032 row serves only number to code, because codes from 5000 up are looked up in the
// integral table.
constexpr Pair kAcLocal6[] = {{-1, -1}, {0, 0},     {1, 100},   {2, 1},     {3, 2},     {4, 3},     {5, 4},     {6, 5},
                              {7, 6},   {8, 101},   {9, 102},   {10, 103},  {11, 104},  {12, 8},    {13, 106},  {14, 107},
                              {15, 108}, {16, 109}, {17, 110},  {18, 111},  {19, 105},  {20, 7},    {22, 14},   {23, 15},
                              {24, 16}, {25, 17},   {26, 112},  {27, 113},  {28, 114},  {29, 115},  {32, 5032}};
constexpr Pair kAcLocal8[] = {{-1, -1}, {0, 0},     {1, 167},   {2, 1},     {3, 2},     {4, 3},     {5, 4},     {6, 5},
                              {7, 6},   {8, 150},   {9, 151},   {10, 152},  {11, 155},  {12, 156},  {13, 157},  {14, 160},
                              {15, 161}, {16, 162}, {17, 165},  {18, 166},  {19, 105},  {20, 7},    {22, 14},   {23, 15},
                              {24, 16}, {25, 17},   {26, 153},  {27, 154},  {28, 158},  {29, 159}};

// Ids 0 to 21 map alike for both copies, while 22 to 24 depend on the copy: id 22 is 5200 for
// stress and 5100 for harmonic.
std::vector<Pair> IntegralTable(bool stress) {
  std::vector<Pair> t;
  for (std::int32_t i = 0; i <= 21; ++i) t.push_back({i, 5000 + i});
  for (Pair p : {Pair{25, 5103}, {26, 5104}, {27, 5105}, {28, 5106}, {29, 5107}, {30, 5108}, {31, 5031}}) t.push_back(p);
  if (stress)
    for (Pair p : {Pair{22, 5200}, {23, 5201}, {24, 5202}, {25, 5203}, {26, 5204}}) t.push_back(p);
  else
    for (Pair p : {Pair{22, 5100}, {23, 5101}, {24, 5102}, {32, 5032}}) t.push_back(p);
  for (Pair p : {Pair{100, 5500}, {101, 5501}, {102, 5502}, {103, 5503}}) t.push_back(p);
  return t;
}

// The static table lives until the program ends, so spans over it stay valid.
const std::vector<Pair>& AcIntegral() {
  static const std::vector<Pair> t = IntegralTable(false);
  return t;
}
const std::vector<Pair>& StressIntegral() {
  static const std::vector<Pair> t = IntegralTable(true);
  return t;
}
const std::vector<Pair>& StressLocal() {
  static const std::vector<Pair> t = [] {
    std::vector<Pair> v;
    for (std::int32_t i = 0; i <= 28; ++i) v.push_back({i, 200 + i});
    // Lets code 0 resolve to number 0. Number 0 still gives 200, since the row {0, 200} is found
    // first.
    v.push_back({0, 0});
    return v;
  }();
  return t;
}

std::span<const Pair> AcLocal(int kind) {
  if (kind == ProblemKind::AcConduction) return kAcLocal8;
  return kAcLocal6;
}

std::int32_t CodeOf(std::span<const Pair> t, std::int32_t number, std::int32_t fallback) {
  for (const Pair& p : t)
    if (p.number == number) return p.code;
  return fallback;
}

std::int32_t NumberOf(std::span<const Pair> t, std::int32_t code, std::int32_t fallback) {
  for (const Pair& p : t)
    if (p.code == code) return p.number;
  return fallback;
}

}  // namespace

namespace DavuZaduzEddy {

std::int32_t QuantityNumberToCode(std::int32_t number, int kind) {
  const auto t = AcLocal(kind);
  return CodeOf(t, number, t.front().code);
}

std::int32_t CodeToQuantityNumber(std::int32_t code, int kind) {
  if (code < 5000) {
    const auto t = AcLocal(kind);
    return NumberOf(t, code, t.front().number);
  }
  // An unknown integral code gives 0, which is also the id of code 5000, so callers cannot tell
  // the two apart from the result.
  return NumberOf(AcIntegral(), code, 0);
}

std::int32_t IntegralNumberToCode(std::int32_t id) { return CodeOf(AcIntegral(), id, 5000); }

}  // namespace DavuZaduzEddy

namespace DavuZaduzStress {

std::int32_t QuantityNumberToCode(std::int32_t number, int) { return CodeOf(StressLocal(), number, StressLocal().front().code); }

std::int32_t CodeToQuantityNumber(std::int32_t code, int) {
  if (code < 5000) return NumberOf(StressLocal(), code, StressLocal().front().number);
  return NumberOf(StressIntegral(), code, 0);
}

std::int32_t IntegralNumberToCode(std::int32_t id) { return CodeOf(StressIntegral(), id, 5000); }

}  // namespace DavuZaduzStress
