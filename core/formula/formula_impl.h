#pragma once
// The formula implementation: a single-pass compiler that builds a tree of FormulaNode records
// with an operator stack of at most kFormulaStackSize entries and a precedence rotation, and a
// recursive evaluator over the tree.

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "core/formula/formula.h"
#include "core/formula/formula_tables.h"

/// Kinds of a formula tree node.
enum FormulaNodeKind : int {
  kNodeNumber = 0,
  kNodeVariable = 1,
  kNodeBinary = 2,
  kNodeGroup = 3,       ///< binary operator closed in parentheses, never rotated
  kNodeSign = 4,        ///< prefix + or -
  kNodeCall = 5,        ///< function call with its argument list closed
  kNodeFunction = 6,    ///< function name not yet followed by '('
  kNodeOpenCall = 7,    ///< function call with its argument list open
  kNodeOpenGroup = 8,   ///< open grouping parenthesis
  kNodeNew = 9,
};

/// Operator codes: bit 0 tells two operators of one level apart, bits 1-7 hold the level (lower
/// binds tighter), bit 8 marks right association, bit 9 an operator that may be a prefix sign.
enum FormulaOperator : int {
  kOpPower = 0x104,
  kOpMultiply = 0x006,
  kOpDivide = 0x007,
  kOpPlus = 0x208,
  kOpMinus = 0x209,
};

/// One node of a compiled formula. Nodes belong to the formula that made them, not to their
/// parent, so that a tree of any depth is freed without recursion.
struct FormulaNode {
  int kind = kNodeNew;
  double value = 0;                           ///< number
  int slot = -1;                              ///< variable: slot in the evaluating thread's table
  int op = 0;                                 ///< binary operator or sign: operator code
  const BuiltInFunction* function = nullptr;  ///< call, function name
  int children = 0;
  FormulaNode* next = nullptr;
  FormulaNode* previous = nullptr;
  FormulaNode* first = nullptr;
  FormulaNode* last = nullptr;
  FormulaNode* parent = nullptr;
};

/// Entries of the compiler's operator stack.
inline constexpr int kFormulaStackSize = 32;
/// Deepest tree that the evaluator descends; a deeper formula does not compile (error 104).
inline constexpr int kFormulaMaxDepth = 2048;

/// The text of a node in error messages.
std::string FormulaNodeText(const FormulaNode& node);

class FormulaImpl final : public TrivializableFormula {
public:
  explicit FormulaImpl(const char* text = nullptr);
  ~FormulaImpl() override = default;
  FormulaImpl(const FormulaImpl&) = delete;
  FormulaImpl& operator=(const FormulaImpl&) = delete;

  const char* GetText() const override { return text_.c_str(); }
  void SetText(const char* text) override;
  bool Compile() override;
  double EvaluateAt(double time) override;
  double Evaluate() override;
  bool DependsOnlyOn(const std::vector<std::string>& names) const override;

  /// True after a successful Compile, until SetText.
  bool IsCompiled() const { return compiled_; }

private:
  void FreeTree();
  FormulaNode* NewNode(int kind);
  [[noreturn]] void Fail(int code, const std::string& text = {}) const;
  [[noreturn]] void FailAt(int code, int position, const std::string& text = {}) const;

  // Compiler steps; position_ is where the compiler stands.
  void Push(FormulaNode* node);
  FormulaNode* Pop();
  FormulaNode* Top() const { return count_ ? stack_[count_ - 1] : nullptr; }
  void CheckOperandStart();
  void ReadNumber();
  void ReadName();
  void AddOperand(FormulaNode* node, int start);
  void AddOperator(int op);
  void Rotate();
  void OpenParenthesis();
  void CloseParenthesis();
  void ArgumentSeparator();
  void Finish();
  void CheckDepth() const;

  double EvaluateNode(const FormulaNode* node, const FormulaVariable* variables) const;
  double EvaluateCall(const FormulaNode* node, const FormulaVariable* variables) const;

  std::string text_;
  FormulaNode* root_ = nullptr;
  FormulaNode* stack_[kFormulaStackSize] = {};
  int count_ = 0;
  int position_ = 0;
  bool compiled_ = false;
  std::set<std::string> usedVariables_;  ///< lower-case names met by compilation
  std::deque<FormulaNode> nodes_;        ///< every node of the current tree and of a failed one
};
