#pragma once
// The value of a descriptor at each vertex that carries its vertex label, one point at a time
// (the results table shows the smallest and largest of them; the points dialog lists them).

#include <vector>

#include "variation/model/quantities.h"
#include "variation/model/tool_texts.h"
#include "variation/model/value_descr.h"

namespace tvl {

struct PointValue {
  double x = 0, y = 0;
  /// The value there, or a no-value code.
  double value = kNotComputed;
};

/// Every point of the descriptor's vertex label with the value evaluated there alone.
std::vector<PointValue> ValuesAtLabelPoints(ResultSource& source, const CLValDescr& value);

}  // namespace tvl
