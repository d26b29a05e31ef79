/*
 * Exercises the object runtime inside one process: identity and reference counts, the module lock
 * count, class factories, error information per thread, enumerators and the apartment thread.
 * Small classes built on com::Object provide variants next to the shared CoTestPoint: a plain
 * counter, a global object, one with its own error information list, and one embedded in an owner.
 * The module lock count and g_livePoints belong to the whole process, so tests compare them with a
 * value read beforehand. The tests that replace the unlock callback or start the apartment undo
 * that before they end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/core/enumerator.h"
#include "platform/com/core/error_info.h"
#include "platform/com/tests/test_objects.h"

namespace kv::comtest {
namespace {

using com::ComPtr;
using com::HRESULT;

class CoCounter final : public com::Object<CoCounter, ITestCounter> {
public:
  HRESULT Increment(std::int32_t by, std::int32_t* total) override {
    total_ += by;
    *total = total_;
    return com::S_OK;
  }
  // A null array comes back as a null copy; otherwise the caller receives a clone.
  HRESULT Echo(const com::SafeArray* values, com::SafeArrayPtr* copy) override {
    *copy = values ? values->Clone() : nullptr;
    return com::S_OK;
  }

private:
  std::int32_t total_ = 0;
};

class CoApplication final : public com::Object<CoApplication, ITestPoint> {
public:
  // In this mode the module lock follows references from outside, not the object's lifetime: the
  // first reference adds one lock and the last release gives it back, while the object itself
  // stays.
  static constexpr com::ObjectLock kObjectLock = com::ObjectLock::Global;
  // Every method answers E_NOTIMPL, so a test can tell that a call really reached this object.
  HRESULT get_X(double*) override { return com::E_NOTIMPL; }
  HRESULT put_X(double) override { return com::E_NOTIMPL; }
  HRESULT get_Name(com::BString*) override { return com::E_NOTIMPL; }
  HRESULT put_Name(const com::BString&) override { return com::E_NOTIMPL; }
  HRESULT ValueAt(double, double*) override { return com::E_NOTIMPL; }
  HRESULT Scale(std::int32_t, const com::Variant&, double*) override { return com::E_NOTIMPL; }
  HRESULT Fail(std::int32_t) override { return com::E_NOTIMPL; }
  HRESULT Throw() override { return com::E_NOTIMPL; }
  HRESULT get_Item(const com::Variant&, ITestPoint**) override { return com::E_NOTIMPL; }
  HRESULT get__NewEnum(com::IUnknown**) override { return com::E_NOTIMPL; }
  HRESULT Swap(com::Variant*, std::int32_t*) override { return com::E_NOTIMPL; }
};

// Declares its own set of interfaces with error information.
class CoQuiet final : public com::Object<CoQuiet, ITestCounter, com::ISupportErrorInfo> {
public:
  // Names an interface the class does not implement and omits the one it does. The answers
  // therefore have to come from this list: S_OK for ITestPoint, S_FALSE for ITestCounter.
  static constexpr com::IID ErrorInfoIids[] = {ITestPoint::iid};
  HRESULT Increment(std::int32_t, std::int32_t*) override { return com::S_OK; }
  HRESULT Echo(const com::SafeArray*, com::SafeArrayPtr*) override { return com::S_OK; }
};

// Asks p for IUnknown and returns that pointer without a reference, because the local ComPtr
// releases it on return. The result is only good for comparing while the caller keeps the object
// alive.
com::IUnknown* IdentityOf(com::IUnknown* p) {
  ComPtr<com::IUnknown> unknown = ComPtr<com::IUnknown>(p).As<com::IUnknown>();
  return unknown.Get();
}

TEST(Objects, QueryInterfaceAnswersListedInterfacesAndBasesWithOneIdentity) {
  ComPtr<ITestPoint3> point;
  ASSERT_EQ(CoTestPoint::CreateInstance(&point), com::S_OK);
  // Creation must leave exactly the caller's reference. The same check at the end of the test
  // proves that the queries in between were balanced.
  EXPECT_EQ(ImplementationOf<CoTestPoint>(point.Get())->RefCount(), 1u);
  com::IUnknown* identity = IdentityOf(point.Get());
  ASSERT_NE(identity, nullptr);
  for (const com::IID& iid : {ITestPoint3::iid, ITestPoint::iid, com::IDispatch::iid, com::IUnknown::iid,
                              com::ISupportErrorInfo::iid}) {
    void* raw = nullptr;
    ASSERT_EQ(point->QueryInterface(iid, &raw), com::S_OK) << iid.ToString();
    // The cast is the same whichever interface was asked for, which relies on IUnknown sitting at
    // the front of each of them.
    auto* unknown = static_cast<com::IUnknown*>(raw);
    EXPECT_EQ(IdentityOf(unknown), identity) << iid.ToString();
    // A successful query hands out a reference; without this release the final count would be 6
    // instead of 1.
    unknown->Release();
  }
  // Starts as a non-null value to show that a refused query clears the pointer itself.
  void* raw = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(point->QueryInterface(ITestCounter::iid, &raw), com::E_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(point->QueryInterface(com::IClassFactory::iid, nullptr), com::E_POINTER);
  EXPECT_EQ(ImplementationOf<CoTestPoint>(point.Get())->RefCount(), 1u);
}

TEST(Objects, ModuleLockFollowsObjectLifetimes) {
  const std::int32_t before = com::Module::LockCount();
  {
    ComPtr<ITestPoint> a, b;
    ASSERT_EQ(CoTestPoint::CreateInstance(&a), com::S_OK);
    ASSERT_EQ(CoTestPoint::CreateInstance(&b), com::S_OK);
    EXPECT_EQ(com::Module::LockCount(), before + 2);
    b.Reset();
    EXPECT_EQ(com::Module::LockCount(), before + 1);
  }
  EXPECT_EQ(com::Module::LockCount(), before);

  int lastUnlocks = 0;
  // The callback is expected when the count falls to 0. Forcing the count to 0 first makes the
  // counter's one lock the last, whatever else in the process holds locks; the real value is put
  // back at the end.
  com::Module::SetLockCount(0);
  com::Module::OnLastUnlock([&] { ++lastUnlocks; });
  {
    ComPtr<ITestCounter> counter;
    ASSERT_EQ(CoCounter::CreateInstance(&counter), com::S_OK);
    EXPECT_EQ(lastUnlocks, 0);
  }
  EXPECT_EQ(lastUnlocks, 1);
  // The callback refers to the local lastUnlocks, so it must be removed before the function
  // returns, or a later unlock would write to a dead variable.
  com::Module::OnLastUnlock({});
  com::Module::SetLockCount(before);
}

TEST(Objects, GlobalObjectLocksTheModuleAndIsNeverDeleted) {
  static CoApplication application;  // lives for the whole process
  // Read after the object exists, so only the lock taken through references is measured.
  const std::int32_t before = com::Module::LockCount();
  ComPtr<ITestPoint> app(&application);
  EXPECT_EQ(com::Module::LockCount(), before + 1);
  app.Reset();
  EXPECT_EQ(com::Module::LockCount(), before);
  // Takes the count from 0 to 1 and back to 0 once more, which would delete an ordinary object.
  application.AddRef();
  application.Release();
  ComPtr<ITestPoint> again(&application);  // still usable after its "last" release
  EXPECT_EQ(again->Fail(0), com::E_NOTIMPL);
  com::WeakRef<ITestPoint> weak(&application);
  EXPECT_TRUE(weak.Get());
}

TEST(Objects, CountZeroObjectWhoseQueryFailsIsDestroyed) {
  const int before = g_livePoints;
  void* raw = nullptr;
  // The failed query must not leak the new object: g_livePoints is back at its old value although
  // no caller ever held a pointer.
  EXPECT_EQ(CoTestPoint::QueryNew(ITestCounter::iid, &raw), com::E_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(g_livePoints, before);
  EXPECT_EQ(CoTestPoint::CreateInstance(static_cast<ITestPoint**>(nullptr)), com::E_POINTER);

  // Nothing holds a reference here, so no release will end the object; DestroyUnreferenced has to.
  CoTestPoint* made = CoTestPoint::MakeUnreferenced();
  ASSERT_NE(made, nullptr);
  made->put_X(5);
  EXPECT_EQ(g_livePoints, before + 1);
  CoTestPoint::DestroyUnreferenced(made);
  EXPECT_EQ(g_livePoints, before);
}

TEST(Objects, WeakReferenceIsNullAfterTheFinalRelease) {
  ComPtr<ITestPoint> point;
  ASSERT_EQ(CoTestPoint::CreateInstance(&point), com::S_OK);
  com::WeakRef<ITestPoint> weak(point.Get());
  {
    // Get returns a strong pointer. The inner scope drops it again, otherwise the Reset below
    // would not be the final release.
    ComPtr<ITestPoint> strong = weak.Get();
    ASSERT_TRUE(strong);
    EXPECT_EQ(strong.Get(), point.Get());
  }
  point.Reset();
  EXPECT_FALSE(weak.Get());
  EXPECT_TRUE(weak.Expired());
}

TEST(Objects, ImplementationOfFindsOwnClassAndRefusesOthers) {
  ComPtr<ITestPoint> point;
  ComPtr<ITestCounter> counter;
  ASSERT_EQ(CoTestPoint::CreateInstance(&point), com::S_OK);
  ASSERT_EQ(CoCounter::CreateInstance(&counter), com::S_OK);
  EXPECT_NE(com::ImplementationOf<CoTestPoint>(point.Get()), nullptr);
  ComPtr<com::IUnknown> unknown = point.As<com::IUnknown>();
  // Both interface pointers lead to the same implementation object.
  EXPECT_EQ(com::ImplementationOf<CoTestPoint>(unknown.Get()), com::ImplementationOf<CoTestPoint>(point.Get()));
  // The counter is implemented by CoCounter, so the answer is null and not a wrongly cast pointer.
  EXPECT_EQ(com::ImplementationOf<CoTestPoint>(counter.Get()), nullptr);
  EXPECT_EQ(com::ImplementationOf<CoTestPoint>(static_cast<com::IUnknown*>(nullptr)), nullptr);
}

TEST(Objects, ClassFactoryRefusesAggregationAndLocksTheServer) {
  ComPtr<com::IClassFactory> factory;
  ASSERT_EQ(com::GetClassFactory<CoTestPoint>(com::IClassFactory::iid, reinterpret_cast<void**>(factory.Put())), com::S_OK);
  ComPtr<ITestPoint> point;
  EXPECT_EQ(factory->CreateInstance(nullptr, ITestPoint::iid, reinterpret_cast<void**>(point.Put())), com::S_OK);
  EXPECT_TRUE(point);
  // Any non-null outer object will do, since the factory refuses aggregation as such.
  ComPtr<ITestPoint> outer(point);
  void* raw = nullptr;
  EXPECT_EQ(factory->CreateInstance(outer.Get(), ITestPoint::iid, &raw), com::CLASS_E_NOAGGREGATION);
  EXPECT_EQ(raw, nullptr);
  // The point is still alive and holds a lock, so the test looks at the change and not at the
  // absolute count.
  const std::int32_t before = com::Module::LockCount();
  factory->LockServer(true);
  EXPECT_EQ(com::Module::LockCount(), before + 1);
  factory->LockServer(false);
  EXPECT_EQ(com::Module::LockCount(), before);
}

TEST(ErrorInformation, IsPerThreadAndTakenOnce) {
  com::SetErrorInfo(com::ErrorInfo{ITestPoint::iid, "KvTest.Point", "here", "", 0});
  // Starts with a value, so an empty result can only come from the worker's own call.
  std::optional<com::ErrorInfo> seenElsewhere = com::ErrorInfo{};
  std::thread([&] { seenElsewhere = com::GetErrorInfo(); }).join();
  EXPECT_FALSE(seenElsewhere.has_value());
  std::optional<com::ErrorInfo> info = com::GetErrorInfo();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->description, "here");
  // The call before this one took the record away, so a second one finds nothing.
  EXPECT_FALSE(com::GetErrorInfo().has_value());

  // Long descriptions are cut to 1023 UTF-16 units without splitting a surrogate pair.
  std::string text(1022, 'a');
  // The text is now 1022 + 2 = 1024 units, one too many. A cut at 1023 would keep half of the
  // pair, so the whole character goes and 1022 units remain.
  text += "\xF0\x9F\x98\x80";  // one character of two units
  com::SetErrorInfo(com::ErrorInfo{{}, "", text, "", 0});
  EXPECT_EQ(com::GetErrorInfo()->description, std::string(1022, 'a'));
}

TEST(ErrorInformation, SupportFollowsTheDeclaredSet) {
  ComPtr<com::ISupportErrorInfo> point, quiet;
  ASSERT_EQ(CoTestPoint::CreateInstance(&point), com::S_OK);
  ASSERT_EQ(CoQuiet::CreateInstance(&quiet), com::S_OK);
  EXPECT_EQ(point->InterfaceSupportsErrorInfo(ITestPoint3::iid), com::S_OK);
  // The class answers queries for this interface, yet does not count it among those that give
  // error information.
  EXPECT_EQ(point->InterfaceSupportsErrorInfo(com::ISupportErrorInfo::iid), com::S_FALSE);
  EXPECT_EQ(point->InterfaceSupportsErrorInfo(ITestCounter::iid), com::S_FALSE);
  EXPECT_EQ(quiet->InterfaceSupportsErrorInfo(ITestPoint::iid), com::S_OK);
  EXPECT_EQ(quiet->InterfaceSupportsErrorInfo(ITestCounter::iid), com::S_FALSE);
}

TEST(ErrorInformation, ThrowIfFailedCarriesTheCodeAndInfo) {
  // S_FALSE is a success code, so it is returned and not thrown.
  EXPECT_EQ(com::ThrowIfFailed(com::S_FALSE), com::S_FALSE);
  // The information must be set first and on this thread, because the exception picks it up when
  // it is thrown.
  com::SetErrorInfo(com::ErrorInfo{{}, "src", "described", "", 0});
  try {
    com::ThrowIfFailed(com::E_INVALIDARG);
    FAIL() << "no exception";
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.Error(), com::E_INVALIDARG);
    ASSERT_TRUE(e.Info().has_value());
    EXPECT_EQ(e.Message(), "described");
  }
}

TEST(Enumerator, NextSkipResetAndIndependentClones) {
  ComPtr<com::IEnumVARIANT> e;
  ASSERT_EQ(com::VariantEnumerator::FromSnapshot({com::Variant::FromI4(10), com::Variant::FromI4(20)}, e.Put()), com::S_OK);
  // Stale contents show what Next does with slots it cannot fill: asked for 3 of 2 items, it fills
  // two, empties the third and returns S_FALSE.
  com::Variant items[3] = {com::Variant::FromUtf8("stale"), com::Variant::FromUtf8("stale"), com::Variant::FromUtf8("stale")};
  std::uint32_t fetched = 99;
  EXPECT_EQ(e->Next(3, items, &fetched), com::S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(items[0].I4(), 10);
  EXPECT_EQ(items[1].I4(), 20);
  EXPECT_TRUE(items[2].IsEmpty());
  // The fetched count may be left out only when asking for one item, where the return code tells
  // enough. With two, the caller could not know how many arrived.
  EXPECT_EQ(e->Next(1, items, nullptr), com::S_FALSE);
  EXPECT_EQ(e->Next(2, items, nullptr), com::E_POINTER);
  EXPECT_EQ(e->Next(1, nullptr, &fetched), com::E_POINTER);

  EXPECT_EQ(e->Reset(), com::S_OK);
  EXPECT_EQ(e->Skip(1), com::S_OK);
  // One item is left after Skip(1), so skipping 5 runs past the end.
  EXPECT_EQ(e->Skip(5), com::S_FALSE);

  e->Reset();
  EXPECT_EQ(e->Next(1, items, &fetched), com::S_OK);
  ComPtr<com::IEnumVARIANT> clone;
  // The clone starts at the original's position. One item has been read, so the clone yields 20
  // and is then finished.
  ASSERT_EQ(e->Clone(clone.Put()), com::S_OK);
  EXPECT_EQ(clone->Next(1, items, &fetched), com::S_OK);
  EXPECT_EQ(items[0].I4(), 20);
  EXPECT_EQ(clone->Next(1, items, &fetched), com::S_FALSE);
  EXPECT_EQ(e->Next(1, items, &fetched), com::S_OK);  // the original did not move
  EXPECT_EQ(items[0].I4(), 20);
}

}  // namespace
}  // namespace kv::comtest

namespace kv::comtest {
namespace {

// An object that is a member of another: its own count and lock, destroyed with its owner.
class CoVector final : public com::Object<CoVector, ITestCounter> {
public:
  static constexpr com::ObjectLock kObjectLock = com::ObjectLock::Embedded;
  // Keeps no running total, unlike CoCounter: adding 3 reports 3.
  com::HRESULT Increment(std::int32_t by, std::int32_t* total) override {
    *total = by;
    return com::S_OK;
  }
  com::HRESULT Echo(const com::SafeArray*, com::SafeArrayPtr* copy) override {
    copy->reset();
    return com::S_OK;
  }
};

struct Owner {
  CoVector first;
};

TEST(Objects, EmbeddedObjectOutlivesItsFinalReleaseAndLocksWhileItLives) {
  const std::int32_t before = com::Module::LockCount();
  {
    Owner owner;
    // The lock is taken by construction alone, before any reference exists.
    EXPECT_EQ(com::Module::LockCount(), before + 1);
    com::ComPtr<ITestCounter> ref(&owner.first);
    ref.Reset();  // the count reaches 0: nothing is deleted
    std::int32_t total = 0;
    EXPECT_EQ(owner.first.Increment(3, &total), com::S_OK);
    EXPECT_EQ(total, 3);
  }
  // The lock went with the owner's destruction, not with the final release.
  EXPECT_EQ(com::Module::LockCount(), before);
}

TEST(Objects, DisconnectingKeepsInProcessReferencesWorking) {
  com::ComPtr<ITestPoint> point;
  ASSERT_EQ(CoTestPoint::CreateInstance(&point), com::S_OK);
  EXPECT_EQ(com::DisconnectObject(point.Get()), com::S_OK);
  EXPECT_EQ(com::DisconnectObject(nullptr), com::E_INVALIDARG);
  // Disconnecting leaves direct pointers valid, so the call still reaches the object.
  EXPECT_EQ(point->put_X(2), com::S_OK);
}

TEST(Apartment, OneThreadPerProcess) {
  // The first caller's thread becomes the apartment thread. S_OK also requires that no earlier
  // test left the apartment initialized.
  ASSERT_EQ(com::Apartment::Initialize(), com::S_OK);
  EXPECT_EQ(com::Apartment::Initialize(), com::S_FALSE);
  EXPECT_TRUE(com::Apartment::IsApartmentThread());
  // Both start values are the opposite of what is expected, so the worker has to overwrite them.
  HRESULT fromWorker = com::S_OK;
  bool workerIsApartment = true;
  std::thread([&] {
    fromWorker = com::Apartment::Initialize();
    workerIsApartment = com::Apartment::IsApartmentThread();
  }).join();
  EXPECT_EQ(fromWorker, com::RPC_E_WRONG_THREAD);
  EXPECT_FALSE(workerIsApartment);
  // One call is enough although Initialize ran twice here, because the repeat only reported
  // S_FALSE.
  com::Apartment::Uninitialize();
  EXPECT_FALSE(com::Apartment::IsInitialized());
}

}  // namespace
}  // namespace kv::comtest
