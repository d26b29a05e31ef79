#pragma once
// InitialValueSource: the initial temperature of a transient heat problem, from the problem's
// initial-value text: a constant (in kelvin) when the text depends on nothing but t, otherwise
// a formula of x and y evaluated per node.

#include <memory>
#include <string>

#include "core/formula/formula.h"
#include "common/problem_kind.h"

struct ProblemProps;

namespace SolverSpace {

/// The unset marker of values and evaluation arguments: the most negative float.
inline constexpr double kUnsetValue = -3.402823466e+38;

class InitialValueSource {
public:
  explicit InitialValueSource(const ProblemProps& props);
  InitialValueSource(const InitialValueSource&) = delete;
  InitialValueSource& operator=(const InitialValueSource&) = delete;

  /// True when the formula compiled and the kind is transient heat transfer.
  bool IsSet() const { return kind_ == ProblemKind::TransientHeat && formula_ != nullptr; }
  /// True when a non-empty text of a transient heat problem did not compile.
  bool Failed() const { return kind_ == ProblemKind::TransientHeat && !error_.empty(); }
  /// The formula's message when the text did not compile.
  const std::string& Error() const { return error_; }
  const std::string& Text() const { return text_; }
  /// The constant in kelvin, or the unset marker when the value depends on x or y.
  double Value() const { return value_; }
  int Unit() const { return unit_; }
  bool HasFormula() const { return formula_ != nullptr; }

  /// The initial value at a point, in kelvin: the constant, or the formula at (x, y)
  /// converted from the text's unit. A formula error gives 0.
  double ValueAt(double x, double y) const;

  /// Sets value of a node record: node.value = ValueAt(node.x, node.y).
  template <class Node>
  void ApplyToNode(Node& node) const {
    node.value = ValueAt(node.x, node.y);
  }
  /// The same for n nodes, from the last to the first.
  template <class Node>
  void ApplyToNodes(Node* nodes, int n) const {
    for (int i = n - 1; i >= 0; --i) ApplyToNode(nodes[i]);
  }

private:
  int kind_ = KindCode(ProblemKind::Electrostatics);
  std::string text_;
  std::unique_ptr<Formula> formula_;
  double value_ = kUnsetValue;
  int unit_ = -1;
  std::string error_;
};

}  // namespace SolverSpace
