#include "model/edit/distinct_values.h"

#include <map>

#include "common/resource_texts.h"

namespace ModelSpace {

std::vector<std::string> FormatDistinctValues(const std::set<float>& values) {
  // Ascending values: the first value that prints as a text is the smallest one.
  std::map<std::string, float> byText;
  for (float v : values) byText.emplace(kv::common::FormatNumberString(v, -8, 6), v);
  std::map<float, std::string> byValue;
  for (const auto& [text, v] : byText) byValue.emplace(v, text);
  std::vector<std::string> out;
  out.reserve(byValue.size());
  for (auto& [v, text] : byValue) out.push_back(std::move(text));
  return out;
}

}  // namespace ModelSpace
