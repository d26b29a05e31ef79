#pragma once
// Integrals of a client's integrand: an Integrand object called at every integration point with
// a field point there, the name of the point's block label and a quantity that it sets. Kinds 1
// and 3 integrate along the contour of a field view (that of the contour object given; without
// one the first field view whose contour has a branch), kinds 2 and 4 over the area the contour
// encloses, or with the whole model over every block in use. A failing integrand ends the
// integral with its error.

#include <memory>

#include "automation/results/field_points.h"

namespace Autoplex {

HRESULT CustomIntegral(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch* integrand, int kind,
                       kv::com::IDispatch* contour, bool wholeModel, kv::com::IDispatch** quantity);
HRESULT CustomIntegral(const std::shared_ptr<HarmonicLink>& link, kv::com::IDispatch* integrand, int kind,
                       kv::com::IDispatch* contour, bool wholeModel, kv::com::IDispatch** quantity);
HRESULT CustomIntegral(const std::shared_ptr<StressLink>& link, kv::com::IDispatch* integrand, int kind,
                       kv::com::IDispatch* contour, bool wholeModel, kv::com::IDispatch** quantity);

}  // namespace Autoplex
