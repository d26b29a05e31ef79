// The copy and move dialog without a window: the kinds each command offers, the entries shown
// for a kind, refused entries keeping their text, and what OK hands to the command.

#include "model/gui/copy_move_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/gui/testing/offscreen_application.h"

namespace {

using namespace ModelSpace;
using kv::sketch2d::CopyMoveDialog;

// Each test fills a CopyMoveData, builds the dialog on it and drives the widgets directly, without
// running the dialog's own event loop.
class CopyMoveDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    // The remembered transforms outlive a dialog and are shared by the tests of this program, so
    // both are put back to defaults; otherwise the values accepted in one test would be the
    // starting entries of the next.
    RememberedTransform(kCopyMode) = TransformSpec{};
    RememberedTransform(kMoveMode) = TransformSpec{};
  }
  // Reads the remembered transform at the moment of the call, so a test that wants to see what an
  // earlier OK left behind must call this after that accept. The hidden kind is 3 for a move and 2
  // for a copy, which is why the case tables never click those buttons.
  static CopyMoveData Data(std::int32_t mode) {
    CopyMoveData d;
    d.mode = mode;
    d.hiddenKind = mode == kMoveMode ? 3 : 2;
    d.spec = RememberedTransform(mode);
    return d;
  }
};

TEST_F(CopyMoveDialogTest, EachKindShowsItsEntries) {
  using F = CopyMoveDialog::Field;
  struct Case {
    std::int32_t mode;
    int kind;
    std::vector<F> shown;
  };
  // The count belongs to copies alone, and among them not to kind 3. Fields missing from a row
  // must be hidden and disabled.
  const Case cases[] = {
      {kCopyMode, 0, {F::kVectorX, F::kVectorY, F::kCount}},
      {kCopyMode, 1, {F::kCentreX, F::kCentreY, F::kAngle, F::kCount}},
      {kCopyMode, 3, {F::kCentreX, F::kCentreY, F::kMirrorAngle}},
      {kMoveMode, 0, {F::kVectorX, F::kVectorY}},
      {kMoveMode, 1, {F::kCentreX, F::kCentreY, F::kAngle}},
      {kMoveMode, 2, {F::kCentreX, F::kCentreY, F::kFactor}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.kind);
    CopyMoveData data = Data(c.mode);
    CopyMoveDialog dialog(data);
    // isVisible() is false for any child of a window that has not been shown, so without this call
    // the visibility checks below would fail for the wanted fields.
    dialog.show();
    EXPECT_TRUE(dialog.kindButton(c.mode == kCopyMode ? 2 : 3)->isHidden());
    dialog.kindButton(c.kind)->click();
    EXPECT_EQ(dialog.kind(), c.kind);
    EXPECT_FALSE(dialog.description()->text().isEmpty());
    // Walks over all fields, not just the listed ones, so that a field left over from the kind
    // shown before is caught too.
    for (int f = 0; f < CopyMoveDialog::kFieldCount; ++f) {
      const bool want = std::find(c.shown.begin(), c.shown.end(), static_cast<F>(f)) != c.shown.end();
      EXPECT_EQ(dialog.field(static_cast<F>(f))->isVisible(), want) << f;
      EXPECT_EQ(dialog.field(static_cast<F>(f))->isEnabled(), want) << f;
    }
  }
}

TEST_F(CopyMoveDialogTest, RefusedEntriesKeepTheirTextAndBlockOk) {
  struct Case {
    std::int32_t mode;
    int kind;
    CopyMoveDialog::Field field;
    const char* text;
    bool refused;
  };
  const Case cases[] = {
      {kMoveMode, 2, CopyMoveDialog::kFactor, "0", true},
      {kMoveMode, 2, CopyMoveDialog::kFactor, "-1", true},
      {kMoveMode, 2, CopyMoveDialog::kFactor, "2.5", false},
      {kCopyMode, 0, CopyMoveDialog::kCount, "2.5", true},
      {kCopyMode, 0, CopyMoveDialog::kCount, "0", true},
      {kCopyMode, 0, CopyMoveDialog::kVectorX, "1,5", true},
      // A hidden entry does not count.
      {kCopyMode, 3, CopyMoveDialog::kCount, "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CopyMoveData data = Data(c.mode);
    CopyMoveDialog dialog(data);
    dialog.kindButton(c.kind)->click();
    dialog.field(c.field)->setText(c.text);
    EXPECT_EQ(dialog.message()->text().isEmpty(), !c.refused);
    EXPECT_EQ(dialog.okButton()->isEnabled(), !c.refused);
    // Called directly, past the disabled OK button: accept itself has to turn a refused entry
    // down, for instance when Enter reaches it. The dialog then stays at its initial result, which
    // is not Accepted.
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, !c.refused);
    // The text must come back character for character, so "-1" is neither corrected nor cleared.
    EXPECT_EQ(dialog.field(c.field)->text(), c.text);
  }
}

TEST_F(CopyMoveDialogTest, OkHandsOverMetresAndRemembersThem) {
  CopyMoveData move = Data(kMoveMode);
  move.settings.polar = true;
  // Looks up the index of the unit with 0.001 metres to the unit instead of relying on its place
  // in the list; the factor is a floating-point number, hence the tolerance.
  for (int i = 0; i < 8; ++i)
    if (std::abs(LengthUnitFactor(i) - 0.001) < 1e-12) move.settings.lengthUnit = i;
  {
    CopyMoveDialog dialog(move);
    dialog.kindButton(0)->click();
    // With polar entry the two fields are length and angle: 10 units at 90 degrees give x = 0 and
    // y = 10 * 0.001 = 0.01 metres. The x is compared exactly, so the rounding residue of the
    // cosine must not come through.
    dialog.field(CopyMoveDialog::kVectorX)->setText("10");
    dialog.field(CopyMoveDialog::kVectorY)->setText("90");
    dialog.accept();
    EXPECT_TRUE(dialog.changes());
  }
  EXPECT_EQ(move.spec.vectorX, 0.0f);
  EXPECT_FLOAT_EQ(move.spec.vectorY, 0.01f);
  // The next copy starts from the move, shown again in the model's form.
  CopyMoveData copy = Data(kCopyMode);
  // The same polar form and unit are needed here, or the stored (0, 0.01) would be shown as other
  // numbers than the 10 and 90 typed before.
  copy.settings = move.settings;
  CopyMoveDialog next(copy);
  EXPECT_TRUE(next.kindButton(0)->isChecked());
  EXPECT_NEAR(next.field(CopyMoveDialog::kVectorX)->text().toDouble(), 10, 1e-4);
  EXPECT_NEAR(next.field(CopyMoveDialog::kVectorY)->text().toDouble(), 90, 1e-4);
  // Cancel remembers nothing.
  CopyMoveData later = Data(kMoveMode);
  CopyMoveDialog cancelled(later);
  // The text is changed but reject follows, so the remembered pair must still be the one from the
  // accepted move.
  cancelled.field(CopyMoveDialog::kVectorX)->setText("5");
  cancelled.reject();
  EXPECT_EQ(RememberedTransform(kMoveMode).vectorX, 0.0f);
  EXPECT_FLOAT_EQ(RememberedTransform(kMoveMode).vectorY, 0.01f);
  // A zero vector changes nothing.
  next.field(CopyMoveDialog::kVectorX)->setText("0");
  // In polar form a length of 0 is the zero vector whatever the angle. The entries are valid and
  // accept goes through, yet changes() is false, so a caller has to ask both.
  next.field(CopyMoveDialog::kVectorY)->setText("0");
  next.accept();
  EXPECT_FALSE(next.changes());
}

}  // namespace
