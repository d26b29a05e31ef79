#include "common/global_names.h"

namespace kv::common {

bool IsDocumentExtension(std::string_view extension) {
  for (std::string_view entry : kDocumentExtensions) {
    if (entry.size() == extension.size() && entry == extension) return true;
  }
  return false;
}

std::string& EditFloatEmptyText() {
  static std::string text;
  return text;
}

std::string& EditDoubleEmptyText() {
  static std::string text;
  return text;
}

int DataKindOf(int kindOfAnalysis) {
  if (kindOfAnalysis == 3) return 2;
  if (kindOfAnalysis == 7) return 1;
  return kindOfAnalysis;
}

}  // namespace kv::common
