#pragma once
// Property sheets and pages: pages built from their template on first activation, page changes
// the page can refuse, pages inserted while the sheet runs, and a wizard mode that moves by the
// template ids pages answer.

#include <QDialog>
#include <QString>
#include <vector>

#include "platform/gui/dialog.h"

class QTabBar;
class QStackedWidget;
class QPushButton;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QSplitter;

namespace kv::gui {

class PropertySheet;

enum WizardButton : unsigned { PSWIZB_BACK = 1, PSWIZB_NEXT = 2, PSWIZB_FINISH = 4, PSWIZB_DISABLEDFINISH = 8 };

class PropertyPage : public Dialog {
public:
  explicit PropertyPage(int templateId = 0, QString caption = {});
  QString Caption() const { return caption_; }
  void SetCaption(QString caption) { caption_ = std::move(caption); }
  PropertySheet* Sheet() const { return sheet_; }
  /// Enables the sheet's Apply button (or disables it when no page is modified).
  void SetModified(bool modified = true);
  bool IsModified() const { return modified_; }

  virtual bool OnSetActive() { return true; }
  /// False keeps the sheet on this page.
  virtual bool OnKillActive() { return UpdateData(true); }
  virtual bool OnApply() { SetModified(false); return true; }
  virtual bool OnQueryCancel() { return true; }
  virtual void OnReset() {}
  /// 0: the next page in order, -1: stay, otherwise the template id of the page to go to.
  virtual int OnWizardNext() { return 0; }
  virtual int OnWizardBack() { return 0; }
  /// False keeps the wizard open.
  virtual bool OnWizardFinish() { return true; }

protected:
  void OnOK() override {}
  void OnCancel() override {}
  void keyPressEvent(QKeyEvent* event) override;

private:
  friend class PropertySheet;
  PropertySheet* sheet_ = nullptr;
  QString caption_;
  bool modified_ = false;
};

class PropertySheet : public QDialog {
public:
  enum class Mode { Tabs, Wizard, Tree };
  explicit PropertySheet(QString caption = {}, QWidget* parent = nullptr, Mode mode = Mode::Tabs);
  /// Pages belong to their owner (often members or locals beside the sheet): they are handed
  /// back, not deleted.
  ~PropertySheet() override;

  /// Pages are not owned by the sheet's list but become its children.
  void AddPage(PropertyPage* page);
  void InsertPage(PropertyPage* page, int index);
  void RemovePage(PropertyPage* page);
  int GetPageCount() const { return int(pages_.size()); }
  PropertyPage* GetPage(int index) const;
  int GetPageIndex(const PropertyPage* page) const;
  int GetActiveIndex() const { return active_; }
  PropertyPage* GetActivePage() const { return GetPage(active_); }
  /// Moves to a page through the active page's OnKillActive and the new page's OnSetActive.
  bool SetActivePage(int index);
  bool SetActivePage(PropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
  void SetWizardMode() { mode_ = Mode::Wizard; }
  bool IsWizard() const { return mode_ == Mode::Wizard; }
  void SetWizardButtons(unsigned flags);
  unsigned WizardButtons() const { return wizardButtons_; }
  void ShowApplyButton(bool on) { applyWanted_ = on; }
  /// A control of the sheet itself, below the pages at the left of the buttons (added before
  /// the sheet is shown; it becomes the sheet's child).
  void AddSheetControl(QWidget* widget);
  void SetStartPage(int index) { start_ = index; }
  /// Tree sheets: an entry under parent (-1: top level) showing page, or nothing (null: the
  /// entry shows "Nothing to show here"). Pages added with AddPage get a top-level entry each.
  int AddTreeEntry(const QString& caption, int parent, PropertyPage* page);
  QTreeWidget* Tree() const { return tree_; }
  QString PageCaption() const;
  /// Selects a tree entry as the user does.
  bool SelectTreeEntry(int entry);

  int DoModal();
  bool Create(QWidget* parent = nullptr);

  /// The buttons, as the user presses them.
  void PressButton(int id);
  QPushButton* Button(int id) const;
  QTabBar* TabBar() const { return tabs_; }
  void PageModified();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void Build();
  void Show(int index);
  void OnTabChanged(int index);
  void Finish(int result);
  bool ApplyAll();

  Mode mode_;
  QString caption_;
  std::vector<PropertyPage*> pages_;
  int active_ = -1;
  int start_ = 0;
  bool built_ = false;
  bool switching_ = false;
  bool applyWanted_ = true;
  unsigned wizardButtons_ = PSWIZB_NEXT;
  struct TreeEntry { QString caption; int parent; PropertyPage* page; QTreeWidgetItem* item; };
  std::vector<TreeEntry> entries_;
  QTreeWidget* tree_ = nullptr;
  QLabel* caption_label_ = nullptr;
  QWidget* nothing_ = nullptr;
  int shownEntry_ = -1;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::vector<QPushButton*> buttons_;
  std::vector<QWidget*> sheetControls_;
};

}  // namespace kv::gui
