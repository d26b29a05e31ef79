#pragma once
// The client side of the results objects' tests: KelvaneFennic started as the automation
// server in a sandbox, examples written and solved by it, and the result objects it hands out.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "automation/idl/autoplex.h"
#include "automation/idl/results.h"
#include "automation/testing/remote_sandbox.h"
#include "examples/generator/examples.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/registry/activation.h"

namespace Autoplex::testing {

inline kv::com::HRESULT Code(std::int32_t id) {
  return static_cast<kv::com::HRESULT>(0x80040000u | static_cast<std::uint32_t>(id));
}

inline bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

template <class I>
kv::com::ComPtr<I> As(kv::com::IUnknown* object) {
  kv::com::ComPtr<I> out;
  if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(out.Put()));
  return out;
}

class RemoteResultsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(sandbox_.Start("kvr", "KvResultsTests", KELVANE_FENNIC), "");
    root_ = sandbox_.root();
    const kv::com::HRESULT hr = kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer,
                                                        IApplication::iid, reinterpret_cast<void**>(application_.Put()));
    ASSERT_EQ(hr, kv::com::S_OK);
  }

  void TearDown() override {
    const std::optional<pid_t> server = sandbox_.ServerPid();
    if (application_) application_->Quit();
    application_.Reset();
    sandbox_.Stop(server);
  }

  /// The example written and solved by the server; its problem object.
  kv::com::ComPtr<IProblem> Solved(const std::string& name) {
    EXPECT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, name), "");
    path_ = root_ / "work" / (name + ".pbm");
    kv::com::ComPtr<Documents> problems;
    EXPECT_EQ(application_->get_Problems(problems.Put()), kv::com::S_OK);
    kv::com::ComPtr<IDocument> document;
    EXPECT_EQ(problems->Open(kv::com::BString::FromUtf8(path_.string()), document.Put()), kv::com::S_OK);
    kv::com::ComPtr<IProblem> problem = As<IProblem>(document.Get());
    if (!problem) return {};
    kv::com::ComPtr<SolvingState> state;
    EXPECT_EQ(problem->SolveProblem(0, state.Put()), kv::com::S_OK);
    kv::com::VariantBool solved = 0;
    problem->get_Solved(&solved);
    EXPECT_EQ(solved, kv::com::VARIANT_TRUE);
    return problem;
  }

  /// The example solved and analysed by the server; its result object.
  kv::com::ComPtr<IResult> SolvedResult(const std::string& name) {
    kv::com::ComPtr<IProblem> problem = Solved(name);
    if (!problem) return {};
    EXPECT_EQ(problem->AnalyzeResults(), kv::com::S_OK);
    kv::com::ComPtr<IResult> result;
    EXPECT_EQ(problem->get_Result(result.Put()), kv::com::S_OK);
    return result;
  }

  /// The field point of the result at (x, y) as its kind interface; hr receives the call's result.
  template <class I>
  kv::com::ComPtr<I> PointAt(IResult* result, double x, double y, kv::com::HRESULT* hr = nullptr) {
    kv::com::ComPtr<Point> where;
    application_->MakePoint(x, y, where.Put());
    kv::com::ComPtr<kv::com::IDispatch> point;
    const kv::com::HRESULT made = result->LocalValues(where.Get(), point.Put());
    if (hr) *hr = made;
    return As<I>(point.Get());
  }

  std::filesystem::path root_, path_;
  kv::com::ComPtr<IApplication> application_;
  kv::automation::testing::RemoteSandbox sandbox_;
};

}  // namespace Autoplex::testing
