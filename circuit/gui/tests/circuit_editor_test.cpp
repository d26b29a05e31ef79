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
#include "app/demo/key_results.h"
#include "common/resource_texts.h"
#include "examples/generator/examples.h"
#include "platform/gui/frames.h"
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QTreeWidget>
#include <cmath>
#include <cstdlib>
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
  // Puts the scripted service in place and keeps the one it replaces. The tests declare this
  // object before the fixture, so it is destroyed after it and prompts raised while the view
  // closes still go to the script.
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
    // The application must exist before any widget is made. Members are constructed before this
    // body runs, which is why the view is a pointer created below and not a member object like the
    // document.
    kv::gui::testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
    doc.autoDelete = false;  // the fixture owns it
    doc.OnNewDocument();
    view = new CCircuitView;
    doc.AddView(view);
    // The view gets its size, is shown and has its pending events handled before the initial
    // update, so that update works with the final client area and At() gives usable points.
    view->resize(640, 420);
    view->show();
    QCoreApplication::processEvents();
    view->OnInitialUpdate();
    view->RenderNow();
  }
  ~EditorFixture() {
    // The document lets go of the view before the view is deleted, so it is not left with a
    // dangling pointer.
    doc.RemoveView(view);
    delete view;
  }

  // The point is computed from the current scale and scroll position at each call. Tests can
  // therefore keep using circuit units after a zoom or a paste has changed the view.
  QPoint At(float x, float y) { return view->CircuitToDevice(x, y); }
  void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // The event goes to the viewport, the widget that receives real mouse input, and sendEvent
    // delivers it at once: when Send returns, the view has finished with it.
    QMouseEvent e(type, p, view->viewport()->mapToGlobal(p), button, buttons, keys);
    QCoreApplication::sendEvent(view->viewport(), &e);
  }
  void Click(float x, float y, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // No move lies between press and release, so in select mode this takes the path of a click
    // without a drag.
    Send(QEvent::MouseButtonPress, At(x, y), Qt::LeftButton, Qt::LeftButton, keys);
    Send(QEvent::MouseButtonRelease, At(x, y), Qt::LeftButton, Qt::NoButton, keys);
  }
  /// A left drag through the points (circuit units), released at the last.
  void Drag(std::vector<std::pair<float, float>> points, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // The list must not be empty. The moves carry no button of their own but report the left one
    // as held, which is what the view checks before it starts a drag. The first move beyond the
    // platform's drag distance starts the tracker or band, and the later points steer it.
    Send(QEvent::MouseButtonPress, At(points[0].first, points[0].second), Qt::LeftButton, Qt::LeftButton, keys);
    for (std::size_t k = 1; k < points.size(); ++k)
      Send(QEvent::MouseMove, At(points[k].first, points[k].second), Qt::NoButton, Qt::LeftButton, keys);
    Send(QEvent::MouseButtonRelease, At(points.back().first, points.back().second), Qt::LeftButton, Qt::NoButton,
         keys);
  }
  // The assertion leaves just this helper when a command is not handled; the calling test goes on,
  // with the id in the failure text.
  void Command(kv::doc::CommandId id) { ASSERT_TRUE(kv::doc::SendCommand(*view, id)) << id; }
  // Asks the way a menu does, with an update message that runs the enabling handler and not the
  // command.
  bool Enabled(kv::doc::CommandId id) {
    kv::doc::CmdUI ui(id);
    view->OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
    return ui.Enabled();
  }
  // The cast is to a reference, so an index that holds a wire throws instead of giving a wrong
  // device.
  CCircDevice& Device(std::int32_t i) { return dynamic_cast<CCircDevice&>(*doc.Elements()[static_cast<std::size_t>(i)]); }

  CCircuitDoc doc;
  CCircuitView* view = nullptr;
};

/// Answers the next modal property sheet: sets the texts of controls, then OK.
void AnswerSheet(std::vector<std::pair<int, std::string>> texts) {
  // Must be called before the step that opens the sheet. A modal sheet blocks its caller, but it
  // runs an event loop in which this timer fires and finds the sheet as the active modal widget.
  // Mouse events sent in between do not run that loop, so the answer waits through them.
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

// The compared files are written at different moments, so their time stamps would differ even when
// the circuits are equal.
std::string WithoutStamps(const std::vector<std::uint8_t>& bytes) {
  return CircuitFileWithoutTimeStamps(std::string(bytes.begin(), bytes.end()));
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CircuitEditorTest, DrawingTheRLCircuitGivesTheExamplesFile) {
  kv::test::TempFolder folder;
  std::vector<kv::examples::WrittenExample> written;
  // The generated example is the reference for the whole test: its values are typed into the
  // sheets, and its file is what the drawn circuit must equal in the end. Because whole files are
  // compared, the elements have to be drawn in the order in which the example stores them: three
  // devices, then five wires.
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
  // The click fixes the first terminal and the second lies 60 units to the right, so devices
  // placed at 0, 100 and 200 leave gaps from 60 to 100 and from 160 to 200 for the wires.
  EXPECT_EQ(f.Device(0).GetTerminal(1), (CircPoint{60, 0}));
  EXPECT_EQ(f.Device(1).name, "R(1)");
  EXPECT_EQ(f.Device(2).type, CircuitType::kBlock);
  f.Command(32838);

  // Their texts through the property sheet (a double click opens it).
  f.Command(32885);
  // The answer is queued first, because the double click below does not return until the sheet has
  // closed.
  AnswerSheet({{1131, example.records[0].value}});
  f.Click(30, 0);
  QMouseEvent twice(QEvent::MouseButtonDblClick, f.At(30, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(f.view->viewport(), &twice);
  EXPECT_EQ(f.Device(0).value, example.records[0].value);
  f.Click(130, 0);
  AnswerSheet({{1131, example.records[1].value}});
  f.Command(33102);
  // Queued even before the click that selects the block; it stays waiting until the Properties
  // command opens the sheet.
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
  // This drag has a corner and adds two wires, one down from (260, 0) to (260, 100) and one along
  // to (0, 100). With two straight wires before it and one after, the three devices become eight
  // elements.
  f.Drag({{260, 0}, {260, 50}, {100, 100}, {0, 100}});
  f.Drag({{0, 100}, {0, 50}, {0, 0}});
  ASSERT_EQ(f.doc.GetElementCount(), 8);
  EXPECT_EQ(f.doc.Undo().CommandText(false), "Undo Add wire");
  EXPECT_TRUE(f.view->Overlays().empty());

  // Rotate the resistor and back.
  f.Command(32885);
  f.Click(130, 0);
  EXPECT_TRUE(f.Enabled(32882));
  // The resistor runs from (100, 0) to (160, 0) and turns about its middle, (130, 0). Its first
  // terminal, at offset (-30, 0), goes to offset (0, -30), that is (130, -30); the opposite turn
  // brings it back.
  f.Command(32882);
  EXPECT_EQ(f.Device(1).GetTerminal(0), (CircPoint{130, -30}));
  f.Command(32884);
  EXPECT_EQ(f.Device(1).GetTerminal(0), (CircPoint{100, 0}));

  // Move the block down: its wires stretch and follow; undo puts it back.
  f.Click(230, 0);
  f.Drag({{230, 0}, {230, 20}, {230, 40}});
  EXPECT_EQ(f.Device(2).GetTerminal(0), (CircPoint{200, 40}));
  // Element 4 is the second wire, from (160, 0) to (200, 0). The end that touches the block must
  // take the same 40 units, or the circuit would come apart.
  EXPECT_EQ(f.doc.Elements()[4]->GetTerminal(1), (CircPoint{200, 40}));
  EXPECT_EQ(f.doc.Undo().CommandText(false), "Undo Move");
  f.Command(57643);
  EXPECT_EQ(f.Device(2).GetTerminal(0), (CircPoint{200, 0}));

  // Delete a wire, undo, redo, undo.
  f.Click(80, 0);
  // Index 3 is the first wire drawn, as the devices hold 0 to 2. Checking the selection first
  // shows that the deletion below removes the intended element.
  ASSERT_EQ(f.view->selection, (std::set<std::int32_t>{3}));
  f.Command(57632);
  EXPECT_EQ(f.doc.GetElementCount(), 7);
  f.Command(57643);
  EXPECT_EQ(f.doc.GetElementCount(), 8);
  f.Command(57644);
  EXPECT_EQ(f.doc.GetElementCount(), 7);
  // The wire is brought back once more because the saved file must hold all eight elements.
  f.Command(57643);
  EXPECT_EQ(f.doc.GetElementCount(), 8);
  EXPECT_TRUE(prompts->Asked().empty());

  const std::filesystem::path drawn = folder.path() / "drawn.kcr";
  ASSERT_TRUE(f.doc.OnSaveDocument(drawn));
  // All the moves, turns and deletions above were undone or reversed, so any trace they left in
  // the document would show up here as a difference.
  EXPECT_EQ(WithoutStamps(ReadAll(drawn)), WithoutStamps(ReadAll(exampleCircuit)));

  // The example's problem with the drawn circuit in place of its own, solved by the batch
  // program: the same time constant.
  std::filesystem::copy_file(drawn, exampleCircuit, std::filesystem::copy_options::overwrite_existing);
  const std::filesystem::path program = std::filesystem::path(KV_BINARY_DIR) / "bin" / "KelvaneFennic";
  // The configuration folder is set inside the temporary folder, so the batch run neither reads
  // nor changes the user's own settings. Its output goes to a log there, which is shown if the
  // program fails.
  const std::string command = "XDG_CONFIG_HOME='" + (folder.path() / "config").string() + "' '" + program.string() +
                              "' -batch '" + written.at(0).problem.string() + "' > '" +
                              (folder.path() / "batch.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << kv::test::ReadBytes((folder.path() / "batch.log").string());
  std::string reason;
  const std::optional<double> tau = demo::ReadKeyResult(*written.at(0).example, written.at(0).problem, &reason);
  ASSERT_TRUE(tau.has_value()) << reason;
  const kv::examples::Example& coil = *written.at(0).example;
  // The tolerance is relative: with a reference of 2 and a tolerance of 0.01, the result may be
  // off by 0.02.
  EXPECT_NEAR(*tau, coil.reference, coil.tolerance * std::fabs(coil.reference));
}

TEST(CircuitEditorTest, CopyAndPasteWithinAndBetweenDocuments) {
  ScriptedPrompts prompts;
  EditorFixture a;
  a.Command(32886);
  a.Click(0, 0);
  a.Command(32885);
  a.Click(30, 0);
  // Copying a selected device offers two things at once: the circuit record for another editor and
  // a picture for other programs.
  a.Command(57634);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat(CircuitClipboardMime()));
  EXPECT_TRUE(data->hasFormat("image/png"));
  // The picture is the view's drawing, rendered when asked for.
  QImage picture;
  // Decoding the picture shows that real image data is delivered, not just that the format is
  // listed.
  ASSERT_TRUE(picture.loadFromData(data->data("image/png"), "PNG"));
  EXPECT_GT(picture.width(), 0);
  EXPECT_TRUE(a.Enabled(57637));
  // Within the document: to the right of the circuit, with a name of its own.
  a.Command(57637);
  ASSERT_EQ(a.doc.GetElementCount(), 2);
  EXPECT_EQ(a.Device(1).name, "R(2)");
  // The original ends at x = 60 and the copy starts at 110, 50 units to its right and on the same
  // height. It cannot keep the name R(1), which is taken in this document.
  EXPECT_EQ(a.Device(1).GetTerminal(0), (CircPoint{110, 0}));
  EXPECT_EQ(a.view->selection, (std::set<std::int32_t>{1}));
  EXPECT_EQ(a.doc.Undo().CommandText(false), "Undo Paste");

  // Into another document, at the point of a right click (the context menu's Paste Here).
  EditorFixture b;
  // The menu is answered by a script instead of being shown, so the paste has taken place by the
  // time Send returns. The script is removed right after, so that it does not answer later menus.
  kv::gui::PopupMenu::ScriptChoice([](QMenu&) { return kv::doc::CommandId{32930}; });
  b.Send(QEvent::MouseButtonPress, b.At(-42, 18), Qt::RightButton, Qt::RightButton);
  kv::gui::PopupMenu::ScriptChoice({});
  ASSERT_EQ(b.doc.GetElementCount(), 1);
  // The name R(1) is free in this document, so the pasted device keeps it.
  EXPECT_EQ(b.Device(0).name, "R(1)");
  // The right click at (-42, 18) is snapped to the grid, giving (-40, 20) for the first terminal.
  EXPECT_EQ(b.Device(0).GetTerminal(0), (CircPoint{-40, 20}));

  // Cut: only the circuit record goes to the clipboard; undo brings the elements back.
  b.Command(57635);
  EXPECT_EQ(b.doc.GetElementCount(), 0);
  // The pointer must be fetched again after each clipboard change: the clipboard owns its data and
  // deletes the old object when it is replaced.
  data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat(CircuitClipboardMime()));
  EXPECT_FALSE(data->hasFormat("image/png"));
  EXPECT_EQ(b.doc.Undo().CommandText(false), "Undo Cut");
  b.Command(57643);
  EXPECT_EQ(b.doc.GetElementCount(), 1);
  // Undo restores the selection from before the cut along with the element.
  EXPECT_EQ(b.view->selection, (std::set<std::int32_t>{0}));

  // Copy with nothing selected: the picture only, and Paste is disabled.
  b.Command(32806);
  b.Command(57634);
  data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // The new picture replaces the record that the cut had put on the clipboard, so there is nothing
  // left for Paste to take.
  EXPECT_FALSE(data->hasFormat(CircuitClipboardMime()));
  EXPECT_TRUE(data->hasFormat("image/png"));
  EXPECT_FALSE(b.Enabled(57637));
  EXPECT_TRUE(prompts->Asked().empty());
}

TEST(CircuitEditorTest, ADamagedClipboardPayloadChangesNothingAndSaysWhy) {
  ScriptedPrompts prompts;
  EditorFixture f;
  f.Command(32886);
  f.Click(0, 0);
  f.Command(32885);
  f.Click(30, 0);
  // A valid record of one resistor, from which the damaged ones are made. QByteArray copies the
  // bytes, so changing one variant does not affect the others.
  const std::vector<std::uint8_t> good = WriteCircuitRecord(f.doc, f.view->selection);
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  QByteArray bigCount(reinterpret_cast<const char*>(good.data()), static_cast<int>(good.size()));
  bigCount[8] = '\x7F';
  QByteArray badType(reinterpret_cast<const char*>(good.data()), static_cast<int>(good.size()));
  badType[13] = '\x09';
  const Case cases[] = {
      {"empty", QByteArray()},
      {"cut inside the header", QByteArray(reinterpret_cast<const char*>(good.data()), 6)},
      {"cut inside the device", QByteArray(reinterpret_cast<const char*>(good.data()), static_cast<int>(good.size()) - 3)},
      {"a count beyond the bytes", bigCount},
      {"an unknown device type", badType},
  };
  // Taken before the loop, so a failed paste that still added a history entry would be noticed by
  // the changed text.
  const std::string undoBefore = f.doc.Undo().CommandText(false);
  for (const Case& c : cases) {
    prompts->Clear();
    auto* mime = new QMimeData;
    // Even the empty payload is offered under the circuit format. The command therefore passes its
    // format check and the refusal comes from reading the record.
    mime->setData(CircuitClipboardMime(), c.bytes);
    QApplication::clipboard()->setMimeData(mime);
    f.Command(57637);
    EXPECT_EQ(f.doc.GetElementCount(), 1) << c.what;
    EXPECT_EQ(f.doc.Undo().CommandText(false), undoBefore) << c.what;
    EXPECT_EQ(f.view->selection, (std::set<std::int32_t>{0})) << c.what;
    EXPECT_FALSE(f.view->LastPasteError().empty()) << c.what;
    // Prompts are cleared for each case, so exactly one message must belong to this paste, and it
    // must be the same text that the view keeps.
    ASSERT_EQ(prompts->Asked().size(), 1u) << c.what;
    EXPECT_EQ(prompts->Asked()[0].text, f.view->LastPasteError()) << c.what;
  }
}

/// Opens the selected device's sheet, types the texts and presses OK; true when the sheet
/// took them (a refused page stays open and is cancelled).
bool TypeIntoSheet(EditorFixture& f, std::vector<std::pair<int, std::string>> texts) {
  bool refused = false;
  // Capturing the local by reference works because the Properties command below returns after the
  // sheet has closed, and the timer has run by then.
  QTimer::singleShot(0, [texts, &refused] {
    auto* sheet = dynamic_cast<CCircPropSheet*>(QApplication::activeModalWidget());
    if (sheet == nullptr) return;
    kv::gui::PropertyPage* page = sheet->GetPage(0);
    for (const auto& [id, text] : texts) {
      QWidget* w = page->GetDlgItem(id)->Widget();
      if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(QString::fromStdString(text));
      if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setEditText(QString::fromStdString(text));
    }
    sheet->PressButton(kv::gui::IDOK);
    // A sheet that is still visible after OK has refused its input. It must be cancelled here, or
    // the command would wait for ever.
    if (sheet->isVisible()) {
      refused = true;
      sheet->PressButton(kv::gui::IDCANCEL);
    }
  });
  // The marker goes on top of the history because an earlier case may have left "Undo Properties"
  // there. That text afterwards proves that this very sheet made an entry; if it was refused, the
  // marker is still on top.
  f.doc.Undo().PushEntry(CircuitUndoEntry{"Mark", -1});
  f.Command(33102);
  return !refused && f.doc.Undo().CommandText(false) == "Undo Properties";
}

TEST(CircuitEditorTest, PropertyPagesRefuseWhatTheyCannotTake) {
  ScriptedPrompts prompts;
  EditorFixture f;
  f.Command(32886);
  f.Click(0, 0);     // R(1)
  f.Command(32889);
  f.Click(0, 100);   // E(1)
  f.Command(32891);
  f.Click(0, 200);   // Block(1)
  f.Command(32885);
  struct Case {
    const char* what;
    float x, y;
    std::vector<std::pair<int, std::string>> texts;
    bool taken;
    std::string message;  // the text of the refusal
  };
  // Loaded after the fixture has registered the program's resources, from which the text comes.
  const std::string positive = kv::common::LoadResString(30024);
  // The cases run in this order on the same three devices and their effects add up; the checks
  // after the loop look at the final state. A name already used by another device is refused, but
  // the block's name may be shared. The message "*" stands for any wording, so just the presence
  // of a prompt is checked for that case.
  const Case cases[] = {
      {"a resistance of 0", 30, 0, {{1131, "0"}}, false, positive},
      {"a negative resistance", 30, 0, {{1131, "-5"}}, false, positive},
      {"a resistance as a formula", 30, 0, {{1131, "2*3"}}, true, ""},
      {"a text that is no formula", 30, 0, {{1131, "2*"}}, false, "*"},
      {"an empty name", 30, 0, {{1039, " "}}, false, kv::common::LoadResString(5105)},
      {"the name of another device", 30, 0, {{1039, "E(1)"}}, false, "E(1)"},
      {"the name of the block", 30, 0, {{1039, "Block(1)"}}, true, ""},
      {"a name longer than 16 characters", 30, 100, {{1039, "ABCDEFGHIJKLMNOPQRS"}}, true, ""},
      {"a negative voltage", 30, 100, {{1131, "-5"}, {1114, "30"}}, true, ""},
      {"a typed block label without a problem", 30, 200, {{1292, "Coil"}}, true, ""},
      {"an empty block label", 30, 200, {{1292, ""}}, false, kv::common::LoadResString(5102)},
  };
  for (const Case& c : cases) {
    prompts->Clear();
    // The points lie 30 units from the first terminal, in the middle of each device.
    f.Click(c.x, c.y);
    ASSERT_EQ(f.view->GetSelectedCount(), 1) << c.what;
    EXPECT_EQ(TypeIntoSheet(f, c.texts), c.taken) << c.what;
    if (c.taken) {
      EXPECT_TRUE(prompts->Asked().empty()) << c.what;
    } else {
      ASSERT_EQ(prompts->Asked().size(), 1u) << c.what;
      if (c.message != "*") {
        EXPECT_NE(prompts->Asked()[0].text.find(c.message), std::string::npos) << c.what;
      }
    }
  }
  EXPECT_EQ(f.Device(0).value, "2*3");
  EXPECT_EQ(f.Device(0).name, "Block(1)");
  EXPECT_EQ(f.Device(1).value, "-5");
  EXPECT_EQ(f.Device(1).phase, "30");
  // Nineteen letters were typed and the first sixteen were kept; the longer name is shortened
  // without a prompt.
  EXPECT_EQ(f.Device(1).name, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(f.Device(2).name, "Coil");
  // Several elements: the selection sheet tells how many, and changes nothing.
  f.Command(32805);
  std::string told;
  QTimer::singleShot(0, [&told] {
    auto* sheet = dynamic_cast<CCircPropSheet*>(QApplication::activeModalWidget());
    if (sheet == nullptr) return;
    told = sheet->GetPage(0)->GetDlgItemText(1298).toStdString();
    sheet->PressButton(kv::gui::IDOK);
  });
  // The marker must still be on top after OK, which shows that the sheet for several elements
  // makes no history entry.
  f.doc.Undo().PushEntry(CircuitUndoEntry{"Mark", -1});
  f.Command(33102);
  EXPECT_EQ(told, "Selected elements: 3");
  EXPECT_EQ(f.doc.Undo().CommandText(false), "Undo Mark");
  // The pane shows the device alone, read only; nothing for a wire or several elements.
  kv::ui::CPropertiesPane pane;
  f.Click(30, 100);
  // Connecting the view as controller makes the pane fill itself with the selected voltage
  // generator.
  pane.SetController(f.view);
  ASSERT_EQ(pane.Grid().topLevelItemCount(), 1);
  EXPECT_EQ(pane.Grid().topLevelItem(0)->text(0).toStdString(), "Voltage generator");
  EXPECT_EQ(pane.Grid().topLevelItem(0)->childCount(), 3);  // name, voltage, phase
  pane.SetController(nullptr);
}

TEST(CircuitEditorTest, ZoomWindowModeAndTools) {
  EditorFixture f;
  f.Command(32892);
  EXPECT_EQ(f.view->Mode(), kModeDrawWire);
  // The same command enters the zoom window mode and leaves it again. On leaving, the view returns
  // to the tool that was active before, here the wire tool, and Esc below does the same.
  f.Command(32835);
  EXPECT_EQ(f.view->Mode(), kModeZoomWindow);
  f.Command(32835);
  EXPECT_EQ(f.view->Mode(), kModeDrawWire);
  f.Command(32835);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(f.view, &esc);
  EXPECT_EQ(f.view->Mode(), kModeDrawWire);
  // A band in the zoom window mode zooms in and the mode stays.
  f.Command(32835);
  const double before = f.view->Scale();
  f.Drag({{-50, -50}, {0, 0}, {50, 50}});
  // The bound is loose on purpose of the check: the exact scale depends on the window, and a clear
  // enlargement is enough.
  EXPECT_GT(f.view->Scale(), 1.5 * before);
  EXPECT_EQ(f.view->Mode(), kModeZoomWindow);
  // Fitting the circuit also ends the zoom window mode, unlike the band above, and gives back the
  // scale measured before.
  f.Command(32838);
  EXPECT_EQ(f.view->Mode(), kModeDrawWire);
  EXPECT_NEAR(f.view->Scale(), before, 1e-6 * before);
  // The main tool bar's Zoom to extents does the same.
  f.Command(32835);
  f.Drag({{-50, -50}, {0, 0}, {50, 50}});
  ASSERT_GT(f.view->Scale(), 1.5 * before);
  f.Command(32837);
  EXPECT_NEAR(f.view->Scale(), before, 1e-6 * before);
  // The cursors of the modes.
  f.Command(32886);
  f.Click(0, 0);
  EXPECT_EQ(f.view->CursorShapeAt(f.At(30, 0)), Qt::SizeAllCursor);
  EXPECT_EQ(f.view->CursorShapeAt(f.At(30, 100)), Qt::CrossCursor);
  f.Command(32892);
  f.Drag({{60, 0}, {80, 0}, {100, 0}});
  f.Command(32885);
  f.Click(80, 0);
  EXPECT_FALSE(f.Enabled(32882));  // only a wire selected: nothing to rotate
  f.Click(30, 0);
  EXPECT_TRUE(f.Enabled(32882));
  // The wire runs from (60, 0) to (100, 0). Its free end shows the resize cursor and its middle,
  // at 80, the move cursor.
  EXPECT_EQ(f.view->CursorShapeAt(f.At(100, 0)), Qt::SizeFDiagCursor);
  EXPECT_EQ(f.view->CursorShapeAt(f.At(80, 0)), Qt::SizeAllCursor);
  EXPECT_EQ(f.view->CursorShapeAt(f.At(30, 100)), Qt::ArrowCursor);
  // The undo command names the last edit.
  kv::doc::CmdUI undo(57643, true);
  f.view->OnCmdMsg(57643, kv::doc::kUpdateCode, &undo, nullptr);
  EXPECT_TRUE(undo.Enabled());
  EXPECT_EQ(undo.Text(), "Undo Add wire");
  // Tool commands mark their buttons.
  f.Command(32888);
  kv::doc::CmdUI ui(32888);
  f.view->OnCmdMsg(32888, kv::doc::kUpdateCode, &ui, nullptr);
  EXPECT_TRUE(ui.Radio());
  // The type is the command id minus 32885, so 32888 gives 3.
  EXPECT_EQ(f.doc.placementType, 3);
  EXPECT_TRUE(f.Enabled(32911));
}

TEST(CircuitEditorTest, DragsThatEndOnTheStartOrAreCancelledChangeNothing) {
  ScriptedPrompts prompts;
  EditorFixture f;
  f.Command(32892);
  // Out and back to the start: no wire, no undo entry.
  f.Drag({{0, 0}, {40, 0}, {0, 0}});
  EXPECT_EQ(f.doc.GetElementCount(), 0);
  EXPECT_FALSE(f.doc.Undo().CanUndo());
  // Esc in the middle of a drag: the ghost goes, nothing is added.
  f.Send(QEvent::MouseButtonPress, f.At(0, 0), Qt::LeftButton, Qt::LeftButton);
  f.Send(QEvent::MouseMove, f.At(40, 0), Qt::NoButton, Qt::LeftButton);
  // The move goes past the drag distance, so a tracker must be running and its ghost must be among
  // the overlays before Esc is tried.
  ASSERT_NE(f.view->Tracker(), nullptr);
  EXPECT_FALSE(f.view->Overlays().empty());
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(f.view, &esc);
  EXPECT_EQ(f.view->Tracker(), nullptr);
  EXPECT_TRUE(f.view->Overlays().empty());
  // The button is still down when Esc ends the drag, so its release arrives late and must neither
  // add a wire nor count as a click.
  f.Send(QEvent::MouseButtonRelease, f.At(40, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(f.doc.GetElementCount(), 0);

  // Ctrl held in the middle of dragging a device switches to copying.
  f.Command(32886);
  f.Click(0, 0);
  f.Command(32885);
  f.Send(QEvent::MouseButtonPress, f.At(30, 0), Qt::LeftButton, Qt::LeftButton);
  f.Send(QEvent::MouseMove, f.At(30, 20), Qt::NoButton, Qt::LeftButton);
  // This pointer belongs to the view and is valid until the release below, which destroys the
  // tracker.
  auto* drag = dynamic_cast<CDraggingTracker*>(f.view->Tracker());
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->DragMode(), CircuitDrag::kMove);
  // The keys come with the mouse move here, not as a key event, and the tracker has to follow them
  // in the middle of the drag.
  f.Send(QEvent::MouseMove, f.At(30, 40), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(drag->DragMode(), CircuitDrag::kCopy);
  f.Send(QEvent::MouseButtonRelease, f.At(30, 40), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
  ASSERT_EQ(f.doc.GetElementCount(), 2);
  EXPECT_EQ(f.Device(0).GetTerminal(0), (CircPoint{0, 0}));
  // The drag covers (0, 40): the original stays at the origin, and the copy starts 40 units below
  // it under a new name.
  EXPECT_EQ(f.Device(1).GetTerminal(0), (CircPoint{0, 40}));
  EXPECT_EQ(f.Device(1).name, "R(2)");
  EXPECT_EQ(f.doc.Undo().CommandText(false), "Undo Copy");
  // A band from right to left selects the same as one from left to right.
  f.Drag({{80, 60}, {40, 20}, {-10, -10}});
  EXPECT_EQ(f.view->selection, (std::set<std::int32_t>{0, 1}));
  // A click on empty ground clears the selection, so the second band cannot pass on the result of
  // the first.
  f.Click(200, 200);
  EXPECT_TRUE(f.view->selection.empty());
  f.Drag({{-10, -10}, {40, 20}, {80, 60}});
  EXPECT_EQ(f.view->selection, (std::set<std::int32_t>{0, 1}));
}

TEST(CircuitEditorTest, AViewClosedDuringADragEndsIt) {
  for (bool band : {true, false}) {
    EditorFixture f;
    // With an empty document, a drag in select mode gives a band and one with the wire tool gives
    // a tracker, so both kinds are running when the view is destroyed.
    f.Command(band ? 32885 : 32892);
    f.Send(QEvent::MouseButtonPress, f.At(0, 0), Qt::LeftButton, Qt::LeftButton);
    f.Send(QEvent::MouseMove, f.At(40, 30), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(band ? f.view->Band() != nullptr : f.view->Tracker() != nullptr);
    // The fixture closes the view with the band or the tracker still running.
  }
}

TEST(CircuitEditorTest, TheViewScrollsWhileADragLeavesIt) {
  EditorFixture f;
  f.Command(32892);
  const int before = f.view->HorizontalPosition();
  f.Send(QEvent::MouseButtonPress, f.At(0, 0), Qt::LeftButton, Qt::LeftButton);
  f.Send(QEvent::MouseMove, f.At(40, 0), Qt::NoButton, Qt::LeftButton);
  ASSERT_NE(f.view->Tracker(), nullptr);
  const QPoint outside = f.view->viewport()->mapToGlobal(QPoint(f.view->ClientSize().width() + 30, 100));
  // Scrolling depends on where the cursor really is, and the events sent by the test do not move
  // it. Where the platform cannot place the cursor, the test is skipped instead of failing.
  QCursor::setPos(outside);
  if (QCursor::pos() != outside) GTEST_SKIP() << "the platform does not move the cursor";
  QElapsedTimer timer;
  timer.start();
  while (f.view->HorizontalPosition() == before && timer.elapsed() < 2000) QCoreApplication::processEvents();
  EXPECT_GT(f.view->HorizontalPosition(), before);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(f.view, &esc);
  f.Send(QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
}

TEST(CircuitEditorTest, ThePictureShowsElementsGridAndSelection) {
  EditorFixture f;
  f.Command(32886);
  f.Click(0, 0);
  f.Command(32892);
  f.Drag({{60, 0}, {100, 0}, {120, 0}});
  f.Command(32885);
  f.Click(90, 0);  // the wire, selected
  f.Command(32838);
  f.view->RenderNow();
  const QImage& shot = f.view->BaseImage();
  std::filesystem::create_directories(std::filesystem::path(KV_BINARY_DIR) / "screenshots");
  // The picture is kept for a person to look at; the checks below work on the image in memory.
  shot.save(QString::fromStdString((std::filesystem::path(KV_BINARY_DIR) / "screenshots" / "circuit-editor.png").string()));
  const auto count = [&](QRect area, QColor colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        n += area.contains(x, y) && shot.rect().contains(x, y) && shot.pixelColor(x, y) == colour;
    return n;
  };
  const auto around = [&](float x0, float y0, float x1, float y1) {
    // The rectangle is normalized, so the two corners may be given in any order.
    return QRect(f.At(x0, y0), f.At(x1, y1)).normalized();
  };
  // The resistor's box in the element pen, the selected wire in the selection pen, grid dots in
  // an empty corner, and nothing else there.
  EXPECT_GT(count(around(10, -8, 50, 8), Qt::black), 40);
  // The wire is selected and the resistor is not, so the selection colour must be missing from the
  // resistor's box.
  EXPECT_EQ(count(around(10, -8, 50, 8), Qt::red), 0);
  EXPECT_GT(count(around(70, -1, 110, 1), Qt::red), 30);
  // This area lies away from the resistor and the wire: it must show grey grid dots and no trace
  // of the element or selection pens.
  const QRect empty = around(-60, 60, -20, 100);
  EXPECT_GT(count(empty, QColor(128, 128, 128)), 4);
  EXPECT_EQ(count(empty, Qt::black) + count(empty, Qt::red), 0);
}

}  // namespace
}  // namespace kv::circuit_gui
