// Formula variables per thread, the point and time setters, DependsOnlyOn, the free functions
// and the error messages.

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/formula/formula.h"
#include "core/formula/formula_tables.h"
#include "platform/base/services/prompt.h"

namespace {

double Value(const char* text) {
  std::unique_ptr<Formula> formula(Formula::Create(text));
  formula->Compile();
  return formula->Evaluate();
}

// Puts every variable of the calling thread back to its start value.
void ResetVariables() {
  // pi and e are missing here because they do not start at 0; they are set below. A variable added
  // to the table must be added here too, or its value leaks from one test to the next.
  const char* names[] = {"t", "x", "y", "z", "r", "phi", "temp"};
  for (const char* name : names) SetFormulaVariable(name, 0);
  SetFormulaVariable("pi", 3.141592653589793);
  SetFormulaVariable("e", 2.718281828459045);
}

class FormulaVariablesTest : public ::testing::Test {
protected:
  // Resetting on both sides shields these tests from values set earlier on this thread, and later
  // tests from the values set here.
  void SetUp() override { ResetVariables(); }
  void TearDown() override { ResetVariables(); }
};

TEST_F(FormulaVariablesTest, PointSetsPolarCoordinatesOnlyWhenBothAreGiven) {
  // A 3-4-5 triangle: r is 5 and phi is atan2(4, 3) in degrees, about 53.13.
  SetFormulaPoint(3, 4);
  EXPECT_EQ(Value("x"), 3);
  EXPECT_EQ(Value("y"), 4);
  EXPECT_EQ(Value("r"), 5);
  EXPECT_NEAR(Value("phi"), 53.13010235415598, 1e-12);

  // -FLT_MAX marks a coordinate as not given. y becomes 2 but r stays 5, so r and phi then no
  // longer match x and y.
  SetFormulaPoint(-FLT_MAX, 2);  // x left alone, r and phi kept
  EXPECT_EQ(Value("x"), 3);
  EXPECT_EQ(Value("y"), 2);
  EXPECT_EQ(Value("r"), 5);
  // NaN also counts as not given here, unlike in EvaluateFormulaText, which stores it.
  SetFormulaPoint(NAN, 7);
  EXPECT_EQ(Value("x"), 3);
  EXPECT_EQ(Value("y"), 7);

  SetFormulaPoint(0, -1);
  EXPECT_EQ(Value("phi"), -90);
  EXPECT_EQ(Value("r"), 1);
  SetFormulaPoint(-1, 0);
  EXPECT_EQ(Value("phi"), 180);
  // The origin has no direction; phi must come out as 0, not NaN.
  SetFormulaPoint(0, 0);
  EXPECT_EQ(Value("r"), 0);
  EXPECT_EQ(Value("phi"), 0);
}

TEST_F(FormulaVariablesTest, VariablesAreSetByExactName) {
  EXPECT_TRUE(SetFormulaVariable("temp", 20));
  EXPECT_EQ(Value("TEMP+1"), 21);  // formulas lower-case their names
  // The setter does not lower-case its name, so T is unknown to it although a formula may write T.
  // An unknown or null name returns false and changes nothing.
  EXPECT_FALSE(SetFormulaVariable("T", 5));
  EXPECT_FALSE(SetFormulaVariable("time", 5));
  EXPECT_FALSE(SetFormulaVariable(nullptr, 5));
  EXPECT_EQ(Value("t"), 0);
  // pi is an ordinary variable and can be overwritten, which is why the fixture restores it.
  EXPECT_TRUE(SetFormulaVariable("pi", 3));
  EXPECT_EQ(Value("pi"), 3);
  SetFormulaTime(0.5);
  EXPECT_EQ(Value("T*2"), 1);
  EXPECT_EQ(FormulaVariableIndex::Instance().Lookup("Pi"), -1);
  EXPECT_EQ(FormulaVariableIndex::Instance().Lookup("phi"), kVarPhi);
}

TEST_F(FormulaVariablesTest, EvaluateAtSetsTheTime) {
  std::unique_ptr<Formula> formula(Formula::Create("step(t-1)*x"));
  formula->Compile();
  SetFormulaPoint(2, 0);
  // At 0.5 step(-0.5) is 0; at 1 step(0) is 1, so the result is x, which is 2.
  EXPECT_EQ(formula->EvaluateAt(0.5), 0);
  EXPECT_EQ(formula->EvaluateAt(1), 2);
  // EvaluateAt does not put the old time back: t keeps the last value passed.
  EXPECT_EQ(Value("t"), 1);
}

TEST_F(FormulaVariablesTest, EachThreadHasItsOwnVariables) {
  SetFormulaPoint(10, 20);
  SetFormulaVariable("pi", 4);
  // The weights keep the three variables apart in one number, so a value from the wrong thread
  // shows in the sum.
  std::unique_ptr<Formula> formula(Formula::Create("x+y*1000+pi*1e6"));
  formula->Compile();  // compiled on this thread, evaluated on others

  double fresh = -1;
  double first = -1;
  double second = -1;
  std::thread a([&] {
    fresh = formula->Evaluate();
    SetFormulaPoint(1, 2);
    first = formula->Evaluate();
  });
  // Joining before the next thread starts means the formula is never evaluated by two threads at
  // once here, and makes the results readable without a lock.
  a.join();
  std::thread b([&] {
    SetFormulaPoint(5, 6);
    SetFormulaVariable("pi", 0);
    second = formula->Evaluate();
  });
  b.join();
  EXPECT_EQ(fresh, 3141592.653589793);  // a fresh thread starts with pi and e, the rest 0
  EXPECT_EQ(first, 1 + 2000 + 3141592.653589793);
  EXPECT_EQ(second, 5 + 6000);
  // Neither thread has changed this one's x = 10, y = 20 and pi = 4.
  EXPECT_EQ(formula->Evaluate(), 10 + 20000 + 4e6);
}

TEST_F(FormulaVariablesTest, FormulaCompiledOnAFinishedThreadStillEvaluates) {
  std::unique_ptr<Formula> formula;
  std::thread worker([&] {
    formula.reset(Formula::Create("r+e"));
    formula->Compile();
  });
  worker.join();
  // The thread that compiled the formula is gone. A tree holding addresses of that thread's
  // variables would read dead storage; the result must come from this thread, with r = 2.
  SetFormulaPoint(0, 2);
  EXPECT_EQ(formula->Evaluate(), 2 + 2.718281828459045);
}

TEST_F(FormulaVariablesTest, FreshThreadSeesStartValues) {
  SetFormulaVariable("temp", 99);
  // Must hold at least kFormulaVariableCount values; enlarge it when a variable is added.
  double values[9] = {};
  std::thread worker([&] {
    const FormulaVariable* table = FormulaVariables();
    for (int i = 0; i < kFormulaVariableCount; ++i) values[i] = table[i].value;
    // The entry after the last variable has a null name and ends the table.
    EXPECT_EQ(table[kFormulaVariableCount].name, nullptr);
  });
  worker.join();
  EXPECT_EQ(values[kVarPi], 3.141592653589793);
  EXPECT_EQ(values[kVarE], 2.718281828459045);
  // Starting at kVarT relies on pi and e standing before t in the table.
  for (int i = kVarT; i < kFormulaVariableCount; ++i) EXPECT_EQ(values[i], 0) << i;
}

TEST(FormulaDependsOnlyOn, FollowsTheVariablesMet) {
  const std::vector<std::string> timeOnly{"t"};
  // The cast is unchecked and holds only while Create builds a TrivializableFormula.
  std::unique_ptr<TrivializableFormula> constant(static_cast<TrivializableFormula*>(Formula::Create("2*3")));
  EXPECT_TRUE(constant->DependsOnlyOn(timeOnly));  // even before Compile
  // An empty list is accepted only while no variable has been met.
  EXPECT_TRUE(constant->DependsOnlyOn({}));

  std::unique_ptr<TrivializableFormula> f(static_cast<TrivializableFormula*>(Formula::Create("sin(T)*2")));
  EXPECT_TRUE(f->DependsOnlyOn(timeOnly));  // nothing met yet
  f->Compile();
  EXPECT_TRUE(f->DependsOnlyOn(timeOnly));
  EXPECT_TRUE(f->DependsOnlyOn({"x", "t"}));
  EXPECT_FALSE(f->DependsOnlyOn({"T"}));  // exact comparison with the lower-cased names
  EXPECT_FALSE(f->DependsOnlyOn({}));

  f->SetText("t*x");
  f->Compile();
  EXPECT_FALSE(f->DependsOnlyOn(timeOnly));
  EXPECT_TRUE(f->DependsOnlyOn({"t", "x"}));
  f->SetText("1");  // the names met stay until the formula is destroyed
  // Being uncompiled gives true only as long as no name has been met, as above; here t and x
  // already have been.
  EXPECT_FALSE(f->DependsOnlyOn({"t", "x"}));  // not compiled
  f->Compile();
  EXPECT_TRUE(f->DependsOnlyOn({"x", "t"}));
  // The text is now the constant 1, yet the x from t*x still counts. Only a new formula object
  // starts with no names.
  EXPECT_FALSE(f->DependsOnlyOn(timeOnly));
}

TEST(FormulaFreeFunctions, CreateValidateCompileAndEvaluate) {
  std::unique_ptr<Formula> created(CreateFormula("1"));
  try {
    created->Evaluate();
    FAIL();
  } catch (const CCalcException& error) {
    EXPECT_EQ(error.code, 201);
    EXPECT_EQ(error.position, 0);
    EXPECT_EQ(error.text, "");
  }

  std::string message = "old";
  EXPECT_TRUE(ValidateFormula("sin(t)", &message));
  // The message is written only on failure, so a caller must not take an old text for a new error.
  EXPECT_EQ(message, "old");
  EXPECT_TRUE(ValidateFormula("1/0"));  // compiles; fails only when evaluated
  EXPECT_FALSE(ValidateFormula("", &message));
  EXPECT_EQ(message, "The formula is empty.");
  EXPECT_FALSE(ValidateFormula("   ", &message));
  EXPECT_EQ(message, "The formula holds no expression.");
  EXPECT_FALSE(ValidateFormula(nullptr));

  try {
    CompileFormulaOrThrow("2*-3");
    FAIL();
  } catch (const CParseException& error) {
    EXPECT_EQ(error.code, 113);
    EXPECT_EQ(error.position, 2);
  }
  EXPECT_NO_THROW(CompileFormulaOrThrow("x+y"));
}

TEST(FormulaFreeFunctions, EvaluateFormulaTextSetsVariablesAndSwallowsErrors) {
  ResetVariables();
  // At x = 0 the division fails and the caller gets 0, which cannot be told from a true result of
  // 0.
  EXPECT_EQ(EvaluateFormulaText("1/x", 0, 0, 0), 0);  // 205 swallowed
  EXPECT_EQ(EvaluateFormulaText("2*", 5, 5, 5), 0);   // compile error: nothing set
  EXPECT_EQ(Value("t"), 0);
  EXPECT_EQ(EvaluateFormulaText("t+x+y+r", 1, 3, 4), 1 + 3 + 4 + 5);
  // The arguments after the text are t, x and y. x keeps its 3 from the call before, so the result
  // is 3*10 + 9 = 39.
  EXPECT_EQ(EvaluateFormulaText("x*10+y", 2, -FLT_MAX, 9), 39);  // x kept, r kept
  EXPECT_EQ(Value("r"), 5);
  // A coordinate that is not a number is set: the formula fails instead of reading x = 3.
  SetFormulaPoint(3, 4);
  EXPECT_EQ(EvaluateFormulaText("x", 0, NAN, 1), 0);
  EXPECT_EQ(EvaluateFormulaText("t+y", 2, NAN, 1), 3);  // the other variables still serve
  ResetVariables();
}

TEST(FormulaMessages, FormatAndCopy) {
  const CParseException parse(103, 2, "#");
  std::string message;
  EXPECT_TRUE(parse.FormatMessage(message));
  EXPECT_EQ(message, "Unexpected \"#\" after 2 characters of the formula.");

  char small[10];
  EXPECT_TRUE(parse.GetErrorMessage(small, sizeof small));
  // Nine characters and the closing null fill the ten bytes; a cut message still returns true.
  EXPECT_STREQ(small, "Unexpecte");

  const CCalcException calc(213, 0, "-8, 0.333333");
  EXPECT_TRUE(calc.FormatMessage(message));
  EXPECT_NE(message.find("pow(-8, 0.333333)"), std::string::npos);

  // For an unknown code the two calls differ: FormatMessage returns true with an empty text,
  // GetErrorMessage returns false but still fills in a general text and leaves the help value
  // alone.
  const CFormulaException unknown(150, 0, nullptr);
  EXPECT_TRUE(unknown.FormatMessage(message));
  EXPECT_EQ(message, "");
  char buffer[64];
  unsigned help = 77;
  EXPECT_FALSE(unknown.GetErrorMessage(buffer, sizeof buffer, &help));
  EXPECT_STREQ(buffer, "Unknown formula error.");
  EXPECT_EQ(help, 77u);
  EXPECT_FALSE(CFormulaException(0, 0, "").FormatMessage(message));
}

TEST(FormulaMessages, EveryErrorCodeHasAMessage) {
  const int codes[] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116,
                       117, 118, 119, 120, 121, 122, 201, 203, 205, 206, 207, 208, 209, 211, 212, 213,
                       216, 217, 218};
  for (int code : codes) {
    char buffer[300];
    EXPECT_TRUE(CFormulaException(code, 4, "abc").GetErrorMessage(buffer, sizeof buffer)) << code;
    EXPECT_EQ(std::strchr(buffer, '?'), nullptr) << code << ": " << buffer;  // every argument fits
  }
}

TEST(FormulaMessages, MessageCutOnACharacterBoundary) {
  const CParseException error(121, 3, "\xc3\xa9\xc3\xa9\xc3\xa9");  // "ééé"
  std::string full;
  error.FormatMessage(full);
  // Finds the first byte of the first accented letter, which takes two bytes in UTF-8.
  const size_t accent = full.find('\xc3');
  ASSERT_NE(accent, std::string::npos);
  char buffer[64];
  // Room for the text up to the middle of the first accented letter.
  ASSERT_LT(accent + 2, sizeof buffer);
  // This size leaves room for accent + 1 bytes and the null, which would split the letter; the cut
  // must move back to accent.
  error.GetErrorMessage(buffer, static_cast<unsigned>(accent + 2));
  EXPECT_EQ(std::strlen(buffer), accent);
}

TEST(FormulaMessages, ReportErrorShowsTheMessage) {
  // Replaces the prompt service for this scope, so the message is recorded and no dialog waits for
  // an answer.
  kv::base::ScopedScriptedPrompts prompts;
  CParseException(122, 0, "").ReportError(kv::base::Buttons::Ok, kv::base::Icon::Error, 1234);
  const auto asked = prompts.Service().Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "The formula is empty.");
  EXPECT_EQ(asked[0].icon, kv::base::Icon::Error);
}

}  // namespace
