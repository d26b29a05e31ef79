#pragma once
// Where the model writes the rows of a study's results list: a row per generated problem with
// its row text, the values of its changes, its collected values and its messages. Any list
// widget with text cells and column widths serves; the tests use a recording one.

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
  virtual void EnsureVisible(int) {}
};

}  // namespace tvl
