#pragma once
// The texts of the exchange's messages, with the program's tables loaded first.

#include <string>

#include "common/resource_texts.h"
#include "platform/base/res/format.h"

namespace ModelSpace {

template <class... T>
std::string ExchangeMessage(unsigned id, const T&... args) {
  kv::common::LoadResString(id);
  return kv::base::FormatResString(id, args...);
}

}  // namespace ModelSpace
