#pragma once
// The report list that the tables build on: owner-drawn rows highlighted across the whole row
// (to the client edge), texts that do not fit abbreviated with "...", right or centred columns,
// state images, icons blended when cut or highlighted, and the selection kept visible.

#include "platform/gui/list_ctrl.h"

namespace kv::ui {

class CListViewEx : public kv::gui::ListCtrl {
public:
  explicit CListViewEx(QWidget* parent = nullptr);

  /// Switches full-row drawing on or off; true when it changed.
  bool SetFullRowSelect(bool on);
  bool GetFullRowSelect() const { return fullRowSelect; }

  void SetImageList(const kv::gui::ImageList* images, int kind) override;
  void SetTextColor(gfx::COLORREF colour) override;
  void SetTextBkColor(gfx::COLORREF colour) override;
  void SetBkColor(gfx::COLORREF colour) override;
  void DrawItem(const kv::gui::ListDrawItem& item) override;

  bool fullRowSelect = true;
  bool clientWidthSelect = true;
  int clientWidth = 0;
  int stateImageWidth = 0;
  gfx::COLORREF textColour, textBackColour, backColour;

  /// Margins of the abbreviation: the first column, and the others.
  static constexpr int kFirstMargin = 4, kOtherMargin = 12;
  /// Insets of the drawn texts: the first column, and the others.
  static constexpr int kFirstInset = 2, kOtherInset = 6;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void RepaintSelection();
};

/// A cell's text abbreviated as the rows draw it, in the DC's font.
std::string AbbreviateCell(gfx::DC& dc, const std::string& text, int width, int margin);

}  // namespace kv::ui
