#pragma once
// Field points: the field values of one results document at one point of the model plane,
// a snapshot taken at the last placement. Setting a coordinate moves the point and evaluates
// again (S_FALSE outside the mesh, where every value reads 0). Each postprocessor has its own
// family: the general one a class per kind (FieldPointES for kind 0, CF 5, TE 7, TV 9, the
// plain FieldPoint for 1, 2 and 3), the stress one FieldPointSA and the harmonic one
// FieldPointHE (kind 6) and FieldPointEC (kind 8), whose real values follow a mode
// (0 instantaneous at the document's phase, 1 RMS or mean, 2 amplitude or peak).
//
// A field point refers to its document through a link that the result object clears when the
// document goes; a point whose document has gone keeps its values and refuses to move
// (message 10032).

#include <memory>

#include "automation/idl/results.h"
#include "platform/com/values/dispatch.h"

namespace kv::post {
class ResultsDocument;
}
namespace DavuZaduzStress {
class ShowDoc;
}
namespace DavuZaduzEddy {
class ShowDoc;
}

namespace Autoplex {

using kv::com::HRESULT;

/// A results document as its objects see it: null once the document has gone.
template <class Doc>
struct DocumentLink {
  Doc* doc = nullptr;
};
using GeneralLink = DocumentLink<kv::post::ResultsDocument>;
using StressLink = DocumentLink<DavuZaduzStress::ShowDoc>;
using HarmonicLink = DocumentLink<DavuZaduzEddy::ShowDoc>;

/// A new field point of the document's kind placed at (x, y) (single precision, as the
/// document evaluates), its kind interface counted into *out. S_OK inside the mesh, S_FALSE
/// outside (the point is made all the same).
HRESULT MakeFieldPoint(const std::shared_ptr<GeneralLink>& link, double x, double y, kv::com::IDispatch** out);
HRESULT MakeFieldPoint(const std::shared_ptr<StressLink>& link, double x, double y, kv::com::IDispatch** out);
HRESULT MakeFieldPoint(const std::shared_ptr<HarmonicLink>& link, double x, double y, kv::com::IDispatch** out);

}  // namespace Autoplex
