// The three study views on a real display (Xvfb under the gl label): every page of a serial, a
// tolerance and an optimisation study shows its own controls, drawn by the window system, and
// a screenshot of each page goes to the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <set>

#include "testing/temp_folder.h"
#include "variation/gui/plot_control.h"
#include "variation/gui/study_view.h"
#include "variation/study/sample_studies.h"

namespace tvl::gui {
namespace {

QApplication& DisplayApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char name[] = "kv-tvl-screen-test";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

/// How many different colours a picture holds (a blank page holds one or two).
int Colours(const QImage& image) {
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) seen.insert(image.pixel(x, y));
  return static_cast<int>(seen.size());
}

TEST(StudyViewsOnTheDisplay, EveryPageOfEveryStudyShowsItsControls) {
  DisplayApplication();
  kv::test::TempFolder home;
  ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  const char* names[3] = {"serial", "tolerance", "optimisation"};
  for (int kind : {kSerialStudy, kToleranceStudy, kOptimisationStudy}) {
    std::unique_ptr<CTVLDoc> doc = MakeSampleStudy(kind, home.path().string() + "/");
    ASSERT_TRUE(doc);
    std::unique_ptr<StudyView> view(MakeStudyView(*doc, nullptr));
    view->resize(900, 600);
    view->show();
    view->InitialUpdate();
    const int pages = view->pageTabs->count();
    EXPECT_TRUE(view->description->toPlainText().startsWith(kind == kSerialStudy      ? "Serial Analysis"
                                                            : kind == kToleranceStudy ? "Tolerance Analysis"
                                                                                      : "Optimization"));
    EXPECT_EQ(pages, kind == kToleranceStudy ? 6 : 5);
    for (int page = 0; page < pages; ++page) {
      view->SelectPage(page);
      QApplication::processEvents();
      EXPECT_EQ(view->baseProblemText->isVisible(), page == kStartTab) << names[kind] << page;
      EXPECT_EQ(view->valuesList->isVisible(), page == kValuesTab) << names[kind] << page;
      EXPECT_EQ(view->resultsList->isVisible(), page == kResultsTab) << names[kind] << page;
      EXPECT_EQ(view->plot->isVisible(), page == kPlotsTab) << names[kind] << page;
      const QImage shot = view->grab().toImage();
      EXPECT_GT(Colours(shot), 4) << names[kind] << page;
      shot.save(QString("%1/tvl-screen-%2-%3.png").arg(KV_BINARY_DIR).arg(names[kind]).arg(page));
    }
    // The results page lists the study's rows.
    EXPECT_EQ(view->resultsList->rowCount(), static_cast<int>(doc->problems.size()));
    if (auto* serial = dynamic_cast<SerialView*>(view.get())) {
      EXPECT_GE(serial->stepsTree->topLevelItemCount(), 1);
    } else if (auto* tolerance = dynamic_cast<ToleranceView*>(view.get())) {
      EXPECT_EQ(tolerance->variationsList->rowCount(), 3);
    } else if (auto* optimisation = dynamic_cast<OptimisationView*>(view.get())) {
      EXPECT_EQ(optimisation->variationsList->rowCount(), 3);
    }
  }
}

}  // namespace
}  // namespace tvl::gui
