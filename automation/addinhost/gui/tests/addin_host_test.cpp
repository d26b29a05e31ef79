// The add-in host end to end with the add-ins built beside the tests: an in-process add-in
// registered through its plug-in entry and a program add-in are stored, read back, merged
// into Qt menus and tool bars of the view kinds they are for, and run.

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "automation/addinhost/gui/addin_widgets.h"
#include "automation/addinhost/tests/addin_fixture.h"
#include "platform/com/core/object.h"
#include "platform/com/registry/plugin.h"
#include "platform/gui/testing/offscreen_application.h"

namespace kv::addins::testing {
namespace {

namespace com = kv::com;

// The application object as the add-ins see it: its active document and that one's name.
class Document final : public com::Object<Document, com::IDispatch> {
public:
  // Resolves just the first name, which is enough for a caller asking for one member at a time.
  com::HRESULT GetIDsOfNames(const com::IID&, const com::BString* names, std::uint32_t, com::LocaleId,
                             com::DISPID* ids) override {
    ids[0] = names[0].ToUtf8() == "Name" ? 1 : com::DISPID_UNKNOWN;
    return ids[0] == 1 ? com::S_OK : com::DISP_E_UNKNOWNNAME;
  }
  // The call flags are not looked at: member 1 is answered however it is invoked, as long as there
  // is a place for the result.
  com::HRESULT Invoke(com::DISPID member, const com::IID&, com::LocaleId, std::uint16_t, com::DispParams*,
                      com::Variant* result, com::ExcepInfo*, std::uint32_t*) override {
    if (member != 1 || result == nullptr) return com::DISP_E_MEMBERNOTFOUND;
    *result = com::Variant::FromUtf8(name);
    return com::S_OK;
  }
  // Changed between two commands further down, to show that the add-in reads the name afresh each
  // time.
  std::string name = "Problem1";
};

class Application final : public com::Object<Application, com::IDispatch> {
public:
  com::HRESULT GetIDsOfNames(const com::IID&, const com::BString* names, std::uint32_t, com::LocaleId,
                             com::DISPID* ids) override {
    ids[0] = names[0].ToUtf8() == "ActiveDocument" ? 1 : com::DISPID_UNKNOWN;
    return ids[0] == 1 ? com::S_OK : com::DISP_E_UNKNOWNNAME;
  }
  com::HRESULT Invoke(com::DISPID member, const com::IID&, com::LocaleId, std::uint16_t, com::DispParams*,
                      com::Variant* result, com::ExcepInfo*, std::uint32_t*) override {
    if (member != 1 || result == nullptr) return com::DISP_E_MEMBERNOTFOUND;
    *result = com::Variant::FromDispatch(active.Get());
    return com::S_OK;
  }
  // Set by the test after creation; the smart pointer keeps the document alive as long as the
  // application object.
  com::ComPtr<com::IDispatch> active;
};

// Reads the add-in's Log property by late binding: name to id, then a property get. A failure
// gives the text "no log", so the comparison in the test fails readably instead of crashing.
std::string ReadLog(com::IDispatch* addin) {
  const com::BString member = com::BString::FromUtf8("Log");
  com::DISPID id = com::DISPID_UNKNOWN;
  if (com::Failed(addin->GetIDsOfNames(com::IID_NULL, &member, 1, 0x400, &id))) return "no log";
  com::DispParams none;
  com::Variant result;
  if (com::Failed(addin->Invoke(id, com::IID_NULL, 0x400, com::DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)))
    return "no log";
  return result.String().ToUtf8();
}

// The program add-in runs as its own process, so its output is polled for: 250 tries of 20 ms,
// about five seconds. A missing or empty file counts as not ready, and running out of tries
// returns an empty string.
std::string WaitForFile(const std::filesystem::path& path) {
  for (int k = 0; k < 250; ++k) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    if (in && !text.str().empty()) return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

// SetDefaults comes first so that it cannot overwrite the values given. Each command asks for a
// tool bar button, which leaves the view flags to decide on which bar it appears.
AddinCommand NewCommand(const std::string& menuText, std::int32_t viewFlags) {
  AddinCommand c;
  c.SetDefaults();
  c.MenuText = menuText;
  c.ViewFlags = viewFlags;
  c.ShowInToolbar = true;
  return c;
}

std::vector<std::string> Texts(const QMenu& menu) {
  std::vector<std::string> texts;
  for (QAction* a : menu.actions()) texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return texts;
}

// Keeps just the ids in the add-in range, so separators and the bar's own buttons do not disturb
// the comparison.
std::vector<unsigned> AddinButtons(const kv::gui::ToolBarEx& bar) {
  std::vector<unsigned> ids;
  for (QAction* a : bar.actions())
    if (unsigned id = kv::gui::CommandOf(a); id >= kFirstAddinCommand && id <= kLastAddinCommand) ids.push_back(id);
  return ids;
}

TEST_F(AddinTest, BuiltAddinsAreStoredMergedAndRun) {
  kv::gui::testing::OffscreenApplication();
  // The machine list cannot be written here: the add-ins go to the user's.
  std::ofstream(folder / "blocked") << "";
  // The path is a regular file, so no folder or file can be created below it and writing the
  // machine list fails.
  setenv("XDG_CONFIG_DIRS", (folder / "blocked").c_str(), 1);
  // The class must be registered before the manager can start the add-in by the identifier stored
  // in its Server field.
  ASSERT_EQ(com::RegisterPlugin(KV_TEST_ADDIN), com::S_OK);

  {
    AddinManager& manager = AddinManager::Instance();
    AddinRecord inproc;
    inproc.Clear();
    inproc.Server = "KvTest.InprocAddin";
    inproc.FriendlyName = "Checker";
    // The text holds a backslash and a t as two characters. The menus below show a real tab in
    // their place, while the add-in is told the text as stored. The flags -1 have all bits set and
    // so match every view kind.
    AddinCommand check = NewCommand("&Check\\tCtrl+K", -1);
    check.ShowInPopup = true;
    check.PopupFlags = -1;
    check.UseShortcut = true;
    check.ShortcutKey = 'K';
    check.ShortcutModifiers = kShortcutCtrl;
    inproc.AddCommand(check, false);
    inproc.AddCommand(NewCommand("Model tool", 4), false);
    ASSERT_EQ(manager.AddAddin(inproc), 0);

    AddinRecord program;
    program.Clear();
    program.Type = 1;
    // For a program add-in the server is a command line: the program, the file to write, a quoted
    // argument with a space, and a dollar word that must arrive unchanged.
    program.Server = std::string(KV_TEST_ADDIN_PROGRAM) + " " + (folder / "out.txt").string() + " 'two words' $HOME";
    program.FriendlyName = "Writer";
    program.AddCommand(NewCommand("&Write", 8), false);
    ASSERT_EQ(manager.AddAddin(program), 1);
    ASSERT_TRUE(Asked().empty());
  }
  // What the settings hold is what a new start reads.
  AddinManager::DiscardInstance();

  com::ComPtr<com::IDispatch> application, document;
  ASSERT_EQ(Application::CreateInstance(&application), com::S_OK);
  ASSERT_EQ(Document::CreateInstance(&document), com::S_OK);
  static_cast<Application*>(application.Get())->active = document;
  QMenuBar menuBar;
  QMenu* file = menuBar.addMenu(QStringLiteral("&File"));
  // These ids lie outside the add-in range, so merging must leave the items alone.
  file->addAction(QStringLiteral("&New"))->setData(100u);
  QMenu* tools = menuBar.addMenu(QStringLiteral("&Tools"));
  tools->addAction(QStringLiteral("&Options"))->setData(200u);
  int viewKind = kViewNone;
  AddinHostServices services;
  // viewKind is captured by reference, so the loop below switches the view by assigning to it.
  services.currentViewKind = [&] { return viewKind; };
  services.mainMenuBar = [&] { return std::make_unique<QtAddinMenuBar>(menuBar); };
  services.applicationDispatch = [&] {
    // The raw pointer is returned with a reference of its own for the receiver to release.
    application->AddRef();
    return application.Get();
  };
  SetAddinHostServices(std::move(services));
  AddinManager& manager = AddinManager::Instance();
  ASSERT_EQ(manager.Addins().size(), 2u);
  ASSERT_EQ(manager.Addins()[0].DisplayName(), "Checker");
  // Each command takes two ids, one for menus and tool bars and the next for context menus, so the
  // second command of the first add-in has 15000 + 2. The second add-in starts 40 ids later.
  const unsigned checkId = 15000, modelId = 15002, writeId = 15040;

  // Menus of the view kinds each command is for.
  const struct {
    int kind;
    std::vector<std::string> tools;
  } menus[] = {
      {kViewNone, {"&Options", "-", "&Check\tCtrl+K"}},
      {kViewModel, {"&Options", "-", "&Check\tCtrl+K", "Model tool"}},
      {kViewOther, {"&Options", "-", "&Check\tCtrl+K", "&Write"}},
  };
  // The same two menus are merged again for each view kind without being reset, so this also
  // proves that items of the previous merge are taken out first.
  for (const auto& m : menus) {
    viewKind = m.kind;
    QtAddinMenu adapter(*tools);
    // The second argument is the menu's position in the bar: 1 is Tools, 0 is File, which no
    // command names and which must stay as it was.
    manager.MergeMenuCommands(adapter, 1, false);
    EXPECT_EQ(Texts(*tools), m.tools) << m.kind;
    QtAddinMenu fileAdapter(*file);
    manager.MergeMenuCommands(fileAdapter, 0, false);
    EXPECT_EQ(Texts(*file), std::vector<std::string>{"&New"});
  }
  QMenu context;
  context.addAction(QStringLiteral("Zoom"))->setData(300u);
  QtAddinMenu contextAdapter(context);
  manager.MergePopupCommands(contextAdapter, "Field");
  // Zoom, a separator and Check. The popup item carries the command's second id, 15001.
  ASSERT_EQ(context.actions().size(), 3);
  EXPECT_EQ(kv::gui::CommandOf(context.actions()[2]), checkId + 1);

  // Tool bars of the frames.
  const struct {
    unsigned bar;
    std::vector<unsigned> buttons;
  } bars[] = {{kMainToolBar, {checkId}}, {kModelToolBar, {modelId}}, {kResultsToolBar, {writeId}}, {kCircuitToolBar, {}}};
  // A command for all views gets its button on the main bar alone, not on the bar of each view.
  for (const auto& b : bars) {
    kv::gui::ToolBarEx bar(QStringLiteral("bar"));
    QtAddinToolBar adapter(bar, manager);
    manager.UpdateToolbar(adapter, b.bar);
    EXPECT_EQ(AddinButtons(bar), b.buttons) << b.bar;
  }

  // The in-process add-in: started once, then told every command with the application object.
  std::optional<KeyPress> key = KeyPressOf(QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier));
  ASSERT_TRUE(key);
  const std::optional<unsigned> shortcut = manager.TranslateAccelerator(*key);
  // Ctrl+K must lead to the menu id of Check, the same id a click on its menu item sends.
  ASSERT_EQ(shortcut, checkId);
  EXPECT_TRUE(manager.ExecuteCommand(*shortcut, 2));
  static_cast<Document*>(document.Get())->name = "Problem2";
  EXPECT_TRUE(manager.ExecuteCommand(checkId + 1, kViewOther));
  EXPECT_TRUE(manager.ExecuteCommand(modelId, kViewModel));
  // Model tool is not meant for this view kind, so it is refused and leaves no line in the log
  // below.
  EXPECT_FALSE(manager.ExecuteCommand(modelId, kViewOther));
  ASSERT_TRUE(manager.Addins()[0].Dispatch);
  // One start line shows that the add-in was started once for three commands. The number after the
  // text is 0 for the menu id and 1 for the context menu id, and the name follows the rename made
  // after the first command.
  EXPECT_EQ(ReadLog(manager.Addins()[0].Dispatch.Get()),
            "start Problem1\n"
            "command &Check\\tCtrl+K 0 Problem1\n"
            "command &Check\\tCtrl+K 1 Problem2\n"
            "command Model tool 0 Problem2\n");

  // The program add-in: its command line split without a shell, nothing expanded.
  EXPECT_TRUE(manager.ExecuteCommand(writeId, kViewOther));
  // The quoted words arrive as one argument without their quotes, and $HOME arrives as typed.
  EXPECT_EQ(WaitForFile(folder / "out.txt"), "two words\n$HOME\n");
  EXPECT_TRUE(Asked().empty());
}

}  // namespace
}  // namespace kv::addins::testing
