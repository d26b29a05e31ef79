// Compiling and evaluating formula texts: values, precedence, numbers, names, the compile
// errors with their positions and texts, and the bounds on nesting.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/formula/formula.h"
#include "core/formula/formula_impl.h"

namespace {

// Compiles and evaluates text on the calling thread.
double Value(const std::string& text) {
  // Create hands over ownership, so the smart pointer frees the formula even when Compile or
  // Evaluate throws; either exception passes on to the calling test.
  std::unique_ptr<Formula> formula(Formula::Create(text.c_str()));
  formula->Compile();
  return formula->Evaluate();
}

// The parse error of text; fails the test when the text compiles.
CParseException ParseError(const std::string& text) {
  std::unique_ptr<Formula> formula(Formula::Create(text.c_str()));
  try {
    formula->Compile();
  } catch (const CParseException& error) {
    return error;
  }
  // ADD_FAILURE records the failure without returning, so this non-void function can use it. The
  // caller then gets a placeholder with code 0 and its own comparisons fail as well.
  ADD_FAILURE() << "\"" << text << "\" compiled";
  return CParseException(0, 0, "");
}

struct ValueCase {
  const char* text;
  double value;
};

class FormulaValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FormulaValue, EvaluatesTo) {
  const ValueCase& c = GetParam();
  // Formula variables belong to the thread and outlast a test, so x, y, r, phi and t are set to 0
  // before each case. pi and e are not touched here; the cases that read them rely on their start
  // values.
  SetFormulaPoint(0, 0);
  SetFormulaTime(0);
  EXPECT_DOUBLE_EQ(Value(c.text), c.value) << c.text;
}

// Powers group from the right: 2^3^2 is 2^9 = 512, not 8^2 = 64. Division and subtraction group
// from the left, so 8/4/2 is 1. A sign before a bare number applies after the power (-2^2 is -4),
// but a sign before a parenthesis applies first (-(2)^2 is 4).
INSTANTIATE_TEST_SUITE_P(
    PrecedenceAndSigns, FormulaValue,
    ::testing::Values(ValueCase{"2+3*4", 14}, ValueCase{"(2+3)*4", 20}, ValueCase{"2^3^2", 512},
                      ValueCase{"8/4/2", 1}, ValueCase{"10-4-3", 3}, ValueCase{"-2^2", -4},
                      ValueCase{"-(2)^2", 4}, ValueCase{"+5", 5}, ValueCase{"2*(-3)", -6},
                      ValueCase{"-2+5", 3}, ValueCase{"2*3^2", 18}, ValueCase{"2^3*2", 16},
                      ValueCase{"1+2*3-4/2", 5}, ValueCase{"((1+2))*((3))", 9},
                      ValueCase{"-(1+2)*2", -6}, ValueCase{"2^(0-1)", 0.5},
                      ValueCase{" \t2 *\n3\r", 6}, ValueCase{"-sin(90)", -1}));

// An e without digits after it adds no exponent, so 2e is 2 and 2e*3 is 6. Leading zeros in an
// exponent do not count towards its size: 1e0308 is still in range.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FormulaValue,
    ::testing::Values(ValueCase{"1.5e3", 1500}, ValueCase{".5", 0.5}, ValueCase{"5.", 5},
                      ValueCase{"1e-3", 0.001}, ValueCase{"2e", 2}, ValueCase{"2e*3", 6},
                      ValueCase{"2E+2", 200}, ValueCase{"1e308", 1e308}, ValueCase{"1e-308", 1e-308},
                      ValueCase{"1e0308", 1e308}, ValueCase{"12.25", 12.25}));

// Names are read in any letter case and may stand in quotes. Arguments are whole expressions and
// calls nest: in the last case min gives 3, max gives 3, the power 9 and the product 18.
INSTANTIATE_TEST_SUITE_P(
    NamesAndCalls, FormulaValue,
    ::testing::Values(ValueCase{"PI", 3.141592653589793}, ValueCase{"Pi", 3.141592653589793},
                      ValueCase{"\"pi\"", 3.141592653589793}, ValueCase{"\"sin\"(90)", 1},
                      ValueCase{"sin(90)", 1}, ValueCase{"sin (90)", 1}, ValueCase{"SIN(90)", 1},
                      ValueCase{"max(1,2,3)", 3}, ValueCase{"max(1, 2*3, 4)", 6},
                      ValueCase{"max((1),(2+3))", 5}, ValueCase{"e", 2.718281828459045},
                      ValueCase{"pow(2,10)-1", 1023}, ValueCase{"2*max(1,min(4,3))^2", 18}));

struct ErrorCase {
  const char* text;
  int code;
  int position;  ///< -1: not checked
  const char* errorText;  ///< null: not checked
};

class FormulaParseError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FormulaParseError, RaisesCodePositionAndText) {
  const ErrorCase& c = GetParam();
  const CParseException error = ParseError(c.text);
  EXPECT_EQ(error.code, c.code) << c.text;
  // Positions count the characters before the error, from 0: in 2*-3 the error is at 2, the minus
  // sign.
  if (c.position >= 0) {
    EXPECT_EQ(error.position, c.position) << c.text;
  }
  if (c.errorText) {
    EXPECT_EQ(error.text, c.errorText) << c.text;
  }
}

// Code 113 names the operator that lacks its right operand, not the character found there: 2*-3
// stops at the minus but reports the star. Code 105 names an operator with nothing on its left. A
// sign directly after another operator is therefore an error and needs parentheses.
INSTANTIATE_TEST_SUITE_P(
    Operators, FormulaParseError,
    ::testing::Values(ErrorCase{"2*-3", 113, 2, "*"}, ErrorCase{"--1", 113, 1, "-"},
                      ErrorCase{"2*", 113, -1, "*"}, ErrorCase{"(2+)", 113, 3, "+"},
                      ErrorCase{"max(1+,2)", 113, 6, "+"}, ErrorCase{"*2", 105, 0, "*"},
                      ErrorCase{"(/2)", 105, 1, "/"}, ErrorCase{"max(1,^2)", 105, 6, "^"}));

// A group of one number reports like the bare number: (2) 3 gives 103, while (1+2) 3 gives 109.
// For 106 the text is the operand before the parenthesis. The last case checks that a two-byte
// character is reported whole, not as its first byte.
INSTANTIATE_TEST_SUITE_P(
    Operands, FormulaParseError,
    ::testing::Values(ErrorCase{"2 3", 103, 2, "3"}, ErrorCase{"(2) 3", 103, 4, "3"},
                      ErrorCase{"x y", 103, 2, "y"}, ErrorCase{"(1+2) 3", 109, 6, "3"},
                      ErrorCase{"(1+2) x", 109, 6, "x"}, ErrorCase{"(1+2) sin(1)", 110, 6, "sin"},
                      ErrorCase{"2(3)", 106, 1, "2"}, ErrorCase{"x(1)", 106, 1, "x"},
                      ErrorCase{"2 # 3", 103, 2, "#"}, ErrorCase{"2\xc2\xb0", 103, 1, "\xc2\xb0"}));

// The argument count is judged before the missing parenthesis: max(1 has too few arguments and
// gives 112, max(1,2 has enough and gives 116. A comma belongs only to the call directly around
// it, so max((1,2)) fails at the comma, inside the inner group.
INSTANTIATE_TEST_SUITE_P(
    CallsAndGroups, FormulaParseError,
    ::testing::Values(ErrorCase{"sin 90", 115, 4, "sin"}, ErrorCase{"sin", 115, -1, "sin"},
                      ErrorCase{"sin+1", 115, 3, "sin"}, ErrorCase{"sin(1,2)", 114, 5, "sin"},
                      ErrorCase{"sin()", 112, 4, "sin"}, ErrorCase{"max(1)", 112, 5, "max"},
                      ErrorCase{"max(1", 112, -1, "max"}, ErrorCase{"max(1,2", 116, -1, "max"},
                      ErrorCase{"max((1,2))", 116, 6, "("}, ErrorCase{"1,2", 107, 1, ""},
                      ErrorCase{"(1", 116, -1, "("}, ErrorCase{"1)", 108, 1, ""},
                      ErrorCase{"()", 108, 1, ""}, ErrorCase{"max(1,2))", 108, 8, ""}));

// Code 119 carries the exponent digits without their sign. The 21-digit exponent exceeds 64 bits,
// so it must not wrap round into a valid value. For an unknown name the position is the end of the
// name and the text is lower-cased: 2*FOO+1 gives 5 and foo. Empty text (122) and blank text (101)
// are different errors.
INSTANTIATE_TEST_SUITE_P(
    NumbersAndNames, FormulaParseError,
    ::testing::Values(ErrorCase{"1.2.3", 118, 3, ""}, ErrorCase{"1e5.2", 118, 3, ""},
                      ErrorCase{".", 117, -1, ""}, ErrorCase{".e5", 117, 1, ""},
                      ErrorCase{"2e+", 117, -1, ""}, ErrorCase{"2e-x", 117, -1, ""},
                      ErrorCase{"1e5e3", 103, 3, "e"}, ErrorCase{"1e309", 119, -1, "309"},
                      ErrorCase{"1e-400", 119, -1, "400"},
                      ErrorCase{"1e123456789012345678901", 119, -1, "123456789012345678901"},
                      ErrorCase{"e5", 121, 2, "e5"}, ErrorCase{"foo", 121, 3, "foo"},
                      ErrorCase{"2*FOO+1", 121, 5, "foo"}, ErrorCase{"\"pi", 120, 3, ""},
                      ErrorCase{"", 122, 0, ""}, ErrorCase{"   ", 101, 0, ""}));

TEST(FormulaCompile, FailedCompileLeavesTheFormulaUncompiled) {
  std::unique_ptr<Formula> formula(Formula::Create("1+2"));
  formula->Compile();
  formula->SetText("1+");
  // The tree of 1+2 must be gone after this failure; otherwise Evaluate below would return the
  // stale 3 instead of raising 201.
  EXPECT_THROW(formula->Compile(), CParseException);
  try {
    formula->Evaluate();
    FAIL() << "evaluated";
  } catch (const CCalcException& error) {
    EXPECT_EQ(error.code, 201);
  }
  // The same object can be used again after a failed compile.
  formula->SetText("2*(3+4)");
  EXPECT_TRUE(formula->Compile());
  EXPECT_EQ(formula->Evaluate(), 14);
  EXPECT_STREQ(formula->GetText(), "2*(3+4)");
  formula->SetText("5");  // drops the compiled tree
  EXPECT_THROW(formula->Evaluate(), CCalcException);
  formula->Compile();
  EXPECT_EQ(formula->Evaluate(), 5);
}

TEST(FormulaCompile, NullTextCountsAsEmpty) {
  std::unique_ptr<Formula> formula(Formula::Create(nullptr));
  EXPECT_STREQ(formula->GetText(), "");
  EXPECT_EQ(ParseError("").code, 122);
  formula->SetText(nullptr);
  EXPECT_THROW(formula->Compile(), CParseException);
}

TEST(FormulaCompile, ThirtyThirdStackEntryIsError104) {
  // Each open parenthesis holds one stack entry; the number inside takes one more.
  const std::string fits = std::string(31, '(') + "1" + std::string(31, ')');
  // 31 parentheses and the number fill exactly 32 entries; one more parenthesis makes 33 and
  // fails.
  EXPECT_EQ(Value(fits), 1);
  const std::string tooDeep = std::string(32, '(') + "1" + std::string(32, ')');
  const CParseException error = ParseError(tooDeep);
  EXPECT_EQ(error.code, 104);
  // This error belongs to no single character, so the position is 0 and the text empty.
  EXPECT_EQ(error.position, 0);
  EXPECT_EQ(error.text, "");
  // Right association keeps every power on the stack.
  std::string powers = "2";
  // Forty waiting powers exceed the 32 entries although no parenthesis is open.
  for (int i = 0; i < 40; ++i) powers += "^1";
  EXPECT_EQ(ParseError(powers).code, 104);
}

TEST(FormulaCompile, HundredThousandNestedParenthesesIsAFormulaError) {
  const std::string text = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(ParseError(text).code, 104);
  // ValidateFormula reports the same failure as false instead of letting the exception out.
  EXPECT_FALSE(ValidateFormula(text.c_str()));
}

TEST(FormulaCompile, LongChainsEvaluateUpToTheDepthBound) {
  // A left-associative chain keeps the stack short but makes the tree as deep as it is long.
  std::string within = "1";
  // The loop starts at 1 because the first term is already there, so the number of terms, and with
  // it the sum, is kFormulaMaxDepth / 2.
  for (int i = 1; i < kFormulaMaxDepth / 2; ++i) within += "+1";
  EXPECT_EQ(Value(within), kFormulaMaxDepth / 2);

  std::string tooDeep = "1";
  for (int i = 0; i < 100000; ++i) tooDeep += "-1";
  const CParseException error = ParseError(tooDeep);
  // The depth of the tree shares code 104 with the parser stack, so callers cannot tell the two
  // limits apart by code.
  EXPECT_EQ(error.code, 104);
  EXPECT_EQ(error.position, 0);

  // A failed compile of a very deep partial tree frees it without trouble.
  std::unique_ptr<Formula> formula(Formula::Create((tooDeep + "*").c_str()));
  EXPECT_THROW(formula->Compile(), CParseException);
}

}  // namespace
