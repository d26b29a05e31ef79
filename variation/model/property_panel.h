#pragma once
// The label-and-property panel of the step and variation dialogs: the property tree of the
// item chosen in the label tree and the property's current value in the problem, read from
// the problem open in the main program. What cannot be shown is a text in the tree or in the
// value field, never a message box.

#include <cstdint>
#include <string>

#include "variation/model/tree_sink.h"

namespace tvl {

class CLProblem;

/// Whose property it is: 0 a model label, 1 a circuit element, 2 the problem.
struct PropertySource {
  int source = 0;
  std::string name;
  int kind = 0;
};

/// Fills the tree with the properties of the label-tree item (data, text); false with the
/// text that stands alone in the tree instead (800-804, 826-828).
bool FillPropertyTreeOfItem(CLProblem& record, TreeSink& tree, std::int64_t data, const std::string& text,
                            PropertySource& source, std::string& message);

/// The current value of a property: a plain number, or the text that stands for it.
struct CurrentValue {
  bool plain = false;
  double value = 0;
  std::string text;
};
CurrentValue ReadCurrentValue(CLProblem& record, const PropertySource& source, int propertyId);

/// The model's length unit as text (string 700 + unit; empty for a unit without one).
std::string ModelLengthUnitText(CLProblem& record);

}  // namespace tvl
