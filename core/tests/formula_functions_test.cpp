// The built-in functions: values, exactness of the degree functions, domain errors with their
// texts, the argument counts, and the checks of evaluation (division by 0, infinite values).

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <numbers>

#include "core/formula/formula.h"
#include "core/formula/formula_functions.h"
#include "core/formula/formula_tables.h"

namespace {

double Value(const std::string& text) {
  std::unique_ptr<Formula> formula(Formula::Create(text.c_str()));
  formula->Compile();
  return formula->Evaluate();
}

// The evaluation error of a text that compiles.
CCalcException CalcError(const std::string& text) {
  std::unique_ptr<Formula> formula(Formula::Create(text.c_str()));
  // Compile stays outside the try block, so a text that does not parse ends the test with its own
  // exception instead of passing for an evaluation error.
  formula->Compile();
  try {
    formula->Evaluate();
  } catch (const CCalcException& error) {
    return error;
  }
  // The failure is recorded without leaving the function; the placeholder returned next has code
  // 0, which matches no expected error.
  ADD_FAILURE() << "\"" << text << "\" evaluated";
  return CCalcException(0, 0, "");
}

struct ValueCase {
  const char* text;
  double value;
};

class BuiltInValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(BuiltInValue, IsExact) {
  // The comparison is exact on purpose. sin(180) must be 0, whereas std::sin of the rounded pi
  // leaves a remainder of about 1e-16.
  EXPECT_EQ(Value(GetParam().text), GetParam().value) << GetParam().text;
}

// step is already 1 at 0, and impulse(2,2,2) shows that the ends belong to its range. saw returns
// the position within the period and wraps negative input upwards: -0.25 gives 0.75. Its third
// argument adds a pause at 0: with saw(1.5,1,1) the period is 2 and 1.5 falls in the pause. A ramp
// of length 0 is allowed as long as the pause is not 0 too.
INSTANTIATE_TEST_SUITE_P(
    Functions, BuiltInValue,
    ::testing::Values(
        ValueCase{"abs(-2.5)", 2.5}, ValueCase{"abs(3)", 3}, ValueCase{"sign(0)", 0},
        ValueCase{"sign(-0.1)", -1}, ValueCase{"sign(7)", 1}, ValueCase{"step(0)", 1},
        ValueCase{"step(-1e-9)", 0}, ValueCase{"impulse(2,2,2)", 1}, ValueCase{"impulse(1,2,3)", 0},
        ValueCase{"impulse(3.5,2,3)", 0}, ValueCase{"max(3,7,7)", 7}, ValueCase{"min(3,-7,2)", -7},
        ValueCase{"sin(90)", 1}, ValueCase{"sin(180)", 0}, ValueCase{"sin(-90)", -1},
        ValueCase{"sin(270)", -1}, ValueCase{"sin(3600)", 0}, ValueCase{"cos(90)", 0},
        ValueCase{"cos(180)", -1}, ValueCase{"cos(0)", 1}, ValueCase{"cos(-270)", 0},
        ValueCase{"tan(0)", 0}, ValueCase{"asin(1)", 90},
        ValueCase{"acos(-1)", 180}, ValueCase{"atan(1)", 45}, ValueCase{"atan2(1,0)", 90},
        ValueCase{"atan2(0,-1)", 180}, ValueCase{"atan2(-1,0)", -90}, ValueCase{"exp(0)", 1},
        ValueCase{"log(1)", 0}, ValueCase{"sqrt(16)", 4}, ValueCase{"sqrt(0)", 0},
        ValueCase{"pow(-8,3)", -512}, ValueCase{"pow(0,0)", 1}, ValueCase{"pow(2,-1)", 0.5},
        ValueCase{"pow(-2,-2)", 0.25}, ValueCase{"saw(2.5,1)", 0.5}, ValueCase{"saw(0.5,1,1)", 0.5},
        ValueCase{"saw(1.5,1,1)", 0}, ValueCase{"saw(-0.25,1)", 0.75}, ValueCase{"saw(3,1)", 0},
        ValueCase{"saw(0.5,0,1)", 0}, ValueCase{"saw(1e300,1)", 0}));

TEST(BuiltInFunctions, DegreeFunctionsFollowTheRadianOnes) {
  for (double a : {1.0, 30.0, 44.9, 123.4, -200.0, 1000.5}) {
    // to_string writes six decimals, which is enough here because the angles have at most one.
    const std::string angle = std::to_string(a);
    EXPECT_NEAR(Value("sin(" + angle + ")"), std::sin(a * std::numbers::pi / 180), 1e-13) << a;
    EXPECT_NEAR(Value("cos(" + angle + ")"), std::cos(a * std::numbers::pi / 180), 1e-13) << a;
  }
  // A NaN result would fail here too, since NaN is not equal to itself.
  EXPECT_EQ(Value("sin(1e300)"), Value("sin(1e300)"));  // no overflow in the quadrant
  EXPECT_NEAR(Value("sin(30)"), 0.5, 1e-15);
  EXPECT_NEAR(Value("tan(45)"), 1, 1e-15);
  // This relies on t still being 0 on this thread.
  EXPECT_NEAR(Value("sin(360*t/0.02)"), 0, 1e-15);
}

struct ErrorCase {
  const char* text;
  int code;
  int position;
  const char* errorText;
};

class BuiltInError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BuiltInError, RaisesCalcException) {
  const ErrorCase& c = GetParam();
  const CCalcException error = CalcError(c.text);
  EXPECT_EQ(error.code, c.code) << c.text;
  // Domain errors leave the position at 0. For code 203 the field holds the expected argument
  // count instead, as in the saw case with four arguments.
  EXPECT_EQ(error.position, c.position) << c.text;
  EXPECT_EQ(error.text, c.errorText) << c.text;
}

// The pow function checks its arguments (213), while the ^ operator checks only its result, so
// (-8)^(1/3) gives 206. Each operator's result is checked as it arises: 1+1e308*10 blames the
// star, not the plus. Error texts list the evaluated arguments with six significant digits, so 1/3
// appears as 0.333333.
INSTANTIATE_TEST_SUITE_P(
    Domains, BuiltInError,
    ::testing::Values(
        ErrorCase{"pow(-8,1/3)", 213, 0, "-8, 0.333333"}, ErrorCase{"pow(0,-1)", 213, 0, "0, -1"},
        ErrorCase{"pow(10,400)", 206, 0, "pow(10, 400)"}, ErrorCase{"(-8)^(1/3)", 206, 0, "^"},
        ErrorCase{"10^400", 206, 0, "^"}, ErrorCase{"exp(1000)", 206, 0, "exp(1000)"},
        ErrorCase{"tan(90)", 207, 0, "90"}, ErrorCase{"tan(-270)", 207, 0, "-270"},
        ErrorCase{"asin(1.5)", 208, 0, "1.5"}, ErrorCase{"acos(-2)", 209, 0, "-2"},
        ErrorCase{"log(0)", 211, 0, "0"}, ErrorCase{"log(-1e-05)", 211, 0, "-1e-05"},
        ErrorCase{"sqrt(-4)", 212, 0, "-4"}, ErrorCase{"saw(1,0)", 218, 0, "1, 0"},
        ErrorCase{"saw(1,0,0)", 218, 0, "1, 0, 0"}, ErrorCase{"saw(1,-1)", 217, 0, "1, -1"},
        ErrorCase{"saw(1,1,-1)", 217, 0, "1, 1, -1"}, ErrorCase{"saw(1,1,1,1)", 203, 2, "saw"},
        ErrorCase{"saw(1e300,1e-300)", 206, 0, "saw(1e+300, 1e-300)"},
        ErrorCase{"1/0", 205, 0, ""}, ErrorCase{"1/(x-x)", 205, 0, ""},
        ErrorCase{"1e308*10", 206, 0, "*"}, ErrorCase{"1+1e308*10", 206, 0, "*"}));

// The routines are called directly because the parser already rejects a text such as max(1) with
// 112, before any routine runs.
TEST(BuiltInFunctions, RoutinesCalledWithAWrongCountRaise203) {
  struct Wrong {
    BuiltInRoutine routine;
    std::vector<double> args;
    // The count the routine reports in the position field; for the open-ended ones it is the
    // minimum.
    int expected;
    const char* name;
  };
  const Wrong cases[] = {{FormulaAbs, {1, 2}, 1, "abs"},   {FormulaMax, {}, 2, "max"},
                         {FormulaMin, {}, 2, "min"},       {FormulaImpulse, {1}, 3, "impulse"},
                         {FormulaAtan2, {1}, 2, "atan2"},  {FormulaSaw, {1}, 2, "saw"},
                         {FormulaPow, {1, 2, 3}, 2, "pow"}};
  for (const Wrong& c : cases) {
    try {
      c.routine(c.args);
      ADD_FAILURE() << c.name;
    } catch (const CCalcException& error) {
      EXPECT_EQ(error.code, 203) << c.name;
      EXPECT_EQ(error.position, c.expected) << c.name;
      EXPECT_EQ(error.text, c.name);
    }
  }
  // The routine itself accepts a single value, although a formula text needs two for max.
  EXPECT_EQ(FormulaMax({4}), 4);
}

TEST(BuiltInFunctions, VariableHoldingInfinityFailsWithItsName) {
  // Storing infinity succeeds; the error comes only when a formula reads the variable.
  ASSERT_TRUE(SetFormulaVariable("temp", INFINITY));
  const CCalcException error = CalcError("1+temp");
  EXPECT_EQ(error.code, 206);
  EXPECT_EQ(error.text, "temp");
  // Variables outlast the test, so a leftover infinity would break later formulas that read temp
  // on this thread.
  SetFormulaVariable("temp", 0);
}

TEST(BuiltInFunctions, TableAndMapAgree) {
  const char* names[] = {"abs", "sign", "max",  "min",  "step", "impulse", "sin", "cos", "tan",
                         "asin", "acos", "atan", "atan2", "exp", "log",    "sqrt", "pow", "saw"};
  int i = 0;
  // The table ends with an entry whose name is null.
  for (const BuiltInFunction* f = kBuiltInFunctions; f->name; ++f, ++i) {
    // Stops before names is read past its 18 entries if the table has grown.
    ASSERT_LT(i, 18);
    EXPECT_STREQ(f->name, names[i]);
    // Comparing addresses shows that the map points into this table and holds no copies.
    EXPECT_EQ(BuiltInFuncsMap::Instance().Lookup(f->name), f);
  }
  EXPECT_EQ(i, 18);
  // Lookup matches case and the whole name; SIN works in a formula only because the text's names
  // are lower-cased first.
  EXPECT_EQ(BuiltInFuncsMap::Instance().Lookup("Sin"), nullptr);
  EXPECT_EQ(BuiltInFuncsMap::Instance().Lookup("maximum"), nullptr);
  EXPECT_EQ(BuiltInFuncsMap::Instance().Lookup("max")->arity, 0x102);
  EXPECT_EQ(BuiltInFuncsMap::Instance().Lookup("impulse")->arity, 3);
}

}  // namespace
