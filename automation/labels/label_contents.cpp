/*
 * Routes the creation and the writing back of label content objects to the block, edge or vertex
 * functions by label type. The kind and context pass through unchanged, so judging the kind is
 * left to the function chosen. Both switches must give a type the same meaning, or an object made
 * for one label type would be read back as another.
 */
#include "automation/labels/label_contents.h"

namespace Autoplex {

// Declared here and not in the header, so these parameter lists must be kept in step with the
// definitions by hand; a mismatch shows up only at link time.
kv::com::HRESULT CreateBlockContent(std::int32_t kind, const LabelData* label, const ContentContext& context,
                                    kv::com::IDispatch** out);
bool WriteBlockContent(std::int32_t kind, kv::com::IDispatch* object, LabelData& label, const ContentContext& context);
kv::com::HRESULT CreateEdgeContent(std::int32_t kind, const LabelData* label, const ContentContext& context,
                                   kv::com::IDispatch** out);
bool WriteEdgeContent(std::int32_t kind, kv::com::IDispatch* object, LabelData& label, const ContentContext& context);
kv::com::HRESULT CreateVertexContent(std::int32_t kind, const LabelData* label, const ContentContext& context,
                                     kv::com::IDispatch** out);
bool WriteVertexContent(std::int32_t kind, kv::com::IDispatch* object, LabelData& label,
                        const ContentContext& context);

kv::com::HRESULT CreateLabelContent(std::int32_t type, std::int32_t kind, const LabelData* record,
                                    const ContentContext& context, kv::com::IDispatch** out) {
  if (!out) return kv::com::E_POINTER;
  *out = nullptr;
  switch (type) {
    case 0: return CreateBlockContent(kind, record, context, out);
    case 1: return CreateEdgeContent(kind, record, context, out);
    case 2: return CreateVertexContent(kind, record, context, out);
    // An unknown type such as 3 succeeds with a null object, so callers must test the pointer as
    // well as the result.
    default: return kv::com::S_OK;
  }
}

bool WriteLabelContent(std::int32_t type, std::int32_t kind, kv::com::IDispatch* object, LabelData& record,
                       const ContentContext& context) {
  switch (type) {
    case 0: return WriteBlockContent(kind, object, record, context);
    case 1: return WriteEdgeContent(kind, object, record, context);
    case 2: return WriteVertexContent(kind, object, record, context);
    default: return false;
  }
}

}  // namespace Autoplex
