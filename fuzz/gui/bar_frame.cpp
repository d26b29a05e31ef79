/*
 * Keeps one offscreen main frame per process, rearranges its bars and panes, and turns the states
 * it saves into seeds. TheFrame builds the frame on first use, and BarFrame and ArrangeBars both
 * work on that same object, so a change made through one is seen through the other.
 * WriteBarStateSeeds steps through the arrangements and passes two seeds for each to the caller's
 * put.
 */
#include "fuzz/gui/bar_frame.h"

#include <QApplication>

#include "platform/gui/frames.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"

namespace kv::fuzz {

namespace {

struct Frame {
  kv::gui::MainFrameWindow main{128};
  kv::gui::ToolBarEx* extra = nullptr;
  kv::gui::DockPane* panes[2] = {nullptr, nullptr};

  Frame() {
    extra = new kv::gui::ToolBarEx("Extra", &main);
    // Qt's saved main-window state finds bars and docks by object name, so these names must stay
    // unique and stable.
    extra->setObjectName("bar-extra");
    extra->addAction("x")->setData(32001);
    main.addToolBar(Qt::TopToolBarArea, extra);
    for (int i = 0; i < 2; ++i) {
      panes[i] = new kv::gui::DockPane(i == 0 ? "Pane" : "Other", 1400u + static_cast<unsigned>(i), &main);
      panes[i]->setObjectName(i == 0 ? "pane-1400" : "pane-1401");
      main.AddPane(panes[i], i == 0 ? Qt::LeftDockWidgetArea : Qt::BottomDockWidgetArea);
    }
    main.resize(640, 480);
    main.show();
    QApplication::processEvents();
  }
};

Frame& TheFrame() {
  static Frame* frame = [] {
    // Qt needs the application object before the first widget is constructed.
    kv::gui::testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
    return new Frame;  // never destroyed: it must outlive nothing but the application
  }();
  return *frame;
}

}  // namespace

kv::gui::MainFrameWindow& BarFrame() { return TheFrame().main; }

// Changes pile up, since nothing restores the frame: after 1 and then 2, the first pane is still
// hidden.
void ArrangeBars(int arrangement) {
  Frame& f = TheFrame();
  switch (arrangement) {
    case 1: f.panes[0]->hide(); break;
    case 2: f.main.addDockWidget(Qt::RightDockWidgetArea, f.panes[1]); break;
    case 3: f.main.addToolBar(Qt::LeftToolBarArea, f.extra); break;
    case 4: f.panes[1]->setFloating(true); break;
    case 5: f.main.tabifyDockWidget(f.panes[0], f.panes[1]); break;
    default: break;
  }
  QApplication::processEvents();
}

QByteArray WrapBarState(const QByteArray& state) {
  QByteArray record("KVBS", 4);
  // Length and check go low byte first: a 300-byte state (0x12C) gives 2C 01 00 00.
  const quint32 length = quint32(state.size());
  const quint16 check = qChecksum(state.constData(), uint(state.size()));
  for (int i = 0; i < 4; ++i) record.append(char((length >> (8 * i)) & 0xFF));
  record.append(char(check & 0xFF)).append(char(check >> 8));
  record.append(state);
  return record;
}

void WriteBarStateSeeds(const std::function<void(const std::string& name, const std::uint8_t* data, std::size_t size)>& put) {
  for (int arrangement = 0; arrangement <= 5; ++arrangement) {
    ArrangeBars(arrangement);
    const QByteArray record = BarFrame().SaveBarState();
    for (int wrap : {0, 1}) {
      QByteArray seed(1, char(wrap));
      // Skips the 4 + 4 + 2 bytes of signature, length and check that WrapBarState puts in front.
      seed.append(wrap ? record.mid(10) : record);
      put("arrangement-" + std::to_string(arrangement) + (wrap ? "-state.bin" : "-record.bin"),
          reinterpret_cast<const std::uint8_t*>(seed.constData()), static_cast<std::size_t>(seed.size()));
    }
  }
}

}  // namespace kv::fuzz
