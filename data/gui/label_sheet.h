#pragma once
// The label property sheets: the editors of each kind of analysis that the label libraries run,
// the sheet base, and the conventions all label pages share (live validation with the page's
// message, exclusive condition boxes, spans of dependent controls, captions by line).
#include <memory>
#include <string>
#include <vector>

#include "data/library/data_labels.h"
#include "ui/gui/dialogs/kv_dialog.h"

struct ProblemDescriptor;
class QGridLayout;

namespace kv::ui {
class CEditFloat;
}

namespace kv::datagui {

/// The editor of a data kind (0, 1, 2, 4, 5, 6, 8, 9; kinds 3 and 7 are mapped to 2 and 1
/// by the library); empty for any other code.
std::unique_ptr<ILabelDataEditor> createDataEditor(int kind, std::shared_ptr<DataLabels> labels);
/// Installs createDataEditor as the label libraries' editor factory.
void InstallDataEditors();

/// The base of every label sheet: caption by label list and the label's name, no Apply.
class CDataPropertySheet : public kv::ui::CKVPropertySheet {
public:
  CDataPropertySheet(const LabelData& label, bool threeD);
  char labelName[17] = {};
  bool threeD = false;
};

/// Widgets of a page placed on a grid, in window order, with their ids.
class PageLayout {
public:
  PageLayout(QWidget* root, int templateId);
  QWidget* Add(QWidget* widget, int id, int row, int col, int colSpan = 1, bool groupStart = false);
  QWidget* Static(int id, const QString& text, int row, int col, int colSpan = 1);
  QWidget* Edit(int id, int row, int col, int colSpan = 1);
  QWidget* Check(int id, const QString& text, int row, int col, int colSpan = 1);
  QWidget* Radio(int id, const QString& text, int row, int col, bool groupStart = false);
  QWidget* Button(int id, const QString& text, int row, int col);

private:
  QWidget* root_;
  QGridLayout* grid_;
  int order_ = 0;
};

class CLabelPage : public kv::ui::CKVPropertyPage {
public:
  CLabelPage(int templateId, QString caption);

  /// The page's pending failure for a control with a message (text) or none.
  void Fail(int id, const std::string& message);
  void FailRes(int id, unsigned messageId);
  void ClearFailure();
  /// The edit's own error becomes the page's failure for id; true when there is none.
  bool RecordEditError(int id, kv::ui::CEditFloat& edit);

protected:
  /// Enables the controls after first, up to last (inclusive; 0: to the end) or the first
  /// control of the stop mask.
  void EnableSpan(int first, int last, int stopMask, bool on);
  void HideSpan(int first, int last, int stopMask, bool hide);
  bool SpanContains(int first, int last, int stopMask, int id);
  /// Line n of the control's own string resource as its caption.
  void SetItemTextFromString(int id, int line);
  void SetItemTextFromString(int id, unsigned stringId, int line);
  void EnableControl(int id, bool on);
  void ShowControl(int id, bool on);

  // Exclusive condition boxes.
  void SetConditionBoxes(std::vector<int> ids, int condition);
  /// Exchanges the boxes; when saving, resolves them and answers the condition kind (else -1).
  int ExchangeBoxes(kv::gui::DataExchange& dx);
  /// The span of a box: the controls after it up to the next button.
  void EnableBoxSpans();
  bool IsBox(int id) const;
  void OnBoxClicked(int id);
  /// Clears a pending failure when anyFailure or the failing control lies in the box's span.
  void OnBoxSetFocus(int id, bool anyFailure);
  int Condition() const;
  std::vector<int> boxIds_, boxes_, before_;

  void OnUnmappedNotify(int id, int code) override;
};

}  // namespace kv::datagui
