// Work of the program held during an Esc poll: posted commands, idle steps and timer ticks
// wait while a poll pumps events and run after it, timer ticks collapsed into one.

#include "platform/gui/esc_poll.h"
#include "platform/gui/tests/gui_fixture.h"

namespace kv::gui::testing {
namespace {

class Target : public kv::doc::CommandTarget {
public:
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI*, void*) override {
    if (code != kv::doc::kCommandCode) return false;
    Calls().push_back("cmd:" + std::to_string(id) + (PollScope::Active() ? ":inside" : ""));
    return true;
  }
};

class Ticker : public TimerTarget {
public:
  void OnTimer(unsigned id) override { ticks.push_back(PollScope::Active() ? 0 : id); }
  std::vector<unsigned> ticks;
};

TEST_F(GuiTest, PostedCommandsIdleAndTimersWaitForTheEndOfAPoll) {
  Pump(40);  // the first idle period ends
  app_->idleCounts.clear();
  Target target;
  Ticker ticker;
  {
    PollScope poll;
    app_->PostCommand(&target, 5);
    host_->Idle().Wake();
    TimerHost::Instance().SetTimer(&ticker, 239, 2);
    Pump(40);  // the poll lets events through: nothing of the program runs
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(ticker.ticks.empty());
    EXPECT_TRUE(app_->idleCounts.empty());
    EXPECT_EQ(PollScope::Held(), 2) << "the command run and one collapsed tick";
    {
      PollScope nested;  // an inner scope closing releases nothing
    }
    EXPECT_EQ(PollScope::Held(), 2);
  }
  EXPECT_EQ(PollScope::Held(), 0);
  EXPECT_TRUE(Calls().empty()) << "released work runs from the event loop, not from the scope's end";
  Pump(40);
  EXPECT_EQ(Calls(), std::vector<std::string>{"cmd:5"});
  ASSERT_FALSE(ticker.ticks.empty());
  EXPECT_TRUE(std::all_of(ticker.ticks.begin(), ticker.ticks.end(), [](unsigned id) { return id == 239; }));
  EXPECT_FALSE(app_->idleCounts.empty());
  EXPECT_EQ(app_->idleCounts.front(), 0);
  TimerHost::Instance().KillAll(&ticker);
}

TEST_F(GuiTest, AHeldTickOfAKilledTimerIsDropped) {
  Ticker ticker;
  {
    PollScope poll;
    TimerHost::Instance().SetTimer(&ticker, 7, 1);
    Pump(20);
    EXPECT_TRUE(TimerHost::Instance().KillTimer(&ticker, 7));
  }
  Pump(20);
  EXPECT_TRUE(ticker.ticks.empty());
}

}  // namespace
}  // namespace kv::gui::testing
