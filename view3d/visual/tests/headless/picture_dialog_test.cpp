/*
 * Checks the magnification texts, the settings dialog's edit, the combo with its custom entry, and
 * the file names that an export proposes and completes. The tests that touch Qt first call App,
 * which builds one shared QApplication. The widgets are driven from code: text is set, signals are
 * emitted or keys are sent, and then the value, text or item data is read back. The last test
 * calls plain functions on strings and needs no application.
 */
#include "view3d/visual/picture_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "res/kelvane.h"
#include "view3d/visual/scene_export.h"

namespace kv::visual {
namespace {

// The function statics make the first call build the application and later calls return the same
// one, since Qt allows one QApplication per process. argc and argv are static too because
// QApplication keeps references to them. The resource registration runs on each call.
QApplication& App() {
  static int argc = 1;
  static char name[] = "kv-view3d-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  kv::res::kelvane::RegisterAsProgram();
  return *app;
}

TEST(PictureSettings, MagnificationTexts) {
  App();
  PictureExportJob job;
  job.width = 400;
  job.height = 300;
  const QChar x(0x00D7);
  EXPECT_TRUE(DescribeMagnification(job, 1, false).contains(QString("(400 %1 300)").arg(x)));
  // With true as last argument the text begins with the sign and the factor. The size in brackets
  // is already multiplied: 2 times 400 by 300 gives 800 by 600.
  const QString two = DescribeMagnification(job, 2, true);
  EXPECT_TRUE(two.startsWith(QString(x) + "2  :")) << two.toStdString();
  EXPECT_TRUE(two.contains(QString("(800 %1 600)").arg(x)));
  EXPECT_EQ(DescribeMagnification(job, -1, true), "Other...");
}

TEST(PictureSettings, TheEditKeepsItsValueWithinOneToTwenty) {
  App();
  PictureExportJob job;
  job.width = 100;
  job.height = 50;
  PictureSettingsDialog dialog(job);
  // The cases share one dialog, so their order matters. 25 is cut to 20, and abc brings back that
  // 20. After 3 is accepted, 0 and -4 stay visible in the edit while the value remains 3. In " 7x"
  // the leading number 7 counts.
  struct Case {
    const char* typed;
    const char* shown;
    int value;
  } cases[] = {{"25", "20", 20}, {"abc", "20", 20}, {"3", "3", 3}, {"0", "0", 3}, {"-4", "-4", 3}, {" 7x", " 7x", 7}};
  for (const Case& c : cases) {
    // One edit change with the whole text, as a paste or a selection typed over gives.
    dialog.edit()->setText(c.typed);
    // setText does not emit textEdited, which Qt keeps for changes by the user, so the test emits
    // it itself.
    emit dialog.edit()->textEdited(dialog.edit()->text());
    EXPECT_EQ(dialog.edit()->text().toStdString(), c.shown) << c.typed;
    EXPECT_EQ(dialog.value(), c.value) << c.typed;
  }
  // The last case left 7, and 7 times the job's width of 100 is 700.
  EXPECT_TRUE(dialog.sizeText()->text().contains("(700")) << dialog.sizeText()->text().toStdString();
  // Typed key by key, a letter after the number is read up to the number.
  dialog.edit()->clear();
  QTest::keyClicks(dialog.edit(), "9");
  EXPECT_EQ(dialog.value(), 9);
}

TEST(PictureSettings, CustomValuesInTheCombo) {
  App();
  PictureExportJob job;
  job.width = 10;
  job.height = 10;
  QComboBox combo;
  FillMagnificationCombo(combo, job);
  EXPECT_EQ(combo.count(), 7);  // no custom entry yet
  // 4 already has an entry, so that one is selected. 3 has none and adds a custom entry before the
  // last one, making 8 items. 12 then takes over that custom entry, so the count stays at 8.
  ApplyCustomMagnification(combo, job, 4);
  EXPECT_EQ(combo.currentData().toPoint(), QPoint(2013, 4));
  ApplyCustomMagnification(combo, job, 3);
  EXPECT_EQ(combo.count(), 8);
  EXPECT_EQ(combo.currentData().toPoint(), QPoint(2017, 3));
  EXPECT_EQ(combo.itemData(7).toPoint(), QPoint(2018, -1));
  ApplyCustomMagnification(combo, job, 12);
  EXPECT_EQ(combo.count(), 8);
  EXPECT_EQ(combo.currentData().toPoint(), QPoint(2017, 12));
  EXPECT_EQ(job.magnification, 12);
}

TEST(PictureExportNames, TheDocumentsNameWithoutItsExtensionAndTheFormatsExtensionAdded) {
  struct Proposal {
    const char* document;
    const char* proposed;
  } proposals[] = {{"/work/motor_v1.2.mod", "/work/motor_v1.2"},
                   {"/work.old/model", "/work.old/model"},
                   {"/a/b.pbm", "/a/b"},
                   {"", ""}};
  for (const Proposal& p : proposals) EXPECT_EQ(ProposedExportName(p.document), p.proposed) << p.document;
  // A name keeps its extension when it fits the format, whatever its case, and jpg and JPEG both
  // fit. Otherwise the format's extension is appended, not exchanged, so .2 in motor_v1.2
  // survives.
  struct Target {
    const char* name;
    SceneFormat format;
    const char* path;
  } targets[] = {{"motor_v1.2", SceneFormat::kPng, "motor_v1.2.png"},
                 {"motor_v1.2", SceneFormat::kX3d, "motor_v1.2.x3d"},
                 {"shot.JPEG", SceneFormat::kJpeg, "shot.JPEG"},
                 {"shot.jpg", SceneFormat::kJpeg, "shot.jpg"},
                 {"shot.png", SceneFormat::kBmp, "shot.png.bmp"},
                 {"scene.WRL", SceneFormat::kVrml, "scene.WRL"},
                 {"scene", SceneFormat::kVrml, "scene.wrl"}};
  for (const Target& t : targets) EXPECT_EQ(WithFormatExtension(t.name, t.format).string(), t.path) << t.name;
}

}  // namespace
}  // namespace kv::visual
