/*
 * Drives RefineDialog without a user: the tests set its child widgets by object name, call
 * accept() directly and read the outcome from result() and Settings(). One covers the check of the
 * step range, the other which choice is preselected with and without results.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "platform/gui/testing/offscreen_application.h"
#include "problem/gui/refine_dialog.h"

namespace {

TEST(RefineDialogTest, StartsFromThePolicyAndRefusesAMaximumBelowTheMinimum) {
  kv::gui::testing::OffscreenApplication();
  ProblemSpace::RefineSettings start{true, 2, 4, ProblemSpace::ProposedNodeLimit(1234)};
  RefineDialog dialog(start, true, "p.pbm", 1234);
  // The limit comes from ProposedNodeLimit: 1234 nodes are expected to propose 3700.
  EXPECT_EQ(dialog.findChild<QLineEdit*>("nodeLimit")->text(), "3700");
  EXPECT_EQ(dialog.findChild<QLabel*>("currentNodes")->text(), "1234");
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("refine")->isChecked());
  EXPECT_NE(dialog.findChild<QLabel*>("heading")->text().indexOf("p.pbm"), -1);

  dialog.findChild<QSpinBox*>("minimumSteps")->setValue(5);
  dialog.findChild<QSpinBox*>("maximumSteps")->setValue(3);
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // The dialog is never shown here, so isVisible() would be false for its children in any case;
  // isHidden() tells whether the label itself was hidden.
  EXPECT_FALSE(dialog.findChild<QLabel*>("error")->isHidden());

  dialog.findChild<QSpinBox*>("maximumSteps")->setValue(6);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const ProblemSpace::RefineSettings s = dialog.Settings();
  EXPECT_EQ(s.minimumSteps, 5);
  EXPECT_EQ(s.maximumSteps, 6);
  EXPECT_EQ(s.nodeLimit, 3700);
}

TEST(RefineDialogTest, WithoutResultsRefiningIsTheOnlyChoice) {
  kv::gui::testing::OffscreenApplication();
  RefineDialog dialog(ProblemSpace::RefineSettings{false, 1, 1, 0}, false, "p.pbm", 0);
  // The settings ask for no refinement, yet without results the dialog overrides them.
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("refine")->isChecked());
  EXPECT_FALSE(dialog.findChild<QRadioButton*>("solveOnly")->isEnabled());

  RefineDialog withResults(ProblemSpace::RefineSettings{false, 1, 1, 0}, true, "p.pbm", 0);
  EXPECT_TRUE(withResults.findChild<QRadioButton*>("solveOnly")->isChecked());
  EXPECT_FALSE(withResults.findChild<QSpinBox*>("minimumSteps")->isEnabled());
}

}  // namespace
