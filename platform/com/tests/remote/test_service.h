/*
 * Declares the objects a test server hands to its clients and the switches by which they steer its
 * main loop. Clients activate CoTestService and obtain value and counter objects from its Make
 * methods. Control methods such as Quit and BeginModal raise flags in ServerControl; the loop sees
 * them, acts, and calls back into ServerControl to end the modal scope or drop the held value. All
 * of ServerControl is static, so one set serves the whole process.
 */
#pragma once
// The objects of the test stand-in server: a service with every parameter kind, value objects
// that count how many live, and a counter without dispatch.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/core/object.h"
#include "platform/com/tests/remote/remote.h"

namespace kv::comtest::remote {

/// Set by the service's control methods; the server's main loop reads them.
struct ServerControl {
  // Ends the main loop; nothing sets it back to false, so a process serves once.
  static std::atomic<bool> quit;
  // The loop lowers this before it waits for modalEnd, so a request raised during that wait is
  // still seen on the next round.
  static std::atomic<bool> modalRequested;
  // Non-zero ends the modal wait; the loop then sets it back to 0.
  static std::atomic<int> modalEnd;  // set by SIGUSR1
  static void RecordLine(const std::string& line);  // appends to $KV_TEST_SERVER_RECORD
  /// Told of every text the service records, on the thread that serves the call.
  static std::function<void(const std::string&)> recordHook;
  /// Ends the modal scope BeginModal raised.
  static void EndModal();
  /// Lets go of the value DisconnectValue kept.
  static void ReleaseHeld();
};

// A number behind a base interface and a derived one, so a test can call inherited members through
// the derived proxy.
class CoTestValue final : public com::Object<CoTestValue, ITestValue2, com::ISupportErrorInfo> {
public:
  // Counted from construction to destruction, so live falls when the last reference goes, whether
  // a client released it or the server dropped it for a client that died.
  CoTestValue() { ++live; }
  ~CoTestValue() override { --live; }
  com::HRESULT get_Value(double* value) override {
    if (!value) return com::E_POINTER;
    *value = value_;
    return com::S_OK;
  }
  com::HRESULT put_Value(double value) override {
    value_ = value;
    return com::S_OK;
  }
  // Computed at each call and so follows put_Value: after 3 is stored it gives 6.
  com::HRESULT get_Doubled(double* value) override {
    if (!value) return com::E_POINTER;
    *value = 2 * value_;
    return com::S_OK;
  }
  // Shared by all values of the process; tests read it through get_LiveValues.
  static std::atomic<int> live;

private:
  double value_ = 0;
};

class CoTestCounter final : public com::Object<CoTestCounter, ITestCounter> {
public:
  // The first call gives 1, and each object counts for itself.
  com::HRESULT Next(std::int32_t* value) override {
    if (!value) return com::E_POINTER;
    *value = ++n_;
    return com::S_OK;
  }

private:
  std::int32_t n_ = 0;
};

// Holds no state of its own: the records, the held value and the modal scope are globals of the
// process, so all clients and instances see the same ones.
class CoTestService final : public com::Object<CoTestService, ITestService, com::ISupportErrorInfo> {
public:
  com::HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) override;
  com::HRESULT EchoScalars(std::int16_t s, std::int32_t l, std::int64_t h, float f, double d, com::VariantBool b,
                           std::int16_t* os, std::int32_t* ol, std::int64_t* oh, float* of, double* od,
                           com::VariantBool* ob) override;
  com::HRESULT EchoString(const com::BString& text, com::VariantBool* isNull, com::BString* copy) override;
  com::HRESULT EchoVariant(const com::Variant& value, com::Variant* copy) override;
  com::HRESULT EchoArray(const com::SafeArray* values, com::SafeArrayPtr* copy) override;
  // Both arguments are read and written, unlike the pure outputs of the Echo methods.
  com::HRESULT Twice(com::Variant* value, std::int32_t* counter) override;
  com::HRESULT Optional(const com::Variant& given, std::int32_t withDefault, com::BString* seen) override;
  // Returns a success code other than S_OK, to show whether such a code survives the trip.
  com::HRESULT SucceedFalse() override;
  com::HRESULT Fail(std::int32_t code, const com::BString& description) override;
  // Lets a C++ exception leave the method, so the layer that serves the call has to deal with it.
  com::HRESULT Throw() override;
  com::HRESULT MakeValue(double v, ITestValue** value) override;
  com::HRESULT IsOriginal(ITestValue* value, com::VariantBool* original) override;
  com::HRESULT Integrate(ITestCallback* callback, std::int32_t count, double* sum) override;
  com::HRESULT get_LiveValues(std::int32_t* count) override;
  com::HRESULT Record(const com::BString& text) override;
  com::HRESULT get_Records(com::BString* all) override;
  com::HRESULT BeginModal() override;
  com::HRESULT DisconnectValue(ITestValue* value) override;
  com::HRESULT get_HeldValue(double* value) override;
  com::HRESULT Quit() override;
  com::HRESULT get_ProcessId(std::int32_t* pid) override;
  com::HRESULT get_QueuedCalls(std::int32_t* count) override;
  // The caller gets free through a call timeout or the end of this process.
  com::HRESULT Block() override;
  com::HRESULT MakeValue2(double v, ITestValue2** value) override;
  com::HRESULT MakeCounter(ITestCounter** counter) override;
  com::HRESULT EchoObject(com::IUnknown* object, com::IUnknown** same) override;
  com::HRESULT get_Exported(std::int32_t* count) override;
  com::HRESULT get__NewEnum(com::IUnknown** enumerator) override;
  com::HRESULT PublishActive(com::BString* itemName) override;
  com::HRESULT Ask(std::int32_t* answer) override;
};

}  // namespace kv::comtest::remote
