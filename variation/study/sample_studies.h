#pragma once
// Small studies of each kind made by the tool's own code, with every kind of record filled
// (steps, values with goal and statistics, variations, generated problems with results,
// changes and messages, contours): the fixtures of the study-file tests and the seeds of the
// study-file fuzz target.

#include <memory>
#include <string>

#include "variation/study/study_doc.h"

namespace tvl {

/// A study of the kind whose base problem and working folder lie in folder.
std::unique_ptr<CTVLDoc> MakeSampleStudy(int kind, const std::string& folder);

}  // namespace tvl
