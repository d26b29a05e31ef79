// The model document's archive exchange is its model file.
#include "model/document/model_doc.h"
#include "model/file/model_file.h"

namespace ModelSpace {

void CModelDocImpl::Serialize(kv::base::Archive& archive) { SerializeModelDocument(*this, archive); }

}  // namespace ModelSpace
