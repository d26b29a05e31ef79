// OpenCASCADE comes into the process with the first call into the kernel, not at start, and the
// calls of several threads that all come first get the same answers. Each case runs in a fresh
// process of its own (a process that called the kernel has the library).

#include "geom3d/kernel/kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kv::kernel {
namespace {

bool kernelIsMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libTKernel") != std::string::npos || line.find("libkv_occt_kernel") != std::string::npos) return true;
  return false;
}

class KernelLoader : public ::testing::Test {
protected:
  void SetUp() override {
#if defined(KV_KERNEL_LINKED)
    GTEST_SKIP() << "this build links OpenCASCADE into the program";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(KernelLoader, TheLibraryComesWithTheFirstKernelCallOnly) {
  EXPECT_EXIT(
      {
        const bool atStart = kernelIsMapped();
        // Objects of the kernel's header alone need no library.
        Model model;
        Cube box;
        box.include(Point{1, 2, 3});
        const bool afterHeaderObjects = kernelIsMapped();
        const double volume = makeBox({0, 0, 0}, 10, 20, 30)->volume();
        const bool afterCall = kernelIsMapped();
        std::fprintf(stderr, "at start %d, after header objects %d, volume %.3f, after the call %d\n", atStart,
                     afterHeaderObjects, volume, afterCall);
        std::exit(!atStart && !afterHeaderObjects && std::abs(volume - 6000) < 1e-6 && afterCall ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "at start 0, after header objects 0, volume 6000.000, after the call 1");
}

TEST_F(KernelLoader, FirstCallsOfSeveralThreadsAllGetTheirAnswers) {
  EXPECT_EXIT(
      {
        constexpr int kThreads = 8;
        std::vector<double> volumes(kThreads, 0.0);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
          threads.emplace_back([i, &volumes] { volumes[i] = makeBox({0, 0, 0}, 1, 2, i + 1.0)->volume(); });
        for (std::thread& t : threads) t.join();
        int wrong = 0;
        for (int i = 0; i < kThreads; ++i) wrong += std::abs(volumes[i] - 2.0 * (i + 1)) > 1e-9;
        std::fprintf(stderr, "wrong answers: %d\n", wrong);
        std::exit(wrong == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "wrong answers: 0");
}

}  // namespace
}  // namespace kv::kernel
