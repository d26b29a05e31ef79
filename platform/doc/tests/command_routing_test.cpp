/*
 * Checks how a command travels through a chain of command targets and how a single target's table
 * picks an entry. The routing tests build a view, document, child frame, main frame and
 * application whose handlers append to one shared log, then compare that log with the expected
 * order of levels. The table tests skip the chain and call OnCmdMsg directly on a small base and
 * derived pair. Because the log is one namespace-level vector, it must be emptied before a route
 * is measured: SetUp does it once, and a test that compares a second route clears it again in
 * between.
 */
#include <set>

#include "platform/doc/strings.h"
#include "platform/doc/tests/doc_fixture.h"

namespace kv::doc::testing {
namespace {

// Each level takes part in the range 1000-1999 through an extended handler that logs the
// attempt and answers "handled" only for the ids it was given.
std::vector<std::string> g_route;

// Expands inside a class body and ends in a public section, so members written after it are
// public. The map is a function-local static shared by the instances of Class, while `handles`
// belongs to one object; a test can therefore change what a level answers without touching any
// table. Handle logs before it answers, so a level that declines still shows up in the route.
#define KV_ROUTE_LEVEL(Class, Base, Label)                                                   \
  std::set<CommandId> handles;                                                              \
  bool Handle(CommandId id) {                                                               \
    g_route.push_back(std::string(Label) + "(" + std::to_string(id) + ")");                 \
    return handles.count(id) != 0;                                                          \
  }                                                                                         \
                                                                                            \
protected:                                                                                  \
  const CommandMap& GetCommandMap() const override {                                        \
    static const CommandMap map =                                                           \
        CommandMap::Extend<Class>(Base::GetCommandMap()).OnRangeEx(1000, 1999, &Class::Handle); \
    return map;                                                                             \
  }                                                                                         \
                                                                                            \
public:

class RouteView : public FakeView {
public:
  using FakeView::FakeView;
  KV_ROUTE_LEVEL(RouteView, FakeView, "view")
};

class RouteDoc : public Document {
public:
  // Tests keep these documents as members or locals, so a document must not delete itself when its
  // last view goes away.
  RouteDoc() { autoDelete = false; }
  KV_ROUTE_LEVEL(RouteDoc, Document, "doc")
};

class RouteFrame : public FakeFrame {
public:
  using FakeFrame::FakeFrame;
  KV_ROUTE_LEVEL(RouteFrame, FakeFrame, "frame")
};

class RouteMain : public FakeFrame {
public:
  RouteMain() : FakeFrame("main") {}
  // The main frame keeps 2000 for itself before routing.
  bool OnCommand(CommandId id, int reason) override {
    // Returning true here ends the command before FakeFrame::OnCommand starts the routing, so no
    // level's table is consulted.
    if (id == 2000) {
      g_route.push_back("main-raw(2000)");
      return true;
    }
    return FakeFrame::OnCommand(id, reason);
  }
  KV_ROUTE_LEVEL(RouteMain, FakeFrame, "main")
};

class RouteApp : public Application {
public:
  KV_ROUTE_LEVEL(RouteApp, Application, "app")
};

class RoutingTest : public DocTest {
protected:
  void SetUp() override {
    DocTest::SetUp();
    g_route.clear();
    // The frame is heap-allocated and is given up through DestroyFrame in TearDown, not through
    // delete.
    child_ = new RouteFrame("child");
    // The frame takes ownership of the view; view_ is a borrowed pointer that is valid until
    // child_ is destroyed.
    view_ = static_cast<RouteView*>(child_->AddView(std::make_unique<RouteView>(nullptr, "view")));
    // This link puts document_ on the view's route, between the view and its frame.
    document_.AddView(view_);
    main_.activeChild = child_;
    app_.SetMainFrame(&main_);
  }
  void TearDown() override {
    // main_ is declared after app_ and so is destroyed before it; detaching it first keeps app_
    // from holding a pointer to a dead frame. The child goes next, while document_ still exists
    // for its view to leave, and before the base TearDown runs DeletePending.
    app_.SetMainFrame(nullptr);
    child_->DestroyFrame();
    DocTest::TearDown();
  }

  RouteApp app_;
  RouteMain main_;
  RouteFrame* child_ = nullptr;
  RouteView* view_ = nullptr;
  RouteDoc document_;
};

TEST_F(RoutingTest, CommandVisitsViewDocumentFrameMainFrameApplicationAndStopsAtTheFirstHandler) {
  struct Case {
    const char* handledBy;
    std::vector<std::string> route;
    bool handled;
  };
  // An empty handledBy means that no level takes the id, so the route runs to its end and the send
  // reports false. In the other rows the route ends with the level that is named.
  const std::vector<Case> cases = {
      {"", {"view(1001)", "doc(1001)", "frame(1001)", "main(1001)", "app(1001)"}, false},
      {"view", {"view(1001)"}, true},
      {"doc", {"view(1001)", "doc(1001)"}, true},
      {"frame", {"view(1001)", "doc(1001)", "frame(1001)"}, true},
      {"main", {"view(1001)", "doc(1001)", "frame(1001)", "main(1001)"}, true},
      {"app", {"view(1001)", "doc(1001)", "frame(1001)", "main(1001)", "app(1001)"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handledBy);
    // An id left from the previous case would end the route too early: after the "view" case, the
    // "doc" case would still stop at view(1001).
    for (auto* handles : {&view_->handles, &document_.handles, &child_->handles, &main_.handles, &app_.handles}) {
      handles->clear();
    }
    std::string level = c.handledBy;
    if (level == "view") view_->handles.insert(1001);
    if (level == "doc") document_.handles.insert(1001);
    if (level == "frame") child_->handles.insert(1001);
    if (level == "main") main_.handles.insert(1001);
    if (level == "app") app_.handles.insert(1001);
    g_route.clear();
    EXPECT_EQ(SendCommand(app_, 1001), c.handled);
    EXPECT_EQ(g_route, c.route);
  }
}

// Has its own label, so a visit to the wrong view would be visible in the log.
class OtherView : public FakeView {
public:
  using FakeView::FakeView;
  KV_ROUTE_LEVEL(OtherView, FakeView, "other-view")
};

TEST_F(RoutingTest, ACommandSentToAViewGoesOnToItsFrameAndTheMainFramesOwnHandlers) {
  // Another child is active: its view is not asked, the view's own frame and the main frame's
  // tables are, in that order (a context menu's command of a view that is not in use).
  auto* other = new RouteFrame("other");
  other->AddView(std::make_unique<OtherView>(nullptr, "other"));
  main_.activeChild = other;
  // No set holds 1001 yet, so the whole chain is walked and the send fails. The route starts at
  // the view that was passed in, and "other-view" is absent although its frame is the active
  // child.
  EXPECT_FALSE(SendCommand(*view_, 1001));
  EXPECT_EQ(g_route, (std::vector<std::string>{"view(1001)", "doc(1001)", "frame(1001)", "main(1001)", "app(1001)"}));
  g_route.clear();
  // With 1001 in the main frame's set the same route stops one step earlier, and app(1001)
  // disappears.
  main_.handles.insert(1001);
  EXPECT_TRUE(SendCommand(*view_, 1001));
  EXPECT_EQ(g_route, (std::vector<std::string>{"view(1001)", "doc(1001)", "frame(1001)", "main(1001)"}));
  // The main frame must stop pointing at the other child before that child is destroyed.
  main_.activeChild = child_;
  other->DestroyFrame();
}

TEST_F(RoutingTest, MainFrameRawEntryKeepsItsIdsBeforeRouting) {
  view_->handles.insert(2000);
  EXPECT_TRUE(SendCommand(app_, 2000));
  EXPECT_EQ(g_route, std::vector<std::string>{"main-raw(2000)"});
}

// The view, document and child frame are reached through activeChild; with it null the route
// shrinks to the last two levels.
TEST_F(RoutingTest, WithoutActiveChildTheMainFrameRoutesToItselfAndTheApplication) {
  main_.activeChild = nullptr;
  EXPECT_FALSE(SendCommand(app_, 1500));
  EXPECT_EQ(g_route, (std::vector<std::string>{"main(1500)", "app(1500)"}));
}

TEST_F(RoutingTest, DocumentOverrideOfOnCmdMsgOffersCommandsElsewhereFirst) {
  // A document that offers ids to a bound document first, as a model offers to its problem.
  class Bound : public RouteDoc {};
  // Overrides the dispatch step itself rather than adding a table entry, so the offer happens
  // before this document's own table is searched.
  class Offering : public RouteDoc {
  public:
    Bound* bound = nullptr;
    bool OnCmdMsg(CommandId id, int code, CmdUI* ui, void* extra) override {
      // When the bound document declines, control falls through to the ordinary lookup, so the id
      // is not lost.
      if (bound != nullptr && id == 1700 && bound->OnCmdMsg(id, code, ui, extra)) return true;
      return RouteDoc::OnCmdMsg(id, code, ui, extra);
    }
  };
  Bound bound;
  bound.handles.insert(1700);
  Offering offering;
  offering.bound = &bound;
  offering.AddView(view_);
  // The view logs 1700 and declines, then the bound document logs doc(1700) and takes it. Had the
  // offering document searched its own table as well, a second doc(1700) would follow.
  EXPECT_TRUE(SendCommand(app_, 1700));
  EXPECT_EQ(g_route, (std::vector<std::string>{"view(1700)", "doc(1700)"}));
  // view_ outlives this local document, so the link is cut before `offering` goes out of scope.
  offering.RemoveView(view_);
}

// ---- tables: first matching entry wins, then the base class's table ----

class BaseTarget : public CommandTarget {
public:
  // Shared with the derived class, so one list shows the order of calls across both tables.
  std::vector<std::string> calls;
  void BaseFive() { calls.push_back("base5"); }
  void BaseTwenty() { calls.push_back("base20"); }

protected:
  const CommandMap& GetCommandMap() const override {
    static const CommandMap map = CommandMap::Extend<BaseTarget>(CommandTarget::GetCommandMap())
                                      .On(5, &BaseTarget::BaseFive)
                                      .On(20, &BaseTarget::BaseTwenty);
    return map;
  }
};

class DerivedTarget : public BaseTarget {
public:
  bool takeExtended = false;
  void Five() { calls.push_back("five"); }
  void Range(CommandId id) { calls.push_back("range" + std::to_string(id)); }
  // Records the call before answering, so a declined id still leaves a trace in `calls`.
  bool Extended(CommandId id) {
    calls.push_back("ex" + std::to_string(id));
    return takeExtended;
  }
  void UpdateSeven(CmdUI* ui) {
    ui->Enable(false);
    ui->SetCheck(1);
    ui->SetText("Seven");
  }
  // Runs as a matching handler but gives the query up again, which makes the dispatch report "not
  // handled".
  void UpdatePassOn(CmdUI* ui) { ui->ContinueRouting(); }
  void Eight() {}

protected:
  const CommandMap& GetCommandMap() const override {
    // The order of entries matters. Command 5 meets its own entry before the range 1-10, while
    // command 6 falls to the range; the range also stands before the entry for 8, so it would win
    // for that command. Update entries answer a different code and do not compete with command
    // entries.
    static const CommandMap map = CommandMap::Extend<DerivedTarget>(BaseTarget::GetCommandMap())
                                      .On(5, &DerivedTarget::Five)
                                      .OnRange(1, 10, &DerivedTarget::Range)
                                      .OnRangeEx(30, 40, &DerivedTarget::Extended)
                                      .On(8, &DerivedTarget::Eight)
                                      .OnUpdate(7, &DerivedTarget::UpdateSeven)
                                      .OnUpdate(9, &DerivedTarget::UpdatePassOn)
                                      .OnUpdate(50, &DerivedTarget::UpdateSeven);
    return map;
  }
};

TEST(CommandMapTest, FirstMatchingEntryWinsThenTheBaseTable) {
  DerivedTarget target;
  EXPECT_TRUE(target.OnCmdMsg(5, kCommandCode, nullptr, nullptr));
  EXPECT_TRUE(target.OnCmdMsg(6, kCommandCode, nullptr, nullptr));
  // The derived table has no command entry for 20, so the search goes on in the base table; 21 is
  // in neither and fails. The base entry for 5 stays hidden behind the derived one.
  EXPECT_TRUE(target.OnCmdMsg(20, kCommandCode, nullptr, nullptr));
  EXPECT_FALSE(target.OnCmdMsg(21, kCommandCode, nullptr, nullptr));
  EXPECT_EQ(target.calls, (std::vector<std::string>{"five", "range6", "base20"}));
}

TEST(CommandMapTest, ExtendedHandlerAnswersWhetherItHandled) {
  DerivedTarget target;
  // The entry for 33 matches and its handler runs, yet the result is false because the handler
  // declined. The second call uses 40 to show that the upper end of the range is included.
  EXPECT_FALSE(target.OnCmdMsg(33, kCommandCode, nullptr, nullptr));
  target.takeExtended = true;
  EXPECT_TRUE(target.OnCmdMsg(40, kCommandCode, nullptr, nullptr));
  EXPECT_EQ(target.calls, (std::vector<std::string>{"ex33", "ex40"}));
}

TEST(CommandMapTest, HandlerQueryFindsHandlersWithoutRunningThem) {
  DerivedTarget target;
  // The query asks whether an entry exists, not whether it would accept: 33 is found although
  // Extended would answer false here. The entry for 20 is found through the base table.
  EXPECT_TRUE(target.OnCmdMsg(33, kHandlerQueryCode, nullptr, nullptr));
  EXPECT_TRUE(target.OnCmdMsg(20, kHandlerQueryCode, nullptr, nullptr));
  EXPECT_FALSE(target.OnCmdMsg(50, kHandlerQueryCode, nullptr, nullptr));  // an update handler only
  EXPECT_TRUE(target.calls.empty());
}

TEST(CommandMapTest, UpdateHandlerSetsStateAndCountsAsHandled) {
  DerivedTarget target;
  CmdUI seven(7, true);
  EXPECT_TRUE(target.OnCmdMsg(7, kUpdateCode, &seven, nullptr));
  EXPECT_TRUE(seven.Handled());
  EXPECT_FALSE(seven.Enabled());
  EXPECT_EQ(seven.Check(), 1);
  EXPECT_EQ(seven.Text(), "Seven");

  // The handler for 9 does run, but ContinueRouting leaves the query unanswered.
  CmdUI passed(9);
  EXPECT_FALSE(target.OnCmdMsg(9, kUpdateCode, &passed, nullptr));
  EXPECT_FALSE(passed.Handled());

  // A command handler does not answer an update query.
  CmdUI eight(8);
  EXPECT_FALSE(target.OnCmdMsg(8, kUpdateCode, &eight, nullptr));
  EXPECT_FALSE(eight.Handled());
}

TEST_F(RoutingTest, UpdatePassDisablesCommandsWithoutAnyHandlerBelowTheSystemRange) {
  view_->handles.insert(1200);  // a command handler, no update handler
  CmdUI withHandler(1200);
  // No update handler answers, but a command handler for 1200 is found, so the item stays enabled
  // while still counting as unhandled.
  app_.UpdateCommandUI(withHandler);
  EXPECT_FALSE(withHandler.Handled());
  EXPECT_TRUE(withHandler.Enabled());

  // 2501 lies outside the levels' range 1000-1999, so neither kind of handler is found and the
  // item is disabled.
  CmdUI orphan(2501);
  app_.UpdateCommandUI(orphan);
  EXPECT_FALSE(orphan.Handled());
  EXPECT_FALSE(orphan.Enabled());

  CmdUI orphanKept(2502);
  // Passing false turns that automatic disabling off.
  app_.UpdateCommandUI(orphanKept, false);
  EXPECT_TRUE(orphanKept.Enabled());

  // Ids in the system range stay enabled even without a handler.
  CmdUI system(kFirstSystemCommand + 5);
  app_.UpdateCommandUI(system);
  EXPECT_TRUE(system.Enabled());
  // The handler query ran no handler.
  for (const std::string& step : g_route) EXPECT_EQ(step.find("1200"), std::string::npos) << step;
}

TEST_F(RoutingTest, SentCommandCarriesItsReason) {
  class ReasonTarget : public CommandTarget {
  public:
    // Starts at a value that neither check expects, so a handler that did not run cannot pass for
    // one that saw a reason.
    int seen = -1;
    void Command() { seen = CurrentCommandReason(); }

  protected:
    const CommandMap& GetCommandMap() const override {
      static const CommandMap map =
          CommandMap::Extend<ReasonTarget>(CommandTarget::GetCommandMap()).On(77, &ReasonTarget::Command);
      return map;
    }
  };
  ReasonTarget target;
  EXPECT_TRUE(SendCommand(target, 77, 1));
  EXPECT_EQ(target.seen, 1);
  // The reason holds just while the command is being sent; afterwards it reads 0 again.
  EXPECT_EQ(CurrentCommandReason(), 0);
}

}  // namespace
}  // namespace kv::doc::testing
