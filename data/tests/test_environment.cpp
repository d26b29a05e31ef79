// The program's texts for every test of this executable.
#include <gtest/gtest.h>

#include "res/kelvane.h"

namespace {

class ProgramTexts : public ::testing::Environment {
public:
  void SetUp() override { kv::res::kelvane::RegisterAsProgram(); }
};

[[maybe_unused]] ::testing::Environment* const kTexts =
    ::testing::AddGlobalTestEnvironment(new ProgramTexts);

}  // namespace
