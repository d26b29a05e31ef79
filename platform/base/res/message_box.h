#pragma once
// Message boxes whose text comes from the resource table, asked through the prompt service.

#include "platform/base/res/format.h"
#include "platform/base/services/prompt.h"

namespace kv::base {

/// The program's name as message boxes show it in their title: string 57344 of the tables,
/// else the trace program name.
std::string MessageBoxTitle();

/// Asks the prompt service with the text of stringId, formatted with args when any are given
/// (without arguments the text is shown as it stands). Returns one of the Answer values.
int MessageBoxRes(unsigned stringId, Buttons buttons, Icon icon, const FormatArgs& args = {});

}  // namespace kv::base
