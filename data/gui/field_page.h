#pragma once
// A label page laid out as rows of a caption and its field: float, formula, temperature and
// synchronised pairs, each bound to the sheet's copy of the record, with the edit's own error
// and a range check (the page's message) on every change.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "data/gui/formula_edits.h"
#include "data/gui/label_sheet.h"
#include "ui/gui/controls/edit_controls.h"

template <class T>
class DataItemSingleRW;
template <class T>
class DataItemTemperatureRW;

namespace kv::datagui {

class FieldPage : public CLabelPage {
public:
  FieldPage(int templateId, QString caption) : CLabelPage(templateId, std::move(caption)), layout_(this, templateId) {}

protected:
  using FloatCheck = std::function<unsigned(float)>;
  kv::ui::CEditFloat& FloatField(int id, const QString& caption, float* bound, FloatCheck check = {});
  CEditFormula& FormulaField(int id, const QString& caption, DataItemSingleRW<float>* item, FloatCheck check = {});
  CEditTemperature& TemperatureField(int id, const QString& caption, DataItemSingleRW<float>* item, int unitId);
  /// Two linked edits (first, first + 1) over values[0..1]; check gets the value and the
  /// anisotropy flag.
  kv::ui::CEditSync& PairField(int first, const QString& caption1, const QString& caption2, float* values,
                               std::function<unsigned(float, bool)> check, const int* anisotropic);
  /// Linked edits first .. first + n - 1 over values[0 .. n-1].
  /// after runs when a member's new value passed its checks.
  kv::ui::CEditSync& SyncField(int first, const std::vector<QString>& captions, float* values,
                               std::function<unsigned(float, bool)> check, const int* anisotropic,
                               std::function<void()> after = {});
  QWidget* CheckRow(int id, const QString& text);
  QWidget* ButtonRow(int id, const QString& text);
  void RadioRow(int first, const QString& a, const QString& b);
  void StaticRow(int id, const QString& text);
  void HelpRow() { layout_.Button(ids_help, "?", row_++, 1); }
  /// The captions of the next fields get these ids (in order) and are coordinate captions:
  /// each shows line 2 × (axisymmetric) + polar of its own string.
  void CoordinateCaptions(std::vector<int> ids);
  /// The captions of the next fields get these ids (in order); their texts are the page's.
  void QueueCaptions(std::vector<int> ids) { queuedCaptions_.insert(queuedCaptions_.end(), ids.begin(), ids.end()); }
  void SetCoordinateCaptions(int geometryClass, int polar);

  bool OnInitDialog() override;
  /// Formula edits show how to write a formula.
  QString GetToolTipText(int id) const override;
  PageLayout layout_;
  int row_ = 0;
  static constexpr int ids_help = 1523;

private:
  /// The id of the next field's caption (0 when none is queued).
  int NextCaption();
  std::vector<int> queuedCaptions_, coordinateCaptions_;
  std::vector<std::unique_ptr<QObject>> edits_;
  std::vector<std::unique_ptr<kv::ui::CEditSync>> pairs_;
  std::vector<std::function<void()>> subclass_;
  std::vector<int> formulaIds_;
};

}  // namespace kv::datagui
