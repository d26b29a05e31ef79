// The message service: texts reach the plugged-in sinks, and without sinks the trace.

#include "core/progress/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/resource_texts.h"

namespace {

using namespace kv::lib;

TEST(Messages, StatusTextsReachTheSinkByNumber) {
  std::vector<std::string> shown;
  MessageSinks sinks;
  sinks.status = [&](const std::string& text) { shown.push_back(text); };
  ScopedMessageSinks scoped(sinks);
  ShowStatusMessage(0);
  ShowStatusMessage(57344);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Ready");
  EXPECT_EQ(shown[1], "Kelvane");
  EXPECT_EQ(kv::common::ComposeStatusText(61699, {"a.pbm"}), "Save changes to a.pbm?");
}

TEST(Messages, EachKindGoesToItsOwnSinkAndTheRestIsLeftAlone) {
  std::vector<std::string> log;
  MessageSinks sinks;
  sinks.warning = [&](const std::string& text) { log.push_back("W " + text); };
  sinks.error = [&](const std::string& text) { log.push_back("E " + text); };
  {
    ScopedMessageSinks scoped(sinks);
    ReportWarning("mesh dropped");
    ReportError("cannot open");
    ReportStatus("to the trace");  // no status sink: a trace line only
  }
  ReportWarning("after the scope");  // the sinks are gone again
  EXPECT_EQ(log, (std::vector<std::string>{"W mesh dropped", "E cannot open"}));
}

}  // namespace
