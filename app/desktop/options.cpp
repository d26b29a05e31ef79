/*
 * Builds the settings dialog as a tree of pages, with each page bound by pointer to one value in
 * the sheet's working copy. A template registered by id creates the controls blank, and
 * OnInitDialog then fills in the resource texts. DoDataExchange carries the value between control
 * and copy in both directions; range and folder checks run only when saving. Templates must be
 * registered before a page builds its controls. The index of the page last activated is kept in a
 * static and picks the next sheet's start page.
 */
#include "app/desktop/options.h"

#include "ui/gui/dialogs/kv_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cfloat>
#include <climits>
#include <filesystem>

#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/dialog.h"
#include "platform/gui/qt_text.h"

namespace kv::desktop {
namespace {

using kv::gui::DataExchange;
using kv::gui::ToQString;

constexpr int kText1 = 6008, kText2 = 6009;
constexpr int kEdit = 1637, kBrowse = 1650, kRadio1 = 1638, kRadio2 = 1639, kRadio3 = 1640, kUnitList = 1085;
constexpr int kBooleanTemplate = 6011, kNumberTemplate = 6012, kChoiceTemplate = 6014, kFolderTemplate = 6015,
              kUnitsTemplate = 6016;
constexpr unsigned kSheetCaption = 6010, kFolderMissing = 6154;

QString Text(unsigned id) { return id == 0 ? QString() : ToQString(kv::base::LoadResString(id)); }

// Shared by all folder pages for the life of the process; while the function is empty, OnBrowse
// opens the real dialog.
std::function<std::string(const std::string&)>& BrowseScript() {
  static std::function<std::string(const std::string&)> script;
  return script;
}

// Every page template starts with its two explanatory texts.
kv::gui::DialogBuilder Page(QWidget* host, int id) {
  kv::gui::DialogBuilder b(host, id);
  auto* first = static_cast<QLabel*>(b.AddStatic(kText1, {}));
  auto* second = static_cast<QLabel*>(b.AddStatic(kText2, {}));
  first->setWordWrap(true);
  second->setWordWrap(true);
  return b;
}

}  // namespace

int& LastOptionsPage() {
  static int page = 0;
  return page;
}

void RegisterOptionsTemplates() {
  using kv::gui::DialogTemplates;
  DialogTemplates::Register(kBooleanTemplate, [](QWidget* host) {
    auto b = Page(host, kBooleanTemplate);
    b.AddRadio(kRadio1, {}, true);
    b.AddRadio(kRadio2, {});
  });
  DialogTemplates::Register(kNumberTemplate, [](QWidget* host) {
    auto b = Page(host, kNumberTemplate);
    b.AddEdit(kEdit);
  });
  DialogTemplates::Register(kChoiceTemplate, [](QWidget* host) {
    auto b = Page(host, kChoiceTemplate);
    b.AddRadio(kRadio1, {}, true);
    b.AddRadio(kRadio2, {});
    b.AddRadio(kRadio3, {});
  });
  DialogTemplates::Register(kFolderTemplate, [](QWidget* host) {
    auto b = Page(host, kFolderTemplate);
    b.AddEdit(kEdit);
    b.AddButton(kBrowse, QStringLiteral("Browse..."));
  });
  DialogTemplates::Register(kUnitsTemplate, [](QWidget* host) {
    auto b = Page(host, kUnitsTemplate);
    // The unit names in list order (micrometre first), from the length unit names.
    const std::string names = kv::base::LoadResString(799);
    QStringList items;
    for (int code : kLengthUnitOrder) items << ToQString(kv::base::GetLine(names, code));
    b.AddCombo(kUnitList, items);
  });
}

PageBase::PageBase(unsigned templateId, unsigned titleId, unsigned text1Id, unsigned text2Id)
    : PropertyPage(templateId == 0 ? kNumberTemplate : static_cast<int>(templateId), Text(titleId)),
      title_(Text(titleId)),
      text1_(Text(text1Id)),
      text2_(Text(text2Id)) {}

bool PageBase::OnInitDialog() {
  PropertyPage::OnInitDialog();
  setWindowTitle(title_);
  SetDlgItemText(kText1, text1_);
  SetDlgItemText(kText2, text2_);
  return false;
}

bool PageBase::OnSetActive() {
  if (Sheet() != nullptr) LastOptionsPage() = Sheet()->GetPageIndex(this);
  // The help follows the page shown.
  if (kv::ui::HelpContext* help = kv::ui::HelpContext::Current()) help->Notify(kv::ui::HID_BASE_RESOURCE + HelpId());
  return PropertyPage::OnSetActive();
}

// ---- folder

PageFolder::PageFolder(std::string* target, unsigned titleId, unsigned text1Id, unsigned text2Id)
    : PageBase(kFolderTemplate, titleId, text1Id, text2Id), target_(target), text_(*target) {
  OnNotify(kv::gui::BN_CLICKED, kBrowse, kBrowse, [this](int) { OnBrowse(); });
}

void PageFolder::ScriptBrowse(std::function<std::string(const std::string&)> answer) { BrowseScript() = std::move(answer); }

bool PageFolder::OnInitDialog() {
  PageBase::OnInitDialog();
  if (kv::gui::Control* edit = GetDlgItem(kEdit)) edit->SetFocusSelectAll();
  return false;
}

// Edits go through text_ and reach the target on a load pass, or on a save that changed the text.
// The load case matters to OnBrowse, which sets text_ itself and then calls UpdateData(false); a
// later save of the same text sees no change and has nothing left to write.
void PageFolder::DoDataExchange(DataExchange& dx) {
  const std::string before = text_;
  kv::gui::DDX_Text(dx, kEdit, text_);
  // An empty entry skips the checks, so the setting can be cleared.
  if (dx.Saving() && !text_.empty()) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(text_, error);
    // weakly_canonical also accepts a path whose last parts do not exist, hence the separate
    // exists test. The length limit applies to the resolved path: 259 bytes pass, 260 fail.
    if (error || canonical.string().size() >= 260 || !std::filesystem::exists(canonical, error))
      dx.Fail(kv::base::LoadResString(kFolderMissing));
  }
  // The folder is stored as typed, not canonicalised.
  if (!dx.Saving() || text_ != before) *target_ = text_;
}

void PageFolder::OnBrowse() {
  // Fetches the typed text first, so that the dialog starts from it and not from an older value.
  UpdateData(true);
  std::string chosen;
  if (BrowseScript())
    chosen = BrowseScript()(text_);
  else
    chosen = kv::gui::FromQString(QFileDialog::getExistingDirectory(this, Text(6150), ToQString(text_)));
  if (chosen.empty()) return;
  text_ = chosen;
  UpdateData(false);
}

// ---- yes or no

PageBoolean::PageBoolean(bool* target, unsigned titleId, unsigned text1Id, unsigned text2Id, unsigned falseId,
                         unsigned trueId)
    : PageBase(kBooleanTemplate, titleId, text1Id, text2Id), target_(target), captions_{falseId, trueId} {}

bool PageBoolean::OnInitDialog() {
  // Set before the base call, so that an exchange made there already finds the stored value: true
  // gives index 1, the second radio.
  index_ = *target_ ? 1 : 0;
  PageBase::OnInitDialog();
  SetDlgItemText(kRadio1, Text(captions_[0]));
  SetDlgItemText(kRadio2, Text(captions_[1]));
  return false;
}

// A save writes only when the choice moved: with true stored, index_ is 1, and picking the first
// radio makes it 0 and the target false.
void PageBoolean::DoDataExchange(DataExchange& dx) {
  const int before = index_;
  kv::gui::DDX_Radio(dx, kRadio1, index_);
  if (!dx.Saving() || index_ != before) *target_ = index_ != 0;
}

// ---- one of three

PageChoice3::PageChoice3(int* target, unsigned titleId, unsigned text1Id, unsigned text2Id, const unsigned captions[3])
    : PageBase(kChoiceTemplate, titleId, text1Id, text2Id), target_(target), captions_{captions[0], captions[1], captions[2]} {}

bool PageChoice3::OnInitDialog() {
  PageBase::OnInitDialog();
  SetDlgItemText(kRadio1, Text(captions_[0]));
  SetDlgItemText(kRadio2, Text(captions_[1]));
  SetDlgItemText(kRadio3, Text(captions_[2]));
  return false;
}

// The setting is itself the radio index, so no separate index_ is kept and captions_[k] labels
// value k.
void PageChoice3::DoDataExchange(DataExchange& dx) { kv::gui::DDX_Radio(dx, kRadio1, *target_); }

// ---- numbers

PageInt::PageInt(int* target, unsigned titleId, unsigned text1Id, unsigned text2Id)
    : PageBase(kNumberTemplate, titleId, text1Id, text2Id), target_(target), min_(INT_MIN), max_(INT_MAX) {}

// The limits are tested only on saving, so loading a stored value outside them raises no
// complaint. Without SetRange any int passes.
void PageInt::DoDataExchange(DataExchange& dx) {
  kv::gui::DDX_Text(dx, kEdit, *target_);
  if (dx.Saving()) kv::gui::DDV_MinMaxInt(dx, *target_, min_, max_);
}

// The lower default is -FLT_MAX because FLT_MIN is the smallest positive normal float, not the
// most negative one.
PageDouble::PageDouble(double* target, unsigned titleId, unsigned text1Id, unsigned text2Id)
    : PageBase(kNumberTemplate, titleId, text1Id, text2Id), target_(target), min_(-FLT_MAX), max_(FLT_MAX) {}

void PageDouble::DoDataExchange(DataExchange& dx) {
  kv::gui::DDX_Text(dx, kEdit, *target_);
  if (dx.Saving()) kv::gui::DDV_MinMaxDouble(dx, *target_, min_, max_);
}

// ---- length unit

PageLengthUnits::PageLengthUnits(int* target, unsigned titleId, unsigned text1Id, unsigned text2Id)
    : PageBase(kUnitsTemplate, titleId, text1Id, text2Id), target_(target) {}

bool PageLengthUnits::OnInitDialog() {
  // A stored code outside the list shows no selection and is kept unless the user picks one.
  index_ = -1;
  // Inverts kLengthUnitOrder, whose codes are distinct: code 0 gives row 3, code 7 gives row 0. As
  // in PageBoolean, this comes before the base call.
  for (int k = 0; k < 8; ++k)
    if (kLengthUnitOrder[k] == *target_) index_ = k;
  PageBase::OnInitDialog();
  return false;
}

// The bounds test keeps -1, no selection, from indexing the table. If row 3 was shown and the user
// picks row 0, the target goes from code 0 to code 7.
void PageLengthUnits::DoDataExchange(DataExchange& dx) {
  const int before = index_;
  kv::gui::DDX_CBIndex(dx, kUnitList, index_);
  if ((!dx.Saving() || index_ != before) && index_ >= 0 && index_ < 8) *target_ = kLengthUnitOrder[index_];
}

// ---- the sheet

OptionsSheet::OptionsSheet(const kv::common::AppSettings& settings) : copy_(settings) {
  // The pages keep pointers into copy_, so this object must stay where it was built. sheet_ is
  // declared last and so destroyed first, while pages_ and copy_ still exist.
  sheet_ = std::make_unique<kv::gui::PropertySheet>(Text(kSheetCaption), nullptr, kv::gui::PropertySheet::Mode::Tree);
  sheet_->ShowApplyButton(false);
  sheet_->setWindowIcon(QIcon());
  // pages_ owns the pages, and the order of these calls fixes the index that Page() and the
  // remembered start page use.
  auto add = [this](PageBase* page) { pages_.emplace_back(page); };
  add(new PageFolder(&copy_.defaultProblemLocation, 6150, 6151, 6152));
  add(new PageBoolean(&copy_.openLastProblem, 6140, 6141, 6142, 6143, 6144));
  add(new PageLengthUnits(&copy_.defaultLenghUnit, 6135, 6136, 6137));
  static const unsigned kUnitCaptions[3] = {6128, 6129, 6130};
  add(new PageChoice3(&copy_.temperatureUnit, 6125, 6126, 6127, kUnitCaptions));
  auto* precision = new PageInt(&copy_.postPrecision, 6105, 6106, 6107);
  precision->SetRange(2, 8);
  add(precision);
  auto* tolerance = new PageDouble(&copy_.dxfImportTolerance, 6115, 6116, 6117);
  tolerance->SetRange(1e-20, 1000);
  add(tolerance);
  auto* colours = new PageInt(&copy_.defaultColorNumber, 6110, 6111, 6112);
  colours->SetRange(3, 1000);
  add(colours);
  auto* phase = new PageDouble(&copy_.animationPhaseStep, 6120, 6121, 6122);
  phase->SetRange(0.01, 180);
  add(phase);
  auto* undo = new PageInt(&copy_.undoDepth, 6100, 6101, 6102);
  undo->SetRange(1, 100);
  add(undo);
  for (auto& page : pages_) sheet_->AddPage(page.get());
  // With nine pages, 0 to 8 are kept and anything else starts at page 0; PageCount() is right only
  // after the add calls.
  sheet_->SetStartPage(LastOptionsPage() >= 0 && LastOptionsPage() < PageCount() ? LastOptionsPage() : 0);
  sheet_->setMinimumSize(350, 25);
}

}  // namespace kv::desktop
