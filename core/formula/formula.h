#pragma once
// The formula language of label data, circuit values and result tools: a number typed as a
// formula of time and position, for example sin(360*t/0.02) or step(t-1)*x.
//
// Callers create a formula for a text, compile it once, then set the variables of their thread
// (time, point) and evaluate it as often as they need. Compiling throws CParseException,
// evaluating throws CCalcException; callers that must not fail catch CFormulaException and use
// a default. Each thread has its own variable values (pi, e, t, x, y, z, r, phi, temp); a
// formula reads the values of the thread that evaluates it.

#include <exception>
#include <string>
#include <vector>

#include "platform/base/services/prompt.h"

/// A formula error: its code (101-122 compiling, 201-218 evaluating), the index in the text or
/// the count the error refers to, and a text (a character, a name, argument values).
class CFormulaException : public std::exception {
public:
  /// A null text counts as empty.
  CFormulaException(int code, int position, const char* text);
  CFormulaException(int code, int position, std::string text);

  const char* what() const noexcept override { return summary_.c_str(); }

  /// Fills message with string 41000 + code formatted with (text, position); an empty message
  /// when no table holds the string. Returns code > 0.
  bool FormatMessage(std::string& message) const;
  /// The same message copied into buffer (at most max - 1 bytes, cut on a character boundary,
  /// always terminated) and true; "Unknown formula error." and false when the string is
  /// missing. helpContext is left untouched.
  bool GetErrorMessage(char* buffer, unsigned max, unsigned* helpContext = nullptr) const;
  /// Shows the message of GetErrorMessage (at most 299 bytes) in a message box with these
  /// buttons and icon; messageId is ignored. Returns the answer of the box.
  int ReportError(kv::base::Buttons buttons = kv::base::Buttons::Ok,
                  kv::base::Icon icon = kv::base::Icon::Warning, unsigned messageId = 0) const;

  int code;
  int position;
  std::string text;

private:
  std::string summary_;
};

/// An error found while compiling a formula text.
class CParseException : public CFormulaException {
public:
  using CFormulaException::CFormulaException;
};

/// An error found while evaluating a compiled formula.
class CCalcException : public CFormulaException {
public:
  using CFormulaException::CFormulaException;
};

/// A formula as the rest of the program sees it.
class Formula {
public:
  virtual ~Formula() = default;
  /// The formula as typed (never null).
  virtual const char* GetText() const = 0;
  /// Replaces the text (null counts as empty) and drops the compiled tree.
  virtual void SetText(const char* text) = 0;
  /// Compiles the text; true, or CParseException.
  virtual bool Compile() = 0;
  /// Sets the calling thread's t to time, then evaluates.
  virtual double EvaluateAt(double time) = 0;
  /// The value with the calling thread's variables: always finite, or CCalcException (201
  /// when not compiled).
  virtual double Evaluate() = 0;

  /// A new formula holding text (null counts as empty), not compiled; owned by the caller.
  static Formula* Create(const char* text);
};

/// A formula that can tell whether it depends only on some variables.
class TrivializableFormula : public Formula {
public:
  /// True when the formula met no variable (even before Compile); otherwise true only when it
  /// is compiled and every variable it met is named in names (lower-case, exact).
  virtual bool DependsOnlyOn(const std::vector<std::string>& names) const = 0;
};

/// The same as Formula::Create.
Formula* CreateFormula(const char* text);

/// True when text compiles. On an error, false, and message (when given) receives the error's
/// FormatMessage.
bool ValidateFormula(const char* text, std::string* message = nullptr);

/// Compiles text in a temporary formula; errors go to the caller as CParseException.
void CompileFormulaOrThrow(const char* text);

/// The value of text at time t and point (x, y) (-FLT_MAX leaves a coordinate as it is); 0 on
/// any formula error. The calling thread's variables keep the values set here.
double EvaluateFormulaText(const char* text, double t, double x, double y);

/// Sets the calling thread's x and y, skipping a coordinate that is -FLT_MAX or not a number;
/// when both are set, also r = hypot(x, y) and phi = atan2(y, x) in degrees (both 0 at the
/// origin).
void SetFormulaPoint(double x, double y);

/// Sets the calling thread's time t (seconds).
void SetFormulaTime(double t);

/// Sets the calling thread's variable of this exact (case-sensitive) name; false, and nothing
/// changes, when no variable has the name.
bool SetFormulaVariable(const char* name, double value);
