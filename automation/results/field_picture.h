#pragma once
// The field picture of a general results field window: a detached copy of the view's picture
// settings (layers, colour-map quantity, vector kind, colour count, limits, steps and scales)
// with the automatic values of the view's visible part that a float property falls back to when
// given the largest float or a NaN. A client changes it freely; it reaches the view only when
// it is put back through the field window.

#include <memory>

#include "automation/idl/results.h"
#include "automation/results/field_points.h"

namespace kv::doc {
class View;
}

namespace Autoplex {

/// A new picture of the field view's settings, counted into *out; S_FALSE when it cannot be made.
HRESULT MakeFieldPicture(const std::shared_ptr<GeneralLink>& link, kv::doc::View* view, FieldPicture** out);
/// Applies a picture made by this process to the field view (anything else: E_INVALIDARG).
HRESULT ApplyFieldPicture(kv::doc::View* view, FieldPicture* picture);

}  // namespace Autoplex
