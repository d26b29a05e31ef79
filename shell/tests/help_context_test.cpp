// Help ids and the embedded help context: the band rule, publishing, and the ids that modal
// windows save and give back.
#include <gtest/gtest.h>

#include <vector>

#include "shell/help/help_ids.h"

namespace {

using namespace kv::shell;

TEST(HelpIds, TopicIdsAreTheBandSevenFormOfAnId) {
  struct Case {
    std::uint32_t id, topic;
  };
  const Case cases[] = {{0x20080, 0x70080}, {0x80, 0x70080},    {0x0, 0x70000},     {0x1F, 0x7001F},
                        {0x50123, 0x70123}, {0x10000, 0x70000}, {0x6FFFF, 0x7FFFF}, {0x70000, 0x70000},
                        {0x70555, 0x70555}, {0x90001, 0x90001}, {0x21772, 0x71772}};
  for (const Case& c : cases) EXPECT_EQ(TopicIdOf(c.id), c.topic) << std::hex << c.id;
}

struct Shown {
  std::vector<std::uint32_t> topics;
  CEmbeddedHelpContext context{[this](std::uint32_t t) { topics.push_back(t); }};
};

TEST(HelpContext, RepeatsAndThePanesOwnIdChangeNothing) {
  Shown s;
  s.context.Notify(0);
  EXPECT_EQ(s.topics, (std::vector<std::uint32_t>{0x70000})) << "nothing published yet: band 7 offset 0";
  s.context.Notify(0x20081);
  s.context.Notify(0x20081);
  s.context.Notify(kHelpPaneHelpId);
  EXPECT_EQ(s.context.CurrentId(), 0x20081u);
  s.context.Notify(0);
  EXPECT_EQ(s.topics, (std::vector<std::uint32_t>{0x70000, 0x70081, 0x70081}));
}

TEST(HelpContext, NestedModalWindowsGiveTheIdBelowBack) {
  Shown s;
  s.context.Notify(0x20081);  // a frame
  s.context.Enter();          // a dialog over it
  s.context.Notify(0x203E9);
  s.context.Enter();  // a dialog opened from the dialog
  s.context.Notify(0x2043D);
  EXPECT_EQ(s.context.Leave(), 0x203E9u);
  EXPECT_EQ(s.context.GetTopicId(), 0x703E9u);
  EXPECT_EQ(s.context.Leave(), 0x20081u);
  EXPECT_EQ(s.topics, (std::vector<std::uint32_t>{0x70081, 0x703E9, 0x7043D, 0x703E9, 0x70081}));
  // A Leave without Enter changes and shows nothing.
  EXPECT_EQ(s.context.Leave(), 0x20081u);
  EXPECT_EQ(s.topics.size(), 5u);
  EXPECT_EQ(s.context.SavedCount(), 0u);
}

}  // namespace
