// The selection dialog driven by keys offscreen (OK only on a sketch, a double click accepts),
// and the plug-in created by its programmatic identifier and called as the add-in host calls
// it: without a model window the command says so and draws nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdlib>

#include "addins/sketch/gui/dialogs/sketch_dialog.h"
#include "addins/sketch/idl/sketchport.h"
#include "addins/module/gui/help_window.h"
#include "addins/sketch/testing/fake_cad.h"
#include "platform/base/services/prompt.h"
#include "platform/base/settings/settings_store.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/interfaces.h"
#include "platform/com/registry/activation.h"
#include "platform/com/registry/plugin.h"
#include "platform/gui/testing/offscreen_application.h"
#include "testing/temp_folder.h"

namespace sketchport::gui {
namespace {

// sendEvent delivers the events before it returns, so a test can check the effect right after the
// call without running an event loop. A key the widget does not accept is passed on to its parent,
// which is how F1 sent to the tree reaches the dialog.
void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// The part holds Sketch1 at the top and Sketch2 inside the group F, so the tree has one sketch
// directly below the caption and one a level deeper.
TEST(SketchDialog, OkOnlyOnASketchAndADoubleClickAccepts) {
  kv::gui::testing::OffscreenApplication();
  fake::Document part;
  auto s1 = std::make_shared<fake::Sketch>(), s2 = std::make_shared<fake::Sketch>();
  auto f = std::make_shared<fake::Feature>();
  f->name = "F";
  f->subs = {fake::SketchFeature("Sketch2", s2)};
  part.first = fake::Chain({fake::SketchFeature("Sketch1", s1), f});
  SketchMap map;
  // The empty third argument is the starting path: names are added from the document's top level.
  CollectSketches(map, &part, {});
  SketchDialog dialog(map, "Part1");
  dialog.show();
  EXPECT_FALSE(dialog.ok->isEnabled());
  EXPECT_EQ(dialog.tree->topLevelItem(0)->text(0), "Part1");
  dialog.tree->setFocus();
  // Home makes the root the current item, which gives the steps below a fixed start whatever was
  // current before.
  Key(dialog.tree, Qt::Key_Home);  // the caption
  EXPECT_FALSE(dialog.ok->isEnabled());
  std::vector<std::string> seen;
  // Three items lie below the caption, so the fourth press finds no further item and stays on the
  // last one; that is why the last text is expected twice.
  for (int i = 0; i < 4; ++i) {
    // Down goes from F to the sketch inside it, so the test also needs the groups to be expanded
    // from the start.
    Key(dialog.tree, Qt::Key_Down);
    QTreeWidgetItem* item = dialog.tree->currentItem();
    seen.push_back(item->text(0).toStdString() + (dialog.ok->isEnabled() ? " ok" : ""));
    if (item->text(0) == "Sketch2") {
      // Compares the object and not just the text, so the item must carry the very sketch that was
      // collected.
      EXPECT_EQ(dialog.Chosen(), s2.get());
    }
  }
  // The sketches in the map's order (by object address), F with its sketch below it.
  const bool s1First = std::less<>()(static_cast<cad::Sketch*>(s1.get()), static_cast<cad::Sketch*>(s2.get()));
  // The two sketches are allocated separately and either may have the lower address, so both
  // orders are valid. F has no " ok" in either of them, because a group must not enable the
  // button.
  const std::vector<std::string> expected = s1First ? std::vector<std::string>{"Sketch1 ok", "F", "Sketch2 ok", "Sketch2 ok"}
                                                    : std::vector<std::string>{"F", "Sketch2 ok", "Sketch1 ok", "Sketch1 ok"};
  EXPECT_EQ(seen, expected);
  QApplication::processEvents();
  dialog.grab().save(QStringLiteral(KV_BINARY_DIR "/sketchport_select.png"));

  // A double click on the selected sketch accepts it.
  QTreeWidgetItem* item = dialog.tree->currentItem();
  // After the loop the current item is the last sketch in either order, so the double click lands
  // on an item that can be accepted.
  const QRect r = dialog.tree->visualItemRect(item);
  // Qt reports a real double click as press, release, double click and release; the same four
  // events are sent here in that order.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    // The buttons argument is the state after the event: the left button is held after a press or
    // a double click, and none after a release.
    const bool down = type != QEvent::MouseButtonRelease;
    QMouseEvent e(type, r.center(), dialog.tree->viewport()->mapToGlobal(r.center()), Qt::LeftButton,
                  down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // Item views take mouse events on their viewport, and visualItemRect gives its coordinates in
    // that viewport too.
    QApplication::sendEvent(dialog.tree->viewport(), &e);
  }
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The map is empty on purpose: help has to work when there is no sketch to select.
TEST(SketchDialog, F1OpensTheHelpAtItsIndexWhenThereIsOne) {
  kv::gui::testing::OffscreenApplication();
  SketchMap map;
  SketchDialog dialog(map, "Part1");
  // Cleared explicitly, so the first half does not depend on what path the dialog starts with.
  dialog.helpFile.clear();
  dialog.show();
  Key(dialog.tree, Qt::Key_F1);
  EXPECT_EQ(kv::addin_module::HelpWindowOf(&dialog), nullptr) << "no help file: F1 has no effect";
  dialog.helpFile = SKETCHPORT_HELP;
  Key(dialog.tree, Qt::Key_F1);
  kv::addin_module::HelpWindow* help = kv::addin_module::HelpWindowOf(&dialog);
  // Stops the test here on null, as the checks below dereference the window.
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->Page(), "index.htm");
  EXPECT_EQ(help->windowTitle().toStdString(), "Importing a sketch of the CAD program");
}

TEST(SketchportPlugin, TheHostCreatesItByItsNameAndItRefusesWithoutAModelWindow) {
  kv::gui::testing::OffscreenApplication();
  // The configuration folders are redirected before RegisterPlugin runs, so that the registration
  // is written below the temporary folder and not into the settings of the user who runs the test.
  kv::test::TempFolder folder("sketchport-");
  ::setenv("XDG_CONFIG_HOME", (folder.path() / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (folder.path() / "etc").c_str(), 1);
  ASSERT_EQ(kv::com::RegisterPlugin(SKETCHPORT_ADDIN), kv::com::S_OK);
  kv::com::ComPtr<kv::com::IDispatch> addin;
  ASSERT_EQ(kv::com::CreateInstance("VIDorur.InsertSolidWorksSketch.1", nullptr, kv::com::CtxAll,
                                    kv::com::IDispatch::iid, reinterpret_cast<void**>(addin.Put())),
            kv::com::S_OK);
  const kv::com::BString name = kv::com::BString::FromUtf8("OnCommand");
  kv::com::DISPID id = 0;
  ASSERT_EQ(addin->GetIDsOfNames(kv::com::IID_NULL, &name, 1, 0x400, &id), kv::com::S_OK);
  EXPECT_EQ(id, 1);
  // Dispatch arguments are stored last first: args[0] is the flags, args[1] the menu text and
  // args[2] the application, which is null here.
  kv::com::Variant args[3] = {kv::com::Variant::FromI4(0), kv::com::Variant::FromUtf8("Import sketch"),
                              kv::com::Variant::FromDispatch(nullptr)};
  kv::com::DispParams params;
  params.args = args;
  params.count = 3;
  kv::com::Variant result;
  // Must exist before the call, since it records the messages that would otherwise wait for a
  // user.
  kv::base::ScopedScriptedPrompts prompts;
  ASSERT_EQ(addin->Invoke(id, kv::com::IID_NULL, 0x400, kv::com::DISPATCH_METHOD, &params, &result, nullptr, nullptr),
            kv::com::S_OK);
  // A caller through dispatch gets S_OK and no value even though the command refused; the refusal
  // shows only in the message.
  EXPECT_TRUE(result.IsEmpty());
  // Exactly one message, asserted before it is indexed below.
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].text, "Unknown error.");
  EXPECT_EQ(prompts.Asked()[0].title, "Insert SolidWorks Sketch");
  // Through the command interface (its identifier is the class's) the result is S_FALSE: the
  // command stopped with a message.
  kv::com::ComPtr<SketchportLib::IKVInsertSWSketch> command;
  ASSERT_EQ(addin->QueryInterface(SketchportLib::IKVInsertSWSketch::iid, reinterpret_cast<void**>(command.Put())),
            kv::com::S_OK);
  // Pinned as text because the registry paths below are built from the same identifier.
  EXPECT_EQ(SketchportLib::IKVInsertSWSketch::iid.ToString(), "{4E72FFE7-CDE9-44CF-80C3-BC830D3ADF43}");
  // In a direct call the arguments stand in their declared order, application first, the reverse
  // of the array above.
  EXPECT_EQ(command->OnCommand(nullptr, kv::com::BString::FromUtf8("Import sketch"), 0), kv::com::S_FALSE);
  // Registered: the class under the interface's identifier with its type library; the library
  // under its help string.
  auto value = [](const std::string& path, const std::string& name) -> std::string {
    // A missing key gives "(no key)" and a missing value gives an empty text, so a failure tells
    // the two apart.
    auto key = kv::base::SettingsKey::Open(kv::base::SettingsScope::User, "Classes\\" + path, kv::base::Access::ReadOnly);
    return key ? key->ReadString(name).value_or("") : std::string("(no key)");
  };
  const std::string clsid = "CLSID\\{4E72FFE7-CDE9-44CF-80C3-BC830D3ADF43}";
  // The three identifiers differ in their second group: CDE9 for the class, CDE8 for the type
  // library and CDE6 for the application.
  EXPECT_EQ(value(clsid, "TypeLib"), "{4E72FFE7-CDE8-44CF-80C3-BC830D3ADF43}");
  EXPECT_EQ(value(clsid, "AppID"), "{4E72FFE7-CDE6-44CF-80C3-BC830D3ADF43}");
  // The name without the version leads to the versioned one through CurVer.
  EXPECT_EQ(value("VIDorur.InsertSolidWorksSketch", "CurVer"), "VIDorur.InsertSolidWorksSketch.1");
  EXPECT_EQ(value("TypeLib\\{4E72FFE7-CDE8-44CF-80C3-BC830D3ADF43}\\1.0", ""), "Sketchport 1.0 Type Library");
  EXPECT_EQ(value("AppID\\{4E72FFE7-CDE6-44CF-80C3-BC830D3ADF43}", ""), "Sketchport");
}

}  // namespace
}  // namespace sketchport::gui
