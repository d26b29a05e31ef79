// Gmsh's library comes into the process with its first meshing, not at start; a library that
// cannot be opened makes meshing fail with the loader's reason, call after call. Each case runs
// in a fresh process of its own (a process that meshed already has the library).

#include "mesh3d/meshkit/meshkit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kv::meshkit {
namespace {

// Looks for a mapped file whose path contains "libgmsh" in the process's own memory map, so it
// sees the library however it was loaded. If the map cannot be opened, the loop never runs and the
// answer is false.
bool gmshIsMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libgmsh") != std::string::npos) return true;
  return false;
}

// The unit square in the plane z = 0, its sides in four segments each.
int meshSquare(std::string& error) {
  constexpr int k = 4;
  SurfMesh kit(4 * k, 0);
  std::vector<int> loop;
  // Walks the sides counter-clockwise. Each side gives its start corner but not its end, so no
  // corner comes twice: i = 4 is side 1 with t = 0, the point (1, 0), and i = 5 is (1, 0.25).
  for (int i = 0; i < 4 * k; ++i) {
    const int side = i / k;
    const double t = static_cast<double>(i % k) / k;
    const double x = side == 0 ? t : side == 1 ? 1 : side == 2 ? 1 - t : 0;
    const double y = side == 0 ? 0 : side == 1 ? t : side == 2 ? 1 : 1 - t;
    // Point numbers start at 1, and the loop below must use the same numbers.
    kit.setPoint(i + 1, {x, y, 0}, true);
    kit.setPointAssoc(i + 1, i + 1);
    loop.push_back(i + 1);
  }
  kit.addLoop(loop);
  kit.setMaxSize(1.0 / k);
  Connect c;
  const int code = kit.generate(c);
  error = kit.errorText();
  // Success without a single element becomes -1, so callers comparing with kOk also learn that
  // triangles were made.
  return code == kOk && c.elementCount() == 0 ? -1 : code;
}

class GmshLoader : public ::testing::Test {
protected:
  void SetUp() override {
#if defined(KV_GMSH_LINKED)
    // The skip returns from SetUp; with the library mapped from the start, these cases could not
    // hold.
    GTEST_SKIP() << "this build links Gmsh's library into the program";
#endif
    // This style runs the program anew for each death test instead of only forking, so a child
    // does not inherit a library its parent has already mapped.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(GmshLoader, TheLibraryComesWithTheFirstMeshingOnly) {
  // The block runs in the child, and only its exit code and stderr reach the parent. Hence the
  // findings are printed for the pattern to match; the empty parentheses there stand for an empty
  // error text.
  EXPECT_EXIT(
      {
        const bool atStart = gmshIsMapped();
        std::string error;
        const int code = meshSquare(error);
        const bool afterMeshing = gmshIsMapped();
        std::fprintf(stderr, "at start %d, meshed %d (%s), after meshing %d\n", atStart, code, error.c_str(), afterMeshing);
        std::exit(!atStart && code == kOk && afterMeshing ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "at start 0, meshed 0 \\(\\), after meshing 1");
}

TEST_F(GmshLoader, APreloadOpensTheLibraryAheadAndOneThatCannotBeOpenedStillFailsTheMeshingWithItsReason) {
  EXPECT_EXIT(
      {
        preloadMesher();
        const bool preloaded = gmshIsMapped();
        std::string error;
        const int code = meshSquare(error);
        std::fprintf(stderr, "preloaded %d, meshed %d (%s)\n", preloaded, code, error.c_str());
        std::exit(preloaded && code == kOk ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "preloaded 1, meshed 0 \\(\\)");
  // The variable is set in the child alone, before the preload, so the parent's environment stays
  // as it was. The preload's failure shows only in the result of the meshing after it.
  EXPECT_EXIT(
      {
        setenv("KV_GMSH_LIBRARY", "/nonexistent/libgmsh.so.4", 1);
        preloadMesher();
        std::string error;
        const int code = meshSquare(error);
        std::fprintf(stderr, "meshed %d %s\n", code, error.c_str());
        std::exit(code == kMesherFailed && !gmshIsMapped() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "meshed 2 the surface mesher failed: the meshing kit could not be loaded: /nonexistent/libgmsh.so.4");
}

TEST_F(GmshLoader, ALibraryThatCannotBeOpenedIsAMeshingErrorThatSaysWhy) {
  EXPECT_EXIT(
      {
        setenv("KV_GMSH_LIBRARY", "/nonexistent/libgmsh.so.4", 1);
        bool allFailed = true;
        for (int attempt = 1; attempt <= 2; ++attempt) {
          // A new string each time, so the second attempt's reason cannot be left over from the
          // first.
          std::string error;
          const int code = meshSquare(error);
          std::fprintf(stderr, "attempt %d: %d %s\n", attempt, code, error.c_str());
          allFailed = allFailed && code == kMesherFailed;
        }
        std::exit(allFailed && !gmshIsMapped() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "attempt 1: 2 the surface mesher failed: the meshing kit could not be loaded: /nonexistent/libgmsh.so.4: "
      "cannot open shared object file.*\nattempt 2: 2 the surface mesher failed: the meshing kit could not be loaded");
}

}  // namespace
}  // namespace kv::meshkit
