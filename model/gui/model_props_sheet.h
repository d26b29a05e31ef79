#pragma once
// The model property sheet of the 2D model window: one page per kind of selected object
// (blocks, edges, nodes) and a page for the whole model. The element pages show what the
// selection holds and let the user change the label of their kind and the mesh spacing of the
// selection's nodes; the spacing choice travels from page to page, so the one of the page
// shown last is applied. Nothing changes before OK; then all changes are one property
// operation of the document.

#include <map>
#include <memory>
#include <string>

#include "model/document/model_doc.h"
#include "model/exchange/model_properties.h"
#include "ui/gui/dialogs/kv_dialog.h"

class QComboBox;
class QRadioButton;

namespace kv::sketch2d {

class ModelPropsSheet;

/// Control ids of the element pages.
namespace sheet {
inline constexpr int kSpacingOff = 1037, kSpacingOn = 1038, kLabelCombo = 1039, kSpacingCombo = 1041;
}

class ModelPropertyPage : public kv::ui::CKVPropertyPage {
public:
  /// kind: 0 blocks, 1 edges, 2 nodes, 3 the model; info: the rows the page shows.
  ModelPropertyPage(ModelPropsSheet& sheet, int kind, int count, const ModelSpace::PropertyRow* info);
  int Kind() const { return kind_; }
  bool Filled() const { return filled_; }

  QComboBox* labelCombo() const { return label_; }
  QComboBox* spacingCombo() const { return spacing_; }
  QRadioButton* offButton() const { return off_; }
  QRadioButton* onButton() const { return on_; }

  std::string label, initialLabel;  ///< trimmed texts
  int state = -3, initialState = -3;
  double value = 0, initialValue = 0;  ///< length unit; -1 for an emptied text
  std::map<int, unsigned> errors;      ///< control id -> message of a text that does not read

protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  bool OnControlNotify(int id, int code) override;

private:
  friend class ModelPropsSheet;
  void UpdateSpacingControls(bool focus);
  void ParseSpacing();

  ModelPropsSheet& sheet_;
  int kind_;
  bool filled_ = false;
  QComboBox* label_ = nullptr;
  QComboBox* spacing_ = nullptr;
  QRadioButton* off_ = nullptr;
  QRadioButton* on_ = nullptr;
};

class ModelPropsSheet : public kv::ui::CKVPropertySheet {
public:
  ModelPropsSheet(ModelSpace::CModelDocImpl& doc, const ModelSpace::SelectionContext& context, QWidget* parent = nullptr);
  ~ModelPropsSheet() override;
  /// The page of a kind; null when the sheet has none.
  ModelPropertyPage* PageOf(int kind) const;
  const ModelSpace::SelectionSummary& Summary() const { return summary_; }
  /// The element page shown last, whose spacing choice is applied.
  ModelPropertyPage* ActiveSpacingPage() const { return activeSpacing_; }
  /// After the sheet closed: OK applies what changed as one operation (true when one ran);
  /// the transient marks are cleared in every case.
  bool ApplyResult(int result);

private:
  friend class ModelPropertyPage;
  ModelSpace::CModelDocImpl& doc_;
  ModelSpace::SelectionContext context_;
  ModelSpace::SelectionSummary summary_;
  std::vector<ModelSpace::PropertyRow> rows_;
  std::unique_ptr<ModelPropertyPage> pages_[4];
  ModelPropertyPage* activeSpacing_ = nullptr;
};

/// The window's properties command: the sheet for the context's selection, run modally.
void ShowModelPropertySheet(ModelSpace::CModelDocImpl& doc, const ModelSpace::SelectionContext& context,
                            QWidget* parent = nullptr);

}  // namespace kv::sketch2d
