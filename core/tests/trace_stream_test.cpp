/*
 * Checks the text TraceStream builds and the lines it sends, with ScopedTraceCapture recording the
 * sink. Tests that expect lines from the destructor close the stream's scope before they read the
 * capture.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/trace/trace_stream.h"
#include "platform/base/services/trace.h"

using kv::base::ScopedTraceCapture;
using kv::lib::TraceStream;

namespace {

TEST(TraceStream, DestroyedEmptySendsNothing) {
  ScopedTraceCapture trace;
  { TraceStream stream(0, "  "); }
  EXPECT_TRUE(trace.Lines().empty());
}

TEST(TraceStream, DestructorSendsWhatIsLeftLineByLine) {
  ScopedTraceCapture trace;
  {
    TraceStream stream(0, "  ");
    stream << "model";
    stream.Indent();
    stream << "face " << 3;
    stream.Unindent();
    // Unindent must come first, because NewLines writes the indentation for the current depth. The
    // text is then "model\n  face 3\nend".
    stream.NewLines(0);
    stream << "end";
  }
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"model", "  face 3", "end"}));
}

TEST(TraceStream, FlushSendsOneChunkAndStartsAgainAtDepthZero) {
  ScopedTraceCapture trace;
  TraceStream stream(2, "--");
  // The constructor has already indented the first line: two levels of "--".
  EXPECT_EQ(stream.str(), "----");
  stream << "deep";
  stream.Flush();
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"----deep"}));
  EXPECT_EQ(stream.str(), "");
  EXPECT_EQ(stream.Depth(), 0u);
  stream << "next";
  EXPECT_EQ(stream.str(), "next");
}

TEST(TraceStream, UnindentStopsAtZeroAndNewLinesWritesNPlusOneEnds) {
  TraceStream stream(0, "  ");
  stream.SetDebuggerOutput(false);
  stream.Unindent();
  EXPECT_EQ(stream.Depth(), 0u);
  stream.NewLines(0);
  EXPECT_EQ(stream.str(), "\n");
  stream.Indent();
  stream.NewLines(2);
  // NewLines(0) gave one end, Indent an end and two spaces, and NewLines(2) three ends and two
  // spaces.
  EXPECT_EQ(stream.str(), "\n\n  \n\n\n  ");
}

TEST(TraceStream, DebuggerOutputOffKeepsTextFromTheSink) {
  ScopedTraceCapture trace;
  {
    TraceStream stream(0, "  ");
    stream.SetDebuggerOutput(false);
    stream << "quiet";
    stream.Flush();
    EXPECT_EQ(stream.str(), "");
    // Flush resets text and depth but not the output switch, so the destructor stays quiet too.
    stream << "still quiet";
  }
  EXPECT_TRUE(trace.Lines().empty());
}

TEST(TraceStream, ResetClearsErrorStateTextAndDepth) {
  TraceStream stream(3, " ");
  // With failbit set, insertions would write nothing until the state is cleared.
  stream.setstate(std::ios::failbit);
  stream.Reset();
  EXPECT_TRUE(stream.good());
  EXPECT_EQ(stream.str(), "");
  EXPECT_EQ(stream.Depth(), 0u);
  stream.SetDebuggerOutput(false);
}

}  // namespace
