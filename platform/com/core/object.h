#pragma once
// The implementation base of automation classes: reference counting, interface query with one
// identity, the module lock, dispatch through the first dual interface's compiled type
// information, error-info support, weak references and the checked downcast.
//
//   class CoPoint final : public kv::com::Object<CoPoint, Point, ISupportErrorInfo> { ... };
//   ComPtr<Point> point;
//   HRESULT hr = CoPoint::CreateInstance(&point);

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

#include "platform/com/core/com_ptr.h"
#include "platform/com/values/dispatch.h"
#include "platform/com/core/interfaces.h"
#include "platform/com/core/module.h"
#include "platform/com/core/type_info.h"
#include "platform/com/values/unknown.h"

namespace kv::com {

/// How an object takes part in the module lock.
enum class ObjectLock {
  PerObject,  // one lock while the object lives (the default)
  None,       // no lock (class objects)
  Global,     // the one application object: AddRef/Release lock and unlock, never delete
  Embedded,   // a member of another object: own count and lock, not deleted on its final release
};

/// Shared by an object and its weak references.
struct WeakState {
  std::mutex mutex;
  bool alive = true;
  bool global = false;
  std::atomic<std::uint32_t>* count = nullptr;
};

/// The part of every object that does not depend on its interfaces.
class ObjectRoot {
public:
  ObjectRoot() = default;
  ObjectRoot(const ObjectRoot&) = delete;
  ObjectRoot& operator=(const ObjectRoot&) = delete;
  /// The current count (tests and diagnostics).
  std::uint32_t RefCount() const { return count_.load(); }
  /// The weak-reference state, made on first use.
  std::shared_ptr<WeakState> Weak(bool global);
  /// True for the ObjectLock::Global object.
  virtual bool IsGlobal() const { return false; }

protected:
  virtual ~ObjectRoot();
  void MarkDead();

  std::atomic<std::uint32_t> count_{0};

private:
  std::shared_ptr<WeakState> weak_;
};

namespace detail {

template <class I>
concept HasInterfaceInfo = requires {
  { I::Info() } -> std::same_as<const InterfaceInfo&>;
};

// The interface pointer for iid when I or one of its bases has it; null otherwise.
template <class I>
void* CastAlongChain(I* p, const IID& iid) {
  if (iid == I::iid) return p;
  if constexpr (!std::is_void_v<typename I::BaseInterface>)
    return CastAlongChain<typename I::BaseInterface>(p, iid);
  else
    return nullptr;
}

template <class First, class... Rest>
struct FirstOf {
  using type = First;
};

template <class... Is>
struct FirstDual;
template <>
struct FirstDual<> {
  using type = void;
};
template <class I, class... Rest>
struct FirstDual<I, Rest...> {
  using type = std::conditional_t<std::is_base_of_v<IDispatch, I> && HasInterfaceInfo<I>, I,
                                  typename FirstDual<Rest...>::type>;
};

template <class D>
concept DeclaresErrorInfoIids = requires { D::ErrorInfoIids; };

}  // namespace detail

template <class Derived, class... Interfaces>
class Object : public ObjectRoot, public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "an object implements at least one interface");
  static_assert((std::is_base_of_v<IUnknown, Interfaces> && ...));
  using First = typename detail::FirstOf<Interfaces...>::type;
  using Dual = typename detail::FirstDual<Interfaces...>::type;

public:
  static constexpr ObjectLock kObjectLock = ObjectLock::PerObject;

  // IUnknown
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    void* found = nullptr;
    if (iid == IUnknown::iid) found = static_cast<IUnknown*>(static_cast<First*>(this));
    else ((found = found ? found : detail::CastAlongChain<Interfaces>(static_cast<Interfaces*>(this), iid)), ...);
    if (!found) return E_NOINTERFACE;
    AddRef();
    *out = found;
    return S_OK;
  }
  std::uint32_t AddRef() override {
    if constexpr (Derived::kObjectLock == ObjectLock::Global) {
      ThisModule::Lock();
      return 2;
    } else {
      return count_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
  }
  std::uint32_t Release() override {
    if constexpr (Derived::kObjectLock == ObjectLock::Global) {
      ThisModule::Unlock();
      return 1;
    } else {
      const std::uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
      if (left == 0 && Derived::kObjectLock != ObjectLock::Embedded) {
        MarkDead();
        static_cast<Derived*>(this)->FinalRelease();
      }
      return left;
    }
  }

  // IDispatch, from the first dual interface in the list.
  HRESULT GetTypeInfoCount(std::uint32_t* count) {
    if (!count) return E_POINTER;
    *count = std::is_void_v<Dual> ? 0 : 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t index, LocaleId, ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if constexpr (std::is_void_v<Dual>) {
      return DISP_E_BADINDEX;
    } else {
      if (index != 0) return DISP_E_BADINDEX;
      *out = TypeInfoOf(Dual::Info());
      (*out)->AddRef();
      return S_OK;
    }
  }
  HRESULT GetIDsOfNames(const IID&, const BString* names, std::uint32_t count, LocaleId, DISPID* ids) {
    if constexpr (std::is_void_v<Dual>) {
      if (ids) std::fill(ids, ids + count, DISPID_UNKNOWN);
      return DISP_E_UNKNOWNNAME;
    } else {
      return DispatchGetIDsOfNames(Dual::Info(), names, count, ids);
    }
  }
  HRESULT Invoke(DISPID member, const IID&, LocaleId, std::uint16_t flags, DispParams* params, Variant* result,
                 ExcepInfo* exception, std::uint32_t* argumentError) {
    if constexpr (std::is_void_v<Dual>) {
      return DISP_E_MEMBERNOTFOUND;
    } else {
      return DispatchInvoke(Dual::Info(), static_cast<Dual*>(this), member, flags, params, result, exception,
                            argumentError);
    }
  }

  // ISupportErrorInfo: Derived::ErrorInfoIids when declared, else the listed interfaces other
  // than IDispatch and ISupportErrorInfo.
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) {
    if constexpr (detail::DeclaresErrorInfoIids<Derived>) {
      for (const IID& supported : Derived::ErrorInfoIids)
        if (supported == iid) return S_OK;
      return S_FALSE;
    } else {
      const bool listed = ((iid == Interfaces::iid && Interfaces::iid != IDispatch::iid &&
                            Interfaces::iid != ISupportErrorInfo::iid) ||
                           ...);
      return listed ? S_OK : S_FALSE;
    }
  }

  bool IsGlobal() const override { return Derived::kObjectLock == ObjectLock::Global; }

  /// The identity of the object (its IUnknown), without a reference.
  IUnknown* Identity() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

  /// Makes an object and queries iid; the object dies when the query fails.
  template <class... Args>
  static HRESULT QueryNew(const IID& iid, void** out, Args&&... args) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Derived* object = MakeUnreferenced(std::forward<Args>(args)...);
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, out);
    if (Failed(hr)) DestroyUnreferenced(object);
    return hr;
  }
  template <class I, class... Args>
  static HRESULT CreateInstance(I** out, Args&&... args) {
    return QueryNew(I::iid, reinterpret_cast<void**>(out), std::forward<Args>(args)...);
  }
  template <class I, class... Args>
  static HRESULT CreateInstance(ComPtr<I>* out, Args&&... args) {
    if (!out) return E_POINTER;
    return CreateInstance<I>(out->Put(), std::forward<Args>(args)...);
  }
  /// An object with count 0 ("make, fill fields, then query"); null when memory ran out.
  template <class... Args>
  static Derived* MakeUnreferenced(Args&&... args) {
    try {
      return new Derived(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  /// Destroys an object made by MakeUnreferenced that no one references.
  static void DestroyUnreferenced(Derived* object) { delete object; }

protected:
  Object() {
    if constexpr (Derived::kObjectLock == ObjectLock::PerObject || Derived::kObjectLock == ObjectLock::Embedded)
      ThisModule::Lock();
  }
  ~Object() override {
    if constexpr (Derived::kObjectLock == ObjectLock::PerObject || Derived::kObjectLock == ObjectLock::Embedded)
      ThisModule::Unlock();
  }
  /// Called by the release that reaches 0; deletes by default. A class may hide it.
  void FinalRelease() { delete static_cast<Derived*>(this); }
};

/// A reference that does not keep its object alive: Get() is null once the object is gone.
/// Only objects of this process (Object<>) can be held weakly; other pointers give null.
template <class I>
class WeakRef {
public:
  WeakRef() = default;
  explicit WeakRef(I* object) { Reset(object); }
  void Reset(I* object = nullptr) {
    state_.reset();
    object_ = nullptr;
    if (auto* root = dynamic_cast<ObjectRoot*>(object)) {
      state_ = root->Weak(root->IsGlobal());
      object_ = object;
    }
  }
  /// A strong reference, or null when the object is gone.
  ComPtr<I> Get() const {
    ComPtr<I> out;
    if (!state_) return out;
    std::lock_guard lock(state_->mutex);
    if (!state_->alive) return out;
    if (state_->global) {
      out = ComPtr<I>(object_);
      return out;
    }
    std::uint32_t n = state_->count->load();
    while (n != 0 && !state_->count->compare_exchange_weak(n, n + 1)) {
    }
    if (n == 0) return out;
    out.Attach(object_);
    return out;
  }
  bool Expired() const { return !Get(); }

private:
  std::shared_ptr<WeakState> state_;
  I* object_ = nullptr;
};

/// The object behind an interface pointer when it is of class Impl and lives in this process;
/// null for objects of another class and for proxies.
template <class Impl, class I>
Impl* ImplementationOf(I* p) {
  return p ? dynamic_cast<Impl*>(p) : nullptr;
}

/// A class object that makes objects of T (T::QueryNew); aggregation refused.
template <class T>
class ClassFactory final : public Object<ClassFactory<T>, IClassFactory> {
public:
  static constexpr ObjectLock kObjectLock = ObjectLock::None;
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return T::QueryNew(iid, out);
  }
  HRESULT LockServer(bool lock) override {
    if (lock) ThisModule::Lock();
    else ThisModule::Unlock();
    return S_OK;
  }
};

/// A new class object for T, queried for iid (the body of DllGetClassObject for one class).
template <class T>
HRESULT GetClassFactory(const IID& iid, void** out) {
  return ClassFactory<T>::QueryNew(iid, out);
}

/// Cuts every external connection to an object (other processes' references are released and
/// their later calls fail with RPC_E_DISCONNECTED); in-process references stay usable.
/// E_INVALIDARG for null.
HRESULT DisconnectObject(IUnknown* object);
/// Installs the remote layer's handler of DisconnectObject (none: nothing is connected).
void SetDisconnectHandler(HRESULT (*handler)(IUnknown* object));

}  // namespace kv::com
