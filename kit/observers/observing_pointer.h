#pragma once
// Pointers that become null when their target goes away. The target ("pointable") holds an
// observable of its own end and notifies it with its own address when it closes or is
// destroyed; every observing pointer that follows it then forgets it.

#include "kit/observers/observable.h"

/// Base of an object T that observing pointers may follow.
template <class T, template <class> class Policy>
class PointableObject {
public:
  /// The observable through which the object announces its end (a member of the object).
  virtual ObservableTemplate<const T*, Policy>* GetObservable() = 0;

protected:
  ~PointableObject() = default;
};

template <class T>
using MultiPointableObject = PointableObject<T, MultiObservation>;
template <class T>
using SinglyPointableObject = PointableObject<T, SingleObservation>;

/// A non-owning pointer to a pointable T that becomes null when T announces its end.
template <class T, template <class> class Policy>
class ObservingPointerTemplate : public Observer<const T*> {
public:
  ObservingPointerTemplate(T* target = nullptr) : target_(target) { AttachToTarget(); }
  ObservingPointerTemplate(const ObservingPointerTemplate& other) : target_(other.target_) {
    AttachToTarget();
  }
  ObservingPointerTemplate& operator=(const ObservingPointerTemplate& other) {
    Set(other.target_);
    return *this;
  }
  ObservingPointerTemplate& operator=(T* target) {
    Set(target);
    return *this;
  }
  virtual ~ObservingPointerTemplate() { DetachFromTarget(); }

  /// Follows another target; setting the current target again changes nothing.
  void Set(T* target) {
    if (target == target_) return;
    DetachFromTarget();
    target_ = target;
    AttachToTarget();
  }
  T* Get() const { return target_; }
  T* operator->() const { return target_; }
  T& operator*() const { return *target_; }
  operator T*() const { return target_; }

  /// The end of `gone`: the pointer forgets its target when that is the one going away.
  void Notify(const T* gone) override {
    if (target_ && target_ == gone) {
      DetachFromTarget();
      target_ = nullptr;
    }
  }

private:
  void AttachToTarget() {
    if (target_) target_->GetObservable()->Attach(this);
  }
  void DetachFromTarget() {
    if (target_) target_->GetObservable()->Detach(this);
  }

  T* target_ = nullptr;  ///< not owned; null when the pointer points nowhere
};

template <class T>
using ObservingPointer = ObservingPointerTemplate<T, MultiObservation>;
template <class T>
using SingleObservingPointer = ObservingPointerTemplate<T, SingleObservation>;
