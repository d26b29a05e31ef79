// The tests of this program edit with the mesher installed, as the program is after its start:
// editing reaches the unmeshing, undo the re-mesher and the document its mesh commands only
// through the routines the mesher installs.
#include <gtest/gtest.h>

#include "model/mesh/unmesh.h"

namespace {

class MeshRoutines : public ::testing::Environment {
public:
  void SetUp() override { ModelSpace::InstallMeshRoutines(); }
};

[[maybe_unused]] ::testing::Environment* const kMeshRoutines = ::testing::AddGlobalTestEnvironment(new MeshRoutines);

}  // namespace
