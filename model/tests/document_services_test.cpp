// The services a model document calls are its own: given when it is made, the standard set for
// documents made by name once the program installed it.
#include <gtest/gtest.h>

#include <memory>

#include "model/document/model_doc.h"
#include "model/document/model_lifecycle.h"
#include "model/services/model_services.h"
#include "platform/doc/runtime_class.h"
#include "res/kelvane.h"

namespace {

using namespace ModelSpace;

ModelServices CountingLevels(int& count) {
  ModelServices services;
  services.initialiseHeightLevels = [&count](CModelDocImpl&) { ++count; };
  return services;
}

void AskForLevels(CModelDocImpl& doc) {
  CoordinateFormat format = *doc.GetModelSettings();
  format.levels = true;
  doc.SetModelSettings(format);
}

TEST(DocumentServices, EachDocumentCallsOnlyItsOwnServices) {
  int first = 0, second = 0;
  CModelDocImpl a{CountingLevels(first)};
  CModelDocImpl b{CountingLevels(second)};
  CModelDocImpl alone;
  a.autoDelete = b.autoDelete = alone.autoDelete = false;
  AskForLevels(b);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  AskForLevels(alone);  // a document without services leaves the step out
  EXPECT_EQ(first + second, 1);
  AskForLevels(a);
  EXPECT_EQ(first, 1);
}

TEST(DocumentServices, DocumentsMadeByNameGetTheStandardServicesOnceInstalled) {
  kv::res::kelvane::RegisterAsProgram();
  InstallModelServices();
  RegisterModelDocumentClasses();  // registers only what is missing: the standard set stays
  const kv::doc::RuntimeClass* modelClass = kv::doc::RuntimeClass::Find(kModelDocClass);
  ASSERT_NE(modelClass, nullptr);
  std::unique_ptr<kv::doc::CommandTarget> made(modelClass->CreateObject());
  auto* doc = dynamic_cast<CModelDocImpl*>(made.get());
  ASSERT_NE(doc, nullptr);
  doc->autoDelete = false;
  const ModelServices& services = doc->GetServices();
  EXPECT_TRUE(services.unmeshAreas);
  EXPECT_TRUE(services.remeshRestoredArea);
  EXPECT_TRUE(services.runMeshCommand);
  EXPECT_TRUE(services.discardRefinement);
  EXPECT_TRUE(services.updateExtent);
  EXPECT_TRUE(services.updateAutomaticSpacing);
  EXPECT_TRUE(services.replayEntry);
  EXPECT_TRUE(services.initialiseHeightLevels);
}

}  // namespace
