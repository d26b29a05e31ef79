#include "data/gui/pages.h"

namespace kv::datagui {

int EditOtherKind(int, LabelData&, const ProblemDescriptor&, int) { return 0; }

}  // namespace kv::datagui
