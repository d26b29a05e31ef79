#pragma once
// A headless application with the recording fakes registered, and a scratch folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "platform/doc/application.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/tests/testing/fakes.h"

namespace kv::doc::testing {

class DocTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterFakeClasses();
    Log().Clear();
    std::random_device seed;
    folder_ = std::filesystem::temp_directory_path() /
              ("kv-doc-test-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    FakeFrame::DeletePending();
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }

  std::filesystem::path Folder() const { return folder_; }
  static std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

  HeadlessHost host_;

private:
  std::filesystem::path folder_;
};

}  // namespace kv::doc::testing
