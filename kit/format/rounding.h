#pragma once
// Rounding to a step and to significant digits, and comparison to a number of digits: the
// numeric primitives that the number, unit and curve helpers of the toolkit and the shell's
// geometry helpers share (the shell re-exports them). Pure functions of doubles.

/// a rounded to the nearest multiple of b, halves upward: floor(a / b + 0.5) * b.
double RoundToMultiple(double a, double b);

/// x rounded to n significant digits; 0 and NaN give 0; a value whose rounding step
/// underflows is returned unchanged. Negative values round symmetrically to positive ones.
double RoundToDigits(double x, int n);

/// True when a and b, each rounded to n significant digits, differ by less than
/// 5 * 2^-23 relative to the first non-zero of the two rounded values (1 when both are 0).
bool EqualToDigits(double a, double b, int n);
