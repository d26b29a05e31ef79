#pragma once
// The properties pane: a property grid that a controller fills and applies; refreshes,
// messages and questions are posted to the pane and carried out when they arrive, and a refresh
// may keep the groups' expansion. The builder fills the grid with data ids from label ids.

#include <QHeaderView>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/dc.h"
#include "platform/gui/property_grid.h"

class QToolBar;

namespace kv::ui {

class CPropertiesPane;
using kv::props::PropertyItem;
using kv::props::PropValue;

class PropertyPaneController {
public:
  virtual ~PropertyPaneController() = default;
  virtual void FillPane(CPropertiesPane& pane, std::uint16_t reason) = 0;
  virtual void ApplyProperty(CPropertiesPane& pane, PropertyItem& property) = 0;
  virtual unsigned GetHelpId() = 0;
  virtual void OnPropertyButton(CPropertiesPane&, PropertyItem&) {}
  virtual void OnPropertySelected(CPropertiesPane&, PropertyItem&) {}
};

/// Numbers as the grid shows them: FormatNumberString(v, -14, 6) cleaned by TrimNumberText(·, 4).
std::string FormatPropertyValue(const PropValue& value);
double GetPropertyFloat(const PropertyItem& property);
int GetPropertyInt(const PropertyItem& property);
int GetPropertyOptionIndex(const PropertyItem& property);

/// The grid's header: the first column's title is drawn in the markup, centred.
class CKVHeaderCtrl : public QHeaderView {
public:
  explicit CKVHeaderCtrl(QWidget* parent = nullptr);
  /// The title of column 0 or 1; empty for any other.
  QString GetColumnText(int index) const;

protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class CKVPropertyGridCtrl : public kv::gui::PropertyGridCtrl {
public:
  explicit CKVPropertyGridCtrl(CPropertiesPane* pane, QWidget* parent = nullptr);
  void OnPropertyChanged(PropertyItem* item) override;
  void OnChangeSelection(PropertyItem* now, PropertyItem* old) override;
  void OnClickButton(PropertyItem* item) override;
  CKVHeaderCtrl* GetHeaderCtrl() const { return header_; }
  /// A formatted text left-aligned and vertically centred in a rectangle, as names are drawn;
  /// answers the drawn width.
  static int DrawTextAtLeft(gfx::DC& dc, gfx::Rect rect, const std::string& text);
  /// Whether an item's drawn name is wider than its name cell.
  bool IsNameTruncated(const PropertyItem* item) const override;
  /// The name without its markup.
  QString PlainName(const PropertyItem* item) const override;
  /// The description in the description colour, else the text colour, else the palette's text
  /// colour; the colour found becomes the description colour.
  void OnDrawDescription(QPainter& painter, const QRect& rect) override;
  /// The name cell of an item (the row's first column less 3 pixels on both sides).
  QRect NameRect(const PropertyItem* item) const;

  /// The width of the name column that shows every name whole (indentation and margins
  /// included), from the names of all items, shown or collapsed.
  int NameColumnFit() const;
  /// Sizes the name column: the width the user dragged it to, else the fit of the names; in
  /// either case at most the viewport less room for the values. Runs after every refill and
  /// resize.
  void FitNameColumn();
  /// The width the user set by dragging the line between the columns (0: none, the names'
  /// fit is used).
  int UserNameWidth() const { return userNameWidth_; }
  /// The x of the line between the columns in the viewport.
  int ColumnDivider() const;

  void ModelReset() override;

protected:
  void focusInEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  class NameDelegate;
  void HeaderResized(int section);
  /// The widest name column that leaves the values room.
  int NameColumnLimit() const;
  CPropertiesPane* pane_;
  CKVHeaderCtrl* header_;
  int userNameWidth_ = 0;
  bool draggingDivider_ = false;
};

inline constexpr unsigned ID_PROPERTIES_REFRESH_KEEP = 32971, ID_PROPERTIES_MESSAGE = 32972,
                          ID_PROPERTIES_REFRESH = 32974, ID_PROPERTIES_CONFIRM = 32975, ID_PROPERTIES_EXPAND_ALL = 32966;
inline constexpr std::uint16_t REFRESH_IN_PLACE = 33990;
inline constexpr unsigned IDS_PROPERTIES_CAPTION = 34038, DEFAULT_PROPERTIES_HELP = 1400;

class CPropertiesPane : public QWidget {
public:
  explicit CPropertiesPane(QWidget* parent = nullptr);
  ~CPropertiesPane() override;

  CKVPropertyGridCtrl& Grid() { return *grid_; }
  PropertyPaneController* Controller() const { return controller_; }

  void PostRefresh(bool keepExpansion, std::uint16_t reason);
  void RefreshGrid(bool keepExpansion, std::uint16_t reason);
  void Reselect();
  void PostMessageBox(unsigned stringId);
  void PostMessageBoxText(const std::string& text);
  void PostConfirmation(unsigned questionId, const std::vector<std::uint32_t>& dataIds);
  void SetController(PropertyPaneController* controller);
  bool UpdateController();
  void ApplyProperty(PropertyItem& property);
  void NotifySelected(PropertyItem& property);
  void NotifyButton(PropertyItem& property);
  unsigned GetHelpId() const;
  /// The topic that context help opens: 0x20000 + (the controller's id, else 1400).
  unsigned ContextHelpTopic() const;
  void SetSelection(std::uint32_t data, int subIndex) { selectedData_ = data; selectedSub_ = subIndex; }
  std::uint32_t GetSelectedData() const { return selectedData_; }
  int GetSelectedSubIndex() const { return selectedSub_; }
  PropertyItem* GetSelectedProperty() const;
  void SetCaption(const std::string& caption);
  std::string Caption() const { return caption_; }

  /// The posted commands, as they arrive (the high word of the first parameter is the reason).
  void OnCommand(unsigned id, std::uint16_t reason);

  bool confirmed = false;

  /// Where the pane finds the published controllers: the active model's, else the active
  /// problem's (the application installs it).
  static void SetActiveControllerSource(std::function<PropertyPaneController*()> source);
  /// A controller that dies tells every pane first: a pane showing it empties its grid, forgets
  /// it (pinned or not) and posts a rebuild from the source.
  static void ControllerGone(PropertyPaneController* controller);

private:
  void Post(unsigned id, std::uint16_t reason);
  PropertyPaneController* ActiveController() const;

  QToolBar* toolBar_;
  CKVPropertyGridCtrl* grid_;
  PropertyPaneController* controller_ = nullptr;
  bool pinned_ = false;
  std::uint32_t selectedData_ = 0;
  int selectedSub_ = -1;
  std::map<std::uint32_t, PropValue> saved_;
  std::string message_;
  std::string caption_;
};

/// Fills a pane's grid: a stack of open groups, items with data id label × step + base.
class PropertyGridBuilder {
public:
  PropertyGridBuilder(CPropertiesPane& pane, int step = 1);
  ~PropertyGridBuilder();
  void SetEditable(bool on) { editable_ = on; }
  void SetEnabled(bool on) { enabled_ = on; }
  void SetBase(int base) { base_ = base; }
  CPropertiesPane& GetPane() { return pane_; }
  CKVPropertyGridCtrl& GetGrid() { return pane_.Grid(); }
  std::uint32_t ItemId(int labelId) const { return std::uint32_t(labelId * step_ + base_); }
  int LabelId(std::uint32_t itemId) const { return int(itemId) / step_; }
  PropertyItem* Top() const { return stack_.empty() ? nullptr : stack_.back().raw; }
  PropertyItem* LastItem() const;

  void BeginGroup(unsigned labelId);
  void BeginGroupWithData(unsigned labelId, std::uint32_t data);
  void BeginGroupByName(const std::string& name, std::uint32_t data);
  void BeginGroupEx(unsigned labelId, bool valueList);
  void BeginGroupByNameEx(const std::string& name, std::uint32_t data, bool valueList);
  void BeginButtonGroup(unsigned labelId, std::uint32_t data);
  void BeginButtonGroupByName(const std::string& name, std::uint32_t data);
  void ReopenGroup(unsigned labelId);
  void EndGroup();
  void EndSubGroup();
  void ExpandCurrent(bool expand);

  PropertyItem* AddFloat(unsigned labelId, float value, const std::string& unit = {});
  PropertyItem* AddFloatByName(const std::string& name, unsigned labelId, float value, const std::string& unit = {});
  PropertyItem* AddInt(unsigned labelId, int value);
  PropertyItem* AddUInt64(unsigned labelId, std::uint64_t value);
  PropertyItem* AddText(unsigned labelId, const std::string& text, const std::string& suffix = {});
  PropertyItem* AddTextByName(const std::string& name, unsigned labelId, const std::string& text, const std::string& suffix = {});
  PropertyItem* AddChoice(unsigned labelId, const std::string& suffix, const std::string& options, int selectedIndex,
                          const std::string& selectedText = {});
  PropertyItem* AddChoiceText(unsigned labelId, const std::string& options, int selectedIndex, const std::string& selectedText = {});
  PropertyItem* AddString(unsigned labelId, const std::string& text);
  PropertyItem* AddStringWithSuffix(unsigned labelId, const std::string& text, const std::string& suffix);
  void AddNumberOption(double value);
  void AddNumberOptions(const std::vector<double>& values, double divisor);

private:
  struct Open {
    PropertyItem* raw;
    std::unique_ptr<PropertyItem> owned;  ///< null for a group reopened in the grid
  };
  void Push(std::unique_ptr<PropertyItem> group);
  PropertyItem* Add(std::unique_ptr<PropertyItem> item);

  CPropertiesPane& pane_;
  std::vector<Open> stack_;
  bool editable_ = false, enabled_ = true;
  int base_ = 0, step_;
};

/// A choice item: options from a ';'-separated list (empty parts skipped), not editable; the
/// value is the option at the index when it is 0 or more, else the text.
std::unique_ptr<PropertyItem> MakeChoiceItem(std::string name, std::uint32_t data, const std::string& options,
                                             int selectedIndex, const std::string& selectedText);

}  // namespace kv::ui
