/*
 * Runs a set of dialog pages as tabs, as a wizard or beside a tree. Pages and tree entries are
 * collected first; DoModal or Create then calls Build, which makes the widgets once and shows the
 * start page. Tabs, wizard buttons and tree entries with a page change pages through
 * SetActivePage, which lets the current page refuse, and then Show, which does the switch. Clicks,
 * Enter, Esc and the close box all end in PressButton. active_ is an index into pages_ and
 * shownEntry_ one into entries_, and switching_ marks changes made by the code so that the
 * widgets' signals are ignored.
 */
#include "platform/gui/property_sheet.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QLabel>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/services/modal_scope.h"

namespace kv::gui {

PropertyPage::PropertyPage(int templateId, QString caption) : Dialog(templateId), caption_(std::move(caption)) {
  // Makes the page a plain child widget; with a dialog's window flags it would be a window of its
  // own instead of a part of the sheet.
  setWindowFlags(Qt::Widget);
}

// Without a sheet only the flag is kept.
void PropertyPage::SetModified(bool modified) {
  modified_ = modified;
  if (sheet_) sheet_->PageModified();
}

void PropertyPage::keyPressEvent(QKeyEvent* event) {
  // Enter and Esc belong to the sheet.
  if (sheet_) QCoreApplication::sendEvent(sheet_, event);
  else Dialog::keyPressEvent(event);
}

PropertySheet::PropertySheet(QString caption, QWidget* parent, Mode mode)
    : QDialog(parent), mode_(mode), caption_(std::move(caption)) {
  setWindowTitle(caption_);
}

// The sheet does not own its pages. They are taken out of its widget tree here, before the base
// class deletes the remaining children.
PropertySheet::~PropertySheet() {
  for (PropertyPage* p : pages_) {
    p->sheet_ = nullptr;
    p->hide();
    p->setParent(nullptr);
  }
}

// Null for any index out of range, including the -1 for no page; Show and SetActivePage rely on
// this as their range check.
PropertyPage* PropertySheet::GetPage(int index) const {
  return index >= 0 && index < int(pages_.size()) ? pages_[size_t(index)] : nullptr;
}

int PropertySheet::GetPageIndex(const PropertyPage* page) const {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : int(it - pages_.begin());
}

void PropertySheet::AddPage(PropertyPage* page) { InsertPage(page, int(pages_.size())); }

void PropertySheet::InsertPage(PropertyPage* page, int index) {
  if (!page) throw std::invalid_argument("a null page");
  // With three pages, -2 becomes 0 and 9 becomes 3, the end.
  index = std::clamp(index, 0, int(pages_.size()));
  pages_.insert(pages_.begin() + index, page);
  page->sheet_ = this;
  // In a tree sheet each page needs an entry to be reached by. A page that AddTreeEntry has not
  // listed gets one at the top level.
  if (mode_ == Mode::Tree && !built_) {
    bool listed = false;
    for (auto& e : entries_) listed = listed || e.page == page;
    if (!listed) entries_.push_back({page->Caption(), -1, page, nullptr});
  }
  if (built_) {
    stack_->insertWidget(index, page);
    // Changing the tab bar emits currentChanged, which OnTabChanged must not take for a click.
    switching_ = true;
    if (tabs_) tabs_->insertTab(index, page->Caption());
    // The same page stays active: with page 2 active, an insertion at 1 makes it page 3.
    if (active_ >= index) ++active_;
    if (tabs_) tabs_->setCurrentIndex(active_);
    switching_ = false;
  }
}

void PropertySheet::RemovePage(PropertyPage* page) {
  int index = GetPageIndex(page);
  if (index < 0) return;
  // A neighbour is shown before the active page goes, without asking OnKillActive. Removing page 0
  // shows page 1, which active_ -= 1 below turns into the new page 0; removing page 2 shows page
  // 1, whose index stays.
  if (index == active_ && pages_.size() > 1) Show(index == 0 ? 1 : index - 1);
  pages_.erase(pages_.begin() + index);
  if (built_) {
    stack_->removeWidget(page);
    switching_ = true;
    if (tabs_) tabs_->removeTab(index);
    switching_ = false;
  }
  if (active_ > index) --active_;
  if (pages_.empty()) active_ = -1;
  page->sheet_ = nullptr;
}

void PropertySheet::Build() {
  if (built_) return;
  built_ = true;
  auto* layout = new QVBoxLayout(this);
  if (mode_ == Mode::Tabs) {
    tabs_ = new QTabBar(this);
    tabs_->setDrawBase(true);
    layout->addWidget(tabs_);
  }
  stack_ = new QStackedWidget(this);
  if (mode_ == Mode::Tree) {
    // Tree beside the pages: tree 200 wide, panes at least 150 and 100, the caption above.
    auto* splitter = new QSplitter(this);
    tree_ = new QTreeWidget(splitter);
    tree_->setHeaderHidden(true);
    tree_->setMinimumWidth(150);
    auto* right = new QWidget(splitter);
    right->setMinimumWidth(100);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    caption_label_ = new QLabel(right);
    QFont bold = caption_label_->font();
    bold.setBold(true);
    caption_label_->setFont(bold);
    column->addWidget(caption_label_);
    column->addWidget(stack_, 1);
    // Stands in the stack for tree entries that have no page.
    nothing_ = new QLabel(QStringLiteral("Nothing to show here"), stack_);
    static_cast<QLabel*>(nothing_)->setAlignment(Qt::AlignCenter);
    stack_->addWidget(nothing_);
    splitter->addWidget(tree_);
    splitter->addWidget(right);
    splitter->setSizes({200, 400});
    layout->addWidget(splitter, 1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      auto& e = entries_[i];
      // A parent counts only if it was entered before its child, as its row must exist by now; any
      // other index puts the entry at the top level.
      QTreeWidgetItem* parent = e.parent >= 0 && std::size_t(e.parent) < i ? entries_[std::size_t(e.parent)].item : nullptr;
      e.item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
      e.item->setText(0, e.caption);
      // The row carries its index in entries_, which the handler below passes to SelectTreeEntry.
      e.item->setData(0, Qt::UserRole, int(i));
    }
    tree_->expandAll();
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
      if (switching_ || !now) return;
      SelectTreeEntry(now->data(0, Qt::UserRole).toInt());
    });
  } else {
    layout->addWidget(stack_, 1);
  }
  for (size_t i = 0; i < pages_.size(); ++i) {
    stack_->addWidget(pages_[i]);
    if (tabs_) tabs_->addTab(pages_[i]->Caption());
  }
  auto* row = new QHBoxLayout;
  for (QWidget* w : sheetControls_) row->addWidget(w);
  row->addStretch(1);
  auto add = [&](int id, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    // Button() finds a button by this id, the same one PressButton receives.
    b->setProperty("kvId", id);
    // Keeps QDialog from pressing a button on Enter by itself; keyPressEvent decides what Enter
    // does.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, id] { PressButton(id); });
    buttons_.push_back(b);
    row->addWidget(b);
  };
  if (mode_ == Mode::Wizard) {
    add(0x3023, "< &Back");
    add(0x3024, "&Next >");
    add(ID_WIZFINISH, "&Finish");
    add(IDCANCEL, "Cancel");
  } else {
    add(IDOK, "OK");
    add(IDCANCEL, "Cancel");
    if (applyWanted_) add(ID_APPLY_NOW, "&Apply");
    // Off until PageModified finds a changed page.
    if (auto* apply = Button(ID_APPLY_NOW)) apply->setEnabled(false);
  }
  layout->addLayout(row);
  // Connected only after the tabs are in, since adding the first one already emits currentChanged.
  if (tabs_) connect(tabs_, &QTabBar::currentChanged, this, [this](int i) { OnTabChanged(i); });
  if (!pages_.empty()) {
    switching_ = true;
    // start_ was stored by SetActivePage before the sheet was built, and pages may have been
    // removed since.
    int first = std::clamp(start_, 0, int(pages_.size()) - 1);
    if (tabs_) tabs_->setCurrentIndex(first);
    switching_ = false;
    // There is no page to leave yet, so Show is called directly and no OnKillActive is asked.
    Show(first);
  }
  // Flags given before the build were only stored; now there are buttons to apply them to.
  SetWizardButtons(wizardButtons_);
}

// Must come before Build, the only place that puts these widgets in the button row, left of the
// buttons.
void PropertySheet::AddSheetControl(QWidget* widget) {
  widget->setParent(this);
  sheetControls_.push_back(widget);
}

QPushButton* PropertySheet::Button(int id) const {
  for (auto* b : buttons_)
    if (b->property("kvId").toInt() == id) return b;
  return nullptr;
}

// Switches without asking the page that is left; that is up to the caller. active_ changes first,
// so code run by the page's initialisation already sees the new page, and OnSetActive comes last,
// when everything is in place.
void PropertySheet::Show(int index) {
  PropertyPage* page = GetPage(index);
  if (!page) return;
  active_ = index;
  page->EnsureInitialised();  // a page's OnInitDialog runs when it is first shown
  stack_->setCurrentWidget(page);
  switching_ = true;
  if (tabs_) tabs_->setCurrentIndex(index);
  if (tree_) {
    // A page can have several entries. If the shown one already leads to this page it stays,
    // otherwise the first match is taken: with entries 0 and 2 for one page, a click on 2 does not
    // jump to 0.
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].page == page && (shownEntry_ < 0 || entries_[std::size_t(shownEntry_)].page != page)) {
        shownEntry_ = int(i);
        break;
      }
    if (shownEntry_ >= 0) {
      tree_->setCurrentItem(entries_[std::size_t(shownEntry_)].item);
      caption_label_->setText(entries_[std::size_t(shownEntry_)].caption);
    }
  }
  switching_ = false;
  page->OnSetActive();
}

// The returned index can serve as parent for later entries. A null page makes a mere heading. A
// new page is appended here and not through InsertPage, which could add a second entry.
int PropertySheet::AddTreeEntry(const QString& caption, int parent, PropertyPage* page) {
  entries_.push_back({caption, parent, page, nullptr});
  if (page && GetPageIndex(page) < 0) {
    pages_.push_back(page);
    page->sheet_ = this;
  }
  return int(entries_.size()) - 1;
}

QString PropertySheet::PageCaption() const { return caption_label_ ? caption_label_->text() : QString(); }

bool PropertySheet::SelectTreeEntry(int entry) {
  if (!tree_ || entry < 0 || std::size_t(entry) >= entries_.size()) return false;
  // The click has already moved the tree's highlight, so a refusal has to put it back.
  auto back = [this] {
    switching_ = true;
    if (shownEntry_ >= 0) tree_->setCurrentItem(entries_[std::size_t(shownEntry_)].item);
    switching_ = false;
  };
  TreeEntry& e = entries_[std::size_t(entry)];
  if (e.page) {
    int previous = shownEntry_;
    // Set before the switch, so that Show keeps the clicked entry; undone if the page refuses.
    shownEntry_ = entry;
    if (!SetActivePage(GetPageIndex(e.page)) && GetActivePage() != e.page) {
      shownEntry_ = previous;
      back();
      return false;
    }
    // After a heading active_ still names the last page, so SetActivePage returns true without
    // doing anything. Show is then needed to bring the page back in place of the placeholder.
    if (stack_->currentWidget() != e.page) Show(GetPageIndex(e.page));
    caption_label_->setText(e.caption);
    return true;
  }
  // A page is asked only while it is really on view; going from one heading to another asks
  // nobody. active_ keeps its value.
  if (PropertyPage* current = GetActivePage(); current && stack_->currentWidget() == current && !current->OnKillActive()) {
    back();
    return false;
  }
  shownEntry_ = entry;
  stack_->setCurrentWidget(nothing_);
  caption_label_->setText(e.caption);
  return true;
}

bool PropertySheet::SetActivePage(int index) {
  if (!GetPage(index)) return false;
  if (!built_) {
    // Before the build this only notes the page to start with.
    start_ = index;
    return true;
  }
  if (index == active_) return true;
  // On a refusal the tab bar already shows the clicked tab and is set back to the active one.
  if (PropertyPage* current = GetActivePage(); current && !current->OnKillActive()) {
    switching_ = true;
    if (tabs_) tabs_->setCurrentIndex(active_);
    switching_ = false;
    return false;
  }
  Show(index);
  return true;
}

void PropertySheet::OnTabChanged(int index) {
  if (switching_) return;
  SetActivePage(index);
}

void PropertySheet::SetWizardButtons(unsigned flags) {
  wizardButtons_ = flags;
  if (mode_ != Mode::Wizard || !built_) return;
  if (auto* b = Button(0x3023)) b->setEnabled(flags & PSWIZB_BACK);
  if (auto* b = Button(0x3024)) b->setEnabled(flags & PSWIZB_NEXT);
  if (auto* b = Button(ID_WIZFINISH)) {
    // Finish shows when asked for, enabled or not, and also when there is no Next. Back with Next
    // hides it; Back with PSWIZB_DISABLEDFINISH shows it greyed.
    b->setVisible((flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0 || !(flags & PSWIZB_NEXT));
    b->setEnabled(flags & PSWIZB_FINISH);
  }
}

void PropertySheet::PageModified() {
  // Asks all pages again, so one page becoming unmodified does not grey Apply while another still
  // has changes.
  bool any = std::any_of(pages_.begin(), pages_.end(), [](PropertyPage* p) { return p->IsModified(); });
  if (auto* apply = Button(ID_APPLY_NOW)) apply->setEnabled(any);
}

// The active page must agree to be left before anything is applied. Pages never shown are skipped.
// The first page to refuse is brought to the front, and the pages before it have been applied by
// then.
bool PropertySheet::ApplyAll() {
  if (PropertyPage* current = GetActivePage(); current && !current->OnKillActive()) return false;
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i]->Initialised() && !pages_[i]->OnApply()) {
      Show(int(i));
      return false;
    }
  // Nothing here resets the pages' flags; Apply goes grey only if no page reports itself modified
  // by now.
  PageModified();
  return true;
}

void PropertySheet::PressButton(int id) {
  PropertyPage* current = GetActivePage();
  switch (id) {
    case IDOK:
      if (ApplyAll()) Finish(IDOK);
      break;
    case ID_APPLY_NOW:
      ApplyAll();
      break;
    case IDCANCEL:
      // The active page can refuse the cancel; otherwise each initialised page is reset before the
      // sheet closes.
      if (!current || current->OnQueryCancel()) {
        for (auto* p : pages_)
          if (p->Initialised()) p->OnReset();
        Finish(IDCANCEL);
      }
      break;
    case 0x3024:
    case 0x3023: {
      if (!current) break;
      // The page steers the step: -1 stays, 0 goes to the neighbour, any other value is the
      // template id of the page to show. From page 1, a 0 leads to page 2 on Next and to page 0 on
      // Back.
      int target = id == 0x3024 ? current->OnWizardNext() : current->OnWizardBack();
      if (target == -1) break;
      int index = active_ + (id == 0x3024 ? 1 : -1);
      if (target != 0) {
        // An id that no page has leaves -1, and the step is then ignored, as is one past either
        // end.
        index = -1;
        for (size_t i = 0; i < pages_.size(); ++i)
          if (pages_[i]->TemplateId() == target) index = int(i);
      }
      // OnKillActive is asked in here, so a page can still refuse after its OnWizardNext or
      // OnWizardBack agreed.
      if (GetPage(index)) SetActivePage(index);
      break;
    }
    case ID_WIZFINISH:
      // Only the active page is asked, first whether it may be left and then whether to finish;
      // OnApply is not called.
      if (current && current->OnKillActive() && current->OnWizardFinish()) Finish(ID_WIZFINISH);
      break;
    default: break;
  }
}

void PropertySheet::Finish(int result) { done(result); }

int PropertySheet::DoModal() {
  Build();
  kv::base::ModalScope scope;
  // Returns the id that PressButton passed to Finish; scope lasts until the loop has ended.
  return exec();
}

bool PropertySheet::Create(QWidget* parent) {
  if (parent) setParent(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
  if (auto* apply = Button(ID_APPLY_NOW)) apply->hide();
  // Cleared before Build, so no Apply button is made; the line above hides the one of a sheet
  // already built.
  applyWanted_ = false;
  Build();
  setModal(false);
  show();
  return true;
}

// Also receives the keys that the pages pass on.
void PropertySheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return PressButton(IDCANCEL);
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    return PressButton(mode_ == Mode::Wizard ? ((wizardButtons_ & PSWIZB_NEXT) ? 0x3024 : ID_WIZFINISH) : IDOK);
  QDialog::keyPressEvent(event);
}

void PropertySheet::closeEvent(QCloseEvent* event) {
  // The close box acts as Cancel: the window goes only if the active page agrees, and then through
  // Finish.
  event->ignore();
  PressButton(IDCANCEL);
}

}  // namespace kv::gui
