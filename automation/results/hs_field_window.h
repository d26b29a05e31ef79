#pragma once
// The field windows of harmonic and stress results documents, their contours and pictures. The
// window and contour objects are those of the general results (field_window.h) over a host of
// the harmonic or stress document; the picture maps the view's settings by each postprocessor's
// own layers, ranges and scales, and a harmonic picture carries the document's phase. They reach
// the windows through the field-view services the desktop installs for these views.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "automation/results/field_window.h"

namespace Autoplex {

void SetHsFieldViewServices(FieldViewServices services);
const FieldViewServices& GetHsFieldViewServices();

/// The host of a harmonic or stress document's field windows.
std::shared_ptr<FieldDocumentHost> MakeFieldDocumentHost(const std::shared_ptr<HarmonicLink>& link);
std::shared_ptr<FieldDocumentHost> MakeFieldDocumentHost(const std::shared_ptr<StressLink>& link);

/// The contour of a field view of the document (null when the view is not one of them), and
/// the first field view whose contour has at least that many branches (null: none).
const kv::post::values::Contour* HsContourOfView(kv::doc::Document* doc, kv::doc::View* view);
kv::doc::View* HsFieldViewWithContour(kv::doc::Document* doc, std::size_t minimum);

/// Integral quantity n of harmonic results over the contour of the given contour object's view
/// (without one, the first field view whose contour has a branch), as GetQuantity answers:
/// message 10020 above 103, S_FALSE without such a view, message 10021 for a number the kind
/// does not have.
HRESULT HarmonicIntegralQuantity(const std::shared_ptr<HarmonicLink>& link, std::int32_t n,
                                 kv::com::IDispatch* contour, kv::com::IDispatch** quantity);

/// Integral quantity n of stress results, as the harmonic one; with the whole model (contour
/// ignored) over every block in use of the model, where a contour quantity has no value
/// (S_FALSE).
HRESULT StressIntegralQuantity(const std::shared_ptr<StressLink>& link, std::int32_t n, kv::com::IDispatch* contour,
                               bool wholeModel, kv::com::IDispatch** quantity);
/// The integral quantity number of a public id of stress results: ids below 5000 are the
/// numbers, except that 18 to 22 name 22 to 26.
std::int32_t StressIntegralNumber(std::int32_t id);

}  // namespace Autoplex
