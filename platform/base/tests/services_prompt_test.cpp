/*
 * Checks who answers a prompt. AskPrompt normally goes to the installed service, here a scripted
 * one that records what it was asked, but quiet mode and an open AutomationCallScope on the
 * calling thread both return the prompt's default and trace its text instead.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/services/prompt.h"
#include "platform/base/services/trace.h"

namespace kv::base {
namespace {

// The default is IDNO while most scripts offer IDYES, so the answer alone tells whether the
// service was reached.
Prompt Question(std::string text) {
  Prompt prompt;
  prompt.text = std::move(text);
  prompt.buttons = Buttons::YesNoCancel;
  prompt.defaultAnswer = IDNO;
  return prompt;
}

TEST(Prompts, ScriptedServiceAnswersInOrderThenTheDefault) {
  ScopedScriptedPrompts script({IDCANCEL});
  EXPECT_EQ(AskPrompt(Question("first")), IDCANCEL);
  EXPECT_EQ(AskPrompt(Question("second")), IDNO);
  Prompt plain;
  plain.buttons = Buttons::RetryCancel;
  // With no default set and the script used up, the answer is the first button, Retry.
  EXPECT_EQ(AskPrompt(plain), IDRETRY);
  ASSERT_EQ(script.Asked().size(), 3u);
  EXPECT_EQ(script.Asked()[1].text, "second");
}

TEST(Prompts, QuietModeAnswersTheDefaultWithoutAskingTheService) {
  ScopedScriptedPrompts script({IDYES});
  ScopedTraceCapture trace;
  SetPromptsQuiet(true);
  const int answer = AskPrompt(Question("Save changes?"));
  SetPromptsQuiet(false);
  EXPECT_EQ(answer, IDNO);
  // The scripted IDYES was never taken.
  EXPECT_TRUE(script.Asked().empty());
  EXPECT_TRUE(trace.Contains("Save changes?"));
}

TEST(Prompts, AThreadServingAnAutomationCallNeverReachesTheService) {
  ScopedScriptedPrompts script({IDYES, IDYES});
  ScopedTraceCapture trace;
  {
    AutomationCallScope call;
    {
      // Scopes nest: the end of the inner one must leave the thread marked as inside the call.
      AutomationCallScope nested;
      EXPECT_TRUE(AutomationCallScope::Active());
    }
    EXPECT_TRUE(AutomationCallScope::Active());
    EXPECT_EQ(AskPrompt(Question("Overwrite the file?")), IDNO);
    // Another thread is not inside the call and asks as usual.
    int other = 0;
    std::thread worker([&other] { other = AskPrompt(Question("from a worker")); });
    worker.join();
    EXPECT_EQ(other, IDYES);
  }
  EXPECT_FALSE(AutomationCallScope::Active());
  EXPECT_TRUE(trace.Contains("Overwrite the file?"));
  ASSERT_EQ(script.Asked().size(), 1u);
  EXPECT_EQ(script.Asked()[0].text, "from a worker");
  // The second scripted answer is still there, which shows that the prompt inside the call used
  // none.
  EXPECT_EQ(AskPrompt(Question("after the call")), IDYES);
}

}  // namespace
}  // namespace kv::base
