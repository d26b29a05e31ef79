#pragma once
// The table windows of a general results document, their columns and rows. A window object answers
// the Window members as the window object of its frame does (type 5), gives the contour the
// table follows and copies the selected rows; its column collection shows and hides columns by
// public id and sets what the headings show; its row collection lays the rows out, inserts,
// selects and removes them. Columns and rows name theirs by position.
// The objects reach the tables through the services the desktop installs and check at every
// call that their frame still lives (RPC_E_DISCONNECTED once it has gone).

#include <functional>
#include <memory>

#include "automation/idl/results.h"
#include "automation/results/field_points.h"

namespace kv::doc {
class Frame;
class View;
}  // namespace kv::doc
namespace kv::post::tables {
class FieldTable;
}
namespace kv::post::values {
class Contour;
}

namespace Autoplex {

struct TableServices {
  /// Opens the table of a field view, or activates the one open; its frame, or null.
  std::function<kv::doc::Frame*(kv::doc::View* fieldView)> open;
  /// The table of a live table frame; null once the frame has gone.
  std::function<kv::post::tables::FieldTable*(kv::doc::Frame*)> table;
  /// The field view whose contour the table follows.
  std::function<kv::doc::View*(kv::doc::Frame*)> fieldView;
  /// Headings and column widths again from the table's flags and visible columns.
  std::function<void(kv::doc::Frame*)> apply;
  /// The selected rows as text and "Csv" on the clipboard; E_NOTIMPL without a table view.
  std::function<HRESULT(kv::doc::Frame*)> copy;
  /// The table's own copy of the contour its rows lie on.
  std::function<const kv::post::values::Contour*(kv::doc::Frame*)> contour;
  /// Every row deleted and laid out again from the table's row settings.
  std::function<void(kv::doc::Frame*)> layOut;
  /// A row at a distance along the whole contour (an existing one within the tolerance),
  /// selected alone and scrolled into view: its index, -1 off the contour.
  std::function<int(kv::doc::Frame*, double distance)> insert;
  std::function<bool(kv::doc::Frame*, int row)> selected;
  std::function<void(kv::doc::Frame*, int row, bool on)> select;
  /// Deletes the selected rows and selects the row then at the first one's place.
  std::function<void(kv::doc::Frame*)> removeSelected;
};

void SetTableServices(TableServices services);

/// The table window along the contour of the given contour object (without one, the first
/// field view whose contour has a branch); message 10023 without such a contour, S_FALSE when
/// the window cannot be opened.
HRESULT OpenTableWindow(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch* contour,
                        kv::com::IDispatch** out);
/// The table window object of a frame of the document, S_FALSE when it is not a live table.
HRESULT TableWindowOfFrame(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, Window** out);

}  // namespace Autoplex
