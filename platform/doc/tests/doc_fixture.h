/*
 * Gives document tests a common start and end: SetUp registers the fakes and empties their log,
 * and TearDown runs FakeFrame::DeletePending. A fixture that overrides them should call the base
 * SetUp first and the base TearDown last.
 */
#pragma once
// A headless application with the recording fakes registered, and a scratch folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/doc/application.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/tests/testing/fakes.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace kv::doc::testing {

class DocTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterFakeClasses();
    // The log is shared between tests, so entries of an earlier one would spoil exact comparisons.
    Log().Clear();
  }
  void TearDown() override {
    FakeFrame::DeletePending();
  }

  std::filesystem::path Folder() const { return folder_.path(); }
  static std::string ReadAll(const std::filesystem::path& path) { return kv::test::ReadBytes(path); }
  static void WriteAll(const std::filesystem::path& path, const std::string& bytes) { kv::test::WriteBytes(path, bytes); }

  HeadlessHost host_;

private:
  kv::test::TempFolder folder_{"kv-doc-test-"};
};

}  // namespace kv::doc::testing
