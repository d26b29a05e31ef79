// In-process late-bound calls: by id (Invoke only) and by name (GetIDsOfNames + Invoke), with
// the direct C++ call as the baseline.

#include <benchmark/benchmark.h>

#include "bench/dispatch_bench.h"
#include "platform/com/core/object.h"

namespace {

using kv::com::HRESULT;

// Holds one double and does almost no work per call, so the timings below are mostly the cost of
// the call path.
class BenchPoint final : public kv::com::Object<BenchPoint, IBenchPoint> {
public:
  HRESULT get_X(double* value) override {
    *value = x_;
    return kv::com::S_OK;
  }
  HRESULT put_X(double value) override {
    x_ = value;
    return kv::com::S_OK;
  }
  // Both steps go into x_ and the new total comes back through x: from 0, Move(1.5, 0.5) gives 2.
  HRESULT Move(double dx, double dy, double* x) override {
    x_ += dx + dy;
    *x = x_;
    return kv::com::S_OK;
  }

private:
  double x_ = 0;
};

kv::com::ComPtr<IBenchPoint> MakePoint() {
  kv::com::ComPtr<IBenchPoint> point;
  BenchPoint::CreateInstance(&point);
  return point;
}

void DirectCall(benchmark::State& state) {
  auto point = MakePoint();
  double x = 0;
  for (auto _ : state) {
    point->Move(1.0, 0.0, &x);
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DirectCall);

void DispatchById(benchmark::State& state) {
  auto point = MakePoint();
  kv::com::Variant args[1] = {kv::com::Variant::FromR8(1.0)};  // dy left to its default
  kv::com::DispParams params{args, nullptr, 1, 0};
  kv::com::Variant result;
  for (auto _ : state) {
    point->Invoke(9, kv::com::IID_NULL, 0, kv::com::DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DispatchById);

void DispatchByName(benchmark::State& state) {
  auto point = MakePoint();
  // Lower case although the method is Move, so the lookup has to ignore case.
  const kv::com::BString name = kv::com::BString::FromUtf8("move");
  // Automation arguments are stored last first: 0.5 is dy and the text "1.5" is dx, which has to
  // be converted to a double on each call.
  kv::com::Variant args[2] = {kv::com::Variant::FromR8(0.5), kv::com::Variant::FromUtf8("1.5")};
  kv::com::DispParams params{args, nullptr, 2, 0};
  kv::com::Variant result;
  for (auto _ : state) {
    // The id is fetched anew in each iteration to keep the lookup inside the measured time; the
    // name string is built once, outside it.
    kv::com::DISPID id = 0;
    point->GetIDsOfNames(kv::com::IID_NULL, &name, 1, 0, &id);
    point->Invoke(id, kv::com::IID_NULL, 0, kv::com::DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DispatchByName);

void PropertyPutById(benchmark::State& state) {
  auto point = MakePoint();
  // A property put passes its new value as an argument named DISPID_PROPERTYPUT, hence the one
  // named argument in params.
  kv::com::DISPID put = kv::com::DISPID_PROPERTYPUT;
  // An integer for a property of type double, so its conversion is part of the timed call.
  kv::com::Variant value = kv::com::Variant::FromI4(3);
  kv::com::DispParams params{&value, &put, 1, 1};
  for (auto _ : state) {
    point->Invoke(7, kv::com::IID_NULL, 0, kv::com::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PropertyPutById);

}  // namespace
