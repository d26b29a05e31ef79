// Every test of this program reads the program's texts.
#include <gtest/gtest.h>

#include "res/kelvane.h"

namespace {

class ProgramTexts : public ::testing::Environment {
public:
  void SetUp() override { kv::res::kelvane::RegisterAsProgram(); }
};

const ::testing::Environment* const kTexts = ::testing::AddGlobalTestEnvironment(new ProgramTexts);

}  // namespace
