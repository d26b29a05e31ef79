/*
 * Compiles a formula text into a tree in one pass and evaluates that tree recursively. Compile
 * sends each character or token to a handler that links a new node into the tree and keeps the
 * still reachable nodes on stack_; Rotate then restores operator precedence. Finish picks the root
 * and CheckDepth limits the recursion before the formula counts as compiled. The nodes belong to
 * nodes_ and link to each other by plain pointers, so that container must not move them as it
 * grows. Evaluation reads the calling thread's variables and changes nothing in the tree.
 */
#include "core/formula/formula_impl.h"

#include <climits>
#include <cmath>
#include <utility>

#include "core/formula/formula_functions.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An operator code packs its properties: bits 1 to 7 hold the level, 0x100 marks right
// associativity and 0x200 allows use as a sign. A larger level binds more loosely, as Rotate
// shows. Bit 0 is dropped, so codes that differ only there share a level.
int Level(int op) { return (op >> 1) & 0x7f; }
bool RightAssociative(int op) { return (op & 0x100) != 0; }
bool MayBeSign(int op) { return (op & 0x200) != 0; }

char OperatorChar(int op) {
  switch (op) {
    case kOpPower: return '^';
    case kOpMultiply: return '*';
    case kOpDivide: return '/';
    case kOpPlus: return '+';
    case kOpMinus: return '-';
    default: return '?';
  }
}

// Complete means usable as an operand. An operator becomes complete through its child count alone,
// without a change of kind, while function names and open brackets stay incomplete until a handler
// changes their kind.
bool IsComplete(const FormulaNode& node) {
  switch (node.kind) {
    case kNodeNumber:
    case kNodeVariable:
    case kNodeGroup:
    case kNodeCall:
    case kNodeNew:
      return true;
    case kNodeBinary: return node.children == 2;
    case kNodeSign: return node.children == 1;
    default: return false;
  }
}

// An operator node still waiting for an operand.
bool IsOpenOperator(const FormulaNode& node) {
  return (node.kind == kNodeBinary || node.kind == kNodeSign) && !IsComplete(node);
}

// Enough arguments: at least the arity's count; full: exactly the count with no more allowed.
bool HasEnoughArguments(const FormulaNode& call) { return call.children >= (call.function->arity & 0xff); }
// The low byte of the arity is the required count; with kArityMore set, a call never becomes full.
bool IsFull(const FormulaNode& call) {
  return call.children == (call.function->arity & 0xff) && !(call.function->arity & kArityMore);
}

// The child must be detached: its old links are overwritten without telling its former parent or
// neighbours. Appending in reading order makes the first child the left operand and the last the
// right one.
void AppendChild(FormulaNode* parent, FormulaNode* child) {
  child->parent = parent;
  child->previous = parent->last;
  child->next = nullptr;
  if (parent->last) {
    parent->last->next = child;
  } else {
    parent->first = child;
  }
  parent->last = child;
  ++parent->children;
}

void Detach(FormulaNode* node) {
  FormulaNode* parent = node->parent;
  if (!parent) return;
  if (node->previous) {
    node->previous->next = node->next;
  } else {
    parent->first = node->next;
  }
  if (node->next) {
    node->next->previous = node->previous;
  } else {
    parent->last = node->previous;
  }
  --parent->children;
  node->parent = node->previous = node->next = nullptr;
}

// replacement (detached) takes old's place among old's siblings and under old's parent; old is
// left detached.
void ReplaceInParent(FormulaNode* old, FormulaNode* replacement) {
  replacement->parent = old->parent;
  replacement->previous = old->previous;
  replacement->next = old->next;
  if (FormulaNode* parent = old->parent) {
    if (old->previous) {
      old->previous->next = replacement;
    } else {
      parent->first = replacement;
    }
    if (old->next) {
      old->next->previous = replacement;
    } else {
      parent->last = replacement;
    }
  }
  old->parent = old->previous = old->next = nullptr;
}

// The bytes of the character that starts at index: a whole UTF-8 sequence when one is there.
std::string CharacterAt(const std::string& text, size_t index) {
  const unsigned char lead = static_cast<unsigned char>(text[index]);
  size_t length = 1;
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3;
  else if (lead >= 0xf0 && lead <= 0xf4) length = 4;
  // A sequence that is cut off or has a wrong continuation byte yields just its first byte, so the
  // reads stay inside the text.
  if (index + length > text.size()) return text.substr(index, 1);
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[index + i]) & 0xc0) != 0x80) return text.substr(index, 1);
  }
  return text.substr(index, length);
}

}  // namespace

std::string FormulaNodeText(const FormulaNode& node) {
  switch (node.kind) {
    case kNodeNumber: return FormulaNumberText(node.value);
    case kNodeVariable: return FormulaVariables()[node.slot].name;
    case kNodeBinary:
    case kNodeSign: return std::string(1, OperatorChar(node.op));
    case kNodeCall:
    case kNodeFunction:
    case kNodeOpenCall: return node.function->name;
    case kNodeOpenGroup: return "(";
    default: return {};
  }
}

FormulaImpl::FormulaImpl(const char* text) : text_(text ? text : "") {}

// Dropping the tree with the text keeps Evaluate from giving the value of the former text; it
// throws 201 until Compile succeeds again.
void FormulaImpl::SetText(const char* text) {
  text_ = text ? text : "";
  compiled_ = false;
  FreeTree();
}

// root_ and stack_ hold plain pointers into nodes_, so the root and the stack count are reset
// along with the nodes.
void FormulaImpl::FreeTree() {
  root_ = nullptr;
  count_ = 0;
  nodes_.clear();
}

FormulaNode* FormulaImpl::NewNode(int kind) {
  FormulaNode& node = nodes_.emplace_back();
  node.kind = kind;
  return &node;
}

void FormulaImpl::Fail(int code, const std::string& text) const { FailAt(code, position_, text); }

void FormulaImpl::FailAt(int code, int position, const std::string& text) const {
  throw CParseException(code, position, text);
}

void FormulaImpl::Push(FormulaNode* node) {
  if (count_ >= kFormulaStackSize) FailAt(104, 0);
  stack_[count_++] = node;
}

FormulaNode* FormulaImpl::Pop() { return count_ ? stack_[--count_] : nullptr; }

bool FormulaImpl::Compile() {
  position_ = 0;
  compiled_ = false;
  FreeTree();
  // A text of blanks alone passes this test and fails in Finish with 101, because nothing was
  // pushed.
  if (text_.empty()) FailAt(122, 0);
  if (text_.size() > static_cast<size_t>(INT_MAX)) FailAt(104, 0);
  const int length = static_cast<int>(text_.size());
  while (position_ < length) {
    const char c = text_[position_];
    if (IsBlank(c)) {
      ++position_;
      continue;
    }
    // The operator and bracket handlers run before position_ moves on, so their errors point at
    // the character itself. ReadNumber and ReadName advance position_ themselves.
    switch (c) {
      case '+': AddOperator(kOpPlus); ++position_; continue;
      case '-': AddOperator(kOpMinus); ++position_; continue;
      case '*': AddOperator(kOpMultiply); ++position_; continue;
      case '/': AddOperator(kOpDivide); ++position_; continue;
      case '^': AddOperator(kOpPower); ++position_; continue;
      case '(': OpenParenthesis(); ++position_; continue;
      case ')': CloseParenthesis(); ++position_; continue;
      case ',': ArgumentSeparator(); ++position_; continue;
      default: break;
    }
    if (IsDigit(c) || c == '.') {
      ReadNumber();
    } else if (IsLetter(c) || c == '_' || c == '"') {
      ReadName();
    } else {
      Fail(103, CharacterAt(text_, static_cast<size_t>(position_)));
    }
  }
  Finish();
  // The depth is checked before compiled_ is set, so a tree that is too deep never reaches the
  // recursive evaluator.
  CheckDepth();
  compiled_ = true;
  return true;
}

// A number or a name may not follow a complete operand, nor a function name.
void FormulaImpl::CheckOperandStart() {
  const FormulaNode* top = Top();
  if (!top) return;
  if (top->kind == kNodeNumber || top->kind == kNodeVariable || top->kind == kNodeCall ||
      top->kind == kNodeNew) {
    Fail(103, CharacterAt(text_, static_cast<size_t>(position_)));
  }
  if (top->kind == kNodeFunction) Fail(115, FormulaNodeText(*top));
}

// Collects the digits by hand, independent of the locale. For 1.25e-2, whole is 1, fractionDigits
// 25, divisor 100 and the exponent 2 with sign -1, giving 0.01 * (0.25 + 1) = 0.0125. Forms such
// as "5." and ".5" are accepted; a lone "." fails with 117.
void FormulaImpl::ReadNumber() {
  CheckOperandStart();
  const int start = position_;
  const int length = static_cast<int>(text_.size());
  bool anyDigit = false;
  bool fraction = false;
  bool exponentStarted = false;
  bool inExponent = false;
  double whole = 0;
  double fractionDigits = 0;
  double divisor = 1;
  std::string exponentDigits;  // the magnitude as written, without leading zeros
  int exponentSign = 1;
  for (; position_ < length; ++position_) {
    const char c = text_[position_];
    if (IsDigit(c)) {
      const int digit = c - '0';
      if (exponentStarted || inExponent) {
        // Without leading zeros the string's length tells the magnitude, so 1e0005 counts as one
        // digit and std::stoi never sees more than three.
        if (!(exponentDigits.empty() && digit == 0)) exponentDigits.push_back(c);
        exponentStarted = false;
        inExponent = true;
        fraction = false;
      } else {
        anyDigit = true;
        if (fraction) {
          fractionDigits = fractionDigits * 10 + digit;
          divisor *= 10;
        } else {
          whole = whole * 10 + digit;
        }
      }
    } else if (c == '.') {
      // A second point is refused, and so is any point after the e: exponents are whole numbers.
      if (fraction || exponentStarted || inExponent) Fail(118);
      fraction = true;
    } else if (c == 'e' || c == 'E') {
      if (!anyDigit) Fail(117);
      if (exponentStarted || inExponent) Fail(103, std::string(1, c));
      exponentStarted = true;
      fraction = false;
    } else if ((c == '+' || c == '-') && exponentStarted) {
      if (c == '-') exponentSign = -1;
      if (position_ + 1 >= length || !IsDigit(text_[position_ + 1])) {
        ++position_;
        Fail(117);
      }
      exponentStarted = false;
      inExponent = true;
    } else {
      break;
    }
  }
  if (!anyDigit) Fail(117);
  // Magnitudes of more than three digits exceed 308 whatever they are.
  if (exponentDigits.size() > 3 || (!exponentDigits.empty() && std::stoi(exponentDigits) > 308)) {
    Fail(119, exponentDigits);
  }
  const int exponent = exponentDigits.empty() ? 0 : std::stoi(exponentDigits);
  FormulaNode* node = NewNode(kNodeNumber);
  // The product may still overflow: 10e308 compiles as infinity and is reported with 206 when it
  // is evaluated.
  node->value = std::pow(10.0, exponentSign * exponent) * (fractionDigits / divisor + whole);
  AddOperand(node, start);
}

void FormulaImpl::ReadName() {
  CheckOperandStart();
  const int start = position_;
  const int length = static_cast<int>(text_.size());
  std::string name;
  // Quotes admit characters that a bare name cannot contain. Both forms are lower-cased before the
  // lookup, so T and "t" name the same variable.
  if (text_[position_] == '"') {
    const size_t close = text_.find('"', static_cast<size_t>(position_) + 1);
    if (close == std::string::npos) FailAt(120, length);
    name = text_.substr(static_cast<size_t>(position_) + 1, close - static_cast<size_t>(position_) - 1);
    position_ = static_cast<int>(close) + 1;
  } else {
    int end = position_;
    while (end < length) {
      const char c = text_[end];
      if (!(IsLetter(c) || IsDigit(c) || c == '_' || c == '@')) break;
      ++end;
    }
    name = text_.substr(static_cast<size_t>(position_), static_cast<size_t>(end - position_));
    position_ = end;
  }
  for (char& c : name) c = LowerAscii(c);

  FormulaNode* node;
  // Variables are looked up first, so a variable would hide a function of the same name.
  if (const int slot = FormulaVariableIndex::Instance().Lookup(name); slot >= 0) {
    node = NewNode(kNodeVariable);
    node->slot = slot;
    usedVariables_.insert(name);
  } else if (const BuiltInFunction* function = BuiltInFuncsMap::Instance().Lookup(name)) {
    node = NewNode(kNodeFunction);
    node->function = function;
  } else {
    Fail(121, name);
  }
  AddOperand(node, start);
}

void FormulaImpl::AddOperand(FormulaNode* node, int start) {
  FormulaNode* top = Top();
  // Reached for example by "(1+2) 3": the bracketed sum is complete, so the 3 is refused with 109
  // at its own index. start is passed because position_ is already past the operand.
  if (top && IsComplete(*top)) {
    const int code = node->kind == kNodeNumber || node->kind == kNodeVariable ? 109
                     : node->kind == kNodeFunction                            ? 110
                                                                              : 111;
    FailAt(code, start, FormulaNodeText(*node));
  }
  if (top && top->kind == kNodeFunction) FailAt(115, start, FormulaNodeText(*top));
  // The operand is both pushed and linked under the old top. In "1+2" the 2 becomes the second
  // child of +, which completes it, and the 2 stays on top so that a following operator can take
  // it.
  Push(node);
  if (top) AppendChild(top, node);
}

// Decides from the top of the stack whether the operator is binary or a sign. After a complete
// operand it is binary; at the start, after an open bracket or after an argument comma it must be
// a sign. Directly after another operator it fails with 113, so 2*-3 has to be written 2*(-3).
void FormulaImpl::AddOperator(int op) {
  FormulaNode* top = Top();
  FormulaNode* node = NewNode(kNodeNew);
  node->op = op;
  const auto signOrFail = [&] {
    if (!MayBeSign(op)) Fail(105, std::string(1, OperatorChar(op)));
    node->kind = kNodeSign;
  };
  if (!top) {
    signOrFail();
    Push(node);
    return;
  }
  if (IsComplete(*top) && top->kind != kNodeNew) {
    node->kind = kNodeBinary;
  } else if (top->kind == kNodeOpenCall || top->kind == kNodeOpenGroup) {
    signOrFail();
  } else if (IsOpenOperator(*top)) {
    Fail(113, FormulaNodeText(*top));
  } else if (top->kind == kNodeFunction) {
    Fail(115, FormulaNodeText(*top));
  } else {
    Fail(105, std::string(1, OperatorChar(op)));
  }

  if (node->kind == kNodeSign) {
    Push(node);
    AppendChild(top, node);
    return;
  }
  // The binary operator takes the top as its first operand.
  ReplaceInParent(top, node);
  // Must follow ReplaceInParent, since it overwrites the parent and sibling links of top that the
  // replacement reads.
  AppendChild(node, top);
  // The operator takes over its operand's stack slot; the operand is now reached only through the
  // tree.
  stack_[count_ - 1] = node;
  Rotate();
}

// Lifts the new operator q above each operator r below it that binds tighter, or equally tight
// when q is left-associative. In 8-3-2 the second minus first takes the 3, forming 8-(3-. With
// minus left-associative, the 3 goes back to the first minus and the second takes that whole node,
// giving (8-3)-2 = 3. The climb stops at the first node that is neither a binary operator nor a
// sign, so it never leaves the current bracket.
void FormulaImpl::Rotate() {
  FormulaNode* q = stack_[count_ - 1];
  for (int below = count_ - 2; below >= 0; --below) {
    FormulaNode* r = stack_[below];
    if (r->kind != kNodeBinary && r->kind != kNodeSign) return;
    if (Level(r->op) > Level(q->op) || (Level(r->op) == Level(q->op) && RightAssociative(q->op))) return;
    // Relies on q having just its first operand and being the last child of r, as AddOperator
    // leaves it.
    if (q->children != 1 || q->next) FailAt(101, 0);
    // q's operand goes back to r; q takes r as its operand in r's place.
    FormulaNode* operand = q->first;
    Detach(operand);
    // q has to leave r before the operand is appended, so that the operand becomes r's last child,
    // its right operand, and before q replaces r, which needs a detached node.
    Detach(q);
    AppendChild(r, operand);
    ReplaceInParent(r, q);
    AppendChild(q, r);
    stack_[below] = q;
    // r now hangs below q, so its slot goes to q and the stack shrinks by one.
    count_ = below + 1;
  }
}

void FormulaImpl::OpenParenthesis() {
  FormulaNode* top = Top();
  // There is no implied multiplication: 2(3) fails with 106.
  if (top && IsComplete(*top)) Fail(106, FormulaNodeText(*top));
  if (top && top->kind == kNodeFunction) {
    // The function node itself turns into the open call and collects the arguments as its
    // children, so no extra node is pushed.
    top->kind = kNodeOpenCall;
    return;
  }
  FormulaNode* group = NewNode(kNodeOpenGroup);
  Push(group);
  if (top) AppendChild(top, group);
}

// Pops the finished operands and operators down to the matching open bracket; they remain in the
// tree. An operator still lacking an operand, as in (1+), fails with 113, and running out of nodes
// means there was no open bracket.
void FormulaImpl::CloseParenthesis() {
  FormulaNode* closed = nullptr;
  while (!closed) {
    FormulaNode* node = Pop();
    if (!node) Fail(108);
    if (node->kind == kNodeOpenGroup) {
      closed = node;
    } else if (node->kind == kNodeOpenCall) {
      if (!HasEnoughArguments(*node)) Fail(112, FormulaNodeText(*node));
      closed = node;
    } else if (IsOpenOperator(*node)) {
      Fail(113, FormulaNodeText(*node));
    } else if (node->kind == kNodeFunction) {
      Fail(115, FormulaNodeText(*node));
    }
  }
  FormulaNode* result = closed;
  if (closed->kind == kNodeOpenGroup) {
    // Empty brackets have no child and fail here.
    if (closed->children != 1) Fail(108);
    result = closed->first;
    Detach(result);
    // The content takes the bracket node's place under its parent, whose child count therefore
    // stays right.
    ReplaceInParent(closed, result);
    if (result->kind == kNodeBinary) result->kind = kNodeGroup;
  } else {
    closed->kind = kNodeCall;
  }
  const FormulaNode* top = Top();
  // Below a sign the result is not pushed: the sign, now complete, stays on top and is what a
  // following operator takes. So -(3)^2 squares -3 and gives 9.
  if (!(top && top->kind == kNodeSign)) Push(result);
}

// Pops the finished argument down to its open call, which goes back on the stack as parent of the
// next argument. In max(1,2) the comma pops the 1, which stays the first child of max. A comma
// inside plain brackets fails with 116.
void FormulaImpl::ArgumentSeparator() {
  for (;;) {
    FormulaNode* node = Pop();
    if (!node) Fail(107);
    if (node->kind == kNodeOpenGroup) Fail(116, FormulaNodeText(*node));
    if (IsOpenOperator(*node)) Fail(113, FormulaNodeText(*node));
    if (node->kind == kNodeFunction) Fail(115, FormulaNodeText(*node));
    if (node->kind == kNodeOpenCall) {
      if (IsFull(*node)) Fail(114, FormulaNodeText(*node));
      Push(node);
      return;
    }
  }
}

void FormulaImpl::Finish() {
  if (!count_) FailAt(101, 0);
  FormulaNode* node = nullptr;
  while (count_) {
    node = Pop();
    if (IsOpenOperator(*node)) Fail(113, FormulaNodeText(*node));
    if (node->kind == kNodeFunction) Fail(115, FormulaNodeText(*node));
    // A missing closing bracket is reported only when the call has enough arguments; otherwise the
    // missing arguments are reported.
    if (node->kind == kNodeOpenCall) Fail(HasEnoughArguments(*node) ? 116 : 112, FormulaNodeText(*node));
    if (node->kind == kNodeOpenGroup) Fail(116, FormulaNodeText(*node));
    if (node->kind == kNodeNew) FailAt(102, 0);
  }
  // The last node popped is the bottom of the stack and must be the top of the tree, so it may not
  // have a parent.
  if (node->parent) FailAt(101, 0);
  root_ = node;
}

// The evaluator recurses once per level: refuse a tree deeper than it may safely descend.
void FormulaImpl::CheckDepth() const {
  // Walks the tree with its own list instead of recursion, so the check cannot itself exhaust the
  // call stack. Brackets are not the only source of depth: a left-associative chain such as 1+1+1
  // gains one level with each operator.
  std::vector<std::pair<const FormulaNode*, int>> pending{{root_, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > kFormulaMaxDepth) FailAt(104, 0);
    for (const FormulaNode* child = node->first; child; child = child->next) {
      pending.emplace_back(child, depth + 1);
    }
  }
}

double FormulaImpl::EvaluateAt(double time) {
  SetFormulaTime(time);
  return Evaluate();
}

double FormulaImpl::Evaluate() {
  if (!compiled_ || !root_) throw CCalcException(201, 0, "");
  // The variable table is fetched once per evaluation and passed down, so all nodes read the
  // values of the same thread.
  return EvaluateNode(root_, FormulaVariables());
}

double FormulaImpl::EvaluateNode(const FormulaNode* node, const FormulaVariable* variables) const {
  double value;
  switch (node->kind) {
    case kNodeNumber: value = node->value; break;
    case kNodeVariable: value = variables[node->slot].value; break;
    case kNodeSign: {
      value = EvaluateNode(node->first, variables);
      // A plus sign leaves the value as it is.
      if (node->op == kOpMinus) value = -value;
      break;
    }
    case kNodeCall: value = EvaluateCall(node, variables); break;
    case kNodeBinary:
    case kNodeGroup: {
      const double left = EvaluateNode(node->first, variables);
      const double right = EvaluateNode(node->last, variables);
      switch (node->op) {
        case kOpPlus: value = left + right; break;
        case kOpMinus: value = left - right; break;
        case kOpMultiply: value = left * right; break;
        case kOpDivide:
          // Tested before dividing, so a zero divisor gives 205 instead of the general 206 below.
          if (right == 0) throw CCalcException(205, 0, "");
          value = left / right;
          break;
        // Has no domain test of its own: (-8)^0.5 yields a NaN, which the check below turns into
        // 206.
        case kOpPower: value = std::pow(left, right); break;
        default: throw CCalcException(216, 0, FormulaNodeText(*node));
      }
      break;
    }
    default: throw CCalcException(216, 0, FormulaNodeText(*node));
  }
  // Checking at each node makes the error name the innermost part that overflowed, and it means
  // the built-in functions receive finite arguments only.
  if (!std::isfinite(value)) throw CCalcException(206, 0, FormulaNodeText(*node));
  return value;
}

// Kept apart from EvaluateNode so that the argument vector does not enlarge every level's frame.
__attribute__((noinline)) double FormulaImpl::EvaluateCall(const FormulaNode* node,
                                                           const FormulaVariable* variables) const {
  std::vector<double> args;
  args.reserve(static_cast<size_t>(node->children));
  for (const FormulaNode* child = node->first; child; child = child->next) {
    args.push_back(EvaluateNode(child, variables));
  }
  return node->function->function(args);
}

bool FormulaImpl::DependsOnlyOn(const std::vector<std::string>& names) const {
  if (usedVariables_.empty()) return true;
  if (!compiled_) return false;
  // More names used than listed means that at least one is missing.
  if (usedVariables_.size() > names.size()) return false;
  for (const std::string& used : usedVariables_) {
    bool listed = false;
    for (const std::string& name : names) {
      if (name == used) {
        listed = true;
        break;
      }
    }
    if (!listed) return false;
  }
  return true;
}
