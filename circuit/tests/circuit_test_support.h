#pragma once
// Small circuits built through the document for the circuit tests.

#include <memory>

#include "circuit/document/circuit_doc.h"
#include "platform/base/services/prompt.h"

namespace circuit_testing {

/// Prompts answered from a script and recorded while the object lives.
class ScriptedPrompts {
public:
  ScriptedPrompts() : service_(std::make_shared<kv::base::ScriptedPromptService>()) {
    previous_ = kv::base::SetPromptService(service_);
  }
  ~ScriptedPrompts() { kv::base::SetPromptService(previous_); }
  kv::base::ScriptedPromptService& operator*() { return *service_; }
  kv::base::ScriptedPromptService* operator->() { return service_.get(); }

private:
  std::shared_ptr<kv::base::ScriptedPromptService> service_;
  std::shared_ptr<kv::base::PromptService> previous_;
};

/// A horizontal wire between two points.
inline void Wire(CCircuitDoc& doc, CircPoint a, CircPoint b) { doc.AddWire(CCircWire(a, b)); }

}  // namespace circuit_testing
