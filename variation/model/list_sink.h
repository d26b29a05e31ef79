#pragma once
// Where the model writes the rows of a study's lists: in the results list a row per generated
// problem with its row text, the values of its changes, its collected values and its messages,
// and a column per variation; in the variations list a row per variation. Any list widget with
// text cells and column widths serves; the tests use a recording one.

#include <string>

namespace tvl {

class ListSink {
public:
  virtual ~ListSink() = default;
  /// Appends a row whose first cell has the text and the image; returns the row's index.
  virtual int AppendRow(const std::string& text, int image) = 0;
  virtual void SetCell(int row, int column, const std::string& text) = 0;
  virtual int ColumnCount() const = 0;
  /// In pixels.
  virtual int ColumnWidth(int column) const = 0;
  virtual void SetColumnWidth(int column, int pixels) = 0;
  /// A new column at index: its title, alignment, width in pixels and its header's tooltip.
  virtual void InsertColumn(int index, const std::string& title, bool rightAligned, int width, const std::string& tooltip) = 0;
  virtual void EnsureVisible(int) {}
};

}  // namespace tvl
