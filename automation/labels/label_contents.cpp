#include "automation/labels/label_contents.h"

namespace Autoplex {

kv::com::HRESULT CreateBlockContent(std::int32_t kind, const LabelData* label, kv::com::IDispatch** out);
bool WriteBlockContent(std::int32_t kind, kv::com::IDispatch* object, LabelData& label);
kv::com::HRESULT CreateEdgeContent(std::int32_t kind, const LabelData* label, kv::com::IDispatch** out);
bool WriteEdgeContent(std::int32_t kind, kv::com::IDispatch* object, LabelData& label);
kv::com::HRESULT CreateVertexContent(std::int32_t kind, const LabelData* label, kv::com::IDispatch** out);
bool WriteVertexContent(std::int32_t kind, kv::com::IDispatch* object, LabelData& label);

kv::com::HRESULT CreateLabelContent(std::int32_t type, std::int32_t kind, const LabelData* record, bool,
                                    kv::com::IDispatch** out) {
  if (!out) return kv::com::E_POINTER;
  *out = nullptr;
  switch (type) {
    case 0: return CreateBlockContent(kind, record, out);
    case 1: return CreateEdgeContent(kind, record, out);
    case 2: return CreateVertexContent(kind, record, out);
    default: return kv::com::S_OK;
  }
}

bool WriteLabelContent(std::int32_t type, std::int32_t kind, kv::com::IDispatch* object, LabelData& record, bool) {
  switch (type) {
    case 0: return WriteBlockContent(kind, object, record);
    case 1: return WriteEdgeContent(kind, object, record);
    case 2: return WriteVertexContent(kind, object, record);
    default: return false;
  }
}

}  // namespace Autoplex
