// The desktop's face towards the user's session: the main tool bar's pictures, tips and
// prompts, the file types with their content rules and icon, and what the program says on
// the terminal when it cannot open a window or hands its files over.

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/desktop/tests/desktop_fixture.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"
#include "platform/gui/frames.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;

// The lines a button's picture is drawn with, whatever their colours: the pixels that differ
// from their right or lower neighbour, by being transparent where the other is not or by a
// step of brightness. A plain framed square gives the same lines in any colour.
std::vector<bool> DrawnLines(const QImage& image) {
  auto differ = [&](int x0, int y0, int x1, int y1) {
    if (x1 >= image.width() || y1 >= image.height()) return false;
    const QRgb a = image.pixel(x0, y0), b = image.pixel(x1, y1);
    const bool seenA = qAlpha(a) > 128, seenB = qAlpha(b) > 128;
    if (seenA != seenB) return true;
    return seenA && std::abs(qGray(a) - qGray(b)) > 40;
  };
  std::vector<bool> lines;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) lines.push_back(differ(x, y, x + 1, y) || differ(x, y, x, y + 1));
  return lines;
}

TEST_F(DesktopTest, EveryMainToolBarButtonHasAPictureOfItsOwnATipAndAPrompt) {
  std::vector<std::string> missing;
  const kv::base::TraceSinkFunction previous = kv::base::SetTraceSink([&](std::string_view line) {
    if (line.find("is missing") != std::string_view::npos) missing.emplace_back(line);
  });
  const StartResult started = Start();
  kv::base::SetTraceSink(previous);
  ASSERT_EQ(started, StartResult::Running);
  EXPECT_TRUE(missing.empty()) << missing.front();

  const kv::base::ResToolBar* resource = kv::base::FindResToolBar(kMainFrameResource);
  ASSERT_NE(resource, nullptr);
  std::set<kv::doc::CommandId> commands;
  for (std::size_t k = 0; k < resource->count; ++k)
    if (resource->buttons[k].kind != kv::base::ResToolBarButton::Separator) commands.insert(resource->buttons[k].command);

  kv::gui::ToolBarEx& bar = *Main().MainToolBar();
  const QString idle = Main().StatusBar().PaneText(0);
  struct Button {
    kv::doc::CommandId command;
    QImage picture;
    QString tip, prompt;
  };
  std::vector<Button> buttons;
  for (QAction* action : bar.actions()) {
    const kv::doc::CommandId command = kv::gui::CommandOf(action);
    if (action->isSeparator() || commands.count(command) == 0) continue;
    action->hover();
    buttons.push_back({command, action->icon().pixmap(resource->buttonWidth, resource->buttonHeight).toImage(),
                       action->toolTip(), Main().StatusBar().PaneText(0)});
  }
  ASSERT_EQ(buttons.size(), commands.size());

  for (const Button& b : buttons) {
    SCOPED_TRACE(b.command);
    const std::vector<bool> lines = DrawnLines(b.picture);
    EXPECT_GE(std::count(lines.begin(), lines.end(), true), 20) << "a blank picture";
    EXPECT_FALSE(b.tip.isEmpty());
    EXPECT_FALSE(b.prompt.isEmpty());
    EXPECT_NE(b.prompt, idle);
    EXPECT_NE(b.prompt, b.tip);
  }
  // Each button shows a shape of its own (not the same square in another colour), and no two
  // share a tip or a prompt.
  for (std::size_t i = 0; i < buttons.size(); ++i)
    for (std::size_t j = i + 1; j < buttons.size(); ++j) {
      SCOPED_TRACE(std::to_string(buttons[i].command) + " and " + std::to_string(buttons[j].command));
      const std::vector<bool> a = DrawnLines(buttons[i].picture), b = DrawnLines(buttons[j].picture);
      int differing = 0;
      for (std::size_t p = 0; p < a.size(); ++p) differing += a[p] != b[p];
      EXPECT_GE(differing, 10);
      EXPECT_NE(buttons[i].tip, buttons[j].tip);
      EXPECT_NE(buttons[i].prompt, buttons[j].prompt);
    }

  // Leaving the tool bar gives the status bar back its idle text.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&bar, &leave);
  EXPECT_EQ(Main().StatusBar().PaneText(0), idle);
}

}  // namespace
}  // namespace kv::desktop
