// The circuit editor in the desktop: a circuit file opens in the circuit frame with its tool bar
// and editing view, New Window opens a second frame on the same circuit, and a problem linked
// to the circuit reaches it.

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QImage>
#include <QDropEvent>
#include <QMdiSubWindow>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolBar>
#include <functional>

#include "app/desktop/tests/desktop_fixture.h"
#include "automation/objects/document_thunk.h"
#include "automation/objects/window_object.h"
#include "circuit/document/circuit_block_check.h"
#include "circuit/document/circuit_undo.h"
#include "circuit/document/circuit_doc.h"
#include "circuit/gui/circuit_pages.h"
#include "circuit/gui/circuit_frame.h"
#include "circuit/gui/circuit_view.h"
#include "data/kinds/kinds.h"
#include "data/library/data_labels.h"
#include "common/resource_texts.h"
#include "examples/generator/examples.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/qt_text.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/problem_doc.h"
#include "ui/gui/panes/properties_pane.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;

class DesktopCircuitTest : public DesktopTest {
protected:
  /// The RL coil example written and the desktop started as a plain start.
  void StartWithCoil() {
    ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "rl_coil"), "");
    app->Settings().openLastProblem = false;
    ASSERT_EQ(Start(), StartResult::Running);
  }
  /// The coil's circuit opened in its frame (null when it does not open as a circuit).
  CCircuitDoc* OpenCoilCircuit() {
    auto* doc = dynamic_cast<CCircuitDoc*>(app->OpenDocumentFile(folder / "examples" / "rl_coil.kcr"));
    Pump();
    return doc;
  }
  std::vector<kv::examples::WrittenExample> written;
};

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

TEST_F(DesktopCircuitTest, ACircuitOpensInTheCircuitFrameAndANewWindowSharesIt) {
  ASSERT_NO_FATAL_FAILURE(StartWithCoil());
  CCircuitDoc* doc = OpenCoilCircuit();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(Main().Children().size(), 1u);
  // Unlinked, the problem's commands find no handler in the circuit.
  EXPECT_FALSE(doc->OnCmdMsg(ProblemCommands::kSolve, kv::doc::kHandlerQueryCode, nullptr, nullptr));
  auto* frame = dynamic_cast<kv::circuit_gui::CCircuitFrame*>(Main().Children()[0]);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->ToolBar(), nullptr);
  EXPECT_FALSE(frame->ToolBar()->actions().isEmpty());
  auto* view = dynamic_cast<kv::circuit_gui::CCircuitView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetCircuitDocument(), doc);
  EXPECT_EQ(doc->GetElementCount(), 8);

  // Window / New Window: a second frame with its own view on the same circuit; closing it
  // leaves the first.
  ASSERT_TRUE(kv::doc::SendCommand(*frame, 57648));
  Pump();
  ASSERT_EQ(Main().Children().size(), 2u);
  auto* second = dynamic_cast<kv::circuit_gui::CCircuitFrame*>(Main().Children()[1]);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetActiveView(), view);
  EXPECT_EQ(doc->Views().size(), 2u);
  second->close();
  Pump();
  EXPECT_EQ(Main().Children().size(), 1u);
  EXPECT_EQ(doc->Views().size(), 1u);

  // The frame's keys: Ctrl+Z is the circuit's undo.
  EXPECT_EQ(frame->Accelerators().Find(QKeySequence("Ctrl+Z")), std::optional<kv::doc::CommandId>(57643));
  EXPECT_EQ(frame->Accelerators().Find(QKeySequence("Del")), std::optional<kv::doc::CommandId>(57632));
  // The tools from the main frame's menu reach the circuit's view.
  ASSERT_TRUE(kv::doc::SendCommand(Main(), 32892));
  EXPECT_EQ(view->Mode(), kv::circuit_gui::kModeDrawWire);
  ASSERT_TRUE(kv::doc::SendCommand(Main(), 32885));
  EXPECT_EQ(view->Mode(), kv::circuit_gui::kModeSelect);

  // The problem that names the circuit links it while both are open.
  auto* problem = dynamic_cast<CProblemDoc*>(app->OpenDocumentFile(written.at(0).problem));
  ASSERT_NE(problem, nullptr);
  Pump();
  EXPECT_EQ(doc->LinkedProblem(), problem);

  // Block labels against the linked problem: the rod conducts; the air is no conductor; a
  // name the model lacks is refused; the block's tip tells why it does not suit.
  struct Case {
    const char* name;
    int reason;
  };
  for (const Case& c : {Case{"Rod", 0}, Case{"Air", 5}, Case{"Nowhere", 1}})
    EXPECT_EQ(CheckCircuitBlockLabel(*problem, c.name, true), c.reason) << c.name;
  CCircDevice* block = nullptr;
  for (const auto& e : doc->Elements())
    if (auto* d = dynamic_cast<CCircDevice*>(e.get()); d && d->type == CircuitType::kBlock) block = d;
  ASSERT_NE(block, nullptr);
  std::string tip;
  EXPECT_FALSE(view->GetToolTipText(tip, block->index, *block, *doc));
  block->name = "Air";
  ASSERT_TRUE(view->GetToolTipText(tip, block->index, *block, *doc));
  EXPECT_EQ(tip, GetBlockLabelReason(5));
  const CircPoint middle = block->Centre();
  EXPECT_EQ(view->ToolTipAt(view->CircuitToDevice(static_cast<float>(middle.x), static_cast<float>(middle.y))), tip);
  block->name = "Rod";
  // The problem's commands reach it through the circuit.
  EXPECT_TRUE(doc->OnCmdMsg(ProblemCommands::kSolve, kv::doc::kHandlerQueryCode, nullptr, nullptr));
  // Block labels dragged from the problem's data: the rod has its block already (selected,
  // nothing added), the air is no conductor, an edge label is not taken; after the rod's block
  // is deleted the rod's label makes a new one where it is dropped.
  const std::shared_ptr<DataLabels> labels = UnwrapDataLabels(problem->GetDataLabels().get());
  ASSERT_NE(labels, nullptr);
  const auto payload = [&](const char* name, int list) {
    const std::vector<std::uint8_t> bytes = labels->CopyLabelPayload(name, list);
    auto* data = new QMimeData;
    data->setData(kv::gui::ToQString(kv::gui::MimeTypeForFormatName(DataItemFormatNames[problem->GetProps().kind])),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    return std::unique_ptr<QMimeData>(data);
  };
  const auto drop = [&](const QMimeData& data, CircPoint at) {
    const QPoint p = view->CircuitToDevice(static_cast<float>(at.x), static_cast<float>(at.y));
    QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &dropped);
    return dropped.isAccepted();
  };
  ScriptedPrompts prompts;
  EXPECT_FALSE(drop(*payload("Rod", 0), {0, -200}));
  EXPECT_EQ(view->selection, (std::set<std::int32_t>{block->index}));
  EXPECT_EQ(doc->GetElementCount(), 8);
  EXPECT_FALSE(drop(*payload("Air", 0), {0, -200}));
  EXPECT_FALSE(drop(*payload("Return", 1), {0, -200}));
  ASSERT_EQ(prompts->Asked().size(), 2u);
  EXPECT_NE(prompts->Asked()[0].text.find("Rod"), std::string::npos);
  EXPECT_NE(prompts->Asked()[1].text.find(GetBlockLabelReason(5)), std::string::npos);
  ASSERT_TRUE(kv::doc::SendCommand(*view, 57632));
  EXPECT_EQ(doc->GetElementCount(), 7);
  EXPECT_TRUE(drop(*payload("Rod", 0), {0, -200}));
  ASSERT_EQ(doc->GetElementCount(), 8);
  EXPECT_EQ(dynamic_cast<CCircDevice&>(*doc->Elements().back()).name, "Rod");
  EXPECT_EQ(doc->Elements().back()->GetTerminal(0), (CircPoint{0, -200}));
  EXPECT_EQ(doc->Undo().CommandText(false), "Undo Add device");

  // A kind-7 problem has no phases: the generator's page and pane leave them out.
  EXPECT_FALSE(kv::circuit_gui::CircuitShowsPhase(*doc, CircuitType::kVoltageSource));
}

TEST_F(DesktopCircuitTest, TheProblemOpensItsCircuitLinkedAndADragSaysItsMode) {
  ASSERT_NO_FATAL_FAILURE(StartWithCoil());
  auto* problem = dynamic_cast<CProblemDoc*>(app->OpenDocumentFile(written.at(0).problem));
  ASSERT_NE(problem, nullptr);
  Pump();
  ASSERT_TRUE(kv::doc::SendCommand(*problem, ProblemCommands::kOpenCircuit));
  Pump();
  CCircuitDoc* doc = nullptr;
  kv::circuit_gui::CCircuitFrame* frame = nullptr;
  for (kv::gui::ChildFrameWindow* child : Main().Children())
    if (auto* f = dynamic_cast<kv::circuit_gui::CCircuitFrame*>(child)) frame = f;
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::circuit_gui::CCircuitView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  doc = view->GetCircuitDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->LinkedProblem(), problem);

  // Dragging the voltage source: pane 0 of the status bar names the mode, and is cleared after.
  view->RenderNow();
  const QPoint from = view->CircuitToDevice(30, 0), to = view->CircuitToDevice(30, 40);
  const auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, p, view->viewport()->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  ASSERT_NE(view->Tracker(), nullptr);
  EXPECT_EQ(Main().StatusBar().PaneText(0).toStdString(), kv::common::LoadResString(5112));
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(view->Tracker(), nullptr);
  EXPECT_TRUE(Main().StatusBar().PaneText(0).isEmpty());
  EXPECT_EQ(doc->Elements()[0]->GetTerminal(0), (CircPoint{0, 40}));
  EXPECT_TRUE(doc->IsModified());
}


TEST_F(DesktopCircuitTest, TheSelectedDeviceShowsInThePropertiesPane) {
  ASSERT_NO_FATAL_FAILURE(StartWithCoil());
  CCircuitDoc* doc = OpenCoilCircuit();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(Main().Children().size(), 1u);
  auto* frame = dynamic_cast<kv::circuit_gui::CCircuitFrame*>(Main().Children()[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::circuit_gui::CCircuitView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  kv::ui::CPropertiesPane* pane = Main().PropertiesPane();
  ASSERT_NE(pane, nullptr);
  constexpr std::uint32_t kNameRow = 33994;
  const auto shownName = [&]() -> std::string {
    kv::ui::PropertyItem* item = pane->Grid().FindItemByData(kNameRow);
    if (item == nullptr) return "<none>";
    const auto* text = std::get_if<std::string>(&item->Value());
    return text != nullptr ? *text : std::string("<not text>");
  };

  // A click on a device selects it; the pane then shows that device, and another device
  // replaces it.
  view->RenderNow();
  const auto click = [&](const CCircDevice& d) {
    const CircPoint c = d.Centre();
    const QPoint p = view->CircuitToDevice(static_cast<float>(c.x), static_cast<float>(c.y));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, p, view->viewport()->mapToGlobal(p), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(view->viewport(), &e);
    }
    Pump();
  };
  std::vector<CCircDevice*> devices;
  for (const auto& e : doc->Elements())
    if (auto* d = dynamic_cast<CCircDevice*>(e.get()); d && d->type != CircuitType::kBlock) devices.push_back(d);
  ASSERT_GE(devices.size(), 2u);
  for (CCircDevice* d : {devices[0], devices[1]}) {
    click(*d);
    ASSERT_EQ(view->GetSelectedDevice(), d);
    EXPECT_EQ(pane->Controller(), static_cast<kv::ui::PropertyPaneController*>(view));
    EXPECT_EQ(shownName(), d->name);
  }

  // A second frame on the circuit has a view of its own with nothing selected: activating it
  // empties the pane, and going back to the first shows its device again.
  ASSERT_TRUE(kv::doc::SendCommand(*frame, 57648));
  Pump();
  ASSERT_EQ(Main().Children().size(), 2u);
  auto* second = dynamic_cast<kv::circuit_gui::CCircuitFrame*>(Main().Children()[1]);
  ASSERT_NE(second, nullptr);
  Main().MdiArea().setActiveSubWindow(second->SubWindow());
  Pump();
  EXPECT_EQ(pane->Controller(), dynamic_cast<kv::ui::PropertyPaneController*>(second->GetActiveView()));
  EXPECT_EQ(shownName(), "<none>");
  Main().MdiArea().setActiveSubWindow(frame->SubWindow());
  Pump();
  EXPECT_EQ(shownName(), devices[1]->name);
  second->close();
  Pump();
  ASSERT_EQ(Main().Children().size(), 1u);
  EXPECT_EQ(shownName(), devices[1]->name);

  // Closing the frame takes the device out of the pane at once; the pane never keeps the
  // closed view.
  const void* closed = static_cast<kv::ui::PropertyPaneController*>(view);
  frame->close();
  Pump();
  EXPECT_TRUE(Main().Children().empty());
  EXPECT_NE(static_cast<const void*>(pane->Controller()), closed);
  EXPECT_EQ(shownName(), "<none>");
}


TEST_F(DesktopCircuitTest, TheCircuitAndItsFramesAreServedToAutomation) {
  ASSERT_NO_FATAL_FAILURE(StartWithCoil());
  CCircuitDoc* doc = OpenCoilCircuit();
  ASSERT_NE(doc, nullptr);
  kv::com::ComPtr<Autoplex::IDocument> circuit;
  ASSERT_EQ(Autoplex::GetPrimaryInterface(doc, circuit.Put()), kv::com::S_OK);
  ASSERT_TRUE(circuit);
  std::int32_t kind = -1;
  EXPECT_EQ(circuit->get_DocumentKind(&kind), kv::com::S_OK);
  EXPECT_EQ(kind, Autoplex::kKindCircuit);
  kv::com::ComPtr<Autoplex::Windows> windows;
  ASSERT_EQ(circuit->get_Windows(windows.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  EXPECT_EQ(windows->get_Count(&count), kv::com::S_OK);
  EXPECT_EQ(count, 1);

  // A device selected from a client is selected in the editor's view.
  kv::com::ComPtr<Autoplex::ICircuit> asCircuit;
  ASSERT_EQ(circuit->QueryInterface(Autoplex::ICircuit::iid, reinterpret_cast<void**>(asCircuit.Put())), kv::com::S_OK);
  kv::com::ComPtr<Autoplex::Devices> devices;
  ASSERT_EQ(asCircuit->get_Devices(devices.Put()), kv::com::S_OK);
  kv::com::ComPtr<Autoplex::Device> device;
  ASSERT_EQ(devices->get_Item(kv::com::Variant::FromI4(2), device.Put()), kv::com::S_OK);
  ASSERT_EQ(Main().Children().size(), 1u);
  auto* editor = dynamic_cast<CircuitEditTarget*>(Main().Children()[0]->GetActiveView());
  ASSERT_NE(editor, nullptr);
  editor->selection.clear();
  kv::com::VariantBool selected = -1;
  EXPECT_EQ(device->get_Selected(&selected), kv::com::S_OK);
  EXPECT_EQ(selected, 0);
  ASSERT_EQ(device->put_Selected(kv::com::VARIANT_TRUE), kv::com::S_OK);
  EXPECT_EQ(editor->selection, (std::set<std::int32_t>{1}));
  EXPECT_EQ(device->put_Selected(kv::com::VARIANT_TRUE), kv::com::S_OK);
  EXPECT_EQ(editor->selection.size(), 1u);
  EXPECT_EQ(device->get_Selected(&selected), kv::com::S_OK);
  EXPECT_EQ(selected, kv::com::VARIANT_TRUE);
  ASSERT_EQ(device->put_Selected(kv::com::VARIANT_FALSE), kv::com::S_OK);
  EXPECT_TRUE(editor->selection.empty());

  // A new window is a circuit frame whose object leads back to the circuit's one object.
  kv::com::ComPtr<Autoplex::Window> window;
  ASSERT_EQ(circuit->NewWindow(window.Put()), kv::com::S_OK);
  ASSERT_TRUE(window);
  Pump();
  ASSERT_EQ(Main().Children().size(), 2u);
  EXPECT_NE(dynamic_cast<kv::circuit_gui::CCircuitFrame*>(Main().Children()[1]), nullptr);
  EXPECT_EQ(windows->get_Count(&count), kv::com::S_OK);
  EXPECT_EQ(count, 2);
  kv::com::ComPtr<Autoplex::IDocument> shown;
  ASSERT_EQ(window->get_Document(shown.Put()), kv::com::S_OK);
  EXPECT_EQ(shown.Get(), circuit.Get());
  // Closing that window leaves the circuit in its first frame; the closed window's object
  // answers that it is gone.
  EXPECT_EQ(window->Close(kv::com::VARIANT_FALSE, kv::com::BString::FromUtf8("")), kv::com::S_OK);
  Pump();
  EXPECT_EQ(Main().Children().size(), 1u);
  EXPECT_EQ(windows->get_Count(&count), kv::com::S_OK);
  EXPECT_EQ(count, 1);
  kv::com::BString caption;
  EXPECT_NE(window->get_Caption(&caption), kv::com::S_OK);
  EXPECT_EQ(circuit->get_Name(&caption), kv::com::S_OK);
}

TEST_F(DesktopCircuitTest, TheCircuitWindowAndTheMainWindowCopyTheSchematicForAClient) {
  ASSERT_NO_FATAL_FAILURE(StartWithCoil());
  ASSERT_NE(OpenCoilCircuit(), nullptr);
  ASSERT_EQ(Main().Children().size(), 1u);
  kv::com::ComPtr<Autoplex::Window> child, main;
  ASSERT_EQ(Autoplex::CoWindow::Make(Main().Children()[0], child.Put()), kv::com::S_OK);
  ASSERT_EQ(Autoplex::CoWindow::Make(&Main(), main.Put()), kv::com::S_OK);
  std::int32_t type = 0;
  EXPECT_EQ(child->get_WindowType(&type), kv::com::S_OK);
  EXPECT_EQ(type, 6) << "a float frame without an object of its own";
  auto offered = [] {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data ? data->formats() : QStringList();
  };
  struct Case {
    const char* what;
    std::function<kv::com::HRESULT()> copy;
    QStringList formats;
    QSize size;  ///< of the bitmap; empty: not checked
  };
  const Case cases[] = {
      {"the window, every format", [&] { return child->CopyToClipboard(); },
       {"image/svg+xml", "application/pdf", "image/png"}, {}},
      {"the window, a sized bitmap", [&] { return child->CopyToClipboardSized(240, 120, 24); }, {"image/png"}, {240, 120}},
      {"the main window, forwarded", [&] { return main->CopyToClipboard(); },
       {"image/svg+xml", "application/pdf", "image/png"}, {}},
      {"the main window, a sized bitmap", [&] { return main->CopyToClipboardSized(300, 200, 24); }, {"image/png"}, {300, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QApplication::clipboard()->clear();
    EXPECT_EQ(c.copy(), kv::com::S_OK);
    EXPECT_EQ(offered(), c.formats);
    if (c.size.isEmpty()) continue;
    const QImage bitmap = QImage::fromData(QApplication::clipboard()->mimeData()->data("image/png"), "PNG");
    EXPECT_EQ(bitmap.size(), c.size);
  }
  // With no document window the main window has nothing to copy, and says so.
  Main().Children()[0]->DestroyFrame();
  Pump();
  ASSERT_TRUE(Main().Children().empty());
  QApplication::clipboard()->clear();
  EXPECT_EQ(main->CopyToClipboard(), kv::com::E_NOTIMPL);
  EXPECT_EQ(main->CopyToClipboardSized(300, 200, 24), kv::com::E_NOTIMPL);
  EXPECT_TRUE(offered().isEmpty());
  EXPECT_EQ(child->CopyToClipboard(), kv::com::RPC_E_DISCONNECTED);
}

}  // namespace
}  // namespace kv::desktop
