/*
 * Provides a COM object whose properties simply store values and whose other methods each produce
 * one situation a test needs: a failure with error information, a thrown exception, a returned
 * object, an enumerator or a changed in-out argument. The constructor and destructor keep the
 * shared count g_livePoints, by which a test can see whether references were balanced. Simple
 * results go through Out, which refuses a null pointer.
 */
#pragma once
// Objects of the test interfaces shared by the object, dispatch and enumerator tests.

#include <stdexcept>

#include "platform/com/core/enumerator.h"
#include "platform/com/core/error_info.h"
#include "platform/com/core/object.h"
#include "platform/com/tests/idl/test.h"

namespace kv::comtest {

// Being inline, this is one variable for all source files of a test program. It is a plain int
// without locking.
inline int g_livePoints = 0;

class CoTestPoint final : public com::Object<CoTestPoint, ITestPoint3, com::ISupportErrorInfo> {
public:
  CoTestPoint() { ++g_livePoints; }
  ~CoTestPoint() override { --g_livePoints; }

  com::HRESULT get_X(double* value) override { return Out(value, x_); }
  com::HRESULT put_X(double value) override {
    x_ = value;
    return com::S_OK;
  }
  com::HRESULT get_Name(com::BString* name) override { return Out(name, name_); }
  com::HRESULT put_Name(const com::BString& name) override {
    name_ = name;
    return com::S_OK;
  }
  com::HRESULT ValueAt(double phase, double* value) override { return Out(value, phase); }
  // Only an offset of type VT_R8 is added; any other type counts as 0. With x_ = 2, factor 3 and
  // offset 1.5 the result is 7.5.
  com::HRESULT Scale(std::int32_t factor, const com::Variant& offset, double* value) override {
    lastOffsetType = offset.Type();
    double add = 0;
    if (offset.Type() == com::VT_R8) add = offset.R8();
    return Out(value, x_ * factor + add);
  }
  com::HRESULT Fail(std::int32_t code) override {
    // The details are set before the code is returned, so the caller can fetch them once it sees
    // the failure.
    com::SetErrorInfo(com::ErrorInfo{ITestPoint::iid, "KvTest.Point", "failed on purpose", "point.html", 42});
    return code;
  }
  com::HRESULT Throw() override { throw std::runtime_error("thrown on purpose"); }
  com::HRESULT get_Item(const com::Variant& index, ITestPoint** item) override {
    if (!item) return com::E_POINTER;
    *item = nullptr;
    lastIndex = index;
    *item = this;
    // The object hands out itself, and the caller owns this extra reference and must release it.
    AddRef();
    return com::S_OK;
  }
  com::HRESULT get__NewEnum(com::IUnknown** enumerator) override {
    if (!enumerator) return com::E_POINTER;
    com::IEnumVARIANT* e = nullptr;
    const com::HRESULT hr = com::VariantEnumerator::FromSnapshot({com::Variant::FromI4(1), com::Variant::FromI4(2)}, &e);
    *enumerator = e;
    return hr;
  }
  // The old value is read before it is overwritten: VT_I4 7 gives 7, and any other type gives -1.
  com::HRESULT Swap(com::Variant* value, std::int32_t* previous) override {
    *previous = value->Type() == com::VT_I4 ? value->I4() : -1;
    *value = com::Variant::FromUtf8("swapped");
    return com::S_OK;
  }
  com::HRESULT get_Z(double* value) override { return Out(value, z_); }
  com::HRESULT put_Z(double value) override {
    z_ = value;
    return com::S_OK;
  }

  // Scale and get_Item record here what type and index reached them, so a test can see how its
  // arguments arrived.
  com::VarType lastOffsetType = com::VT_EMPTY;
  com::Variant lastIndex;

private:
  template <class T>
  static com::HRESULT Out(T* out, const T& value) {
    if (!out) return com::E_POINTER;
    *out = value;
    return com::S_OK;
  }
  double x_ = 0, z_ = 0;
  com::BString name_;
};

}  // namespace kv::comtest
