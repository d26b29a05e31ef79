// Runs the wire fuzz target over the seed corpus and over a fixed number of deterministic
// mutations of every seed (flipped bits, cut ends, repeated and inserted bytes), so that the
// ordinary test suite exercises the decoder briefly without a fuzzing engine.
//   kv_wire_fuzz_replay <corpus folder> [mutations per seed]
//   kv_wire_fuzz_replay --write-seeds <folder>   writes the seeds made by the encoder

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/com/remote/wire.h"
#include "platform/com/tests/remote/remote.h"
#include "platform/com/values/dispatch.h"
#include "platform/com/values/safe_array.h"

// Feeds messages to the fuzz target, whose entry point has libFuzzer's standard signature and is
// called here like any other function. Seeds() builds framed messages with the encoder, and main
// either stores them as files or runs them, the files of a corpus folder and mutated copies of
// both through the target. The target's return value is ignored, so a failure shows only if the
// target itself stops the process. One random stream serves all inputs, so adding an input changes
// the mutations of those after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace kv::com;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Writes the prefix first and lets args append after it, then wraps both in a frame. The slot
// picks the method of the test interface, so args must write what that method takes, in its order;
// main validates the result.
Bytes CallOf(std::uint16_t slot, const std::function<void(wire::Writer&)>& args) {
  wire::Writer w;
  wire::EncodeCallPrefix(w, wire::CallPrefix{7, 1, kv::comtest::remote::ITestService::iid, slot, 0});
  args(w);
  return wire::Frame(wire::Kind::Call, 3, w.Data());
}

// The names become file names under --write-seeds, so they must be unique and fit for a path.
std::vector<std::pair<std::string, Bytes>> Seeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  wire::Writer hello;
  hello.U16(1);
  hello.U16(1);
  hello.U32(42);
  hello.Guid(Guid{});
  hello.Text("Seed");
  seeds.emplace_back("hello", wire::Frame(wire::Kind::Hello, 0, hello.Data()));
  seeds.emplace_back("call-add", CallOf(7, [](wire::Writer& w) {
                       w.I32(2);
                       w.I32(3);
                     }));
  seeds.emplace_back("call-string", CallOf(9, [](wire::Writer& w) { w.String(BString::FromUtf8("seed")); }));
  seeds.emplace_back("call-variant-array", CallOf(10, [](wire::Writer& w) {
                       auto a = SafeArray::CreateVector(VT_VARIANT, 0, 2);
                       a->Data<Variant>()[0] = Variant::FromUtf8("x");
                       a->Data<Variant>()[1] = Variant::FromDecimal(Decimal{2, true, 1, 5});
                       wire::EncodeVariant(w, Variant::FromArray(std::move(a)), nullptr);
                     }));
  seeds.emplace_back("call-cube", CallOf(11, [](wire::Writer& w) {
                       // The dimensions have different lower bounds, 0, 1 and -1, so a negative
                       // one is encoded too.
                       const Bound b[3] = {{0, 2}, {1, 2}, {-1, 2}};
                       auto a = SafeArray::Create(VT_R8, b);
                       w.U8(1);
                       wire::EncodeArray(w, *a, nullptr, 1);
                     }));
  seeds.emplace_back("call-object", CallOf(18, [](wire::Writer& w) {
                       w.Ref(wire::ObjectRef{wire::kOriginReceiver, 5, kv::comtest::remote::ITestValue::iid});
                     }));
  // Late-bound calls by name: GetIDsOfNames and Invoke through IDispatch's wire members.
  const auto lateBound = [](std::uint16_t slot, const std::function<void(wire::Writer&)>& args) {
    // The same steps as CallOf, but the prefix names IDispatch. Its members follow the three of
    // IUnknown, so slot 5 is GetIDsOfNames and slot 6 is Invoke.
    wire::Writer w;
    wire::EncodeCallPrefix(w, wire::CallPrefix{7, 1, IDispatch::iid, slot, 0});
    args(w);
    return wire::Frame(wire::Kind::Call, 4, w.Data());
  };
  seeds.emplace_back("call-names", lateBound(5, [](wire::Writer& w) { w.String(BString::FromUtf8("Solve")); }));
  seeds.emplace_back("call-invoke", lateBound(6, [](wire::Writer& w) {
                       w.I32(12);
                       w.I16(1);
                       auto a = SafeArray::CreateVector(VT_VARIANT, 0, 2);
                       a->Data<Variant>()[0] = Variant::FromI4(3);
                       a->Data<Variant>()[1] = Variant::FromUtf8("name");
                       w.U8(1);
                       wire::EncodeArray(w, *a, nullptr, 1);
                     }));
  wire::Writer reply;
  reply.I32(E_FAIL);
  reply.U8(1);
  reply.Error(ErrorInfo{kv::comtest::remote::ITestService::iid, "src", "desc", "help", 3});
  seeds.emplace_back("reply-error", wire::Frame(wire::Kind::Reply, 3, reply.Data()));
  wire::Writer release;
  // The number of entries, then a 64-bit and a 32-bit number for each: (1, 1) and (2, 4). The
  // leading 2 has to match the entries that follow.
  release.U32(2);
  release.U64(1);
  release.U32(1);
  release.U64(2);
  release.U32(4);
  seeds.emplace_back("release", wire::Frame(wire::Kind::Release, 0, release.Data()));
  wire::Writer activate;
  activate.Guid(kv::comtest::remote::CLSID_TestService);
  activate.Guid(kv::comtest::remote::ITestService::iid);
  seeds.emplace_back("activate", wire::Frame(wire::Kind::Activate, 1, activate.Data()));
  return seeds;
}

// A file that cannot be opened gives an empty vector, which then runs as an empty input.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  // Needs exactly one folder after the switch. Without it the switch is taken for a corpus folder,
  // and unless such a folder exists only the built-in seeds run.
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    fs::create_directories(argv[2]);
    for (const auto& [name, bytes] : Seeds()) {
      std::ofstream out(fs::path(argv[2]) / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
  }
  std::vector<Bytes> inputs;
  for (auto& [name, bytes] : Seeds()) {
    // A seed the decoder refuses would only exercise its first checks.
    if (!wire::ValidateMessage(bytes)) {
      std::fprintf(stderr, "seed %s is not a valid message\n", name.c_str());
      return 1;
    }
    inputs.push_back(bytes);
  }
  // Files from the folder are not validated, so a corpus may hold malformed messages. A path that
  // is not a folder is passed over without a message.
  if (argc > 1 && fs::is_directory(argv[1]))
    for (const auto& entry : fs::directory_iterator(argv[1]))
      if (entry.is_regular_file()) inputs.push_back(ReadFile(entry.path()));
  // The 11 built-in seeds alone make 11 * 2001 = 22011 runs by default. Text that is not a number
  // reads as 0, which leaves only the unchanged inputs.
  const int mutations = argc > 2 ? std::atoi(argv[2]) : 2000;
  // The standard fixes this generator's sequence for a given seed. The code below takes remainders
  // of it, since the library's distributions may differ between implementations.
  std::mt19937 random(20261219);
  std::size_t runs = 0;
  for (const Bytes& seed : inputs) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    ++runs;
    for (int m = 0; m < mutations; ++m) {
      // Starts from the untouched seed each time, so a copy is never more than four edits away
      // from it.
      Bytes b = seed;
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        // Below the size unless the buffer is empty, so cutting at this place always shortens and
        // inserting never appends. An empty buffer gives 0, which the cut and the insertion can
        // take.
        const std::size_t at = b.empty() ? 0 : random() % b.size();
        switch (random() % 5) {
          case 0: if (!b.empty()) b[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
          case 1: b.resize(at); break;
          case 2: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random())); break;
          case 3: if (!b.empty()) b[at] = static_cast<std::uint8_t>(random() % 2 ? 0xFF : 0x00); break;
          default: if (b.size() >= 4) b.insert(b.end(), b.begin(), b.begin() + 4); break;
        }
      }
      // The header's length follows the body most of the time, so bodies get read.
      if (b.size() >= wire::kHeaderSize && random() % 4 != 0) {
        // Bytes 8 to 11 hold the body length, lowest byte first: a body of 300 bytes gives 2C 01
        // 00 00. About one mutation in four keeps the length it has, so mismatched lengths are
        // tried as well.
        const std::uint32_t length = static_cast<std::uint32_t>(b.size() - wire::kHeaderSize);
        for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
      }
      LLVMFuzzerTestOneInput(b.data(), b.size());
      ++runs;
    }
  }
  std::printf("%zu inputs decoded\n", runs);
  return 0;
}
