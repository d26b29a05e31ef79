#pragma once
// The table windows of a general results document and their columns. A window object answers
// the Window members as the window object of its frame does (type 5), gives the contour the
// table follows and copies the selected rows; its column collection shows and hides columns by
// public id and sets what the headings show. Columns name their column by display position.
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
};

void SetTableServices(TableServices services);

/// The table window along the contour of the given contour object (without one, the first
/// field view whose contour has a branch); message 10023 without such a contour, S_FALSE when
/// the window cannot be opened.
HRESULT OpenTableWindow(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch* contour,
                        kv::com::IDispatch** out);

}  // namespace Autoplex
