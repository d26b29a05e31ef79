// The clipper's states without a picture: a plotter and a widget that count what they are asked.

#include <vtkPlane.h>

#include <gtest/gtest.h>

#include "model/sketch/style_settings.h"
#include "view3d/sketch3d/clipper.h"

namespace kv::sketch3d {
namespace {

// One record serves both fakes and stays with the fixture, so a test can still read it after
// handing the widget over to the clipper. The pose in it stands in for the widget's own position.
struct Counts {
  int rebuilds = 0, unclips = 0, renders = 0, enables = 0, disables = 0, moves = 0;
  std::vector<int> styles;
  bool enabled = false;
  std::function<void()> endInteraction;
  double widgetOrigin[3] = {0, 0, 0}, widgetNormal[3] = {1, 0, 0};
};

class FakeHost : public ClipperHost {
public:
  explicit FakeHost(Counts& c) : c_(c) {}
  void rebuildActors() override { ++c_.rebuilds; }
  void unclipAll() override { ++c_.unclips; }
  void render() override { ++c_.renders; }

private:
  Counts& c_;
};

class FakeWidget : public ClipWidget {
public:
  explicit FakeWidget(Counts& c) : c_(c) {}
  void enable() override {
    ++c_.enables;
    c_.enabled = true;
  }
  void disable() override {
    ++c_.disables;
    c_.enabled = false;
  }
  // Stores the pose so that a later readPlane() gives back what was set last. The flag is ignored,
  // so no test here depends on it.
  void setPlane(vtkPlane* plane, bool) override {
    ++c_.moves;
    plane->GetOrigin(c_.widgetOrigin);
    plane->GetNormal(c_.widgetNormal);
  }
  void readPlane(vtkPlane* plane) const override {
    plane->SetOrigin(c_.widgetOrigin);
    plane->SetNormal(c_.widgetNormal);
  }
  void applyStyle(int state) override { c_.styles.push_back(state); }
  void onEndInteraction(std::function<void()> handler) override { c_.endInteraction = std::move(handler); }

private:
  Counts& c_;
};

class ClipperStates : public ::testing::Test {
protected:
  // The box spans 0..2, 0..4 and 0..6, so its centre is (1, 2, 3). The factory runs after this
  // body has set the pose, since the clipper has no plane until it is switched on.
  ClipperStates()
      : host(counts), clipper(host, {0, 2, 0, 4, 0, 6}, [this] { return std::make_unique<FakeWidget>(counts); }, 1348) {
    // The widget's first placement: through the centre of the box, VTK's default normal.
    counts.widgetOrigin[0] = 1, counts.widgetOrigin[1] = 2, counts.widgetOrigin[2] = 3;
  }
  // Must stay declared before host and clipper: both reach it by reference, and members are
  // destroyed in reverse order, so it outlives them.
  Counts counts;
  FakeHost host;
  Clipper clipper;
};

TEST_F(ClipperStates, SwitchingOnAndOffRebuildsOnceEachAndTwiceDoesNothing) {
  EXPECT_FALSE(clipper.isOn());
  EXPECT_EQ(clipper.plane(), nullptr);
  EXPECT_EQ(clipper.normalAxis(), -1);
  clipper.setOn(false);
  EXPECT_EQ(counts.rebuilds, 0);
  clipper.setOn(true);
  EXPECT_TRUE(clipper.isOn());
  EXPECT_EQ(counts.rebuilds, 1);
  EXPECT_TRUE(counts.enabled);
  EXPECT_EQ(counts.styles, (std::vector<int>{kv::visual::kDimmed}));
  ASSERT_NE(clipper.plane(), nullptr);
  // The plane takes its pose from the fake widget: y is the middle of 0..4. The fake's normal (1,
  // 0, 0) gives axis 0 below.
  EXPECT_DOUBLE_EQ(clipper.plane()->GetOrigin()[1], 2.0) << "through the centre of the model box";
  EXPECT_EQ(clipper.normalAxis(), 0);
  clipper.setOn(true);
  EXPECT_EQ(counts.rebuilds, 1);
  clipper.setOn(false);
  EXPECT_EQ(counts.rebuilds, 2);
  EXPECT_EQ(counts.unclips, 1);
  EXPECT_FALSE(counts.enabled);
  EXPECT_EQ(counts.styles.back(), kv::visual::kNormal);
  clipper.setOn(false);
  EXPECT_EQ(counts.rebuilds, 2);
}

TEST_F(ClipperStates, AxisFlipWidgetAndAKeptPlane) {
  clipper.setOn(true);
  clipper.setNormalAxis(2);
  EXPECT_EQ(clipper.normalAxis(), 2);
  EXPECT_DOUBLE_EQ(counts.widgetNormal[2], 1.0) << "the widget follows";
  // Changes the plane directly, without telling the clipper. (0.6, 0.8, 0) has unit length but
  // lies along no axis, so the answer of -1 has to come from the plane itself and not from the
  // axis set earlier.
  clipper.plane()->SetNormal(0.6, 0.8, 0);
  EXPECT_EQ(clipper.normalAxis(), -1);
  const int rebuilds = counts.rebuilds;
  EXPECT_TRUE(clipper.keepInside());
  clipper.flipSide();
  EXPECT_FALSE(clipper.keepInside());
  EXPECT_TRUE(clipper.isOn());
  // Flipping while on costs two rebuilds and one unclip, the same as switching off and on again.
  EXPECT_EQ(counts.rebuilds, rebuilds + 2);
  EXPECT_EQ(counts.unclips, 1);
  // The widget hides while clipping stays, and comes back.
  clipper.toggleWidget();
  EXPECT_FALSE(clipper.widgetShown());
  EXPECT_FALSE(counts.enabled);
  EXPECT_TRUE(clipper.isOn());
  clipper.toggleWidget();
  EXPECT_TRUE(counts.enabled);
  // Dragging the widget: the plane takes the widget's.
  counts.widgetOrigin[0] = 0.5;
  // Calls the handler the clipper registered, as the end of a real drag would. With none
  // registered, the empty std::function would throw.
  counts.endInteraction();
  EXPECT_DOUBLE_EQ(clipper.plane()->GetOrigin()[0], 0.5);
  // A kept plane given to a clipper that is on only moves plane and widget.
  auto kept = vtkSmartPointer<vtkPlane>::New();
  kept->SetOrigin(0.2, 0.2, 0.2);
  kept->SetNormal(0, 1, 0);
  const int before = counts.rebuilds;
  clipper.setPlane(kept, true, true);
  EXPECT_EQ(counts.rebuilds, before);
  // Compares pointers: the clipper adopts the given plane object and does not copy it.
  EXPECT_EQ(clipper.plane(), kept.GetPointer());
  EXPECT_DOUBLE_EQ(counts.widgetOrigin[0], 0.2);
  // vtkExtractPolyDataGeometry passes whole cells, while vtkClipDataSet cuts through them.
  EXPECT_TRUE(clipper.makeClipFilter(true)->IsA("vtkExtractPolyDataGeometry"));
  EXPECT_TRUE(clipper.makeDataSetClipFilter(false)->IsA("vtkClipDataSet"));
}

TEST_F(ClipperStates, AKeptPlaneSwitchesANewClipperOnWithItsSettings) {
  auto kept = vtkSmartPointer<vtkPlane>::New();
  kept->SetOrigin(0.1, 0.1, 0.1);
  kept->SetNormal(0, 0, 1);
  // The clipper was never on, so this one call has to switch it on, with a single rebuild.
  clipper.setPlane(kept, false, false);
  EXPECT_TRUE(clipper.isOn());
  EXPECT_FALSE(clipper.keepInside());
  EXPECT_FALSE(clipper.widgetShown());
  EXPECT_FALSE(counts.enabled) << "the widget stays hidden";
  EXPECT_EQ(counts.rebuilds, 1);
  // The fake widget starts at z = 3, so reading the widget back into the plane here would give 3
  // and not 0.1.
  EXPECT_DOUBLE_EQ(clipper.plane()->GetOrigin()[2], 0.1) << "the widget moved to the kept plane, not the reverse";
  EXPECT_EQ(clipper.normalAxis(), 2);
  // A null plane is ignored and the current one stays.
  clipper.replacePlane(nullptr);
  EXPECT_EQ(clipper.plane(), kept.GetPointer());
}

}  // namespace
}  // namespace kv::sketch3d
