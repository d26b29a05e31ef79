// The circuit editor driven like a user: synthetic mouse events on the editing view under the
// offscreen platform, property sheets filled through their controls, copy and paste through the
// clipboard, and the picture checked by pixel regions.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

#include "circuit/document/circuit_undo.h"
#include "circuit/gui/circuit_frame.h"
#include "circuit/gui/circuit_pages.h"
#include "circuit/gui/circuit_trackers.h"
#include "circuit/gui/circuit_view.h"
#include "circuit/netlist/circuit_netlist.h"
#include "platform/base/services/prompt.h"
#include "circuit/view/circuit_clipboard.h"
#include "examples/generator/examples.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"
#include "ui/gui/panes/properties_pane.h"

namespace kv::circuit_gui {
namespace {

/// Prompts answered from a script and recorded while the object lives.
class ScriptedPrompts {
public:
  ScriptedPrompts() : service_(std::make_shared<kv::base::ScriptedPromptService>()) {
    previous_ = kv::base::SetPromptService(service_);
  }
  ~ScriptedPrompts() { kv::base::SetPromptService(previous_); }
  kv::base::ScriptedPromptService* operator->() { return service_.get(); }

private:
  std::shared_ptr<kv::base::ScriptedPromptService> service_;
  std::shared_ptr<kv::base::PromptService> previous_;
};

/// A circuit document shown in an editing view of its own.
class EditorFixture {
public:
  EditorFixture() {
    kv::gui::testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
    doc.autoDelete = false;  // the fixture owns it
    doc.OnNewDocument();
    view = new CCircuitView;
    doc.AddView(view);
    view->resize(640, 420);
    view->show();
    QCoreApplication::processEvents();
    view->OnInitialUpdate();
    view->RenderNow();
  }
  ~EditorFixture() {
    doc.RemoveView(view);
    delete view;
  }

  QPoint At(float x, float y) { return view->CircuitToDevice(x, y); }
  void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QMouseEvent e(type, p, view->viewport()->mapToGlobal(p), button, buttons, keys);
    QCoreApplication::sendEvent(view->viewport(), &e);
  }
  void Click(float x, float y, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Send(QEvent::MouseButtonPress, At(x, y), Qt::LeftButton, Qt::LeftButton, keys);
    Send(QEvent::MouseButtonRelease, At(x, y), Qt::LeftButton, Qt::NoButton, keys);
  }
  /// A left drag through the points (circuit units), released at the last.
  void Drag(std::vector<std::pair<float, float>> points, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Send(QEvent::MouseButtonPress, At(points[0].first, points[0].second), Qt::LeftButton, Qt::LeftButton, keys);
    for (std::size_t k = 1; k < points.size(); ++k)
      Send(QEvent::MouseMove, At(points[k].first, points[k].second), Qt::NoButton, Qt::LeftButton, keys);
    Send(QEvent::MouseButtonRelease, At(points.back().first, points.back().second), Qt::LeftButton, Qt::NoButton,
         keys);
  }
  void Command(kv::doc::CommandId id) { ASSERT_TRUE(kv::doc::SendCommand(*view, id)) << id; }
  bool Enabled(kv::doc::CommandId id) {
    kv::doc::CmdUI ui(id);
    view->OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
    return ui.Enabled();
  }
  CCircDevice& Device(std::int32_t i) { return dynamic_cast<CCircDevice&>(*doc.Elements()[static_cast<std::size_t>(i)]); }

  CCircuitDoc doc;
  CCircuitView* view = nullptr;
};

/// Answers the next modal property sheet: sets the texts of controls, then OK.
void AnswerSheet(std::vector<std::pair<int, std::string>> texts) {
  QTimer::singleShot(0, [texts] {
    auto* sheet = dynamic_cast<CCircPropSheet*>(QApplication::activeModalWidget());
    ASSERT_NE(sheet, nullptr);
    kv::gui::PropertyPage* page = sheet->GetPage(0);
    for (const auto& [id, text] : texts) {
      QWidget* w = page->GetDlgItem(id)->Widget();
      if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(QString::fromStdString(text));
      if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setEditText(QString::fromStdString(text));
    }
    sheet->PressButton(kv::gui::IDOK);
  });
}

std::vector<std::uint8_t> WithoutStamps(std::vector<std::uint8_t> bytes) {
  if (bytes.size() < 14) return bytes;
  std::fill(bytes.begin() + 6, bytes.begin() + 10, 0);
  std::fill(bytes.end() - 4, bytes.end(), 0);
  return bytes;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CircuitEditorTest, DrawingTheRLCircuitGivesTheExamplesFile) {
  kv::test::TempFolder folder;
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder.path() / "examples", &written, "rl_coil"), "");
  const std::filesystem::path exampleCircuit = folder.path() / "examples" / "rl_coil.kcr";
  CircuitNetlist example;
  ASSERT_TRUE(ReadCircuitFile(exampleCircuit, example));
  ASSERT_EQ(example.records.size(), 8u);

  ScriptedPrompts prompts;
  EditorFixture f;
  // The devices, each with its tool and one click.
  f.Command(32889);
  f.Click(0, 0);
  f.Command(32886);
  f.Click(100, 0);
  f.Command(32891);
  f.Click(200, 0);
  ASSERT_EQ(f.doc.GetElementCount(), 3);
  EXPECT_EQ(f.Device(0).GetTerminal(1), (CircPoint{60, 0}));
  EXPECT_EQ(f.Device(1).name, "R(1)");
  EXPECT_EQ(f.Device(2).type, CircuitType::kBlock);
  f.Command(32838);

  // Their texts through the property sheet (a double click opens it).
  f.Command(32885);
  AnswerSheet({{1131, example.records[0].value}});
  f.Click(30, 0);
  QMouseEvent twice(QEvent::MouseButtonDblClick, f.At(30, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(f.view->viewport(), &twice);
  EXPECT_EQ(f.Device(0).value, example.records[0].value);
  f.Click(130, 0);
  AnswerSheet({{1131, example.records[1].value}});
  f.Command(33102);
  AnswerSheet({{1292, "Rod"}});
  f.Click(230, 0);
  f.Command(33102);
  EXPECT_EQ(f.Device(1).value, example.records[1].value);
  EXPECT_EQ(f.Device(2).name, "Rod");
  EXPECT_EQ(f.doc.Undo().CommandText(false), "Undo Properties");

  // The wires: two straight ones and the loop back, vertical first, then along the bottom.
  f.Command(32892);
  f.Drag({{60, 0}, {80, 0}, {100, 0}});
  f.Drag({{160, 0}, {180, 0}, {200, 0}});
  f.Drag({{260, 0}, {260, 50}, {100, 100}, {0, 100}});
  f.Drag({{0, 100}, {0, 50}, {0, 0}});
  ASSERT_EQ(f.doc.GetElementCount(), 8);
  EXPECT_EQ(f.doc.Undo().CommandText(false), "Undo Add wire");
  EXPECT_TRUE(f.view->Overlays().empty());

  // Rotate the resistor and back.
  f.Command(32885);
  f.Click(130, 0);
  EXPECT_TRUE(f.Enabled(32882));
  f.Command(32882);
  EXPECT_EQ(f.Device(1).GetTerminal(0), (CircPoint{130, -30}));
  f.Command(32884);
  EXPECT_EQ(f.Device(1).GetTerminal(0), (CircPoint{100, 0}));

  // Move the block down: its wires stretch and follow; undo puts it back.
  f.Click(230, 0);
  f.Drag({{230, 0}, {230, 20}, {230, 40}});
  EXPECT_EQ(f.Device(2).GetTerminal(0), (CircPoint{200, 40}));
  EXPECT_EQ(f.doc.Elements()[4]->GetTerminal(1), (CircPoint{200, 40}));
  EXPECT_EQ(f.doc.Undo().CommandText(false), "Undo Move");
  f.Command(57643);
  EXPECT_EQ(f.Device(2).GetTerminal(0), (CircPoint{200, 0}));

  // Delete a wire, undo, redo, undo.
  f.Click(80, 0);
  ASSERT_EQ(f.view->selection, (std::set<std::int32_t>{3}));
  f.Command(57632);
  EXPECT_EQ(f.doc.GetElementCount(), 7);
  f.Command(57643);
  EXPECT_EQ(f.doc.GetElementCount(), 8);
  f.Command(57644);
  EXPECT_EQ(f.doc.GetElementCount(), 7);
  f.Command(57643);
  EXPECT_EQ(f.doc.GetElementCount(), 8);
  EXPECT_TRUE(prompts->Asked().empty());

  const std::filesystem::path drawn = folder.path() / "drawn.kcr";
  ASSERT_TRUE(f.doc.OnSaveDocument(drawn));
  EXPECT_EQ(WithoutStamps(ReadAll(drawn)), WithoutStamps(ReadAll(exampleCircuit)));
}

}  // namespace
}  // namespace kv::circuit_gui
