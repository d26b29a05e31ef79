/*
 * Checks trace lines on their way to the log file and to a capturing sink. The fixture points
 * XDG_STATE_HOME at a temporary folder and sets the program name, so EnableTraceLog creates its
 * file there; both are process-wide and are restored afterwards. The file gets lines with a
 * program and thread prefix, while the sink gets the bare text. The last tests need no file and
 * look at the prefix and at the lifetime of a sink.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/services/trace.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TraceLog : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kv-trace-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    // The value is copied at once because setenv may invalidate the pointer. hadState_ keeps an
    // unset variable apart from an empty one, so TearDown can restore either.
    const char* old = std::getenv("XDG_STATE_HOME");
    hadState_ = old != nullptr;
    if (old) oldState_ = old;
    ::setenv("XDG_STATE_HOME", folder_.c_str(), 1);
    previousName_ = kv::base::TraceProgramName();
    kv::base::SetTraceProgramName("tracetest");
  }
  void TearDown() override {
    // The log is switched off first, before its folder is removed and the environment changes
    // back.
    kv::base::DisableTraceLog();
    kv::base::SetTraceProgramName(previousName_);
    if (hadState_) ::setenv("XDG_STATE_HOME", oldState_.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
    fs::remove_all(folder_);
  }

  fs::path folder_;
  bool hadState_ = false;
  std::string oldState_;
  std::string previousName_;
};

TEST_F(TraceLog, LinesCarryProgramAndThreadAndGoToTheLogFile) {
  // An empty result means success; any other text makes the test stop here.
  ASSERT_EQ(kv::base::EnableTraceLog(), "");
  const fs::path log = folder_ / "kelvane" / "tracetest.log";
  EXPECT_EQ(kv::base::TraceLogPath("tracetest"), log);
  {
    kv::base::ScopedTraceCapture capture;
    kv::base::TraceLine("first line");
    kv::base::TraceLine("second line");
    // The capturing sink gets the bare text.
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0], "first line");
  }
  const std::string text = ReadAll(log);
  // The number in brackets is the kernel's thread id from gettid, not the process id, so lines of
  // different threads can be told apart.
  const std::string prefix = "tracetest[" + std::to_string(static_cast<long>(::gettid())) + "]: ";
  EXPECT_EQ(text, prefix + "first line\n" + prefix + "second line\n");
  struct stat info {};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  // Owner may read and write, nobody else; the mask drops the file type bits of st_mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TraceLog, RotatesWhenTheFileWouldOutgrowItsLimit) {
  ASSERT_EQ(kv::base::EnableTraceLog("rotating", 100), "");
  kv::base::ScopedTraceCapture capture;
  const std::string line(40, 'x');
  // A line is 41 characters plus a newline and the prefix, more than 50 bytes, so two do not fit
  // into 100 and the file has to rotate along the way.
  for (int i = 0; i < 5; ++i) kv::base::TraceLine(line + std::to_string(i));
  const fs::path log = folder_ / "kelvane" / "rotating.log";
  const fs::path old = folder_ / "kelvane" / "rotating.log.1";
  ASSERT_TRUE(fs::exists(old));
  EXPECT_LE(fs::file_size(log), 100u);
  EXPECT_LE(fs::file_size(old), 100u);
  // The newest line must be in the current file and not in the rotated one.
  EXPECT_NE(ReadAll(log).find(line + "4"), std::string::npos);
}

TEST(TraceSink, PrefixNamesProgramAndThread) {
  const std::string line = kv::base::PrefixTraceLine("hello");
  EXPECT_EQ(line, kv::base::TraceProgramName() + "[" + std::to_string(static_cast<long>(::gettid())) + "]: hello");
}

TEST(TraceSink, ACaptureSinkHeldByAnotherThreadOutlivesTheCapture) {
  // Declared outside the block so that the copied sink lives longer than the capture it came from.
  kv::base::TraceSinkFunction taken;
  {
    kv::base::ScopedTraceCapture capture;
    // What TraceLine on another thread holds while it writes: a copy of the current sink.
    taken = kv::base::SetTraceSink({});
    // SetTraceSink returns the sink it replaces, so reading the current one means taking it out
    // and putting it straight back.
    kv::base::SetTraceSink(taken);
    kv::base::TraceLine("during");
    EXPECT_TRUE(capture.Contains("during"));
  }
  ASSERT_TRUE(taken);
  // Passes only if the sink shares ownership of the lines and does not just refer to the capture
  // object.
  taken("after the capture ended");  // must not touch freed lines
  taken = nullptr;
}

}  // namespace
