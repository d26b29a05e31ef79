#pragma once
// The Options command: the nine preferences of the application's settings in a tree of pages,
// each page editing one value of a working copy; OK with a change takes the copy over, stores
// it and tells the program.

#include <memory>
#include <string>
#include <vector>

#include "common/program_settings.h"
#include "platform/gui/property_sheet.h"

namespace kv::desktop {

/// The page the next Options command opens on (the one active when the sheet last closed).
int& LastOptionsPage();
/// Unit codes of the length-unit page's list, in list order.
inline constexpr int kLengthUnitOrder[8] = {7, 1, 2, 0, 3, 4, 5, 6};

/// A page with its title and two explanatory texts (resource string ids; 0 gives no text).
class PageBase : public kv::gui::PropertyPage {
public:
  PageBase(unsigned templateId, unsigned titleId, unsigned text1Id, unsigned text2Id);
  const QString& Title() const { return title_; }

protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;

private:
  QString title_, text1_, text2_;
};

class PageFolder : public PageBase {
public:
  PageFolder(std::string* target, unsigned titleId, unsigned text1Id, unsigned text2Id);
  /// The browse button: a folder dialog starting at the typed folder.
  void OnBrowse();
  /// Tests: what the folder dialog answers (empty: cancelled).
  static void ScriptBrowse(std::function<std::string(const std::string& start)> answer);

protected:
  bool OnInitDialog() override;
  void DoDataExchange(kv::gui::DataExchange& dx) override;

private:
  std::string* target_;
  std::string text_;
};

class PageBoolean : public PageBase {
public:
  PageBoolean(bool* target, unsigned titleId, unsigned text1Id, unsigned text2Id, unsigned falseId, unsigned trueId);

protected:
  bool OnInitDialog() override;
  void DoDataExchange(kv::gui::DataExchange& dx) override;

private:
  bool* target_;
  unsigned captions_[2];
  int index_ = 0;
};

class PageChoice3 : public PageBase {
public:
  PageChoice3(int* target, unsigned titleId, unsigned text1Id, unsigned text2Id, const unsigned captions[3]);

protected:
  bool OnInitDialog() override;
  void DoDataExchange(kv::gui::DataExchange& dx) override;

private:
  int* target_;
  unsigned captions_[3];
};

class PageInt : public PageBase {
public:
  PageInt(int* target, unsigned titleId, unsigned text1Id, unsigned text2Id);
  void SetRange(int minimum, int maximum) { min_ = minimum, max_ = maximum; }

protected:
  void DoDataExchange(kv::gui::DataExchange& dx) override;

private:
  int* target_;
  int min_, max_;
};

class PageDouble : public PageBase {
public:
  PageDouble(double* target, unsigned titleId, unsigned text1Id, unsigned text2Id);
  void SetRange(double minimum, double maximum) { min_ = minimum, max_ = maximum; }

protected:
  void DoDataExchange(kv::gui::DataExchange& dx) override;

private:
  double* target_;
  double min_, max_;
};

class PageLengthUnits : public PageBase {
public:
  PageLengthUnits(int* target, unsigned titleId, unsigned text1Id, unsigned text2Id);

protected:
  bool OnInitDialog() override;
  void DoDataExchange(kv::gui::DataExchange& dx) override;

private:
  int* target_;
  int index_ = -1;
};

/// The sheet and its nine pages over a working copy of the settings.
class OptionsSheet {
public:
  explicit OptionsSheet(const kv::common::AppSettings& settings);
  kv::gui::PropertySheet& Sheet() { return *sheet_; }
  kv::common::AppSettings& Copy() { return copy_; }
  PageBase& Page(int index) { return *pages_[static_cast<std::size_t>(index)]; }
  int PageCount() const { return static_cast<int>(pages_.size()); }

private:
  kv::common::AppSettings copy_;
  std::vector<std::unique_ptr<PageBase>> pages_;
  std::unique_ptr<kv::gui::PropertySheet> sheet_;
};

/// Registers the page layouts (templates 6011, 6012, 6014, 6015, 6016).
void RegisterOptionsTemplates();

}  // namespace kv::desktop
