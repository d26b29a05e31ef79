#pragma once
// The routines of the built-in formula functions. Each takes the argument values in the order
// written; angles are degrees. A domain error throws CCalcException with its code, and a list
// of a length the routine does not take throws 203 with the expected count and the name.

#include <string>
#include <vector>

double FormulaAbs(const std::vector<double>& args);
double FormulaSign(const std::vector<double>& args);
/// The largest of one or more values; the first among equal ones.
double FormulaMax(const std::vector<double>& args);
/// The smallest of one or more values; the first among equal ones.
double FormulaMin(const std::vector<double>& args);
/// 0 below 0, else 1.
double FormulaStep(const std::vector<double>& args);
/// 1 when lo <= a <= hi, else 0 (a, lo, hi).
double FormulaImpulse(const std::vector<double>& args);
double FormulaSin(const std::vector<double>& args);
double FormulaCos(const std::vector<double>& args);
double FormulaTan(const std::vector<double>& args);
double FormulaAsin(const std::vector<double>& args);
double FormulaAcos(const std::vector<double>& args);
double FormulaAtan(const std::vector<double>& args);
/// The angle of the point (b, a) for the arguments (a, b).
double FormulaAtan2(const std::vector<double>& args);
double FormulaExp(const std::vector<double>& args);
double FormulaLog(const std::vector<double>& args);
double FormulaSqrt(const std::vector<double>& args);
double FormulaPow(const std::vector<double>& args);
/// Sawtooth rising from 0 to 1: (a, period) or (a, rise time, rest time).
double FormulaSaw(const std::vector<double>& args);

/// A number as the C format "%lg" writes it, independent of the locale.
std::string FormulaNumberText(double value);
