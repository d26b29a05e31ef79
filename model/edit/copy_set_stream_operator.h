#pragma once
// The copy operator's copy set in stream form: what the clipboard and drag and drop carry of a
// collected CopyOperator.

#include "model/edit/copy_operator.h"
#include "model/edit/copy_set_stream.h"
#include "platform/base/io/file.h"

namespace ModelSpace {

/// The stream form of the operator's copy set. unitValue: 1 / metres per length unit of the
/// writing document (readers ignore it).
CopySetData CopySetOf(const CopyOperator& op, double unitValue);

/// Writes the operator's copy set, with the unit value of the document it was collected from.
void WriteCopySet(kv::base::File& file, const CopyOperator& op, const CModelDocImpl& document);

}  // namespace ModelSpace
