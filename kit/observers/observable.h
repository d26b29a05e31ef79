#pragma once
// Observers and observables: an event source tells the observers attached to it, with one
// observer at most (SingleObservation) or a list of them (MultiObservation). Nobody owns
// anybody: observables hold plain pointers, and an observer detaches itself before it goes.
// Used on the user-interface thread only.

#include <cstddef>
#include <iterator>
#include <list>

/// Observer of notifications carrying a T (a value, a pointer or a const reference).
template <class T>
class Observer {
public:
  virtual void Notify(T value) = 0;

protected:
  ~Observer() = default;
};

/// One observer at most; attaching another replaces it.
template <class T>
class SingleObservation {
public:
  SingleObservation() = default;
  // The observer attached to one particular object; a copy starts without it.
  SingleObservation(const SingleObservation&) : SingleObservation() {}
  SingleObservation& operator=(const SingleObservation&) { return *this; }
  virtual ~SingleObservation() = default;

  /// Makes `o` the one observer, replacing any previous one.
  void Attach(Observer<T>* o) { observer = o; }
  /// Forgets the observer only when it is `o`.
  void Detach(Observer<T>* o) {
    if (observer == o) observer = nullptr;
  }
  /// Tells the observer, when there is one.
  void Notify(T value) {
    if (observer) observer->Notify(static_cast<T>(value));
  }
  Observer<T>* GetObserver() const { return observer; }

protected:
  Observer<T>* observer = nullptr;  ///< not owned; null when nobody observes
};

/// Any number of observers, told newest first. An observer detached while a notification runs
/// stays in the list until the notification ends (so it must stay valid until then); one
/// attached during a notification is first told by the next one.
template <class T>
class MultiObservation {
public:
  MultiObservation() = default;
  // Observers attach to one particular object; a copy starts without them.
  MultiObservation(const MultiObservation&) : MultiObservation() {}
  MultiObservation& operator=(const MultiObservation&) { return *this; }
  virtual ~MultiObservation() = default;

  /// Adds `o` at the head of the list (no test for duplicates).
  void Attach(Observer<T>* o) { observers.push_front(o); }
  /// Removes the first entry equal to `o`; during a notification the removal waits until the
  /// notification ends. Nothing happens when `o` is not attached.
  void Detach(Observer<T>* o) {
    if (notifying > 0) {
      pendingRemovals.push_back(o);
      return;
    }
    RemoveFirst(o);
  }
  /// Tells every observer from the head of the list, then carries out the deferred removals.
  void Notify(T value) {
    ++notifying;
    try {
      for (auto it = observers.begin(); it != observers.end();) {
        Observer<T>* o = *it;
        ++it;  // the successor is taken first, so an observer may detach itself
        o->Notify(static_cast<T>(value));
      }
    } catch (...) {
      EndNotification();
      throw;
    }
    EndNotification();
  }
  /// Whether a notification is running.
  bool IsNotifying() const { return notifying > 0; }
  std::size_t GetObserverCount() const { return observers.size(); }

protected:
  /// Running notifications: a nested notification of the same observable (which callers
  /// should avoid) defers removals until the outermost one ends.
  int notifying = 0;
  std::list<Observer<T>*> observers;        ///< in notification order
  std::list<Observer<T>*> pendingRemovals;  ///< detached while notifying

private:
  void RemoveFirst(Observer<T>* o) {
    for (auto it = observers.begin(); it != observers.end(); ++it) {
      if (*it == o) {
        observers.erase(it);
        return;
      }
    }
  }
  void EndNotification() {
    if (--notifying > 0) return;
    while (!pendingRemovals.empty()) {
      Observer<T>* o = pendingRemovals.front();
      pendingRemovals.pop_front();
      RemoveFirst(o);
    }
  }
};

/// The observable of a T under a policy (SingleObservation or MultiObservation).
template <class T, template <class> class Policy>
class ObservableTemplate : public Policy<T> {
public:
  virtual ~ObservableTemplate() = default;
};

/// Observable with one observer at most.
template <class T>
using SinglyObservable = ObservableTemplate<T, SingleObservation>;
/// Observable with a list of observers.
template <class T>
using Observable = ObservableTemplate<T, MultiObservation>;
