#pragma once
// Texts of the distinct values of a set, as the model properties page lists the mesh spacings
// already used in the model: one text per distinct printed value, in ascending order of value.

#include <set>
#include <string>
#include <vector>

namespace ModelSpace {

/// Each value printed with at most 8 characters and 6 significant digits; values that print
/// alike give one text (that of the smallest of them); the texts in ascending order of value.
std::vector<std::string> FormatDistinctValues(const std::set<float>& values);

}  // namespace ModelSpace
