// The resizable dialog's placement in the profile (restored only when sound and on a screen),
// its one help button, binding controls in the data exchange, and dialog units.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/settings/settings_store.h"
#include "platform/doc/application.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "ui/gui/dialogs/kv_dialog.h"

namespace kv::ui {
namespace {

using kv::gui::DialogBuilder;

// Gives each test an application whose profile works under a private XDG_CONFIG_HOME. The process
// ID in the folder name keeps test processes running at the same time apart.
class VSizeTest : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string because the pointer from getenv may not survive the setenv below. An
    // unset variable stays distinct from an empty one, so TearDown can restore either.
    saved_ = previous ? std::optional<std::string>(previous) : std::nullopt;
    folder_ = std::filesystem::temp_directory_path() / ("kv-vsize-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    // Created only after the variable points at the temporary folder, so nothing the application
    // or profile looks up can reach the user's own settings.
    app_ = std::make_unique<kv::doc::Application>();
    app_->SetProfile(std::make_unique<kv::base::Profile>("Software\\Kelvane Tests\\VSize"));
  }
  void TearDown() override {
    // The application goes first, while the variable and the folder are still in place for
    // anything it does on destruction.
    app_.reset();
    if (saved_) ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(folder_);
  }
  struct Sized : CKVDialogVSize {
    Sized() : CKVDialogVSize(4500, nullptr, "Contour Table") {
      DialogBuilder b(this, 4500);
      b.AddEdit(10, "1");
      b.AddButton(IDC_HELP_BUTTON_1, "?");
      b.AddButton(IDC_HELP_BUTTON_2, "?");
      b.AddButton(kv::gui::ID_APPLY_NOW, "Apply");
      b.AddButton(kv::gui::IDCANCEL, "Cancel");
    }
    // Called for both directions of the exchange, so the counter rises whether controls are read
    // or filled.
    void DoDataExchange(kv::gui::DataExchange& dx) override {
      ++exchanges;
      kv::gui::DDX_Text(dx, 10, value);
    }
    int exchanges = 0;
    int value = 1;
  };
  kv::base::Profile& Profile() { return *app_->GetProfile(); }

  std::optional<std::string> saved_;
  std::filesystem::path folder_;
  std::unique_ptr<kv::doc::Application> app_;
};

TEST_F(VSizeTest, PlacementKeptUnderItsNameAndRestoredOnlyWhenSound) {
  {
    Sized d;
    d.EnsureInitialised();
    EXPECT_TRUE(d.isSizeGripEnabled());
    d.setGeometry(40, 50, 420, 310);
    // Leaves through Cancel: the placement is kept even when the dialog's values are discarded.
    d.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED);
  }
  // The entry holds left, top, width and height, not the right and bottom edges.
  EXPECT_EQ(Profile().GetProfileString("Contour Table", CKVDialogVSize::kPlacementEntry, ""), "40 50 420 310");
  {
    Sized d;
    d.EnsureInitialised();
    EXPECT_EQ(d.geometry(), QRect(40, 50, 420, 310));
  }
  // Damaged, empty-sized or unseen placements leave the dialog where its template puts it.
  for (const char* bad : {"40 50 x 310", "40 50 0 310", "40 50 420", "40 50 420 310 7", "90000 90000 420 310"}) {
    Profile().WriteProfileString("Contour Table", CKVDialogVSize::kPlacementEntry, bad);
    Sized d;
    // Taken between construction and initialisation, because restoring the placement happens in
    // EnsureInitialised. A rejected entry must leave exactly this rectangle.
    const QRect before = d.geometry();
    d.EnsureInitialised();
    EXPECT_EQ(d.geometry(), before) << bad;
  }
}

TEST_F(VSizeTest, OneHelpButtonAndNoApply) {
  Sized d;
  d.EnsureInitialised();
  auto* help1 = d.GetDlgItem(IDC_HELP_BUTTON_1)->As<QPushButton>();
  auto* help2 = d.GetDlgItem(IDC_HELP_BUTTON_2)->As<QPushButton>();
  // Of the two help buttons only the first is dressed up with an icon and a tool tip; the second
  // stays a plain button.
  EXPECT_FALSE(help1->icon().isNull());
  EXPECT_TRUE(help2->icon().isNull());
  EXPECT_FALSE(d.ToolTipFor(IDC_HELP_BUTTON_1).isEmpty());
  EXPECT_TRUE(d.ToolTipFor(IDC_HELP_BUTTON_2).isEmpty());
  // Apply and the second help button only copy the controls into the variables.
  d.SetDlgItemText(10, "7");
  // Counted after initialisation, which may run exchanges of its own; the two clicks below must
  // then add exactly one each.
  const int before = d.exchanges;
  d.Notify(kv::gui::ID_APPLY_NOW, kv::gui::BN_CLICKED);
  EXPECT_EQ(d.value, 7);
  d.SetDlgItemText(10, "8");
  d.Notify(IDC_HELP_BUTTON_2, kv::gui::BN_CLICKED);
  EXPECT_EQ(d.value, 8);
  EXPECT_EQ(d.exchanges, before + 2);
  // Being hidden is not enough to count as closed here; the check fails only if a nonzero result
  // was set as well.
  EXPECT_FALSE(d.isHidden() && d.result() != 0) << "still open";
}

struct Binding {
  // Has the member DDX_Control needs to bind an object that is not a widget pointer. Each call
  // appends, so a repeated binding would show up as a second 10.
  void SubclassDlgItem(int id, kv::gui::Dialog&) { ids.push_back(id); }
  std::vector<int> ids;
};

TEST(DataExchangeControls, BindingHappensOnceAndByType) {
  kv::gui::testing::OffscreenApplication();
  struct Bound : kv::gui::Dialog {
    Bound() : Dialog(4501) {
      DialogBuilder b(this, 4501);
      b.AddEdit(10, "x");
      b.AddCheck(11, "check");
    }
    void DoDataExchange(kv::gui::DataExchange& dx) override {
      kv::gui::DDX_Control(dx, 10, edit);
      kv::gui::DDX_Control(dx, 11, wrong);
      kv::gui::DDX_Control(dx, 10, binding);
    }
    QLineEdit* edit = nullptr;
    // A non-null marker that must not be dereferenced. It lets the test tell a pointer that was
    // set to null from one that was left alone.
    QLineEdit* wrong = reinterpret_cast<QLineEdit*>(1);
    Binding binding;
  } d;
  d.EnsureInitialised();
  // One exchange in each direction on top of initialisation, giving a repeated binding several
  // chances to appear.
  d.UpdateData(true);
  d.UpdateData(false);
  ASSERT_NE(d.edit, nullptr);
  EXPECT_EQ(d.edit->text(), "x");
  EXPECT_EQ(d.wrong, nullptr) << "a check box is not an edit";
  EXPECT_EQ(d.binding.ids, std::vector<int>{10}) << "bound on the first exchange only";
}

TEST(DialogUnits, FourToABaseWidthAndEightToABaseHeight) {
  kv::gui::testing::OffscreenApplication();
  QFont font("Liberation Sans");
  font.setPixelSize(11);
  const QSize base = kv::gui::DialogBaseUnits(font);
  ASSERT_GT(base.width(), 0);
  EXPECT_EQ(base.height(), QFontMetrics(font).height());
  EXPECT_EQ(kv::gui::MapDialogRect(font, QRect(0, 0, 4, 8)), QRect(0, 0, base.width(), base.height()));
  // 40 horizontal units are 10 base widths and 80 vertical units are 10 base heights, so no
  // rounding enters here.
  EXPECT_EQ(kv::gui::MapDialogRect(font, QRect(4, 8, 40, 80)), QRect(base.width(), base.height(), 10 * base.width(), 10 * base.height()));
  // Rounded to the nearest pixel, edges first: a width never drifts by the position.
  const QRect odd = kv::gui::MapDialogRect(font, QRect(1, 1, 2, 2));
  // Adding 2 before dividing by 4 rounds to nearest. With a base width of 7 the left edge is 9 / 4
  // = 2 and the right edge 23 / 4 = 5, so the width is 3, although 2 units rounded alone would
  // give 4.
  EXPECT_EQ(odd.left(), (base.width() + 2) / 4);
  EXPECT_EQ(odd.left() + odd.width(), (3 * base.width() + 2) / 4);
}

}  // namespace
}  // namespace kv::ui
