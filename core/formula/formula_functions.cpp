/*
 * Computes the built-in functions on argument values that the evaluator has already worked out. A
 * routine first checks the number of arguments, then their domain where it has one, and only then
 * calculates. Failures leave as CCalcException, with the arguments written out as text for domain
 * and overflow errors, so a caller gets either a value or an exception. The routines keep no state
 * between calls.
 */
#include "core/formula/formula_functions.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "common/geometry_helpers.h"
#include "core/formula/formula.h"

namespace {

// Used only for the results of the inverse functions; sin, cos and tan hand their degrees directly
// to SinDeg and CosDeg.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Throws 203 unless args holds count values (or at least count when more are allowed).
void ExpectCount(const std::vector<double>& args, size_t count, const char* name, bool more = false) {
  if (args.size() == count || (more && args.size() > count)) return;
  throw CCalcException(203, static_cast<int>(count), name);
}

std::string ArgumentsText(const std::vector<double>& args) {
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    text += FormulaNumberText(args[i]);
  }
  return text;
}

[[noreturn]] void ThrowDomain(int code, const std::vector<double>& args) {
  throw CCalcException(code, 0, ArgumentsText(args));
}

}  // namespace

// Six significant digits are kept, so 1234567 becomes 1.23457e+06.
std::string FormulaNumberText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  if (result.ec != std::errc()) return "?";
  return std::string(buffer, result.ptr);
}

double FormulaAbs(const std::vector<double>& args) {
  ExpectCount(args, 1, "abs");
  return std::fabs(args[0]);
}

double FormulaSign(const std::vector<double>& args) {
  ExpectCount(args, 1, "sign");
  if (args[0] > 0) return 1;
  if (args[0] == 0) return 0;
  return -1;
}

double FormulaMax(const std::vector<double>& args) {
  if (args.empty()) throw CCalcException(203, 2, "max");
  double best = args[0];
  for (double v : args) {
    if (v > best) best = v;
  }
  return best;
}

double FormulaMin(const std::vector<double>& args) {
  if (args.empty()) throw CCalcException(203, 2, "min");
  double best = args[0];
  for (double v : args) {
    if (v < best) best = v;
  }
  return best;
}

double FormulaStep(const std::vector<double>& args) {
  ExpectCount(args, 1, "step");
  return args[0] < 0 ? 0 : 1;
}

// Both ends belong to the interval, and lo above hi gives 0 for every a.
double FormulaImpulse(const std::vector<double>& args) {
  ExpectCount(args, 3, "impulse");
  return args[1] <= args[0] && args[0] <= args[2] ? 1 : 0;
}

double FormulaSin(const std::vector<double>& args) {
  ExpectCount(args, 1, "sin");
  return kv::common::SinDeg(args[0]);
}

double FormulaCos(const std::vector<double>& args) {
  ExpectCount(args, 1, "cos");
  return kv::common::CosDeg(args[0]);
}

double FormulaTan(const std::vector<double>& args) {
  ExpectCount(args, 1, "tan");
  const double c = kv::common::CosDeg(args[0]);
  // Only a cosine of exactly 0 counts as a pole; any other, however small, gives a large quotient.
  if (c == 0) ThrowDomain(207, args);
  return kv::common::SinDeg(args[0]) / c;
}

double FormulaAsin(const std::vector<double>& args) {
  ExpectCount(args, 1, "asin");
  // The negated test also refuses a NaN, which would pass a plain check for below -1 or above 1.
  if (!(args[0] >= -1 && args[0] <= 1)) ThrowDomain(208, args);
  return std::asin(args[0]) * kDegreesPerRadian;
}

double FormulaAcos(const std::vector<double>& args) {
  ExpectCount(args, 1, "acos");
  if (!(args[0] >= -1 && args[0] <= 1)) ThrowDomain(209, args);
  return std::acos(args[0]) * kDegreesPerRadian;
}

double FormulaAtan(const std::vector<double>& args) {
  ExpectCount(args, 1, "atan");
  return std::atan(args[0]) * kDegreesPerRadian;
}

double FormulaAtan2(const std::vector<double>& args) {
  ExpectCount(args, 2, "atan2");
  return std::atan2(args[0], args[1]) * kDegreesPerRadian;
}

double FormulaExp(const std::vector<double>& args) {
  ExpectCount(args, 1, "exp");
  const double value = std::exp(args[0]);
  if (!std::isfinite(value)) throw CCalcException(206, 0, "exp(" + ArgumentsText(args) + ")");
  return value;
}

double FormulaLog(const std::vector<double>& args) {
  ExpectCount(args, 1, "log");
  if (!(args[0] > 0)) ThrowDomain(211, args);
  return std::log(args[0]);
}

double FormulaSqrt(const std::vector<double>& args) {
  ExpectCount(args, 1, "sqrt");
  if (!(args[0] >= 0)) ThrowDomain(212, args);
  return std::sqrt(args[0]);
}

double FormulaPow(const std::vector<double>& args) {
  ExpectCount(args, 2, "pow");
  const double a = args[0];
  const double b = args[1];
  // A negative base needs a whole exponent: pow(-2, 3) is -8, but pow(-8, 0.5) throws 213. A zero
  // base refuses negative exponents, while pow(0, 0) is 1. The ^ operator does not come through
  // here and reports such cases as 206.
  if (a != 0) {
    if (a < 0 && std::fmod(b, 1.0) != 0) ThrowDomain(213, args);
  } else if (b < 0) {
    ThrowDomain(213, args);
  }
  const double value = std::pow(a, b);
  if (!std::isfinite(value)) throw CCalcException(206, 0, "pow(" + ArgumentsText(args) + ")");
  return value;
}

// Reduces the argument to its fraction f of a period and compares that with q, the rising share of
// the period. For saw(1, 2, 2) the period is 4, f is 0.25 and q is 0.5, which gives 0.5; saw(2.5,
// 2, 2) has f 0.625 and gives 0.
double FormulaSaw(const std::vector<double>& args) {
  if (args.size() != 2 && args.size() != 3) throw CCalcException(203, 2, "saw");
  double period;
  double rise;
  if (args.size() == 2) {
    if (!(args[1] >= 0)) ThrowDomain(217, args);
    if (args[1] == 0) ThrowDomain(218, args);
    period = args[1];
    rise = args[1];
  } else {
    if (args[1] < 0 || args[2] < 0) ThrowDomain(217, args);
    period = args[1] + args[2];
    if (period == 0) ThrowDomain(218, args);
    rise = args[1];
  }
  // A tiny period can make the reciprocal infinite, which the next check catches.
  const double c = args[0] * (1.0 / period);
  if (!std::isfinite(c)) throw CCalcException(206, 0, "saw(" + ArgumentsText(args) + ")");
  // floor keeps f from being negative: c = -0.25 gives 0.75. Doubles of 2^63 and more have no
  // fractional part, hence the 0.
  const double f = std::fabs(c) >= 9223372036854775808.0 ? 0.0 : c - std::floor(c);
  const double q = rise * (1.0 / period);
  // With a rise time of 0, q is 0 and the comparison is always true, so the division by q is never
  // reached.
  return f >= q ? 0.0 : f / q;
}
