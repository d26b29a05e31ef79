#pragma once
// The content objects of labels: detached copies of a label's data for the kind of analysis of
// its problem (block, edge and vertex objects of each kind), made from a label record and
// written back into one. A content object keeps nothing of the label: changing it changes
// nothing until it is handed back, and it can be handed to another label of the same kind.

#include <cstdint>

#include "platform/com/values/dispatch.h"
#include "platform/com/values/hresult.h"

struct LabelData;

namespace Autoplex {

/// What the objects take from the label's problem.
struct ContentContext {
  bool temperatureLink = false;  ///< the problem imports a temperature field (stress blocks)
  double lengthFactor = 1;       ///< metres per length unit (stress displacements)
};

/// A new content object of the label type (0 block, 1 edge, 2 vertex) and kind of analysis,
/// filled from record when there is one, into *out (null for a kind outside 0-9).
kv::com::HRESULT CreateLabelContent(std::int32_t type, std::int32_t kind, const LabelData* record,
                                    const ContentContext& context, kv::com::IDispatch** out);

/// Rebuilds record from any object that answers the interface of the type and kind, read
/// through that interface only; false (record untouched) when it does not answer.
bool WriteLabelContent(std::int32_t type, std::int32_t kind, kv::com::IDispatch* object, LabelData& record,
                       const ContentContext& context);

}  // namespace Autoplex
