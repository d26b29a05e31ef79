/*
 * Checks how observables deliver values to their observers, and how observing pointers use that
 * mechanism to become null when a target ends. Recorders append to one shared log, so a single
 * comparison shows both who was told and in what order. The pointer tests use small target classes
 * that send their own address from the destructor, and follower counts reveal whether each pointer
 * attached and detached correctly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/observers/observable.h"
#include "kit/observers/observing_pointer.h"

namespace {

// Records every notification it hears, and can run an action while being told.
class Recorder : public Observer<int> {
public:
  // The log is held by reference, so it must outlive the recorder; the tests declare it first.
  Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void Notify(int value) override {
    log_.push_back(name_ + std::to_string(value));
    // Runs after the entry is logged, so the log shows this observer before anything its action
    // causes.
    if (onNotify) onNotify();
  }
  std::function<void()> onNotify;

private:
  std::string name_;
  std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

}  // namespace

TEST(MultiObservation, NewestObserverIsToldFirst) {
  Log log;
  Observable<int> source;
  source.Notify(1);  // nobody attached: nothing happens
  Recorder a("A", log), b("B", log);
  source.Attach(&a);
  source.Attach(&b);
  source.Notify(2);
  EXPECT_EQ(log, (Log{"B2", "A2"}));
}

TEST(MultiObservation, DetachDuringNotificationTakesEffectAfterIt) {
  Log log;
  Observable<int> source;
  Recorder a("A", log), b("B", log);
  source.Attach(&a);
  source.Attach(&b);
  b.onNotify = [&] { source.Detach(&a); };  // A comes after B
  source.Notify(1);
  EXPECT_EQ(log, (Log{"B1", "A1"}));  // A is still told this time
  // The deferred removal is already carried out when Notify returns.
  EXPECT_EQ(source.GetObserverCount(), 1u);
  source.Notify(2);
  EXPECT_EQ(log, (Log{"B1", "A1", "B2"}));
}

TEST(MultiObservation, AttachAndSelfDetachDuringNotification) {
  Log log;
  Observable<int> source;
  Recorder a("A", log), b("B", log), late("L", log);
  source.Attach(&a);
  source.Attach(&b);
  bool attached = false;
  b.onNotify = [&] {
    source.Detach(&b);  // itself
    if (!attached) source.Attach(&late), attached = true;
  };
  source.Notify(1);
  EXPECT_EQ(log, (Log{"B1", "A1"}));  // the late observer waits for the next notification
  source.Notify(2);
  // L was attached last, so it comes before A; B removed itself during the first round.
  EXPECT_EQ(log, (Log{"B1", "A1", "L2", "A2"}));
}

TEST(MultiObservation, DuplicateAttachmentsAreToldTwiceAndRemovedOneAtATime) {
  Log log;
  Observable<int> source;
  Recorder a("A", log), stranger("S", log);
  source.Attach(&a);
  source.Attach(&a);
  source.Notify(1);
  // Removes just one of the two entries, which is why A2 appears once.
  source.Detach(&a);
  source.Detach(&stranger);  // not attached: nothing
  source.Notify(2);
  EXPECT_EQ(log, (Log{"A1", "A1", "A2"}));
}

TEST(MultiObservation, NestedNotificationKeepsTheOuterWalkValid) {
  Log log;
  Observable<int> source;
  Recorder a("A", log), b("B", log), c("C", log);
  source.Attach(&a);
  source.Attach(&b);
  source.Attach(&c);
  bool nested = false;
  c.onNotify = [&] {
    if (nested) return;
    // Set before the inner call, because that call reaches C again and would otherwise recurse
    // without end.
    nested = true;
    source.Notify(2);   // inner notification
    source.Detach(&b);  // still inside the outer one: deferred
  };
  source.Notify(1);
  // C1 starts the outer walk, the inner one runs through C2, B2 and A2, then the outer resumes
  // with B1 and A1. B is still told because its removal waits for the outer walk to finish.
  EXPECT_EQ(log, (Log{"C1", "C2", "B2", "A2", "B1", "A1"}));
  EXPECT_FALSE(source.IsNotifying());
  EXPECT_EQ(source.GetObserverCount(), 2u);
}

TEST(SingleObservation, OneObserverAtMost) {
  Log log;
  SinglyObservable<int> source;
  source.Notify(1);
  Recorder a("A", log), b("B", log);
  source.Attach(&a);
  source.Attach(&b);  // replaces A
  source.Detach(&a);  // not the observer: B stays
  source.Notify(2);
  EXPECT_EQ(log, (Log{"B2"}));
  source.Detach(&b);
  source.Notify(3);
  EXPECT_EQ(log, (Log{"B2"}));
}

TEST(Observable, ConstReferenceEvents) {
  struct Event {
    int code;
  };
  struct Listener : Observer<const Event&> {
    // Keeps the address instead of a copy, so the test can compare object identity.
    void Notify(const Event& e) override { seen = &e; }
    const Event* seen = nullptr;
  } listener;
  Observable<const Event&> source;
  source.Attach(&listener);
  Event e{4};
  source.Notify(e);
  EXPECT_EQ(listener.seen, &e);  // passed by reference, not copied
}

namespace {

// A document-like object that announces its end to the pointers that follow it.
class Doc : public MultiPointableObject<Doc> {
public:
  ObservableTemplate<const Doc*, MultiObservation>* GetObservable() override { return &end_; }
  void Close() { end_.Notify(this); }
  // The destructor body runs before members are destroyed, so end_ can still reach the followers
  // here.
  ~Doc() { Close(); }
  std::size_t Followers() const { return end_.GetObserverCount(); }

private:
  Observable<const Doc*> end_;
};

// Holds at most one follower, so attaching a second pointer displaces the first.
class Attribute : public SinglyPointableObject<Attribute> {
public:
  ObservableTemplate<const Attribute*, SingleObservation>* GetObservable() override {
    return &end_;
  }
  ~Attribute() { end_.Notify(this); }
  bool Followed() const { return end_.GetObserver() != nullptr; }

private:
  SinglyObservable<const Attribute*> end_;
};

}  // namespace

TEST(ObservingPointer, BecomesNullWhenItsTargetCloses) {
  // Declared before the pointers and therefore destroyed after them, so each pointer's target
  // still exists when it goes away.
  Doc doc, other;
  ObservingPointer<Doc> p(&doc), q(&doc);
  EXPECT_EQ(doc.Followers(), 2u);
  other.Close();  // another object's end is ignored
  EXPECT_EQ(p.Get(), &doc);
  doc.Close();
  EXPECT_EQ(p.Get(), nullptr);
  EXPECT_EQ(q.Get(), nullptr);
  EXPECT_EQ(doc.Followers(), 0u);
}

TEST(ObservingPointer, SetCopyAndDestructionKeepOneAttachmentEach) {
  Doc a, b;
  {
    ObservingPointer<Doc> p(&a);
    // Assigning the same target must not add a second attachment; the count stays at 1.
    p = &a;  // the current target again
    EXPECT_EQ(a.Followers(), 1u);
    ObservingPointer<Doc> copy(p);
    EXPECT_EQ(a.Followers(), 2u);
    copy = &b;
    EXPECT_EQ(a.Followers(), 1u);
    EXPECT_EQ(b.Followers(), 1u);
    // Moves p's attachment from a to b: a drops from 1 to 0 and b rises from 1 to 2.
    p = copy;
    EXPECT_EQ(a.Followers(), 0u);
    EXPECT_EQ(b.Followers(), 2u);
    EXPECT_EQ(static_cast<Doc*>(p), &b);
    p.Set(nullptr);
    EXPECT_EQ(b.Followers(), 1u);
  }
  // Leaving the scope destroyed copy, the last follower of b, and its destructor detached it.
  EXPECT_EQ(b.Followers(), 0u);
}

TEST(ObservingPointer, TargetDestroyedBeforeThePointer) {
  ObservingPointer<Doc> p;
  {
    Doc doc;
    p = &doc;
  }
  EXPECT_EQ(p.Get(), nullptr);
}

TEST(SingleObservingPointer, FollowsASinglyPointableObject) {
  SingleObservingPointer<Attribute> p;
  {
    Attribute attribute;
    p = &attribute;
    EXPECT_TRUE(attribute.Followed());
    {
      // When scoped ends, the attribute has no follower at all; p is not put back.
      SingleObservingPointer<Attribute> scoped(&attribute);  // replaces p as the follower
    }
    EXPECT_FALSE(attribute.Followed());
    // Clears p first, so the next assignment attaches it afresh and the attribute's destructor can
    // reach it.
    p = nullptr;
    p = &attribute;
  }
  EXPECT_EQ(p.Get(), nullptr);
}
