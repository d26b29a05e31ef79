/*
 * Checks where a resource string is looked up: the current module of the thread, then the
 * program's module, then the platform table. The fixture installs a test program table in
 * process-wide state and puts the old one back, while ModuleScope objects change the current
 * module for a block. Language variants, missing numbers and message boxes are tested on top of
 * the same lookup. GetLine, which picks one line out of a text, is tested apart from any table.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <thread>

#include "platform/base/res/message_box.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"

using namespace std::string_view_literals;
using kv::base::GetLine;
using kv::base::LoadResString;
using kv::base::ModuleScope;
using kv::base::ResourceModule;
using kv::base::ResString;
using kv::base::ScopedTraceCapture;

namespace {

// The numbers overlap with the other tables on purpose: 10 is also in kPlugin, 11 in kVariant and
// 61443 in the platform table, so the text returned shows which table answered. 57344 supplies the
// title of message boxes.
constexpr ResString kProgram[] = {
    {10, "program ten"sv, ""sv},
    {11, "program eleven"sv, ""sv},
    {57344, "Test Program"sv, ""sv},
    {61443, "Program untitled"sv, ""sv},
};
constexpr ResString kPlugin[] = {
    {10, "plug-in ten"sv, ""sv},
    {20, "Delete %1?"sv, "%1"sv},
};
constexpr ResString kVariant[] = {
    {11, "variant eleven"sv, ""sv},
};

// Installs the test program table and restores the previous one.
class ResTable : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = kv::base::ProgramModule();
    kv::base::SetProgramModule(&program_);
  }
  // The global pointer refers to program_, a member of this fixture, so it has to be put back
  // before the fixture is destroyed.
  void TearDown() override { kv::base::SetProgramModule(previous_); }

  const ResourceModule* previous_ = nullptr;
  ResourceModule program_{"test-program", kProgram, std::size(kProgram)};
  ResourceModule plugin_{"test-plugin", kPlugin, std::size(kPlugin)};
};

TEST_F(ResTable, LookupOrderIsCurrentModuleThenProgramThenPlatform) {
  EXPECT_EQ(LoadResString(10), "program ten");
  EXPECT_EQ(LoadResString(61440), "Open");
  {
    ModuleScope scope(plugin_);
    EXPECT_EQ(kv::base::CurrentModule(), &plugin_);
    EXPECT_EQ(LoadResString(10), "plug-in ten");
    EXPECT_EQ(LoadResString(11), "program eleven");
    EXPECT_EQ(LoadResString(61443), "Program untitled");
    {
      // A nested scope replaces the current module and does not add to it. Number 20 is only in
      // the plug-in's table, so it cannot be found until this block ends.
      ModuleScope inner(program_);
      EXPECT_EQ(LoadResString(20), "");
    }
    EXPECT_EQ(LoadResString(20), "Delete %1?");
  }
  EXPECT_EQ(kv::base::CurrentModule(), nullptr);
  // With the scope closed, the plug-in's text is out of reach again.
  EXPECT_EQ(LoadResString(20), "");
}

TEST_F(ResTable, CurrentModuleBelongsToOneThread) {
  ModuleScope scope(plugin_);
  std::string seenByWorker;
  // Runs while the plug-in's scope is open on the main thread. The worker has no current module,
  // so its lookup begins at the program table. The join comes before the string is read.
  std::thread worker([&] { seenByWorker = LoadResString(10); });
  worker.join();
  EXPECT_EQ(seenByWorker, "program ten");
  EXPECT_EQ(LoadResString(10), "plug-in ten");
}

TEST_F(ResTable, LanguageVariantFallsBackToItsBase) {
  // The last argument is the base module, searched when the variant lacks a number. Here 11 comes
  // from the variant and 10 from the base.
  ResourceModule variant("test-program-ru", kVariant, std::size(kVariant), &program_);
  ModuleScope scope(variant);
  EXPECT_EQ(LoadResString(11), "variant eleven");
  EXPECT_EQ(LoadResString(10), "program ten");
}

TEST_F(ResTable, MissingIdGivesEmptyTextAndOneTraceLinePerLookup) {
  ScopedTraceCapture trace;
  EXPECT_EQ(LoadResString(4242), "");
  ASSERT_EQ(trace.Lines().size(), 1u);
  EXPECT_EQ(trace.Lines()[0], "resource string 4242 is missing");
  EXPECT_EQ(LoadResString(10), "program ten");
  EXPECT_EQ(trace.Lines().size(), 1u);
}

TEST_F(ResTable, PlatformTableHoldsTheFrameworkTexts) {
  // Takes the program table away so that its own 61443 no longer hides the platform's "Untitled".
  // TearDown restores the earlier module.
  kv::base::SetProgramModule(nullptr);
  EXPECT_EQ(LoadResString(61443), "Untitled");
  EXPECT_EQ(LoadResString(61440), "Open");
  const ResString* save = kv::base::PlatformModule().FindString(61699);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->signature, "%1");
  EXPECT_EQ(kv::base::FormatResString(61699, "Untitled"), "Save changes to Untitled?");
}

TEST_F(ResTable, MessageBoxAsksWithTheTableTextAndProgramTitle) {
  // One scripted answer for two boxes: the first gets IDNO, and the second falls back to the
  // default of its single button, IDOK.
  kv::base::ScopedScriptedPrompts prompts({kv::base::IDNO});
  ModuleScope scope(plugin_);
  EXPECT_EQ(kv::base::MessageBoxRes(20, kv::base::Buttons::YesNo, kv::base::Icon::Question, {"part.mod"}),
            kv::base::IDNO);
  EXPECT_EQ(kv::base::MessageBoxRes(20, kv::base::Buttons::Ok, kv::base::Icon::None), kv::base::IDOK);
  const auto asked = prompts.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "Delete part.mod?");
  // The title comes from the program table although the plug-in is current, because the plug-in
  // has no 57344.
  EXPECT_EQ(asked[0].title, "Test Program");
  EXPECT_EQ(asked[0].buttons, kv::base::Buttons::YesNo);
  EXPECT_EQ(asked[0].icon, kv::base::Icon::Question);
  // Without arguments the text stands as it is.
  EXPECT_EQ(asked[1].text, "Delete %1?");
}

TEST(ResGetLine, LinesOfMultiLineTexts) {
  struct Case {
    std::string_view text;
    int n;
    std::string want;
  };
  const Case cases[] = {
      {"a\nb\nc", 2, "c"},
      {"a\nb\nc", 0, "a"},
      {"a\nb", 2, ""},
      {"", 0, ""},
      {"", 1, ""},
      {"a\r\nb", 0, "a\r"},
      {"\nx\n", 0, ""},
      {"\nx\n", 1, "x"},
      {"\nx\n", 2, ""},
      {"\nx\n", 3, ""},
      {"a\nb", -1, "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetLine(c.text, c.n), c.want) << c.text << " " << c.n;
}

}  // namespace
