#pragma once
// The field quantities of a results document as collections: the local quantities
// defined at a point (or all of them) and the integral quantities that apply to a contour (all
// of them while there is none). An item describes one quantity and gives its value at a point
// or over the contour.
// A collection and the copy its _NewEnum makes share one list and one cursor.

#include <cstdint>
#include <memory>
#include <vector>

#include "automation/idl/results.h"
#include "automation/results/field_points.h"

namespace Autoplex {

/// A collection of the local quantities accepted at the point (all, without one), counted
/// into *out.
HRESULT MakeFieldQuantitiesAt(const std::shared_ptr<GeneralLink>& link, Point* point, kv::com::IDispatch** out);
/// The same for stress and harmonic results (the harmonic values at the document's phase).
HRESULT MakeFieldQuantitiesAt(const std::shared_ptr<StressLink>& link, Point* point, kv::com::IDispatch** out);
HRESULT MakeFieldQuantitiesAt(const std::shared_ptr<HarmonicLink>& link, Point* point, kv::com::IDispatch** out);
/// A collection of the integral quantities that apply to the contour of the given contour
/// object's view (without one, the first field view whose contour has a branch; every integral
/// quantity while there is no contour), counted into *out.
HRESULT MakeFieldQuantitiesOn(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch* contour,
                              kv::com::IDispatch** out);
/// The same for stress and harmonic results.
HRESULT MakeFieldQuantitiesOn(const std::shared_ptr<StressLink>& link, kv::com::IDispatch* contour,
                              kv::com::IDispatch** out);
HRESULT MakeFieldQuantitiesOn(const std::shared_ptr<HarmonicLink>& link, kv::com::IDispatch* contour,
                              kv::com::IDispatch** out);

/// The public ids of a collection's items (items whose calls fail are left out); the result
/// of the last call made on the collection or its items.
HRESULT ReadQuantityIds(FieldQuantities* quantities, std::vector<std::int32_t>* ids);

}  // namespace Autoplex
